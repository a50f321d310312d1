// Viewport drawing under GL: 2D placement, the 3D set-up (screen matrix, lights, fog), the
// order of the opaque, alpha and glow passes, list capacities, the occlusion reference and
// motion blur. Test render items stand in for the real ones.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/mvGLTestContext.h"
#include "support/mvTestRenderItem.h"
#include "render/mvFlyingCamera.h"
#include "render/mvPostEffect_OGL.h"
#include "render/mvShader_OGL.h"
#include "render/mvShaders_OGL.h"
#include "render/mvVideo_OGL.h"
#include "render/mvViewport.h"
#include "script/mvValueFactory.h"

namespace {

class ViewportDrawingTest : public mvGLTestContext {
protected:
    void SetUp() override { openWindowWith(0); }

    // A 640 x 480 window (with an accumulation buffer when accumBits is set), then the tree.
    void openWindowWith(int32_t accumBits) {
        // A skip or fatal assertion returns only from the function it is in, so IsSkipped is asked
        // after each step; otherwise the tree would be built without a window.
        mvGLTestContext::SetUp();
        if (IsSkipped()) return;
        mvWindowSettings settings;
        settings.width = 640;
        settings.height = 480;
        settings.format.accumBits = accumBits;
        openWindow(settings);
        if (IsSkipped()) return;
        // The bit count in the settings is a request. The format actually obtained decides, and
        // the skip returns before buildTree, leaving windowModule null.
        if (accumBits && window->pixelFormat().accumBits == 0) GTEST_SKIP() << "no accumulation buffer";
        buildTree();
    }
    // The device under a visible window stand-in, one viewport on a visible scene module.
    void buildTree() {
        // This root has no owner, so TearDown must destroy it. Device, viewport and scene hang
        // below it and go with it.
        windowModule = new mvModule(nullptr);
        windowModule->setVisible(true);
        video = new mvVideo_OGL(windowModule);
        video->attachToOwner();
        viewport = new mvViewPort(video);
        viewport->attachToOwner();
        viewport->setVisible(true);
        scene = new mvModule(windowModule);
        scene->attachToOwner();
        scene->setVisible(true);
        viewport->setModule(scene);
        // Initialised last, with viewport and scene already in place. A failure here is fatal
        // within SetUp, so gtest leaves out the test body but still runs TearDown.
        ASSERT_TRUE(video->init());
    }
    void TearDown() override {
        // Null when SetUp skipped before buildTree. The tree goes before the base class's
        // TearDown, in the reverse of the set-up order.
        if (windowModule) {
            windowModule->destroyAndRelease();
        }
        mvGLTestContext::TearDown();
    }

    // The item writes its calls to the fixture's log as "name:call". The returned pointer is for
    // setting fields; tests do not delete it.
    mvTestRenderItem* addItem(mvTestRenderItem::Kind kind, const std::string& name) {
        return new mvTestRenderItem(scene, video, kind, name, &log);
    }

    // One frame as the window runs it: clear, then the device's update.
    void drawFrame() {
        // glClear obeys the depth mask: if the last frame ended with depth writes off, the depth
        // buffer would keep its old contents.
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // A failed assertion leaves only drawFrame; the calling test carries on with its own
        // checks.
        ASSERT_TRUE(video->update(0.01f));
        glFinish();
    }

    // Returns the names of the items that logged this call, in call order and with duplicates
    // kept, so a result shows both how often and in what order a pass ran.
    std::vector<std::string> calls(const std::string& call) const {
        std::vector<std::string> names;
        for (const std::string& entry : log) {
            const size_t colon = entry.find(':');
            // The split is at the first colon, so item names must not contain one. Without a
            // colon, npos + 1 wraps to 0 and the whole entry is compared.
            if (entry.substr(colon + 1) == call) names.push_back(entry.substr(0, colon));
        }
        return names;
    }

