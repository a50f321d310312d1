// The literals updateFileVars writes for script values, and the check that a parsed statement
// assigns a value back: bools, ints, floats that read back bit for bit, texts, and arrays of
// them keyed "0" to "n-1".
#pragma once

#include <cstdint>
#include <string>

class mvBlock;
class mvVariant;

// Appends the literal of value (an array depth levels inside the value saved) to out; false
// when value has none (another kind, a float that is not finite, an array with other keys or
// nested past the parser's depth, a halted evaluation), out then holding part of it.
bool appendLiteral(const mvVariant& value, int32_t depth, std::string& out);

// True when the parsed statement assigns with "=" a constant equal to value (floats bit for
// bit, arrays element by element).
bool assignsValue(const mvBlock& statement, const mvVariant& value);
