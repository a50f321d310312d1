// The video device's "new_bloomEffect" and its post-effect chain: refusals, the messages, and a
// 3D viewport away from the window's origin drawn through the effect.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "render/mvBloomEffect_OGL.h"
#include "render/mvVideo_OGL.h"
#include "render/mvViewport.h"
#include "renderTesting.h"
#include "support/mvTestRenderItem.h"

namespace {

class BloomDevice : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        if (IsSkipped()) return;
        mvWindowSettings settings;
        settings.width = 800;
        settings.height = 480;
        openWindow(settings);
        if (IsSkipped()) return;
        root.addEventHandler("infoMsg", record(infos));
        windowModule = new mvModule(&root);
        windowModule->attachToOwner();
        windowModule->setVisible(true);
        video = new mvVideo_OGL(windowModule);
        video->attachToOwner();
    }
    // The device's init, once; the default texture it looks for is not part of these tests.
    void initVideo() {
        if (!video->initialised()) {
            ASSERT_TRUE(video->init());
        }
        errors.clear();
    }
    mvViewPort* addViewport(float x, float width, float height) {
        auto* viewport = new mvViewPort(video);
        viewport->attachToOwner();
        viewport->setVisible(true);
        viewport->x = x;
        viewport->width = width;
        viewport->height = height;
        return viewport;
    }
    // The script member; the handle of the effect it made, 0 for none.
    int32_t newBloom() {
        mvVariant* result = video->callMethod("new_bloomEffect", nullptr, mvNoArgs);
        const int32_t handle = result ? result->toInt() : -1;
        if (result) result->release();
        return handle;
    }

    std::vector<std::string> infos;
    mvModule* windowModule = nullptr;
    mvVideo_OGL* video = nullptr;
};

TEST_F(BloomDevice, RefusedWithoutGlslInitViewportOrUsableSize) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    struct Case {
        const char* what;
        bool glsl, init;
        float width, height; // 0 x 0 with a negative width: no viewport at all
        const char* error;
    } cases[] = {
        {"before init", true, false, 640, 480, "Cannot initialize bloom (the window is not initialized: make the effect after the window's init)"},
        {"no GLSL", false, true, 640, 480, "Cannot initialize bloom (requires GLSL)"},
        {"no viewport", true, true, -1, 0, "Cannot initialize bloom (no viewport)"},
        {"empty viewport", true, true, 0, 0, "Cannot initialize bloom (viewport size not supported)"},
        {"tiny viewport", true, true, 4, 480, "Cannot initialize bloom (viewport size not supported)"},
        {"huge viewport", true, true, 640, float(maxSize) + 1, "Cannot initialize bloom (viewport size not supported)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        video->glsl = c.glsl;
        if (c.init) initVideo();
        errors.clear();
        mvViewPort* viewport = c.width >= 0 ? addViewport(0, c.width, c.height) : nullptr;
        EXPECT_EQ(newBloom(), 0);
        EXPECT_EQ(errors, std::vector<std::string>{c.error});
        EXPECT_TRUE(infos.empty());
        EXPECT_TRUE(video->postEffects.empty());
        if (viewport) viewport->destroyAndRelease();
    }
}

TEST_F(BloomDevice, MadeUnderTheDeviceWithItsMessages) {
    video->glsl = 1;
    initVideo();
    addViewport(0, 320, 200);
    addViewport(0, 640, 480); // the current viewport: added last
    const int32_t handle = newBloom();
    ASSERT_NE(handle, 0);
    EXPECT_EQ(infos, (std::vector<std::string>{"initializing bloom...", "[done]"}));
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(video->postEffects.size(), 1u);
    mvPostEffect_OGL* effect = video->postEffects[0];
    EXPECT_EQ(effect->handle(), handle);
    EXPECT_EQ(effect->owner(), video);
    EXPECT_EQ(effect->sceneTarget->width, 1024);
    EXPECT_EQ(effect->sceneTarget->height, 512);
    effect->destroyAndRelease();
    EXPECT_TRUE(video->postEffects.empty());
}

// The whole chain through the device: a white square on black in a viewport at x = 100 gains
// a halo centred on it and stays white; nothing is drawn left of the viewport.
TEST_F(BloomDevice, ViewportAwayFromTheOriginKeepsItsHaloCentred) {
    video->glsl = 1;
    initVideo();
    mvViewPort* viewport = addViewport(100, 640, 480);
    auto* scene = new mvModule(windowModule);
    scene->attachToOwner();
    scene->setVisible(true);
    viewport->setModule(scene);
    // A square 0.1 wide one unit ahead of the default view: about 42 pixels across.
    auto* square = new mvTestRenderItem(scene, video, mvTestRenderItem::IMMEDIATE, "square", nullptr);
    square->left = -0.05f, square->right = 0.05f, square->top = 0.05f, square->bottom = -0.05f, square->z = -1;
    square->onRender = [] { glDisable(GL_LIGHTING); };
    ASSERT_NE(newBloom(), 0);

    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ASSERT_TRUE(video->update(0.01f));
    glFinish();
    std::vector<uint8_t> row(800 * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 240, 800, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    auto red = [&](int32_t x) { return int(row[size_t(x) * 4]); };

    const int32_t centre = 100 + 320;
    EXPECT_GE(red(centre), 250);
    EXPECT_GE(row[size_t(centre) * 4 + 2], 250);
    EXPECT_GT(red(centre - 32), 20);
    EXPECT_NEAR(red(centre - 32), red(centre + 32), 12);
    EXPECT_LE(red(centre + 200), 2);
    EXPECT_EQ(red(50), 0);
    EXPECT_TRUE(errors.empty());
}

} // namespace
