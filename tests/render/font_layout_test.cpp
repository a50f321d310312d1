// Text layout and metrics of bitmap fonts: tab stops, line breaks, colour codes, glyphs the
// font does not cover.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/mvFont.h"

namespace {

// Glyphs of height 0.1: 'a' 4 units wide, 'b' 1, 'c' 0.5, 'w' 0.75, every other code uncovered
// except the hex digits and 'F' (each 1 unit), which colour codes skip.
mvFont makeFont() {
    mvFont font;
    auto set = [&](char c, float width) { font.glyphs[uint8_t(c)] = {0, 0, width * 0.1f, 0.1f}; };
    set('a', 4);
    set('b', 1);
    set('c', 0.5f);
    set('w', 0.75f);
    for (char c : std::string("0123456789ABCDEF")) set(c, 1);
    return font;
}

struct Laid {
    std::vector<mvTextGlyph> glyphs;
    float endX = 0, endY = 0;
};

Laid layout(const mvFont& font, const std::string& text, float startX, bool codes,
            mvColor colour = mvColor(10, 20, 30, 255), size_t end = SIZE_MAX) {
    Laid out;
    font.layoutText(text.c_str(), colour, startX, codes,
                    [&](const mvTextGlyph& g) { out.glyphs.push_back(g); }, out.endX, out.endY, {}, end);
    return out;
}

struct Placed {
    char code;
    size_t index;
    float x, y;
};

struct LayoutCase {
    const char* name;
    std::string text;
    float startX;
    std::vector<Placed> expected;
    float endX, endY;
};

TEST(FontLayout, PlacesGlyphs) {
    const LayoutCase cases[] = {
        // Tab stops count over the whole text: b at 3, c at 6 although a is 4 wide. A tab is
        // placed where the pen stands before it.
        {"tabs", "a\tb\tc", 0, {{'a', 0, 0, 0}, {'\t', 1, 4, 0}, {'b', 2, 3, 0}, {'\t', 3, 4, 0}, {'c', 4, 6, 0}},
         6.5f, 0},
        {"tabs across lines", "b\tb\nb\tc", 0,
         {{'b', 0, 0, 0}, {'\t', 1, 1, 0}, {'b', 2, 3, 0}, {'b', 4, 0, 1.25f}, {'\t', 5, 1, 1.25f}, {'c', 6, 6, 1.25f}},
         6.5f, 1.25f},
        // A new line starts at 0, not at startX, 1.25 lower.
        {"newline", "ab\nc", 2, {{'a', 0, 2, 0}, {'b', 1, 6, 0}, {'c', 3, 0, 1.25f}}, 0.5f, 1.25f},
        // A code the font does not cover is neither drawn nor advanced over.
        {"uncovered", "b\x01z\x7f" "c", 0, {{'b', 0, 0, 0}, {'c', 4, 1, 0}}, 1.5f, 0},
        {"empty", "", 1.5f, {}, 1.5f, 0},
    };
    mvFont font = makeFont();
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        Laid out = layout(font, c.text, c.startX, true);
        ASSERT_EQ(c.expected.size(), out.glyphs.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(uint8_t(c.expected[i].code), out.glyphs[i].code);
            EXPECT_EQ(c.expected[i].index, out.glyphs[i].index);
            EXPECT_FLOAT_EQ(c.expected[i].x, out.glyphs[i].x);
            EXPECT_FLOAT_EQ(c.expected[i].y, out.glyphs[i].y);
        }
        EXPECT_FLOAT_EQ(c.endX, out.endX);
        EXPECT_FLOAT_EQ(c.endY, out.endY);
    }
}

