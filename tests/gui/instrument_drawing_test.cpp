// Instruments and text fields drawn under GL, read back from a 160 x 120 frame (one unit is 160
// pixels): the graph's curve on its row, a turned pointer with level text, a negative gauge, the
// selection highlight, the caret and the character a click picks.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/mvMathUtil.h"
#include "gui/mvDesktop.h"
#include "gui/mvEditCtrl.h"
#include "gui/mvGraphCtrl.h"
#include "gui/mvInstrumentCtrls.h"
#include "render/mvFont.h"
#include "items/itemsTesting.h"
#include "script/mvValueFactory.h"

namespace {

constexpr float PIXEL = 1.0f / ITEMS_WIDTH;
const mvPixel BLACK_PIXEL{0, 0, 0};
const mvPixel BLUE_PIXEL{0, 0, 255};
const mvPixel WHITE_PIXEL{255, 255, 255};

class InstrumentDrawing : public ItemsTest {
protected:
    void SetUp() override {
        ItemsTest::SetUp();
        if (IsSkipped()) return;
        copyShipped("fonts/verdana");
        buildTree(true);
        desktop = new mvDesktop(windowModule);
        desktop->attachToOwner();
        desktop->setRect(0, 0, 1, 0.75f);
        desktop->setVisible(true);
        viewport->setModule(desktop);
    }
    template <typename T> T* make(float left, float top, float width, float height) {
        T* control = new T(desktop);
        control->attachToOwner();
        control->setRect(left * PIXEL, top * PIXEL, width * PIXEL, height * PIXEL);
        control->setVisible(true);
        return control;
    }
    // Pixels of the rectangle (from the top left) for which test holds.
    template <typename Test> static int32_t count(int32_t left, int32_t top, int32_t right, int32_t bottom, Test test) {
        int32_t n = 0;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = left; x < right; ++x) n += test(pixelAt(x, y));
        return n;
    }

    // A press and release of the left button at (x, y) on the desktop, in pixels.
    void click(float x, float y) {
        press(x, y);
        desktop->keyUp(KEY_MOUSE_LEFT);
    }
    void press(float x, float y) {
        moveTo(x, y);
        desktop->keyDown(KEY_MOUSE_LEFT);
    }
    void moveTo(float x, float y) { desktop->mouseMove(x * PIXEL - desktop->mouseX, y * PIXEL - desktop->mouseY); }

    mvDesktop* desktop = nullptr;
};

// The whole frame read back at once, pixel (x, y) from the top left.
class Frame {
public:
    Frame() : m_rgba(size_t(ITEMS_WIDTH * ITEMS_HEIGHT * 4)) {
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, ITEMS_WIDTH, ITEMS_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, m_rgba.data());
    }
    mvPixel at(int32_t x, int32_t y) const {
        const uint8_t* p = &m_rgba[size_t(((ITEMS_HEIGHT - 1 - y) * ITEMS_WIDTH + x) * 4)];
        return {p[0], p[1], p[2]};
    }

private:
    std::vector<uint8_t> m_rgba;
};

// A glyph drawn at full strength (not an edge blended with the black behind it).
bool lit(const mvPixel& p) {
    return std::max({p.r, p.g, p.b}) >= 160;
}

TEST_F(InstrumentDrawing, GraphCurveRunsOnItsRow) {
    // Inner area 44..116 across, 44.5..75.5 down: the zero line lies on row 75 and a constant
    // 5 at 31 / 1.1 = 28.2 pixels above it, on row 47.
    auto* graph = make<mvGraphCtrl>(40, 40, 80, 39.5f);
    graph->setBorder(BLACK.withAlpha(0), 4 * PIXEL, BORDER_ALL);
    float value = 5;
    graph->setArg(0, makeVFloatPtr(&value, nullptr));
    for (int i = 0; i < 4; ++i) graph->update(0.05f);
    drawFrame();
    const auto white = [](const mvPixel& p) { return p == WHITE_PIXEL; };
    EXPECT_GT(count(44, 75, 114, 76, white), 60);
    EXPECT_EQ(count(44, 76, 120, 80, white), 0);
    EXPECT_EQ(count(44, 49, 114, 74, white), 0);
    EXPECT_GT(count(112, 46, 116, 48, white), 0);
}

