// mvColor, mvFloatColor, mvColorRange, colour hex text and the named colours.
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/mvColor.h"
#include "core/mvConstants.h"

namespace {

// Pins the exact byte arithmetic of colours: packing, hex parsing, multiplication, alpha scaling,
// float conversion and blending. Two helpers compare channels in red, green, blue, alpha order,
// while packed values and hex text put blue before green. Most expected numbers depend on
// truncation, so rounding to nearest instead would break them.
void expectColor(const mvColor& c, int r, int g, int b, int a) {
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(g, c.g);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(a, c.a);
}

void expectFloatColor(const mvFloatColor& c, float r, float g, float b, float a) {
    EXPECT_FLOAT_EQ(r, c.r);
    EXPECT_FLOAT_EQ(g, c.g);
    EXPECT_FLOAT_EQ(b, c.b);
    EXPECT_FLOAT_EQ(a, c.a);
}

TEST(Color, ScriptValueHoldsRedBlueGreenAlpha) {
    expectColor(mvColor(), 255, 255, 255, 255);
    // Integer channels keep their low byte instead of being clamped: 0x111 gives 0x11, -1 gives
    // 0xFF and 256 gives 0.
    expectColor(mvColor(0x111, -1, 2, 256), 0x11, 0xFF, 2, 0);
    // Arguments are red, green, blue, alpha, but the packed value swaps the middle two, so green
    // 0x22 lands in the third byte.
    EXPECT_EQ(0x11332244u, mvColor(0x11, 0x22, 0x33, 0x44).toU32());
    expectColor(mvColor(0x11332244u), 0x11, 0x22, 0x33, 0x44);
    expectColor(mvColor(RED, 0x180), 255, 0, 0, 0x80);
    expectColor(RED.withAlpha(7), 255, 0, 0, 7);
}

TEST(Color, NamedColoursMatchTheirScriptValues) {
    const struct {
        mvColor color;
        uint32_t value;
    } cases[] = {{BLANK, 0x00000000}, {BLACK, 0x000000FF},  {WHITE, 0xFFFFFFFF},  {MAROON, 0x800000FF},
                 {GREEN, 0x000080FF}, {NAVY, 0x008000FF},   {OLIVE, 0x800080FF},  {PURPLE, 0x808000FF},
                 {TEAL, 0x008080FF},  {RED, 0xFF0000FF},    {LIME, 0x0000FFFF},   {BLUE, 0x00FF00FF},
                 {YELLOW, 0xFF00FFFF}, {FUCHSIA, 0xFFFF00FF}, {AQUA, 0x00FFFFFF}, {GRAY, 0x808080FF},
                 {SILVER, 0xC0C0C0FF}, {BROWN, 0x800040FF}, {ORANGE, 0xFF0080FF}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.value, c.color.toU32());
        // Unpacking the value must give the same colour back, which catches a swap made in only
        // one direction.
        EXPECT_TRUE(mvColor(c.value) == c.color) << std::hex << c.value;
    }
}

// Digit pairs are red, blue, green, alpha in either case. A character that is not a hex digit
// counts as 0, so "z1" in "xyz12345" gives blue 0x01, and digits after the eighth are ignored.
TEST(Color, HexText) {
    const struct {
        const char* text;
        int r, g, b, a;
    } cases[] = {{"11223344", 0x11, 0x33, 0x22, 0x44},
                 {"ffA0b1C2", 0xFF, 0xB1, 0xA0, 0xC2},
                 {"xyz12345", 0x00, 0x23, 0x01, 0x45},
                 {"1122334455", 0x11, 0x33, 0x22, 0x44}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        expectColor(mvColor(c.text), c.r, c.g, c.b, c.a);
    }
}

// Fewer than eight characters, or null, returns false and leaves the colour as it was; the text
// constructor then keeps the default white.
TEST(Color, ShortHexTextWritesNothing) {
    mvColor c = TEAL;
    EXPECT_FALSE(c.parseHex("1122"));
    EXPECT_FALSE(c.parseHex("1122334"));
    EXPECT_FALSE(c.parseHex(""));
    EXPECT_FALSE(c.parseHex(nullptr));
    EXPECT_TRUE(c == TEAL);
    expectColor(mvColor("1122"), 255, 255, 255, 255);
    // Nothing past the terminator is read (ASan would see it in the heap copy).
    const std::string shortText = "12";
    auto* copy = new char[shortText.size() + 1];
    std::memcpy(copy, shortText.c_str(), shortText.size() + 1);
    EXPECT_FALSE(c.parseHex(copy));
    delete[] copy;
}

TEST(Color, Multiplication) {
    // Products are divided by 256, not 255, so white is not neutral: 255 * 255 / 256 truncates to
    // 254.
    expectColor(WHITE * WHITE, 254, 254, 254, 254);
    const mvColor c(255, 128, 10, 200);
    expectColor(c * mvColor(255, 255, 128, 128), 254, 127, 5, 100);
    // A plain number scales red, green and blue but leaves alpha at 200.
    expectColor(c * 128, 127, 64, 5, 200);
}

// The scaled alpha is cut to an integer and its low byte kept: 200 * 2 = 400 gives 144, and -200
// gives 56. The huge factor and NaN have fixed results too, 255 and 0.
TEST(Color, AlphaScalingWrapsInTheLowByte) {
    const mvColor c(255, 128, 10, 200);
    const struct {
        float f;
        int alpha;
    } cases[] = {{2, 144}, {0.5f, 100}, {0, 0}, {-1, 56}, {1e20f, 255}, {NAN, 0}};
    for (const auto& k : cases) EXPECT_EQ(k.alpha, c.withAlphaScaled(k.f).a) << k.f;
}

TEST(Color, InvertedBrightnessAndInequality) {
    const mvColor c(255, 128, 10, 200);
    // Alpha is inverted as well: 255 - 200 = 55.
    expectColor(c.inverted(), 0, 127, 245, 55);
    // The plain mean of the three channels, without alpha: (255 + 128 + 10) / 3 = 131.
    EXPECT_EQ(131, c.brightness());
    EXPECT_TRUE(c != c.withAlpha(201));
    EXPECT_FALSE(c != mvColor(255, 128, 10, 200));
}

TEST(Color, FloatColours) {
    // The factor 2 applies to the colour channels only and may take them above 1; alpha stays 51 /
    // 255 = 0.2.
    expectFloatColor(mvColor(255, 128, 0, 51).toFloatColor(2), 2.0f, 1.0039216f, 0, 0.2f);
    expectFloatColor(mvFloatColor(), 1, 1, 1, 1);
    expectFloatColor(mvFloatColor(mvColor(255, 0, 51, 255)), 1, 0, 0.2f, 1);
    expectFloatColor(mvFloatColor(1.5f, -0.2f, 0.5f, 1).saturated(), 1, 0, 0.5f, 1);
}

TEST(ColorRange, BlendsEveryByte) {
    const mvColorRange range(mvColor(0, 100, 255, 0), mvColor(255, 200, 0, 255));
    // Halfway from 0 to 255 is 127.5, cut to 127 whether the channel rises or falls.
    expectColor(range.at(0.5f), 127, 150, 127, 127);
    EXPECT_TRUE(range.at(0) == range.first);
    EXPECT_TRUE(range.at(1) == range.second);
    const mvColorRange white;
    EXPECT_TRUE(white.first == WHITE && white.second == WHITE);
    // Tinting multiplies the range's ends with the same division by 256, so even a 255 tint lowers
    // 200 to 199.
    const mvColorRange tinted = range * mvColor(255, 255, 255, 128);
    expectColor(tinted.second, 254, 199, 0, 127);
}

} // namespace