TEST(FontLayout, ColourCodesChangeTheColourAndAreNeverDrawn) {
    mvFont font = makeFont();
    const mvColor given(10, 20, 30, 255);
    // Colour text orders red, blue, green, alpha; alpha is scaled by the given colour's.
    Laid red = layout(font, "b\x04" "FF0000FFb", 0, true, given);
    ASSERT_EQ(2u, red.glyphs.size());
    EXPECT_EQ(given, red.glyphs[0].colour);
    EXPECT_EQ(mvColor(255, 0, 0, 254), red.glyphs[1].colour);
    EXPECT_FLOAT_EQ(1, red.glyphs[1].x); // the eight characters take no room

    Laid blue = layout(font, "\x04" "00FF00FFb", 0, true, mvColor(255, 255, 255, 128));
    ASSERT_EQ(1u, blue.glyphs.size());
    EXPECT_EQ(mvColor(0, 0, 255, 127), blue.glyphs[0].colour);

    // Codes off: the colour stays, the eight characters are still skipped.
    Laid off = layout(font, "b\x04" "FF0000FFb", 0, false, given);
    ASSERT_EQ(2u, off.glyphs.size());
    EXPECT_EQ(given, off.glyphs[1].colour);
    EXPECT_FLOAT_EQ(1, off.glyphs[1].x);

    // A code cut off by the end of the text ends the drawing there.
    Laid cut = layout(font, "b\x04" "FF00", 0, true, given);
    ASSERT_EQ(1u, cut.glyphs.size());
    EXPECT_FLOAT_EQ(1, cut.endX);
}

// A tab takes the room from the pen to its stop, less than none when the pen stands past it.
TEST(FontLayout, TabsTakeTheRoomToTheirStop) {
    Laid out = layout(makeFont(), "a\tb\tc", 0, true);
    ASSERT_EQ(5u, out.glyphs.size());
    EXPECT_FLOAT_EQ(-1, out.glyphs[1].advance);
    EXPECT_FLOAT_EQ(2, out.glyphs[3].advance);
}

// Caret and hit tests walk a text's first bytes, or until they found what they look for.
TEST(FontLayout, TheWalkEndsAtItsEndOrWhenAsked) {
    const mvFont font = makeFont();
    const std::string text = "a\tb\x04" "FF0000FF" "c";
    const struct {
        size_t end;
        size_t glyphs;
        float endX;
    } ends[] = {{0, 0, 0}, {1, 1, 4}, {2, 2, 3}, {3, 3, 4},
                // A code cut off by the end ends the walk before it, as the end of the text does.
                {4, 3, 4}, {11, 3, 4}, {12, 3, 4}, {13, 4, 4.5f}, {SIZE_MAX, 4, 4.5f}};
    for (const auto& e : ends) {
        SCOPED_TRACE(e.end);
        Laid out = layout(font, text, 0, true, mvColor(), e.end);
        EXPECT_EQ(e.glyphs, out.glyphs.size());
        EXPECT_FLOAT_EQ(e.endX, out.endX);
    }
    // An emit that answers false ends the walk at that glyph: the pen stands before it.
    int32_t seen = 0;
    float endX = 0, endY = 0;
    font.layoutText(text.c_str(), mvColor(), 0, true, [&](const mvTextGlyph& g) {
        ++seen;
        return g.code != 'b';
    }, endX, endY);
    EXPECT_EQ(3, seen);
    EXPECT_FLOAT_EQ(3, endX);
}

TEST(FontMetrics, WidthIsWidthOverHeight) {
    mvFont font;
    font.glyphs[uint8_t('x')] = {0, 0, 0.05f, 0.1f};  // 0.5
    font.glyphs[uint8_t('y')] = {0, 0, 0.075f, 0.1f}; // 0.75
    EXPECT_FLOAT_EQ(0.5f, font.charWidth('x'));
    EXPECT_FLOAT_EQ(0.01875f, font.textWidth("xy") * 0.015f);
    EXPECT_FLOAT_EQ(0, font.textWidth(""));
    EXPECT_FLOAT_EQ(0, font.textWidth(nullptr));
}

TEST(FontMetrics, GlyphsOfHeightZeroOrLessMeasureZero) {
    mvFont font; // starts zeroed: nothing covered
    for (int c = 0; c < 256; ++c) ASSERT_EQ(0, font.charWidth(uint8_t(c))) << c;
    font.glyphs[uint8_t('n')] = {0, 0, 0.5f, -0.1f};
    font.glyphs[uint8_t('b')] = {0, 0, 0.1f, 0.1f};
    EXPECT_EQ(0, font.charWidth('n'));
    // Measuring counts every byte, control bytes too, so covered control codes would count.
    font.glyphs[TEXT_TAB] = {0, 0, 0.2f, 0.1f};
    EXPECT_FLOAT_EQ(3, font.textWidth("b\tn"));
}

} // namespace
