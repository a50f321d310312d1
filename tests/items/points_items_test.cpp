// Points and shaded points items under GL: camera-facing squares, point sprites sized by the
// viewport and the camera, the shipped points shader, alpha keys of additive clouds, size runs.
#include <string>
#include <vector>

#include "items/itemsTesting.h"
#include "items/mvPrimitiveItems_OGL.h"
#include "render/mvDrawList.h"
#include "render/mvShader_OGL.h"
#include "render/mvShaders_OGL.h"

namespace {

// Draws point clouds through items made by the device's factory and checks the result by pixels
// read back, polygon counts and the GL state left behind. The GL tests share one path: build a
// tree, fill a vector of points, wrap it in a data record, have an item created under a module,
// then draw a whole frame or call the item's own render. Items read the caller's record again at
// draw time, so a changed point size shows in the next frame, and the record and its points must
// outlive the drawing. The size-run test needs no device and calls the static splitter directly.
class PointsItems : public ItemsTest {
protected:
    // A cloud over points; texture 0 and blend flags as given.
    static mvPrimitiveData describe(std::vector<mvPoint>& points, uint32_t blendFlags = 0,
                                    const std::string& texture = "") {
        // Only the address of the vector's buffer goes into the record, so a vector that grows
        // afterwards leaves both pointer and count stale.
        mvPrimitiveData data;
        data.points = points.data();
        data.count = int32_t(points.size());
        data.material.flags = blendFlags;
        data.material.texture[0] = texture;
        return data;
    }
    mvDynamicPointsItem_OGL* create(mvModule* owner, mvPrimitiveData& data, uint32_t flags) {
        // The cast gives null both when the factory refuses and when it makes an item of another
        // class, so one null check in the tests covers both.
        return dynamic_cast<mvDynamicPointsItem_OGL*>(video->createPrimitiveItem(owner, &data, flags));
    }
    // Lit pixels of one row (from the top).
    static int32_t litWidth(int32_t row) { return litPixels(0, row, ITEMS_WIDTH, row + 1); }
};

TEST(PointSizeRuns, ConsecutivePointsOfOneSizeShareARun) {
    struct Case {
        std::vector<float> sizes;
        std::vector<std::tuple<int32_t, int32_t, float>> runs;
    };
    // Runs are half-open and follow the order of the points: in 1, 1, 2, 2, 1 the last point gets
    // its own run 4 to 5 instead of joining the first two. No points means no call at all.
    const Case cases[] = {
        {{1, 1, 2, 2, 1}, {{0, 2, 1.0f}, {2, 4, 2.0f}, {4, 5, 1.0f}}},
        {{3}, {{0, 1, 3.0f}}},
        {{}, {}},
        {{2, 2, 2}, {{0, 3, 2.0f}}},
    };
    for (const Case& c : cases) {
        std::vector<mvPoint> points;
        for (float size : c.sizes) points.emplace_back(mvVector3{0, 0, 0}, mvColor(), size);
        std::vector<std::tuple<int32_t, int32_t, float>> runs;
        mvDynamicPointsItem_OGL::forEachSizeRun(points.data(), int32_t(points.size()),
                                                [&](int32_t first, int32_t end, float size) {
                                                    runs.emplace_back(first, end, size);
                                                });
        EXPECT_EQ(runs, c.runs);
    }
}

TEST_F(PointsItems, WithoutPointSpritesPointsAreSquaresFacingTheCamera) {
    buildTree(false);
    addCamera();
    // Squares of side 1 at distance 5: about 21 pixels; the second 1.5 units (31 pixels) right.
    std::vector<mvPoint> points = {{{0, 0, -5}, mvColor(255, 0, 0, 255), 0.5f},
                                   {{1.5f, 0, -5}, mvColor(0, 255, 0, 255), 0.5f}};
    // At distance 5 a unit covers 103.9 / 5 = 20.8 pixels. A point's size is half the side of its
    // square, so size 0.5 gives side 1.
    mvPrimitiveData data = describe(points);
    ASSERT_NE(create(scene, data, 0x102), nullptr);
    drawFrame();
    EXPECT_GT(pixelAt(80, 60).r, 100); // drawn in the opaque pass with culling on
    EXPECT_GT(pixelAt(111, 60).g, 100);
    // The two squares, about x 70 to 90 and 101 to 122, don't overlap, so the row's lit width is
    // the sum of both, 2 x 21. Each square counts as two polygons.
    EXPECT_NEAR(litWidth(60), 42, 3);
    EXPECT_EQ(video->framePolygons, 4);

    // The record is changed in place, with no update call. Both squares now have side 2 and
    // overlap to the right of the centre, so only the pixels left of x 80 are counted: half of
    // 41.6.
    data.pointSize = 2; // the list's point size scales every point
    drawFrame();
    EXPECT_NEAR(litPixels(0, 60, 80, 61), 21, 3); // the left half of the red square
}

TEST_F(PointsItems, PointSpritesScaleWithTheViewport) {
    buildTree(false, false, true);
    addCamera();
    // 1 x 120 / (2 tan 30 degrees) = 103.9 pixels per size unit, attenuated at distance 5 by
    // sqrt(0.5 + 0.25 x 5 + 0.25 x 25) = 2.83: a point of size 0.2 is 7.3 pixels wide.
    std::vector<mvPoint> points = {{{0, 0, -5}, mvColor(255, 0, 0, 255), 0.2f}};
    mvPrimitiveData data = describe(points);
    mvDynamicPointsItem_OGL* item = create(scene, data, 0x102);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->className(), "mvDynamicPointsItem_OGL");
    // Width is 0.2 x pointSize x 103.9 / 2.83, so doubling the list's point size doubles the
    // sprite from 7.3 to 14.7 pixels. A sprite counts as two polygons, like a square.
    for (const auto& [pointSize, width] : {std::pair{1.0f, 7.3f}, std::pair{2.0f, 14.7f}}) {
        SCOPED_TRACE(pointSize);
        data.pointSize = pointSize;
        drawFrame();
        EXPECT_GT(pixelAt(80, 60).r, 100);
        EXPECT_NEAR(litWidth(60), width, 2);
        EXPECT_EQ(video->framePolygons, 2);
    }

