// The 2D text item under GL: text drawn with the shipped font, its shadow copy and background
// boxes, what draws nothing, and the device's text metrics for a text item.
#include <array>
#include <string>
#include <vector>

#include "core/mvBinary.h"
#include "items/itemsTesting.h"
#include "items/mvTextItem_OGL.h"
#include "render/mvFont.h"

namespace {

class TextItem : public ItemsTest {
protected:
    // "Hello" in red with the shipped font at (0.05, 0.1), glyphs 0.1 high (16 pixels).
    void SetUp() override {
        ItemsTest::SetUp();
        if (IsSkipped()) return;
        copyShipped("fonts/verdana");
        text.text = "Hello";
        text.font = "fonts/verdana";
        text.position = {0.05f, 0.1f, 0};
        text.scale = {0.1f, 0.1f, 1};
        text.colour = mvColor(255, 0, 0, 255);
    }
    mvDynamic2DTextItem_OGL* create(uint32_t flags = 0x3) {
        return dynamic_cast<mvDynamic2DTextItem_OGL*>(video->createTextItem(scene, &text, flags));
    }
    // Pixels of a band of rows (from the top) with a channel above 128: (red, green, blue).
    static std::array<int32_t, 3> colouredPixels(int32_t top, int32_t bottom) {
        std::array<int32_t, 3> counts{};
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = 0; x < ITEMS_WIDTH; ++x) {
                const mvPixel p = pixelAt(x, y);
                counts[0] += p.r > 128;
                counts[1] += p.g > 128;
                counts[2] += p.b > 128;
            }
        return counts;
    }

    mvTextData text;
};

TEST_F(TextItem, DrawsHelloWithTheShippedFont) {
    buildTree(true);
    ASSERT_NE(create(), nullptr);
    drawFrame();
    // Rows 16..31 hold the text; the rest of the window stays black.
    EXPECT_GT(colouredPixels(16, 32)[0], 40);
    EXPECT_EQ(litPixels(0, 0, ITEMS_WIDTH, 15), 0);
    EXPECT_EQ(litPixels(0, 33, ITEMS_WIDTH, ITEMS_HEIGHT), 0);
    EXPECT_EQ(video->framePolygons, 5); // one quad per glyph
    EXPECT_TRUE(errors().empty());
}

TEST_F(TextItem, ShadowCopyAndBackgroundBoxes) {
    buildTree(true);
    text.shadowOffset = {0, 0.2f, 0}; // 32 pixels lower: rows 48..63
    struct Case {
        const char* name;
        mvColor shadow;
        mvColor background;
        bool shadowDrawn;
        int32_t polygons;
    };
    const Case cases[] = {
        {"no shadow", mvColor(0, 255, 0, 0), mvColor(0, 0, 0, 0), false, 5},
        {"faint shadow", mvColor(0, 255, 0, 1), mvColor(0, 0, 0, 0), true, 10},
        {"shadow", mvColor(0, 255, 0, 255), mvColor(0, 0, 0, 0), true, 10},
        {"background", mvColor(0, 255, 0, 0), mvColor(0, 0, 255, 255), false, 10},
        {"shadow and background", mvColor(0, 255, 0, 255), mvColor(0, 0, 255, 255), true, 20},
    };
    mvDynamic2DTextItem_OGL* item = create();
    ASSERT_NE(item, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        text.shadow = c.shadow;
        text.background = c.background;
        drawFrame();
        EXPECT_EQ(video->framePolygons, c.polygons);
        EXPECT_GT(colouredPixels(16, 32)[0], 40); // the text itself, over everything
        const std::array<int32_t, 3> shadowBand = colouredPixels(48, 64);
        if (c.shadow.a == 255) EXPECT_GT(shadowBand[1], 40);
        else EXPECT_EQ(shadowBand[1], 0);
        if (c.shadowDrawn && c.background.a) {
            EXPECT_GT(shadowBand[2], 40); // the shadow's boxes
        }
        if (!c.shadowDrawn) {
            EXPECT_EQ(litPixels(0, 40, ITEMS_WIDTH, ITEMS_HEIGHT), 0);
        }
    }
}

TEST_F(TextItem, DrawsNothingWithoutTextOrFont) {
    buildTree(true);
    struct Case {
        const char* name;
        const char* text;
        const char* font;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"null text", nullptr, "fonts/verdana", {}},
        {"empty text", "", "fonts/verdana", {}},
        {"missing font",
         "Hello",
         "fonts/missing",
         {"File \"fonts/missing/normal.dds\" not found!", "File \"fonts/missing/normal.font\" not found!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runner->clear();
        text.text = c.text;
        text.font = c.font;
        text.shadow = mvColor(0, 255, 0, 255);
        mvDynamic2DTextItem_OGL* item = create();
        ASSERT_NE(item, nullptr);
        drawFrame();
        EXPECT_EQ(litPixels(0, 0, ITEMS_WIDTH, ITEMS_HEIGHT), 0);
        EXPECT_EQ(video->framePolygons, 0);
        EXPECT_EQ(errors(), c.errors);
        delete item;
    }
}

TEST_F(TextItem, FontIsTakenWhenTheItemIsMade) {
    buildTree(true);
    mvDynamic2DTextItem_OGL* item = create();
    ASSERT_NE(item, nullptr);
    text.font = "fonts/missing";
    drawFrame();
    EXPECT_EQ(video->framePolygons, 5);
    EXPECT_TRUE(errors().empty());
}

TEST_F(TextItem, MetricsThroughTheDevice) {
    // Glyph 'a' is 0.5 as wide as high, 'b' 0.75, the tab 1; other codes are not covered.
    std::vector<uint8_t> records;
    mvByteWriter w(records);
    for (int c = 0; c < 256; ++c) {
        const float width = c == 'a' ? 0.05f : c == 'b' ? 0.075f : c == '\t' ? 0.1f : 0;
        w.writeF32(0);
        w.writeF32(0);
        w.writeF32(width);
        w.writeF32(width > 0 ? 0.1f : 0);
    }
    writeData("fonts/test/normal.font", chunkBytes(mvFont::FONT_CHUNK, chunkBytes(mvFont::GLYPH_TABLE_CHUNK, records)));
    writeTexture("fonts/test/normal.dds", mvColor(255, 255, 255, 255));
    buildTree(true);
    text.font = "fonts/test";
    text.text = "ab";
    text.scale = {0.015f, 0.02f, 1};
    mvDynamic2DTextItem_OGL* item = create();
    ASSERT_NE(item, nullptr);
    EXPECT_FLOAT_EQ(video->textWidth(item), 0.01875f);
    EXPECT_FLOAT_EQ(video->charWidth(item, 'a'), 0.0075f);
    EXPECT_FLOAT_EQ(video->charWidth(item, 'b'), 0.01125f);
    EXPECT_EQ(video->charWidth(item, 'c'), 0); // a glyph of height 0 measures 0
    text.text = "a\tb"; // every byte counts as a glyph, control bytes too
    EXPECT_FLOAT_EQ(video->textWidth(item), 0.03375f);
    text.text = nullptr;
    EXPECT_EQ(video->textWidth(item), 0);
    EXPECT_EQ(video->textWidth(nullptr), 0);
    EXPECT_EQ(video->charWidth(nullptr, 'a'), 0);
    EXPECT_TRUE(errors().empty());
}

} // namespace
