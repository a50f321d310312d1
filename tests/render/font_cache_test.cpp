// The font cache and drawing text with the shipped font.
#include <GL/gl.h>

#include <gtest/gtest.h>

#include "render/mvFonts_OGL.h"
#include "render/mvTextures_OGL.h"
#include "renderTesting.h"

namespace {

class FontCache : public RenderTest {
protected:
    void makeCaches() {
        textures = new mvTextures_OGL(&root, &anisotropy);
        textures->attachToOwner();
        textures->init();
        fonts = new mvFonts_OGL(&root, textures);
        fonts->attachToOwner();
    }

    float anisotropy = 0;
    mvTextures_OGL* textures = nullptr;
    mvFonts_OGL* fonts = nullptr;
};

TEST_F(FontCache, LoadsEachFontOnce) {
    copyShipped("fonts/verdana/normal.dds");
    copyShipped("fonts/verdana/normal.font");
    makeCaches();
    mvFont* font = fonts->getFont("fonts/verdana", 0);
    EXPECT_EQ(font, fonts->getFont("fonts/verdana", 0));
    EXPECT_EQ(1, textures->cache().at("fonts/verdana/normal.dds").referenceCount);
    EXPECT_EQ(font->texture, textures->cache().at("fonts/verdana/normal.dds").texture);
    EXPECT_GT(font->charWidth('H'), 0);
}

TEST_F(FontCache, MissingFilesGiveAnUncoveredFontCachedAnyway) {
    makeCaches();
    errors.clear();
    mvFont* font = fonts->getFont("fonts/none", 0);
    ASSERT_NE(nullptr, font);
    EXPECT_EQ((std::vector<std::string>{"File \"fonts/none/normal.dds\" not found!",
                                         "File \"fonts/none/normal.font\" not found!"}),
              errors);
    EXPECT_EQ(0, font->textWidth("Hello"));
    EXPECT_EQ(font, fonts->getFont("fonts/none", 5)); // not read again
    EXPECT_EQ(2u, errors.size());
    EXPECT_EQ(0, fonts->loadFont("fonts/other", 7)->style); // unknown style: the first
}

// Draws text with the shipped font into the 64 x 48 test window, white on black, and returns
// the red channel of the frame, rows from the bottom.
std::vector<uint8_t> drawWithShippedFont(const mvFont& font, const char* text, mvColor background,
                                         int32_t& quads) {
    glViewport(0, 0, 64, 48);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 64, 48, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTranslatef(2, 16, 0);
    glScalef(14, 14, 1);
    quads = font.drawText(text, mvColor(255, 255, 255, 255), background, 0, true);
    glFinish();
    std::vector<uint8_t> pixels(64 * 48 * 4);
    glReadPixels(0, 0, 64, 48, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::vector<uint8_t> red(64 * 48);
    for (size_t i = 0; i < red.size(); ++i) red[i] = pixels[i * 4];
    return red;
}

TEST_F(FontCache, ShippedFontDrawsHelloReadably) {
    copyShipped("textures/default.dds");
    copyShipped("fonts/verdana/normal.dds");
    copyShipped("fonts/verdana/normal.font");
    makeCaches();
    const mvFont& font = *fonts->getFont("fonts/verdana", 0);
    int32_t quads = 0;
    std::vector<uint8_t> red = drawWithShippedFont(font, "Hello", mvColor(0, 0, 0, 0), quads);
    EXPECT_EQ(5, quads);
    // Ink, but not a filled box: lit pixels in the text's rows, and dark gaps between letters.
    int lit = 0, columnsWithInk = 0, runs = 0;
    bool inRun = false;
    for (int x = 0; x < 64; ++x) {
        bool ink = false;
        for (int y = 0; y < 48; ++y) {
            if (red[y * 64 + x] > 128) {
                ++lit;
                ink = true;
            }
        }
        columnsWithInk += ink;
        if (ink && !inRun) ++runs;
        inRun = ink;
    }
    EXPECT_GT(lit, 40);
    EXPECT_LT(lit, 64 * 48 / 3);
    EXPECT_GT(columnsWithInk, 12);
    EXPECT_GE(runs, 4); // H, e, l, l, o: most letters stand apart
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

    // A background box behind every glyph doubles the quads and fills the text's cells.
    std::vector<uint8_t> boxed = drawWithShippedFont(font, "Hello", mvColor(255, 0, 0, 255), quads);
    EXPECT_EQ(10, quads);
    int boxedLit = 0;
    for (uint8_t r : boxed) boxedLit += r > 128;
    EXPECT_GT(boxedLit, 2 * lit);
}

} // namespace