TEST_F(InstrumentDrawing, PointerStandsItsBarUprightAndKeepsItsTextLevel) {
    auto* pointer = make<mvPointerCtrl>(40, 56, 80, 8);
    pointer->setBackground(BLUE, true);
    pointer->setFont("fonts/verdana", YELLOW, 0.1f, 0.1f);
    pointer->textAlign = ALIGN_LEFT + ALIGN_MIDDLE;
    pointer->setText("Hello");
    pointer->offset = MV_PI / 2;
    drawFrame();
    EXPECT_EQ(pixelAt(80, 25), BLUE_PIXEL);
    EXPECT_EQ(pixelAt(80, 95), BLUE_PIXEL);
    EXPECT_NE(pixelAt(110, 60), BLUE_PIXEL);
    // The text still runs across, left of the upright bar.
    const auto yellowish = [](const mvPixel& p) { return p.r > 100 && p.g > 100 && p.b < 100; };
    EXPECT_GT(count(40, 52, 74, 68, yellowish), 10);
    EXPECT_EQ(count(40, 20, 120, 48, yellowish), 0);
}

TEST_F(InstrumentDrawing, NegativeGaugeExtendsLeftOfItsEdge) {
    auto* gauge = make<mvGaugeCtrl>(80, 40, 10, 20);
    gauge->setBackground(BLUE, true);
    gauge->offset = -40 * PIXEL;
    drawFrame();
    EXPECT_FLOAT_EQ(gauge->left, 80 * PIXEL);
    EXPECT_EQ(pixelAt(45, 50), BLUE_PIXEL);
    EXPECT_EQ(pixelAt(78, 50), BLUE_PIXEL);
    EXPECT_EQ(pixelAt(82, 50), BLACK_PIXEL);
    EXPECT_EQ(pixelAt(38, 50), BLACK_PIXEL);
}

