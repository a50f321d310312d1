// Controls drawn under GL: a desktop as the module of a 2D viewport (160 x 120 pixels, so one
// unit is 160 pixels) with a control showing its background, border, image and text in the
// shipped default font, read back from the frame.
#include <gtest/gtest.h>

#include <algorithm>

#include "gui/mvDesktop.h"
#include "gui/mvTextSelCtrl.h"
#include "items/itemsTesting.h"
#include "script/mvValueFactory.h"

namespace {

constexpr float PIXEL = 1.0f / ITEMS_WIDTH;
const mvPixel BLACK_PIXEL{0, 0, 0};
const mvPixel BLUE_PIXEL{0, 0, 255};
const mvPixel RED_PIXEL{255, 0, 0};
const mvPixel GREEN_PIXEL{0, 255, 0};

class GuiDrawing : public ItemsTest {
protected:
    void SetUp() override {
        ItemsTest::SetUp();
        if (IsSkipped()) return;
        copyShipped("fonts/verdana");
        writeTexture("textures/green.dds", mvColor(0, 255, 0, 255));
        buildTree(true);
        // Under the window stand-in, so that its controls draw through the device.
        desktop = new mvDesktop(windowModule);
        desktop->attachToOwner();
        desktop->setRect(0, 0, 1, 0.75f);
        desktop->setVisible(true);
        viewport->setModule(desktop);
        // Pixels 40..120 across, 40..80 down; the border is 8 pixels wide.
        control = new mvControl(desktop);
        control->attachToOwner();
        control->setRect(40 * PIXEL, 40 * PIXEL, 80 * PIXEL, 40 * PIXEL);
        control->setVisible(true);
    }
    // Pixels of the rectangle (from the top left) that differ from the blue background.
    static int32_t textPixels(int32_t left, int32_t top, int32_t right, int32_t bottom) {
        int32_t count = 0;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = left; x < right; ++x) count += pixelAt(x, y) != BLUE_PIXEL;
        return count;
    }
    // "Hello" in yellow, 16 pixels high, centred.
    void showHello() {
        control->setFont("fonts/verdana", YELLOW, 0.1f, 0.1f);
        control->textAlign = ALIGN_CENTER + ALIGN_MIDDLE;
        control->setText("Hello");
    }

    mvDesktop* desktop = nullptr;
    mvControl* control = nullptr;
};

TEST_F(GuiDrawing, BackgroundBorderAndTextLandOnTheirPixels) {
    control->setBackground(BLUE, true);
    control->setBorder(RED, 8 * PIXEL, BORDER_ALL);
    showHello();
    drawFrame();
    EXPECT_EQ(pixelAt(20, 20), BLACK_PIXEL);
    EXPECT_EQ(pixelAt(39, 60), BLACK_PIXEL);
    EXPECT_EQ(pixelAt(41, 60), RED_PIXEL);   // left border
    EXPECT_EQ(pixelAt(80, 78), RED_PIXEL);   // bottom border
    EXPECT_EQ(pixelAt(118, 45), RED_PIXEL);  // top-right corner
    EXPECT_EQ(pixelAt(50, 50), BLUE_PIXEL);  // inside, away from the text
    EXPECT_EQ(pixelAt(121, 60), BLACK_PIXEL);
    // The text: its 16-pixel cell from row 52, centred; the glyphs blend yellow into the blue.
    EXPECT_GT(textPixels(48, 52, 112, 68), 150);
    EXPECT_EQ(textPixels(48, 48, 112, 52), 0);
    EXPECT_EQ(textPixels(48, 68, 112, 72), 0);
    EXPECT_EQ(textPixels(48, 48, 56, 72), 0); // about 50 pixels wide: clear of both sides
    EXPECT_EQ(textPixels(104, 48, 112, 72), 0);
    int32_t yellowish = 0;
    for (int32_t x = 48; x < 112; ++x) yellowish += pixelAt(x, 59).r > 100;
    EXPECT_GT(yellowish, 10);
    EXPECT_TRUE(errors().empty());
}

TEST_F(GuiDrawing, TheDefaultFontShowsHello) {
    control->setBackground(BLUE, true);
    control->setText("Hello");
    drawFrame();
    // Glyphs 0.015 high (2.4 pixels), white, at the top-left margin (1.6 and 0.8 pixels in):
    // a faint line about 7 pixels long, the rest of the control stays blue.
    EXPECT_GT(textPixels(40, 40, 52, 44), 4);
    EXPECT_EQ(textPixels(52, 40, 120, 80), 0);
    EXPECT_EQ(textPixels(40, 44, 52, 80), 0);
    EXPECT_GT(video->textWidth(control->textItem()), 0);
}