    // Without a viewport to size them by, sprites are not drawn; the count still goes up.
    glClear(GL_COLOR_BUFFER_BIT);
    video->currentViewport = nullptr;
    // The item is rendered by hand here, outside a frame, so the counter is set to 0 first;
    // otherwise the total of the last frame would still be in it.
    video->framePolygons = 0;
    item->render();
    glFinish();
    EXPECT_EQ(litPixels(0, 0, ITEMS_WIDTH, ITEMS_HEIGHT), 0);
    EXPECT_EQ(video->framePolygons, 2);
}

TEST_F(PointsItems, ShadedPointsDrawThroughTheShippedShader) {
    // The shader and texture files have to be in place before the item is created, because
    // creation is what looks them up.
    copyShipped("shaders");
    copyShipped("textures/default.dds");
    buildTree(false, true, true);
    addCamera();
    std::vector<mvPoint> points = {{{0, 0, -5}, mvColor(255, 0, 0, 255), 0.2f}};
    mvPrimitiveData data = describe(points, 0, "textures/default.dds");
    mvDynamicPointsItem_OGL* item = create(scene, data, 0x102);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->className(), "mvDynamicShadedPointsItem_OGL");
    EXPECT_EQ(data.material.shader, "shaders/points/default.shader"); // written into the data
    // The class name checked above is what makes this static cast valid.
    auto* shaded = static_cast<mvDynamicShadedPointsItem_OGL*>(item);
    ASSERT_NE(shaded->shader, nullptr);
    // A red pixel alone would not show which shader drew it, so the item's shader is also compared
    // with the cache's default one.
    EXPECT_NE(shaded->shader, video->shaderCache->defaultShader());
    drawFrame();
    EXPECT_GT(pixelAt(80, 60).r, 100);
    EXPECT_NEAR(litWidth(60), 7.3f, 2);
    EXPECT_EQ(video->framePolygons, 2);
    EXPECT_TRUE(errors().empty());

    // New data without a shader name gets the default name too.
    std::vector<mvPoint> more = points;
    mvPrimitiveData next = describe(more, 0, "textures/default.dds");
    video->updatePrimitiveItem(item, &next);
    EXPECT_EQ(next.material.shader, "shaders/points/default.shader");
}

