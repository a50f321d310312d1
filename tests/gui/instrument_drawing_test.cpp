// Instruments and text fields drawn under GL, read back from a 160 x 120 frame (one unit is 160
// pixels): the graph's curve on its row, a turned pointer with level text, a negative gauge, the
// selection highlight and the caret.
#include <gtest/gtest.h>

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

    mvDesktop* desktop = nullptr;
};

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

} // namespace