// A log of more lines than fit, each wider than the box: what lies outside the box is not
// drawn, a line across its bottom edge is cut there, the lines inside show as before.
TEST_F(GuiDrawing, TextShowsOnlyInsideItsControl) {
    auto* log = new mvTextSelCtrl(desktop);
    log->attachToOwner();
    // Pixels 40..120 across, 40..90 down: lines 20 pixels apart from row 40.8, the third one
    // (rows 80.8 to 96.8) across the bottom edge.
    log->setRect(40 * PIXEL, 40 * PIXEL, 80 * PIXEL, 50 * PIXEL);
    log->setVisible(true);
    log->setFont("fonts/verdana", YELLOW, 0.1f, 0.1f);
    for (int32_t i = 0; i < 8; ++i) log->addLine("HelloHelloHello");
    drawFrame();
    const auto shown = [](int32_t left, int32_t top, int32_t right, int32_t bottom) {
        int32_t count = 0;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = left; x < right; ++x) count += pixelAt(x, y) != BLACK_PIXEL;
        return count;
    };
    EXPECT_GT(shown(40, 40, 120, 58), 200);
    EXPECT_GT(shown(40, 60, 120, 78), 200);
    EXPECT_GT(shown(40, 82, 120, 90), 50);
    EXPECT_EQ(shown(40, 90, 120, 120), 0);
    EXPECT_EQ(shown(120, 0, 160, 120), 0);
    EXPECT_EQ(shown(0, 0, 40, 120), 0);
}

// A font that does not exist is reported as a missing image is, also when the text item was
// made before (it keeps its font) and when it is named again.
TEST_F(GuiDrawing, AMissingFontIsReported) {
    control->setText("Hello");
    control->setFont("fonts/missing", YELLOW, 0.1f, 0.1f);
    control->setFont("fonts/missing", YELLOW, 0.1f, 0.1f);
    drawFrame();
    const std::vector<std::string> printed = errors();
    EXPECT_EQ(std::count_if(printed.begin(), printed.end(),
                            [](const std::string& text) { return text.find("\"fonts/missing/normal.font\" not found") != std::string::npos; }),
              1);
}

TEST_F(GuiDrawing, ItemsDrawInCreationOrder) {
    showHello();
    control->setBackground(BLUE, true); // made after the text: drawn over it
    drawFrame();
    EXPECT_EQ(textPixels(40, 40, 120, 80), 0);
}

TEST_F(GuiDrawing, ImageTintHotColourAndVisibility) {
    mvVariant* image = makeVString("textures/green.dds");
    control->setProperty("image", image);
    image->release();
    drawFrame();
    EXPECT_EQ(pixelAt(80, 60), GREEN_PIXEL);

    // A background write drops the image; the hot colour shows while the pointer is over it.
    control->setBackground(BLUE, true);
    control->setHotBackground(RED);
    drawFrame();
    EXPECT_EQ(pixelAt(80, 60), BLUE_PIXEL);
    desktop->mouseMove(0.5f, 0.375f);
    drawFrame();
    EXPECT_EQ(pixelAt(80, 60), RED_PIXEL);

    // Visibility 0 draws nothing; hiding the control leaves it out.
    control->setVisibility(0);
    drawFrame();
    EXPECT_EQ(pixelAt(80, 60), BLACK_PIXEL);
    control->setVisibility(1);
    control->setVisible(false);
    drawFrame();
    EXPECT_EQ(pixelAt(80, 60), BLACK_PIXEL);
}

TEST_F(GuiDrawing, HoverOverAMissingImageReportsItOnce) {
    mvVariant* image = makeVString("textures/missing.dds");
    control->setProperty("image", image);
    image->release();
    control->setHotBackground(RED);
    for (int32_t i = 0; i < 3; ++i) {
        desktop->mouseMove(0.5f, 0.375f);
        desktop->mouseMove(0.05f, 0.05f);
    }
    control->setActive(true);
    control->setActive(false);
    control->setBackground(BLUE, false);
    drawFrame();
    const std::vector<std::string> printed = errors();
    EXPECT_EQ(std::count_if(printed.begin(), printed.end(),
                            [](const std::string& text) { return text.find("not found") != std::string::npos; }),
              1);
}

} // namespace
