// Render-to-texture targets on framebuffer objects: sizes, float range, mipmap regeneration,
// nesting, and targets that could not be made.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/mvTextureRenderer_OGL.h"
#include "support/mvGLTestContext.h"

namespace {

class RenderTarget : public mvGLTestContext {
protected:
    // Clears the whole target to one colour between begin and end.
    static void fill(mvTextureRenderer_OGL& target, float r, float g, float b, float a) {
        target.begin();
        glViewport(0, 0, static_cast<GLsizei>(target.width), static_cast<GLsizei>(target.height));
        glClearColor(r, g, b, a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        target.end();
    }
    // The first texel of a level of the target's texture, as floats.
    static std::vector<float> texel(mvTextureRenderer_OGL& target, int level) {
        GLint w = 0, h = 0;
        target.bind();
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        std::vector<float> pixels(static_cast<size_t>(w) * h * 4);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_FLOAT, pixels.data());
        target.release();
        return {pixels.begin(), pixels.begin() + 4};
    }
    static GLint boundFramebuffer() {
        GLint bound = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        return bound;
    }
};

TEST_F(RenderTarget, SizesAreThoseRequested) {
    mvFloatTextureRenderer_OGL scene(1024, 512, false);
    mv2DTextureRenderer_OGL half(512, 256, true);
    mv2DTextureRenderer_OGL blur(128, 64, false);
    EXPECT_EQ(scene.width, 1024);
    EXPECT_EQ(scene.height, 512);
    EXPECT_EQ(half.width, 512);
    EXPECT_EQ(half.height, 256);
    EXPECT_EQ(blur.width, 128);
    EXPECT_EQ(blur.height, 64);
    EXPECT_TRUE(scene.isMade() && half.isMade() && blur.isMade());
}

TEST_F(RenderTarget, FloatTargetKeepsValuesAboveOneAnd2DTargetClamps) {
    mvFloatTextureRenderer_OGL floating(16, 16, false);
    mv2DTextureRenderer_OGL plain(16, 16, false);
    fill(floating, 2.5f, 0.5f, 0, 1);
    fill(plain, 2.5f, 0.5f, 0, 1);
    EXPECT_NEAR(texel(floating, 0)[0], 2.5f, 1e-3);
    EXPECT_NEAR(texel(plain, 0)[0], 1.0f, 1e-3);
    EXPECT_NEAR(texel(plain, 0)[1], 0.5f, 1.0 / 255);
}

TEST_F(RenderTarget, MipmappedTargetRegeneratesItsLevelsAfterDrawing) {
    mv2DTextureRenderer_OGL target(64, 32, true);
    target.bind();
    GLint minFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    target.release();
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);

    fill(target, 1, 0, 0, 1);
    EXPECT_NEAR(texel(target, 3)[0], 1.0f, 1e-3);
    fill(target, 0, 1, 0, 1);
    const std::vector<float> level3 = texel(target, 3);
    EXPECT_NEAR(level3[0], 0.0f, 1e-3);
    EXPECT_NEAR(level3[1], 1.0f, 1e-3);
}

// A pass drawn while another target captures returns to that target, not the window.
TEST_F(RenderTarget, TargetsNest) {
    mv2DTextureRenderer_OGL outer(32, 32, false);
    mv2DTextureRenderer_OGL inner(8, 8, false);
    EXPECT_EQ(boundFramebuffer(), 0);
    outer.begin();
    const GLint outerFramebuffer = boundFramebuffer();
    EXPECT_NE(outerFramebuffer, 0);
    inner.begin();
    EXPECT_NE(boundFramebuffer(), outerFramebuffer);
    inner.end();
    EXPECT_EQ(boundFramebuffer(), outerFramebuffer);
    outer.end();
    EXPECT_EQ(boundFramebuffer(), 0);
}

// A size the GL cannot make gives a 0 x 0 target whose operations leave the window's
// framebuffer bound; the texture exists all the same.
TEST_F(RenderTarget, UnmadeTargetsKeepDrawingInTheWindow) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    const int32_t sizes[][2] = {{0, 64}, {64, -1}, {maxSize * 2, 16}};
    for (const auto& size : sizes) {
        mv2DTextureRenderer_OGL target(size[0], size[1], true);
        EXPECT_FALSE(target.isMade());
        EXPECT_EQ(target.width, 0);
        EXPECT_EQ(target.height, 0);
        EXPECT_NE(target.texture, 0u);
        target.begin();
        EXPECT_EQ(boundFramebuffer(), 0);
        target.end();
        target.bind();
        target.release();
        EXPECT_EQ(boundFramebuffer(), 0);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