TEST_F(InstrumentDrawing, HighlightAndCaretStandOnTheirCharacters) {
    auto* edit = make<mvEditCtrl>(20, 20, 120, 40);
    edit->setFont("fonts/verdana", YELLOW, 0.1f, 0.1f);
    edit->setText("MMMMMM");
    edit->setActive(true);
    edit->selStart = 2;
    edit->selLength = 2;
    edit->rebuildSelection();
    edit->caretColor = RED;
    edit->caretPhase = 1; // fully opaque
    edit->blinkSpeed = 0;
    edit->update(0.01f);
    drawFrame();
    const float advance = video->charWidth(edit->textItem(), 'M') * ITEMS_WIDTH;
    ASSERT_GT(advance, 4);
    const float x0 = edit->textData().position.x * ITEMS_WIDTH, y0 = edit->textData().position.y * ITEMS_WIDTH;
    const int32_t top = int32_t(y0) + 2, bottom = int32_t(y0 + 14);
    const auto at = [&](float glyphs) { return int32_t(x0 + glyphs * advance); };
    const auto solidYellow = [](const mvPixel& p) { return p.r > 200 && p.g > 200 && p.b < 60; };
    const auto blueish = [](const mvPixel& p) { return p.b > 150 && p.r < 100; };
    // Glyphs 2 and 3 stand on yellow boxes with blue glyphs; glyphs 4 and 5 are yellow on black.
    const int32_t inside = count(at(2) + 2, top, at(4) - 1, bottom, solidYellow);
    const int32_t outside = count(at(4) + 1, top, at(6) - 2, bottom, solidYellow);
    EXPECT_GT(inside, outside + 20);
    EXPECT_GT(count(at(2) + 2, top, at(4) - 1, bottom, blueish), 5);
    EXPECT_EQ(count(at(4) + 1, top, at(6) - 2, bottom, blueish), 0);
    // The caret: a red bar at the left edge of glyph 2.
    const auto red = [](const mvPixel& p) { return p.r > 200 && p.g < 60 && p.b < 60; };
    EXPECT_GT(count(at(2) - 1, top, at(2) + 3, bottom, red), 5);
    EXPECT_EQ(count(at(0), top, at(2) - 2, bottom, red), 0);
    // After a pasted newline or a tab, the caret stands where the text puts its character: on
    // the next line at glyph 1, and at the tab stop; after a taller font, on that font's lines.
    // Summed advances put it on the first line.
    const struct {
        const char* text;
        int32_t caret;
        float line;         // of the glyph the caret stands before, in line heights
        float glyphHeight;  // of the font
    } placed[] = {
        {"MM\nMMMM", 4, 1, 0.1f}, {"MM\nM\nM", 6, 2, 0.1f}, {"\tM", 1, 0, 0.1f}, {"MM\nMMMM", 4, 1, 0.14f}};
    edit->setRect(20 * PIXEL, 20 * PIXEL, 120 * PIXEL, 90 * PIXEL);  // three lines high
    for (const auto& p : placed) {
        SCOPED_TRACE(p.text);
        const float lineHeight = 1.25f * p.glyphHeight * ITEMS_WIDTH;
        edit->setText(p.text);
        edit->selStart = p.caret;
        edit->selLength = 0;
        edit->update(0.01f);
        // The font changes with the caret placed: it moves with the lines.
        edit->setFont("fonts/verdana", YELLOW, 0.1f, p.glyphHeight);
        edit->update(0.01f);
        drawFrame();
        const std::string before = std::string(p.text).substr(0, size_t(p.caret));
        const bool tab = before.find('\t') != std::string::npos;
        const float x = edit->textData().position.x * ITEMS_WIDTH, y = edit->textData().position.y * ITEMS_WIDTH;
        const float glyphX = x + (tab ? TEXT_TAB_WIDTH * edit->textData().scale.x * ITEMS_WIDTH : advance);
        const int32_t lineTop = int32_t(y + p.line * lineHeight) + 2;
        const int32_t lineBottom = int32_t(y + p.line * lineHeight + 14);
        EXPECT_GT(count(int32_t(glyphX) - 1, lineTop, int32_t(glyphX) + 3, lineBottom, red), 5);
        EXPECT_EQ(count(0, 0, ITEMS_WIDTH, lineTop - 3, red), 0);
    }
}

// A text longer than its field is cut at the field's right edge, and so is the caret: with
// the caret after the last character it draws nothing, not over the space beyond the field.
TEST_F(InstrumentDrawing, CaretIsCutAtTheFieldsEdgeAsItsTextIs) {
    auto* edit = make<mvEditCtrl>(20, 20, 60, 40);
    edit->setFont("fonts/verdana", YELLOW, 0.1f, 0.1f);
    edit->setText("MMMMMMMMMMMM");
    edit->setActive(true);
    edit->caretColor = RED;
    edit->caretPhase = 1; // fully opaque
    edit->blinkSpeed = 0;
    const float advance = video->charWidth(edit->textItem(), 'M') * ITEMS_WIDTH;
    ASSERT_GT(advance * 12, 80) << "the text must run past the field";
    const float x0 = edit->textData().position.x * ITEMS_WIDTH, y0 = edit->textData().position.y * ITEMS_WIDTH;
    const int32_t top = int32_t(y0) + 2, bottom = int32_t(y0 + 14);
    const auto red = [](const mvPixel& p) { return p.r > 200 && p.g < 60 && p.b < 60; };
    const auto yellowish = [](const mvPixel& p) { return p.r > 100 && p.g > 100 && p.b < 100; };
    // Inside the field the caret still shows.
    edit->selStart = 1;
    edit->update(0.01f);
    drawFrame();
    EXPECT_GT(count(int32_t(x0 + advance) - 1, top, int32_t(x0 + advance) + 3, bottom, red), 5);
    // Past the right edge (x 80): neither text nor caret.
    for (int32_t at : {7, 10, 12}) {
        SCOPED_TRACE(at);
        edit->selStart = at;
        edit->update(0.01f);
        drawFrame();
        EXPECT_EQ(count(81, top, ITEMS_WIDTH, bottom, yellowish), 0);
        EXPECT_EQ(count(81, top, ITEMS_WIDTH, bottom, red), 0);
    }
}

