// The bloom post-effect: its programs and targets, and what it draws: a white square on black
// gains a halo centred on it wherever the viewport sits.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <string>
#include <vector>

#include "render/mvBloomEffect_OGL.h"
#include "support/mvGLTestContext.h"

namespace {

// Runs the bloom effect into off-screen targets and checks its parts and the pixels it draws. A
// typical test makes the effect, fills its scene between beginCapture() and endCapture(), then
// draws it into a texture called window and reads pixels back before window.end(). Brightness is
// compared with tolerances and by symmetry about the square. The fixture holds the one effect of a
// test and releases it.
class Bloom : public mvGLTestContext {
protected:
    void TearDown() override {
        // Goes first: the effect holds GL programs and textures, and deleting them needs the
        // context that the base class closes.
        if (effect) effect->destroyAndRelease();
        mvGLTestContext::TearDown();
    }
    // Call once per test: a second effect would replace the pointer TearDown() releases.
    void makeEffect(float width, float height) {
        effect = new mvBloomEffect_OGL(nullptr, width, height);
        effect->attachToOwner();
    }
    // A 40 x 40 white square centred in a black 640 x 480 picture, captured by the effect.
    void captureWhiteSquare() {
        effect->beginCapture();
        glViewport(0, 0, 640, 480);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // One unit per pixel, so the square covers columns 300 to 339 and rows 220 to 259.
        glOrtho(0, 640, 0, 480, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_DEPTH_TEST);
        glColor3f(1, 1, 1);
        glRecti(300, 220, 340, 260);
        effect->endCapture();
    }
    static std::array<int, 3> pixel(int x, int y) {
        std::array<uint8_t, 3> rgb{};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        return {rgb[0], rgb[1], rgb[2]};
    }
    static GLint internalFormat(const mvTextureRenderer_OGL& target) {
        GLint format = 0;
        glBindTexture(GL_TEXTURE_2D, target.texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        glBindTexture(GL_TEXTURE_2D, 0);
        return format;
    }

    mvBloomEffect_OGL* effect = nullptr;
};

TEST_F(Bloom, FiveProgramsAsChildrenAndPowerOfTwoTargets) {
    makeEffect(640, 480);
    const std::vector<std::string> classes = {"mvBloomFinalShader_GLSL", "mvBloomScale4Shader_GLSL",
                                              "mvBloomBrightPassShader_GLSL", "mvBloomHorzBlurShader_GLSL",
                                              "mvBloomVertBlurShader_GLSL"};
    ASSERT_EQ(effect->children().size(), classes.size());
    for (size_t i = 0; i < classes.size(); ++i) {
        EXPECT_EQ(effect->children()[i]->className(), classes[i]);
        EXPECT_NE(static_cast<mvBloomShader_GLSL*>(effect->children()[i])->program, 0u) << classes[i];
    }
    EXPECT_EQ(effect->children()[0], effect->finalShader.get());
    EXPECT_EQ(effect->children()[4], effect->vertBlurShader.get());

    // 640 x 480 rounds up to powers of two, 1024 x 512; the half target has half of each side and
    // the blur targets an eighth, 128 x 64.
    struct Size {
        const mvTextureRenderer_OGL& target;
        float width, height;
    } sizes[] = {
        {*effect->sceneTarget, 1024, 512},
        {*effect->halfTarget, 512, 256},
        {*effect->blurTargetA, 128, 64},
        {*effect->blurTargetB, 128, 64},
    };
    for (const Size& size : sizes) {
        EXPECT_EQ(size.target.width, size.width);
        EXPECT_EQ(size.target.height, size.height);
    }
    EXPECT_EQ(internalFormat(*effect->sceneTarget), GL_RGBA16F);
    EXPECT_EQ(internalFormat(*effect->halfTarget), GL_RGBA8);
    // The size asked for is kept apart from the rounded one; the rest of the target holds no
    // picture.
    EXPECT_EQ(effect->captureWidth, 640);
    EXPECT_EQ(effect->captureHeight, 480);
}

// The glow is centred on the square also for a viewport away from the window's origin: only
// the final pass is placed at the viewport.
TEST_F(Bloom, WhiteSquareGainsAHaloCentredOnIt) {
    makeEffect(640, 480);
    mv2DTextureRenderer_OGL window(1024, 512, false);
    for (int x : {0, 100}) {
        captureWhiteSquare();
        window.begin();
        glViewport(0, 0, 1024, 512);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        effect->draw(static_cast<float>(x), 0, 640, 480);

        // The square's centre in the viewport is (320, 240), so with x = 100 it is expected at 420
        // in the window.
        const int cx = x + 320, cy = 240;
        for (int channel : pixel(cx, cy)) EXPECT_GE(channel, 250) << "centre, x " << x;
        // 30 pixels from the centre is 10 beyond the square's edge, so light there can only come
        // from the halo.
        const int left = pixel(cx - 30, cy)[0], right = pixel(cx + 30, cy)[0];
        const int below = pixel(cx, cy - 30)[0], above = pixel(cx, cy + 30)[0];
        EXPECT_GT(left, 20) << "x " << x;
        EXPECT_NEAR(left, right, 12) << "x " << x;
        EXPECT_NEAR(below, above, 12) << "x " << x;
        EXPECT_NEAR(left, below, 12) << "x " << x;
        EXPECT_LE(pixel(cx + 200, cy)[0], 2) << "far from the square, x " << x;
        if (x > 0) {
            EXPECT_EQ(pixel(x / 2, cy)[0], 0) << "left of the viewport";
        }
        window.end();
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Bloom, FlatPictureStaysFlatUpToItsEdges) {
    makeEffect(640, 480);
    effect->beginCapture();
    glViewport(0, 0, 640, 480);
    glClearColor(0.25f, 0.3f, 0.4f, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    effect->endCapture();
    // The device leaves the background as the clear colour; the blur must not take it for glow.
    mv2DTextureRenderer_OGL window(1024, 512, false);
    window.begin();
    glViewport(0, 0, 1024, 512);
    // Clears to the same colour, which is still set from the capture above.
    glClear(GL_COLOR_BUFFER_BIT);
    effect->draw(0, 0, 640, 480);
    const std::array<int, 3> centre = pixel(320, 240);
    // Points one pixel in from each edge, and a corner. The picture fills only 640 x 480 of a 1024
    // x 512 target, so a blur that took in the unused part would change the edges.
    for (const auto& [x, y] : {std::pair{1, 240}, {638, 240}, {320, 1}, {320, 478}, {638, 478}}) {
        const std::array<int, 3> edge = pixel(x, y);
        for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(edge[c], centre[c], 3) << x << ", " << y;
    }
    window.end();
}

// Scripts may clear the effect or delete a pass program: the effect then copies the picture.
TEST_F(Bloom, WithoutAPassProgramThePictureIsCopiedUnchanged) {
    makeEffect(640, 480);
    // Child 1 is mvBloomScale4Shader_GLSL; one missing pass is enough to give up the glow.
    effect->children()[1]->destroyAndRelease();
    mv2DTextureRenderer_OGL window(1024, 512, false);
    captureWhiteSquare();
    window.begin();
    glViewport(0, 0, 1024, 512);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    effect->draw(0, 0, 640, 480);
    for (int channel : pixel(320, 240)) EXPECT_GE(channel, 250) << "the square";
    // 30 pixels left of the centre, where the halo test asks for more than 20.
    EXPECT_LE(pixel(290, 240)[0], 2) << "no halo beside it";
    window.end();
    // After clear() only the absence of GL errors is checked, not the picture.
    effect->clear();
    window.begin();
    effect->draw(0, 0, 640, 480);
    window.end();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Bloom, EmptyRectanglesDrawNothing) {
    makeEffect(64, 32);
    mv2DTextureRenderer_OGL window(64, 64, false);
    window.begin();
    glClearColor(0.5f, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    effect->draw(0, 0, 0, 0);
    effect->draw(0, 0, -5, 10);
    // 0.5 x 255 = 127.5, stored as 128: the clear colour is untouched by the zero and the negative
    // width.
    EXPECT_EQ(pixel(10, 10)[0], 128);
    window.end();
}

} // namespace