TEST_F(PointsItems, ShadedPointsBindTheirShaderFixedFunctionItemsUnbindIt) {
    copyShipped("shaders");
    buildTree(false, true, true);
    std::vector<mvPoint> points = {{{0, 0, -5}, mvColor(255, 0, 0, 255), 0.2f}};
    mvVertex vertices[4];
    mvPrimitiveData shadedData = describe(points), plainData = describe(points), quadData;
    quadData.vertices = vertices;
    quadData.count = 4;
    quadData.material.flags = 0;
    auto* shaded = dynamic_cast<mvDynamicShadedPointsItem_OGL*>(create(scene, shadedData, 0x102));
    ASSERT_NE(shaded, nullptr);
    // The class is chosen when an item is made, so the shaded item created above stays shaded and
    // only later items are affected.
    video->pointSprites = 0; // the factory now makes a plain points item
    mvVideoItem_OGL* plain = create(scene, plainData, 0x102);
    auto* quads3D = dynamic_cast<mvVideoItem_OGL*>(video->createPrimitiveItem(scene, &quadData, 0x6));
    auto* quads2D = dynamic_cast<mvVideoItem_OGL*>(video->createPrimitiveItem(scene, &quadData, 0x7));
    ASSERT_TRUE(plain && quads3D && quads2D);
    struct Step {
        const char* name;
        mvVideoItem_OGL* item;
        bool shaderBound;
    };
    // Each step starts from the shader state the previous one left, so the order matters. The 3D
    // quads must unbind what the shaded points bound, the second shaded step must bind it again,
    // and the 2D quads leave it bound, which gives the plain points something to unbind.
    const Step steps[] = {
        {"shaded points", shaded, true}, {"3D quads", quads3D, false}, {"shaded points", shaded, true},
        {"2D quads", quads2D, true},     {"points", plain, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.item->render();
        EXPECT_EQ(video->shaderCache->currentShader(), step.shaderBound ? shaded->shader : nullptr);
    }
    video->shaderCache->unbind();
}

TEST_F(PointsItems, AdditiveCloudsSortNearerThanPlainItemsAtTheirDistance) {
    buildTree(false);
    video->eyePosition = {0, 0, 0};
    mvModule* owner = addModule({0, 0, -3}, scene);
    std::vector<mvPoint> points = {{{0, 0, -3}, mvColor(), 1.0f}};
    mvVertex vertices[4];
    mvPrimitiveData plain = describe(points), additive = describe(points, 0x80),
                    alphaAdditive = describe(points, 0x100), quads;
    quads.vertices = vertices;
    quads.count = 4;
    quads.material.flags = 0x80; // blend bits mean nothing to quads
    struct Case {
        mvPrimitiveData* data;
        uint32_t flags;
        float key;
    };
    // The owner is 3 units from the eye and the key is a squared distance: 3 x 3 = 9 for plain
    // points and for quads. Additive clouds get 4 = 2 x 2, as if one unit nearer, so a far-to-near
    // sort draws them after plain items at the same place.
    const Case cases[] = {{&plain, 0x182, 9}, {&additive, 0x182, 4}, {&alphaAdditive, 0x182, 4}, {&quads, 0x86, 9}};
    for (const Case& c : cases) {
        mvVideoItem* item = video->createPrimitiveItem(owner, c.data, c.flags);
        ASSERT_NE(item, nullptr);
        static_cast<mvVideoItem_OGL*>(item)->render();
    }
    // Rendering these items only queued them. The entries still stand in the order of the calls,
    // so entry i belongs to case i.
    ASSERT_EQ(video->alphaList.count(), 4);
    for (int32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(video->alphaList[i].depth, cases[i].key) << i;
    video->alphaList.clear();
}

TEST_F(PointsItems, BlendFlagsComeBackAfterTheCloud) {
    buildTree(false);
    std::vector<mvPoint> points = {{{0, 0, -3}, mvColor(), 1.0f}};
    // The last value sets both blend bits at once.
    for (uint32_t blend : {0x80u, 0x100u, 0x180u}) {
        SCOPED_TRACE(blend);
        mvPrimitiveData data = describe(points, blend);
        mvDynamicPointsItem_OGL* item = create(scene, data, 0x142);
        ASSERT_NE(item, nullptr);
        // Culling and the blend function are set to known values before each render, so the checks
        // below compare with what was there before the item drew.
        glEnable(GL_CULL_FACE);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        item->render();
        GLint source = 0, destination = 0;
        glGetIntegerv(GL_BLEND_SRC, &source);
        glGetIntegerv(GL_BLEND_DST, &destination);
        EXPECT_EQ(source, GL_SRC_ALPHA);
        EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        // The record lives only for this pass of the loop, so the item that reads from it has to
        // go first.
        delete item;
    }
}

} // namespace