// Where a glyph of a table text stands: its line, the tab stop its run of letters starts at (0:
// the line's start) and the letters of the run before it.
struct GlyphPlace {
    size_t index;
    int32_t line;
    int32_t stop;
    std::string before;
};

// A pixel rectangle: [left, right) x [top, bottom).
struct PixelBox {
    int32_t left, top, right, bottom;
    bool holds(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Each text selected from a character to its end: every selected glyph stands on a box in the
// font colour with the glyph in the inverted colour exactly where the text draws it, nothing
// else changes; the caret at the selection start stands at the left edge of the first selected
// glyph; a click on any glyph picks it, and a drag from one selects from it. Tab stops count
// over the whole text, colour codes take no room, and a font change moves all of it.
TEST_F(InstrumentDrawing, SelectionCaretAndClicksFollowTheTextsLayout) {
    const std::vector<GlyphPlace> twoLines = {{0, 0, 0, ""}, {2, 0, 1, ""}, {4, 1, 0, ""}, {6, 1, 2, ""}};
    const struct {
        const char* name;
        std::string text;
        int32_t from;            // the selection runs from here to the end
        float width, height;     // glyph size set after the selection is made
        std::vector<GlyphPlace> glyphs;
    } cases[] = {
        {"tabs", "a\tb\tc", 2, 0.1f, 0.1f, {{0, 0, 0, ""}, {2, 0, 1, ""}, {4, 0, 2, ""}}},
        {"tabs across a line break", "x\ty\nz\tw", 4, 0.1f, 0.1f, twoLines},
        // Green from c on; the selection starts among the code's digits.
        {"inside a colour code", "ab\x04" "0000FFFF" "cd\tx", 4, 0.1f, 0.1f,
         {{0, 0, 0, ""}, {1, 0, 0, "a"}, {11, 0, 0, "ab"}, {12, 0, 0, "abc"}, {14, 0, 1, ""}}},
        {"a font change", "x\ty\nz\tw", 2, 0.12f, 0.14f, twoLines},
    };
    // Blue over yellow where the glyph covers more than half the pixel: a full pixel is more.
    const auto blue = [](const mvPixel& p) { return p.b >= p.r + 40 && p.b >= p.g + 40; };
    const auto red = [](const mvPixel& p) { return p.r > 200 && p.g < 60 && p.b < 60; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* edit = make<mvEditCtrl>(4, 8, 154, 100);
        edit->setFont("fonts/verdana", YELLOW, 0.1f, 0.1f);
        edit->setText(c.text);
        edit->selStart = c.from;
        edit->selLength = int32_t(c.text.size()) - c.from;
        edit->rebuildSelection();
        edit->setFont("fonts/verdana", YELLOW, c.width, c.height);
        drawFrame();
        const Frame selected;
        edit->selLength = 0;
        edit->rebuildSelection();
        drawFrame();
        const Frame plain;

        // Each glyph's cell by the layout's rules, and the pixels inside it.
        const mvVector3 origin = edit->textData().position;
        const auto width = [&](char ch) { return video->charWidth(edit->textItem(), uint8_t(ch)); };
        std::vector<PixelBox> cells, insides;
        for (const GlyphPlace& g : c.glyphs) {
            float x = origin.x + TEXT_TAB_WIDTH * float(g.stop) * c.width;
            for (char ch : g.before) x += width(ch);
            const float y = origin.y + TEXT_LINE_HEIGHT * float(g.line) * c.height;
            const float left = x * ITEMS_WIDTH, right = (x + width(c.text[g.index])) * ITEMS_WIDTH;
            const float top = y * ITEMS_WIDTH, bottom = (y + c.height) * ITEMS_WIDTH;
            cells.push_back({int32_t(std::floor(left)) - 1, int32_t(std::floor(top)) - 1, int32_t(std::ceil(right)) + 1,
                             int32_t(std::ceil(bottom)) + 1});
            insides.push_back({int32_t(std::ceil(left)) + 1, int32_t(std::ceil(top)) + 1, int32_t(std::floor(right)) - 1,
                               int32_t(std::floor(bottom)) - 1});
        }
        for (size_t i = 0; i < c.glyphs.size(); ++i) {
            SCOPED_TRACE(c.glyphs[i].index);
            const PixelBox& in = insides[i];
            int32_t glyph = 0, black = 0, unlike = 0;
            for (int32_t y = in.top; y < in.bottom; ++y) {
                for (int32_t x = in.left; x < in.right; ++x) {
                    glyph += lit(plain.at(x, y));
                    black += selected.at(x, y) == BLACK_PIXEL;
                    unlike += lit(plain.at(x, y)) && !blue(selected.at(x, y));
                }
            }
            EXPECT_GE(glyph, 3) << "the text draws its glyph in the cell";
            if (c.glyphs[i].index < size_t(c.from)) continue;
            EXPECT_EQ(black, 0) << "a box covers the glyph";
            EXPECT_EQ(unlike, 0) << "the inverted glyph stands on the glyph";
        }
        // Outside the selected cells the selection changes nothing.
        int32_t changed = 0;
        for (int32_t y = 0; y < ITEMS_HEIGHT; ++y) {
            for (int32_t x = 0; x < ITEMS_WIDTH; ++x) {
                bool inSelection = false;
                for (size_t i = 0; i < c.glyphs.size(); ++i)
                    inSelection |= c.glyphs[i].index >= size_t(c.from) && cells[i].holds(x, y);
                changed += !inSelection && !(selected.at(x, y) == plain.at(x, y));
            }
        }
        EXPECT_EQ(changed, 0);

        // A click on the leftmost full pixel of a glyph picks that glyph.
        std::vector<std::pair<int32_t, int32_t>> onGlyph;
        for (size_t i = 0; i < c.glyphs.size(); ++i) {
            SCOPED_TRACE(c.glyphs[i].index);
            const PixelBox& cell = cells[i];
            std::pair<int32_t, int32_t> at{-1, -1};
            for (int32_t x = cell.left; x < cell.right && at.first < 0; ++x)
                for (int32_t y = cell.top; y < cell.bottom && at.first < 0; ++y)
                    if (lit(plain.at(x, y))) at = {x, y};
            ASSERT_GE(at.first, 0);
            onGlyph.push_back(at);
            click(float(at.first) + 0.5f, float(at.second) + 0.5f);
            EXPECT_EQ(edit->selStart, int32_t(c.glyphs[i].index));
            EXPECT_EQ(edit->selLength, 0);
        }
        // A drag from the first selected glyph to below the text selects from it to the end.
        size_t first = 0;
        while (c.glyphs[first].index < size_t(c.from)) ++first;
        press(float(onGlyph[first].first) + 0.5f, float(onGlyph[first].second) + 0.5f);
        moveTo(60, 100);
        desktop->keyUp(KEY_MOUSE_LEFT);
        EXPECT_EQ(edit->selStart, int32_t(c.glyphs[first].index));
        EXPECT_EQ(edit->selLength, int32_t(c.text.size() - c.glyphs[first].index));

        // The caret at the selection start stands at the left edge of the first selected glyph.
        edit->selStart = c.from;
        edit->selLength = 0;
        edit->caretColor = RED;
        edit->caretPhase = 1; // fully opaque
        edit->blinkSpeed = 0;
        edit->update(0.01f);
        drawFrame();
        const Frame caret;
        const PixelBox& at = cells[first];
        const PixelBox bar{at.left, at.top, at.left + 4, at.bottom};
        int32_t inBar = 0, elsewhere = 0;
        for (int32_t y = 0; y < ITEMS_HEIGHT; ++y)
            for (int32_t x = 0; x < ITEMS_WIDTH; ++x) (bar.holds(x, y) ? inBar : elsewhere) += red(caret.at(x, y));
        EXPECT_GT(inBar, 5);
        EXPECT_EQ(elsewhere, 0);
        edit->deleteModule();
    }
}

} // namespace
