// Text <-> number conversions, built on std::from_chars/to_chars (never the C locale).
#include "script/mvTextConv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Scans the text for its leading number and hands just that span to from_chars, so trailing text
// is ignored rather than an error. The sign is taken off first, because from_chars accepts no plus
// sign, and is applied again at the end. Numbers out of range give the nearest limit or zero.
// Writing goes through to_chars into stack buffers sized for the longest result.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Index of the first non-blank character.
size_t skipBlanks(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    return i;
}

// Returns i itself when no digit stands there, which is how callers detect a missing number.
size_t skipDigits(const std::string& text, size_t i) {
    while (i < text.size() && isDigit(text[i]))
        ++i;
    return i;
}

} // namespace

// The match is exact, without trimming or parsing: "00", "0.0" and " false" all give true.
bool textToBool(const std::string& text) {
    if (text == "true" || text == "1")
        return true;
    if (text == "false" || text == "0")
        return false;
    return !text.empty();
}

int32_t textToInt(const std::string& text) {
    if (text == "true")
        return 1;
    if (text == "false")
        return 0;
    size_t i = skipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    size_t end = skipDigits(text, i);
    if (end == i)
        return 0;
    // Parse the magnitude as unsigned so the smallest int is reachable, then saturate.
    uint64_t magnitude = 0;
    auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + end, magnitude);
    (void)ptr;
    // The negative side reaches one further: "-2147483648" is kept, while "2147483648" becomes
    // 2147483647.
    const uint64_t limit = negative ? uint64_t(1) << 31 : (uint64_t(1) << 31) - 1;
    // from_chars leaves magnitude at 0 when even 64 bits overflow, so ec has to be tested as well
    // as the limit.
    if (ec == std::errc::result_out_of_range || magnitude > limit)
        return negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    // Negated in 64 bits, because a magnitude of 2147483648 does not fit an int32_t.
    return negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                    : static_cast<int32_t>(magnitude);
}

float textToFloat(const std::string& text) {
    if (text == "true")
        return 1.0f;
    if (text == "false")
        return 0.0f;
    size_t start = skipBlanks(text);
    size_t i = start;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const size_t mantissa = i;
    size_t intEnd = skipDigits(text, i);
    size_t end = intEnd;
    size_t fracEnd = intEnd;
    if (end < text.size() && text[end] == '.') {
        fracEnd = skipDigits(text, end + 1);
        end = fracEnd;
    }
    // For "." fracEnd is just one past intEnd, so the result is 0; ".5" puts it two past and goes
    // on, and "5." passes by its integer digit.
    if (intEnd == mantissa && fracEnd <= intEnd + 1)
        return 0.0f; // no digit at all
    // An exponent counts only when at least one digit follows the e and its sign.
    int64_t exponent = 0;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        size_t e = end + 1;
        bool expNegative = false;
        if (e < text.size() && (text[e] == '+' || text[e] == '-'))
            expNegative = text[e++] == '-';
        size_t expEnd = skipDigits(text, e);
        if (expEnd > e) {
            // Stopping at 100000 keeps a long exponent from overflowing. Only the range check
            // below uses this number; from_chars reads the exponent from the text itself.
            for (size_t k = e; k < expEnd && exponent < 100000; ++k)
                exponent = exponent * 10 + (text[k] - '0');
            if (expNegative)
                exponent = -exponent;
            end = expEnd;
        }
    }
    float value = 0.0f;
    auto [ptr, ec] = std::from_chars(text.data() + mantissa, text.data() + end, value,
                                     std::chars_format::general);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        // Overflow or underflow: tell them apart by the decimal exponent of the first
        // significant digit.
        int64_t scale = exponent;
        size_t firstSignificant = mantissa;
        while (firstSignificant < end &&
               (text[firstSignificant] == '0' || text[firstSignificant] == '.'))
            ++firstSignificant;
        // "123e40" gives 40 + 3 = 43, an overflow; "0.001e-50" gives -50 - 2 = -52, an underflow.
        if (firstSignificant < intEnd)
            scale += static_cast<int64_t>(intEnd - firstSignificant);
        else
            scale -= static_cast<int64_t>(firstSignificant - intEnd - 1);
        value = scale > 0 ? std::numeric_limits<float>::max() : 0.0f;
    }
    return negative ? -value : value;
}

// The longest result, "-2147483648", has 11 characters, so the buffer suffices and ec needs no
// check.
std::string intToText(int32_t value) {
    char buffer[16];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    return std::string(buffer, ptr);
}

std::string floatToText(float value) {
    int decimals = 6;
    const double magnitude = std::fabs(static_cast<double>(value));
    // Zero and infinity have no finite log10 to turn into an int, so they keep the six decimals.
    if (magnitude > 0.0 && std::isfinite(magnitude)) {
        const int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
        // 0.00123 has exponent -3 and gets five decimals; the min stops the count at 0, so 12345
        // keeps all its integer digits.
        decimals = 2 - std::min(2, exponent);
    }
    // Largest float: 39 integer digits; smallest denormal: 47 decimals.
    char buffer[128];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                   std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return std::string();
    return std::string(buffer, ptr);
}
