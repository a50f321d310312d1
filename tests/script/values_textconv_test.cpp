// Text <-> number conversions: the documented examples and the defined edge cases.
#include <cmath>
#include <limits>
#include <locale>
#include <string>

#include <gtest/gtest.h>

#include "script/mvTextConv.h"

// Of these cases only "false", "0" and the empty text give false; everything else gives true, "no"
// included. The comparison is exact: there is no trimming (" 0" is true), no case folding ("False"
// is true) and no numeric reading ("0.0" is true).
TEST(TextConv, TextToBool) {
    const struct {
        const char* text;
        bool expected;
    } cases[] = {{"true", true}, {"1", true},    {"false", false}, {"0", false},
                 {"", false},    {"False", true}, {"yes", true},   {"no", true},
                 {" 0", true},   {"0.0", true}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, textToBool(c.text)) << '\'' << c.text << '\'';
}

// The exact words "true" and "false" are taken first; "True" goes on to the number reader and
// gives 0. That reader skips white space, takes at most one sign, then digits up to the first
// other character: "0x1F" stops at the x with 0, "1e3" at the e with 1, and "+-1" has no digit
// after its sign, so 0.
TEST(TextConv, TextToInt) {
    const struct {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"true", 1},           {"false", 0},          {"42", 42},
        {" -7", -7},           {"+3", 3},             {"12abc", 12},
        {"0x1F", 0},           {"1e3", 1},            {"2.9", 2},
        {"  15 apples", 15},   {"-0", 0},             {"\t\n 8", 8},
        // No number there: 0.
        {"", 0},               {"abc", 0},            {".5", 0},
        {"-", 0},              {"+-1", 0},            {" ", 0},
        // Beyond the int range: saturates.
        {"2147483647", 2147483647},                   {"-2147483648", INT32_MIN},
        {"2147483648", INT32_MAX},                    {"-2147483649", INT32_MIN},
        {"99999999999999999999999", INT32_MAX},       {"-99999999999999999999999", INT32_MIN},
        {"True", 0},
    };
    // The quotes in the message make inputs such as " " and "" visible when a case fails.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, textToInt(c.text)) << '\'' << c.text << '\'';
}

// An exponent counts only when digits follow it, so "1e" is 1 and "2e+" is 2. Overflow saturates
// at the largest float instead of giving infinity, and 1e-60 lies below the smallest denormal, so
// it becomes 0. The comparison is exact: "1e-2" must give the very float the literal 0.01f has.
TEST(TextConv, TextToFloat) {
    const float maxFloat = std::numeric_limits<float>::max();
    const struct {
        const char* text;
        float expected;
    } cases[] = {
        {"true", 1.0f},     {"false", 0.0f},   {"2.5", 2.5f},      {".5", 0.5f},
        {"1e3", 1000.0f},   {"7kg", 7.0f},     {"1e-2", 0.01f},    {"  -3.25x", -3.25f},
        {"+4", 4.0f},       {"5.", 5.0f},      {"1e", 1.0f},       {"2e+", 2.0f},
        {"3E2", 300.0f},    {"1.5e-1z", 0.15f}, {"", 0.0f},        {"abc", 0.0f},
        {".", 0.0f},        {"-.", 0.0f},      {"e5", 0.0f},       {"0x10", 0.0f},
        {"1e39", maxFloat}, {"-1e999", -maxFloat}, {"123456789e40", maxFloat},
        {"1e-60", 0.0f},    {"0.0000001e-50", 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, textToFloat(c.text)) << '\'' << c.text << '\'';
}

// INT32_MIN is the case to watch: its magnitude does not fit in int32_t, so negating it first
// would overflow.
TEST(TextConv, IntToText) {
    const struct {
        int32_t value;
        const char* expected;
    } cases[] = {{0, "0"}, {42, "42"}, {-7, "-7"}, {INT32_MIN, "-2147483648"},
                 {INT32_MAX, "2147483647"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, intToText(c.value));
}

// The decade of the value picks the number of decimals: 12.345 gets one, 1.5 two, 0.001234 five,
// and from 100 on none. It is picked before rounding, so 9.999 keeps the two decimals of its
// decade and prints "10.00", while 10.0 prints "10.0".
TEST(TextConv, FloatToTextKeepsAboutThreeDigits) {
    const struct {
        float value;
        const char* expected;
    } cases[] = {
        {123.456f, "123"},  {12.345f, "12.3"},    {1.5f, "1.50"},      {0.5f, "0.500"},
        {0.001234f, "0.00123"}, {-0.75f, "-0.750"}, {0.0f, "0.000000"}, {9.999f, "10.00"},
        {100.0f, "100"},    {12345.0f, "12345"},  {-250.0f, "-250"},   {10.0f, "10.0"},
        {99.5f, "99.5"},    {1.0f, "1.00"},       {3.14f, "3.14"},     {-2.5f, "-2.50"},
        {0.0125f, "0.0125"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, floatToText(c.value)) << c.value;
}

TEST(TextConv, FloatToTextOfExtremesIsFinite) {
    // Six decimals where no decade exists; very small and very large values stay exact.
    EXPECT_EQ("inf", floatToText(std::numeric_limits<float>::infinity()));
    EXPECT_EQ("-inf", floatToText(-std::numeric_limits<float>::infinity()));
    EXPECT_EQ("nan", floatToText(std::numeric_limits<float>::quiet_NaN()));
    // All 39 integer digits are expected, so the text buffer has to hold far more than three
    // digits.
    EXPECT_EQ("340282346638528859811704183484516925440",
              floatToText(std::numeric_limits<float>::max()));
    const std::string tiny = floatToText(std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(49u, tiny.size()); // "0." and 47 decimals, the last three 1.40e-45
    EXPECT_EQ("140", tiny.substr(tiny.size() - 3));
}

namespace {

// A numeric locale with a decimal comma and digit grouping.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // One byte of value 3, not the character '3': digits are grouped in threes.
    std::string do_grouping() const override { return "\3"; }
};

} // namespace

// With this locale a plain stream would write 0,500 and 12.345. The reading side must ignore it
// too: "2,5" ends at the comma with 2, and "1.234" ends at the point with 1. The locale object
// owns the new facet, so nothing here deletes it.
TEST(TextConv, IgnoresTheGlobalLocale) {
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    EXPECT_EQ("0.500", floatToText(0.5f));
    EXPECT_EQ("12345", floatToText(12345.0f));
    EXPECT_EQ("-2147483648", intToText(INT32_MIN));
    EXPECT_EQ(2.5f, textToFloat("2.5"));
    EXPECT_EQ(2.0f, textToFloat("2,5"));
    EXPECT_EQ(1, textToInt("1.234"));
    // The global locale belongs to the whole process, so it is put back for later tests. The
    // checks above are EXPECT, not ASSERT, so a failed one still reaches this line.
    std::locale::global(previous);
}
