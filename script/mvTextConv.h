// Text <-> number conversions shared by every value class, operator and builtin.
// Locale-independent: the same results under any LANG/LC_ALL.
#pragma once

#include <cstdint>
#include <string>

// "true" and "1" are true, "false", "0" and the empty text false, any other text true.
bool textToBool(const std::string& text);
// "true" 1, "false" 0; else leading blanks, sign and the longest run of decimal digits; the rest
// is ignored. No number gives 0; a number beyond the int range saturates.
int32_t textToInt(const std::string& text);
// "true" 1.0, "false" 0.0; else leading blanks, sign, digits with optional fraction and exponent.
// No number gives 0.0; overflow gives +-FLT_MAX, underflow +-0.0.
float textToFloat(const std::string& text);
std::string intToText(int32_t value);
// About three significant digits in fixed notation: 123.456 -> "123", 0.5 -> "0.500",
// 9.999 -> "10.00"; zero, NaN and infinities take six decimals.
std::string floatToText(float value);
