// The literals updateFileVars writes for script values, and their check against a parse.
#include "script/mvLiteralText.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <optional>
#include <vector>

#include "script/mvFileVars.h"
#include "script/mvLimits.h"
#include "script/mvNodesAssign.h"
#include "script/mvNodesValues.h"
#include "script/mvVArray.h"
#include "script/mvVariant.h"

namespace {

// Appends the shortest text that reads back as the same float, always with a decimal point
// (the language has no exponent form, so the text is in fixed notation); false for infinities
// and NaN.
bool appendFloatLiteral(float value, std::string& out) {
    if (!std::isfinite(value)) {
        return false;
    }
    char buffer[128];  // the largest float has 39 digits, the smallest 45 decimals
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                            std::chars_format::fixed);
    if (error != std::errc()) {
        return false;
    }
    if (std::signbit(value)) {
        out += '-';
    }
    out.append(buffer, end);
    if (std::find(buffer, end, '.') == end) {
        out += ".0";
    }
    return true;
}

// True when the array's keys are "0" to "n-1": it keeps them as its run of indices, so its
// elements are read by index, building and reading no key text.
bool isIndexed(const mvVArray& array) {
    return array.runLength() == array.count();
}

// The elements of an array whose keys are "0" to "n-1", in index order, each with one more
// reference; none for other keys.
std::optional<std::vector<mvVariant*>> indexedElements(const mvVArray& array) {
    if (!isIndexed(array)) {
        return std::nullopt;
    }
    std::vector<mvVariant*> elements(size_t(array.runLength()), nullptr);
    for (int32_t i = 0; i < array.runLength(); ++i) {
        elements[size_t(i)] = array.runElement(i)->addRef();
    }
    return elements;
}

// Every element is appended to the one text: building each element's text apart and joining
// copies would copy the whole text again for each element.
bool appendArrayLiteral(const mvVariant& value, int32_t depth, std::string& out) {
    const auto* array = dynamic_cast<const mvVArray*>(&value);
    if (!array || depth >= MAX_PARSE_DEPTH) {
        return false;
    }
    std::optional<std::vector<mvVariant*>> elements = indexedElements(*array);
    if (!elements) {
        return false;
    }
    bool written = true;
    out += '[';
    for (size_t i = 0; i < elements->size(); ++i) {
        // Each element is a step: a halt (a signal) ends a long write, which then writes nothing.
        if (written && !evaluationStep()) {
            written = false;
        }
        if (written) {
            out += i > 0 ? ", " : "";
            written = appendLiteral(*(*elements)[i], depth + 1, out);
        }
        (*elements)[i]->release();
    }
    out += ']';
    return written;
}

bool sameValue(const mvVariant& a, const mvVariant& b) {
    if (a.typeId() != b.typeId()) {
        return false;
    }
    switch (a.typeId()) {
    case VT_BOOL:
    case VT_INT:
        return a.toInt() == b.toInt();
    case VT_FLOAT:
        return std::bit_cast<uint32_t>(a.toFloat()) == std::bit_cast<uint32_t>(b.toFloat());
    case VT_STRING:
        return a.toText() == b.toText();
    case VT_ARRAY: {
        // Only arrays keyed "0" to "n-1" have literals: others are never the same.
        const auto* arrayA = dynamic_cast<const mvVArray*>(&a);
        const auto* arrayB = dynamic_cast<const mvVArray*>(&b);
        if (!arrayA || !arrayB || !isIndexed(*arrayA) || !isIndexed(*arrayB) ||
            arrayA->runLength() != arrayB->runLength()) {
            return false;
        }
        // Borrowed elements: they are plain values or arrays of them (the literal writer takes
        // nothing else) and the parsed ones constants, so comparing them runs no script code.
        for (int32_t i = 0; i < arrayA->runLength(); ++i) {
            if (!sameValue(*arrayA->runElement(i), *arrayB->runElement(i))) {
                return false;
            }
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace

bool appendLiteral(const mvVariant& value, int32_t depth, std::string& out) {
    switch (value.typeId()) {
    case VT_BOOL:
        out += value.toBool() ? "true" : "false";
        return true;
    case VT_INT: {
        // "-2147483648" would read as the negation of 2147483648, which is beyond the int range.
        const int32_t number = value.toInt();
        if (number == INT32_MIN) {
            out += "-2147483647 - 1";
            return true;
        }
        char buffer[16];
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
        out.append(buffer, end);
        return error == std::errc();
    }
    case VT_FLOAT:
        return appendFloatLiteral(value.toFloat(), out);
    case VT_STRING:
        if (const std::optional<std::string> literal = quoteScriptText(value.toText())) {
            out += *literal;
            return true;
        }
        return false;
    case VT_ARRAY:
        return appendArrayLiteral(value, depth, out);
    default:
        return false;
    }
}

// True when the parsed statement assigns with "=" a constant equal to value.
bool assignsValue(const mvBlock& statement, const mvVariant& value) {
    const auto* assignment = dynamic_cast<const mvBAssign*>(&statement);
    const auto* constant = assignment ? dynamic_cast<const mvBConst*>(assignment->right()) : nullptr;
    return constant && constant->value() && sameValue(*constant->value(), value);
}