    // Rows count from the bottom, as GL does. Pixel x starts at byte x * 4 with its red value. A
    // row is 2560 bytes, a multiple of 4, so GL's default pack alignment adds no padding.
    static std::vector<uint8_t> readRow(int32_t row) {
        std::vector<uint8_t> pixels(640 * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, row, 640, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    mvModule* windowModule = nullptr; // stands in for the window that owns the device
    mvVideo_OGL* video = nullptr;
    mvViewPort* viewport = nullptr;
    mvModule* scene = nullptr;
    // Shared by items and effects, so the order between different objects can be checked. It grows
    // from frame to frame until a test clears it.
    std::vector<std::string> log;
};

} // namespace

TEST_F(ViewportDrawingTest, TwoDimensionalQuadLandsOnItsPixels) {
    viewport->is2D = 1;
    mvTestRenderItem* quad = addItem(mvTestRenderItem::IMMEDIATE, "quad");
    // Across 640 pixels the edges fall at 160 and 480. The centre of pixel 479 is inside and that
    // of 480 outside, hence the four checks below. Row 240 lies well between top and bottom
    // whether y is scaled by the width or the height.
    quad->left = 0.25f, quad->right = 0.75f, quad->top = 0.1f, quad->bottom = 0.6f;
    quad->color = mvColor(255, 0, 0, 255);
    drawFrame();
    const std::vector<uint8_t> row = readRow(240);
    auto red = [&](int32_t x) { return row[size_t(x) * 4] > 200; };
    EXPECT_FALSE(red(159));
    EXPECT_TRUE(red(160));
    EXPECT_TRUE(red(479));
    EXPECT_FALSE(red(480));
    EXPECT_EQ(video->firstFrame, 1); // a 2D viewport never touches the 3D state
}

TEST_F(ViewportDrawingTest, ScreenMatrixMapsTheViewCentre) {
    drawFrame(); // no camera: 60 degrees, far 100, view identity
    // A point straight ahead of an identity view lands mid-window. Both axes are in units of the
    // width, so the middle in y is 240 / 640 = 0.375, not 0.5.
    const mvVector3 centre = video->screenMatrix.transformPoint({0, 0, -1});
    EXPECT_NEAR(centre.x, 0.5f, 1e-5);
    EXPECT_NEAR(centre.y, 0.375f, 1e-5);
    // All 16 elements must be equal, without tolerance: the device holds the viewport's own
    // matrix, not a similar one.
    EXPECT_TRUE(std::equal(video->screenMatrix.m, video->screenMatrix.m + 16, viewport->matrix().m));
    EXPECT_EQ(video->firstFrame, 0);

    auto* camera = new mvFlyingCamera(windowModule);
    camera->attachToOwner();
    // From z = 10 the origin is straight ahead, so it must land on the same centre as before. This
    // shows that the camera's position enters the matrix.
    camera->position = {0, 0, 10};
    viewport->setCamera(camera);
    drawFrame();
    const mvVector3 ahead = video->screenMatrix.transformPoint({0, 0, 0});
    EXPECT_NEAR(ahead.x, 0.5f, 1e-5);
    EXPECT_NEAR(ahead.y, 0.375f, 1e-5);
    EXPECT_NEAR(video->eyePosition.z, 10, 1e-6);
}

TEST_F(ViewportDrawingTest, OpaqueEntriesComeOutGroupedByShader) {
    const mvShader_OGL shaders[3] = {mvShader_OGL(nullptr), mvShader_OGL(nullptr), mvShader_OGL(nullptr)};
    // Neighbours always differ in shader, so drawing in order of insertion would give eight runs.
    // Each item is named after its shader's index, which lets the log show the grouping.
    const int pick[] = {0, 1, 0, 2, 1, 0, 2, 1};
    for (size_t i = 0; i < std::size(pick); ++i)
        addItem(mvTestRenderItem::OPAQUE, std::to_string(pick[i]))->shader = &shaders[pick[i]];
    drawFrame();
    const std::vector<std::string> order = calls("opaque");
    ASSERT_EQ(order.size(), std::size(pick));
    std::vector<std::string> groups;
    // Collapses runs of equal names: 0 0 0 1 1 1 2 2 becomes three groups. The order of the groups
    // is left open.
    for (const std::string& name : order)
        if (groups.empty() || groups.back() != name) groups.push_back(name);
    EXPECT_EQ(groups.size(), 3u) << "entries of one shader are adjacent";
}

TEST_F(ViewportDrawingTest, TransparentEntriesDrawFarToNear) {
    // Added as 4, 1, 9, so neither insertion order nor its reverse can pass for the sorted 9, 4,
    // 1.
    for (float depth : {4.0f, 1.0f, 9.0f}) addItem(mvTestRenderItem::TRANSPARENT, std::to_string(int(depth)))->depth = depth;
    drawFrame();
    EXPECT_EQ(calls("transparent"), (std::vector<std::string>{"9", "4", "1"}));
    // The list must be empty after the frame, or these entries would be drawn again in the next
    // one.
    EXPECT_EQ(video->alphaList.count(), 0);
}

TEST_F(ViewportDrawingTest, ItemsThatFindTheirListFullAreNotDrawn) {
    struct Case {
        mvTestRenderItem::Kind kind;
        int32_t capacity;
        const char* call;
    } cases[] = {
        {mvTestRenderItem::TRANSPARENT, mvAlphaList::capacity, "transparent"},
        {mvTestRenderItem::GLOW, mvGlowList::capacity, "query"},
        {mvTestRenderItem::OPAQUE, mvOpaqueList::capacity, "opaque"},
    };
    for (const Case& c : cases) {
        scene->deleteVideoItems();
        log.clear();
        // Adds one item more than fits. The last has the greatest depth, so among transparent
        // items it would sort to the front if it got in; its absence shows that a full list turns
        // newcomers away and replaces nothing.
        for (int32_t i = 0; i <= c.capacity; ++i) addItem(c.kind, std::to_string(i))->depth = float(i);
        drawFrame();
        const std::vector<std::string> drawn = calls(c.call);
        EXPECT_EQ(int32_t(drawn.size()), c.capacity) << c.call;
        EXPECT_EQ(std::count(drawn.begin(), drawn.end(), std::to_string(c.capacity)), 0) << c.call;
    }
}

TEST_F(ViewportDrawingTest, GlowsAreQueriedMeasuredAndFlared) {
    addItem(mvTestRenderItem::GLOW, "shown");
    // Visibility affects only the flare: the hidden glow is still queried and measured.
    addItem(mvTestRenderItem::GLOW, "hidden")->glowVisible = false;
    video->framePolygons = 0;
    drawFrame();
    EXPECT_EQ(calls("query"), (std::vector<std::string>{"shown", "hidden"}));
    EXPECT_EQ(calls("measure"), (std::vector<std::string>{"shown", "hidden"}));
    EXPECT_EQ(calls("flare"), std::vector<std::string>{"shown"});
    // One flare adds 48 polygons, so the hidden glow must add none.
    EXPECT_EQ(video->framePolygons, 48);
}

TEST_F(ViewportDrawingTest, LightsReachGLClampedWithoutGLSLAndGoWhenDeleted) {
    auto* light = new mvLight(scene);
    light->attachToOwner();
    // The 1.9 tells clamping from scaling: dividing by the largest channel would give 0.95, while
    // clamping each channel gives 1.
    light->diffuse = {2, 2, 1.9f, 1};
    struct Case {
        uint8_t glsl;
        float expected[4];
    } cases[] = {{0, {1, 1, 1, 1}}, {1, {2, 2, 1.9f, 1}}};
    for (const Case& c : cases) {
        video->glsl = c.glsl;
        drawFrame();
        float diffuse[4];
        glGetLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(diffuse[i], c.expected[i]) << int(c.glsl);
        EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    }
    // GL keeps a light enabled until told otherwise, so the next frame has to switch off the slot
    // of a light that is gone.
    light->destroyAndRelease();
    drawFrame();
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
}

TEST_F(ViewportDrawingTest, FogReachesGL) {
    video->fogEnabled = 1;
    video->fogStart = 5;
    video->fogEnd = 50;
    video->fogColor = {0.25f, 0.5f, 0.75f, 1};
    bool fogOnWhileDrawing = false;
    // Whether fog is on is sampled during the item's own drawing, since the state after the frame
    // need not be the same. Start, end and colour are read afterwards.
    addItem(mvTestRenderItem::IMMEDIATE, "probe")->onRender = [&] { fogOnWhileDrawing = glIsEnabled(GL_FOG); };
    drawFrame();
    EXPECT_TRUE(fogOnWhileDrawing);
    float start = 0, end = 0, color[4] = {};
    glGetFloatv(GL_FOG_START, &start);
    glGetFloatv(GL_FOG_END, &end);
    glGetFloatv(GL_FOG_COLOR, color);
    EXPECT_EQ(start, 5);
    EXPECT_EQ(end, 50);
    EXPECT_FLOAT_EQ(color[2], 0.75f);
}

TEST_F(ViewportDrawingTest, OcclusionReferenceIsTheFullCoveredCount) {
    EXPECT_EQ(video->measureScreenSamples(0, 0, 640, 480), 1.0f); // no queries: 1
    // Written straight to the field, because init ran without the capability and setProperty would
    // leave it at 0.
    video->occlusionQuery = 1;
    // State other drawing may leave: depth test on with the context's initial less-than, so
    // the counted quad lies exactly on the depth its first drawing wrote.
    glEnable(GL_DEPTH_TEST);
    // Under less-than a fragment of equal depth fails, so counting with this state would give 0
    // instead of 307200. The device has to set its own depth function.
    glDepthFunc(GL_LESS);
    drawFrame();
    EXPECT_EQ(viewport->occlusionReference, 640.0f * 480.0f);
}

TEST_F(ViewportDrawingTest, DrawFlareAddsItsPolygons) {
    video->framePolygons = 0;
    video->drawFlare(0.5f, 0.5f, 0.1f, mvColor(255, 255, 255, 255));
    EXPECT_EQ(video->framePolygons, 48);
}

// Runs in a window with an accumulation buffer and is skipped where the driver gives none.
class MotionBlurTest : public ViewportDrawingTest {
protected:
    void SetUp() override { openWindowWith(64); }
};

TEST_F(MotionBlurTest, PixelsMoveMonotonicallyTowardTheNewFrame) {
    video->motionBlur = 0.5f;
    mvTestRenderItem* quad = addItem(mvTestRenderItem::IMMEDIATE, "quad");
    // At distance 5 a 60 degree view reaches less than 4 units to either side, so the quad covers
    // the whole window, including the pixel read below.
    quad->left = -10, quad->right = 10, quad->top = 10, quad->bottom = -10, quad->z = -5;
    quad->color = mvColor(0, 0, 0, 255);
    // Without lighting the quad's colour reaches the buffer as it is, so black and white are true
    // end points.
    quad->onRender = [] { glDisable(GL_LIGHTING); };
    drawFrame(); // the first frame loads the accumulation buffer with black
    quad->color = mvColor(255, 255, 255, 255);
    int previous = 0;
    for (int frame = 0; frame < 4; ++frame) {
        drawFrame();
        const int value = readRow(240)[320 * 4];
        // The rise must be strict. An even mix would give about 128, 191, 223 and 239, steps still
        // large enough after four frames not to vanish in rounding.
        EXPECT_GT(value, previous) << frame;
        EXPECT_LE(value, 255);
        previous = value;
    }
}

TEST_F(ViewportDrawingTest, LateWritesCannotSwitchOnWhatTheDriverDidNotOffer) {
    // init ran with every capability clear, as a window decides for a driver without them.
    for (const char* name : {"occlusionQuery", "pointSprites", "hardwareSkinning", "shaders"}) {
        mvVariant* on = makeVInt(3);
        video->setProperty(name, on);
        on->release();
    }
    EXPECT_EQ(video->occlusionQuery, 0);
    EXPECT_EQ(video->pointSprites, 0);
    EXPECT_EQ(video->hardwareSkinning, 0);
    // Both are promoted to int before adding, so the sum is 0 only if each is 0.
    EXPECT_EQ(video->glsl + video->cg, 0);
}

TEST_F(ViewportDrawingTest, PostEffectsChainFromCaptureToWindow) {
    // Replaces capture and drawing with log entries, so only the device's order of calls and the
    // sizes it passes are tested.
    class RecordingEffect : public mvPostEffect_OGL {
    public:
        RecordingEffect(mvModule* owner, std::string name, std::vector<std::string>* log, float size)
            : mvPostEffect_OGL(owner), name(std::move(name)), log(log) {
            // Captures are twice as wide as high: 256 x 128 for E1 and 128 x 64 for E2. The
            // different sizes show in the log which target a draw was meant for.
            captureWidth = size;
            captureHeight = size / 2;
        }
        void beginCapture() override { log->push_back(name + ":begin"); }
        void endCapture() override { log->push_back(name + ":end"); }
        void draw(float, float, float width, float height) override {
            log->push_back(name + ":draw " + std::to_string(int(width)) + "x" + std::to_string(int(height)));
        }
        std::string name;
        std::vector<std::string>* log;
    };
    auto* first = new RecordingEffect(video, "E1", &log, 256);
    first->attachToOwner();
    auto* second = new RecordingEffect(video, "E2", &log, 128);
    second->attachToOwner();
    addItem(mvTestRenderItem::IMMEDIATE, "scene");
    drawFrame();
    // The scene is drawn inside E1's capture. E1 is then drawn at E2's capture size, between E2's
    // begin and end, and the last effect is drawn at the window's size.
    EXPECT_EQ(log, (std::vector<std::string>{"E1:begin", "scene:render", "E1:end", "E2:begin", "E1:draw 128x64",
                                             "E2:end", "E2:draw 640x480"}));
    // Destroying an effect must also take it out of the device's list, which would otherwise keep
    // a dangling pointer.
    second->destroyAndRelease();
    EXPECT_EQ(video->postEffects, std::vector<mvPostEffect_OGL*>{first});
}

TEST_F(ViewportDrawingTest, PassesLeaveProgramDrawing) {
    for (uint8_t is2D : {0, 1}) {
        SCOPED_TRACE(int(is2D));
        viewport->is2D = is2D;
        mvShaders_OGL* cache = video->shaderCache;
        ASSERT_NE(cache, nullptr);
        // Binds a program before each frame, as earlier drawing might. Both the 2D and the 3D path
        // must end with none bound.
        cache->bind(cache->defaultShader(), scene);
        drawFrame();
        EXPECT_EQ(cache->currentShader(), nullptr);
    }
}

// Sizes scripts set are never cast unchecked: huge, infinite and NaN sizes draw (or not) without
// undefined behaviour.
TEST_F(ViewportDrawingTest, OutlandishSizesAreSaturated) {
    // Far beyond the range of int32_t, where converting a float to an integer is undefined, as it
    // is for infinity and NaN.
    const float huge = 1e12f;
    const float sizes[][4] = {{0, 0, huge, 240},
                              {0, 0, 320, std::numeric_limits<float>::infinity()},
                              {std::numeric_limits<float>::quiet_NaN(), 0, 320, 240},
                              {-huge, -huge, huge, huge}};
    for (const auto& size : sizes) {
        viewport->x = size[0], viewport->y = size[1], viewport->width = size[2], viewport->height = size[3];
        for (uint8_t is2D : {uint8_t(0), uint8_t(1)}) {
            viewport->is2D = is2D;
            drawFrame();
        }
    }
    // GL keeps an error until it is read, so this one check covers all eight frames but does not
    // tell which of them failed.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
