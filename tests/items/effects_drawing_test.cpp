// The effects drawn under GL and read back as pixels: the sky in its fog with GLSL on and off,
// the sun's disc and flare when the camera faces it, particle clouds and their blending, and
// modules deleted while a call still holds them.
#include <cmath>

#include "items/itemsTesting.h"
#include "items/mvParticleEmitter.h"
#include "items/mvPrimitiveItems_OGL.h"
#include "items/mvSky.h"
#include "items/mvSun.h"
#include "script/mvValueFactory.h"
#include "support/mvMathTesting.h"

namespace {

class EffectsDrawing : public ItemsTest {
protected:
    // The shipped sky content, a 3D viewport through a camera at the origin looking along -z
    // (60 degrees, the given view distance) onto a visible stage module under the window.
    void build(bool glsl, float viewDistance = 100) {
        copyShipped("effects/sky");
        buildTree(false, glsl);
        if (IsSkipped()) return;
        addCamera();
        camera()->distance = viewDistance;
        stage = new mvModule(windowModule);
        stage->attachToOwner();
        stage->setVisible(true);
        viewport->setModule(stage);
    }
    mvFlyingCamera* camera() const { return dynamic_cast<mvFlyingCamera*>(viewport->camera()); }
    template <class T>
    T* add(mvModule* owner = nullptr) {
        T* module = new T(owner ? owner : stage);
        module->attachToOwner();
        module->setVisible(true);
        return module;
    }
    // The stage's update (the effects' own), then a drawn frame.
    void frame(float dt = 0.01f) {
        ASSERT_TRUE(stage->update(dt));
        drawFrame();
    }
    // Turns the camera to look along direction.
    void look(const mvVector3& direction) {
        const mvVector3 forward{0, 0, -1};
        const mvVector3 axis = forward.cross(direction);
        const float angle = std::acos(std::clamp(forward.dot(direction.normalized()), -1.0f, 1.0f));
        for (float turn : {angle, -angle}) {
            camera()->orientation = mvQuaternion(turn, axis);
            if (vectorNear(camera()->getLookAt() - camera()->getPosition(), direction.normalized(), 1e-4f))
                return;
        }
        FAIL() << "cannot turn the camera to " << direction;
    }
    static int32_t channelDistance(const mvPixel& p, const mvPixel& q) {
        return std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
    }

    // Four rings seen at the horizon from 1000 units, with fog on.
    void checkFoggedSky(bool glsl) {
        build(glsl, 1000);
        if (IsSkipped()) return;
        video->fogEnabled = 1;
        auto* sky = add<mvSky>();
        ASSERT_TRUE(sky->generateMesh(4));
        frame(); // the first draw measures the view distance
        EXPECT_EQ(video->fogEnd, 100000);
        frame(); // its update sets the fog for the next draw
        EXPECT_EQ(video->fogEnd, 1000);
        EXPECT_EQ(video->framePolygons, 112);
        EXPECT_LE(channelDistance(pixelAt(80, 60), {204, 230, 255}), 8) << pixelAt(80, 60);
    }

    // Two red particles overlapping at the centre and one beside them, 10 units ahead, drawn
    // once; with additive set first, the particle blend is set before that draw.
    mvParticleEmitter* overlappingCloud(bool additiveFirst) {
        auto* emitter = add<mvParticleEmitter>();
        emitter->setPosition({0, 0, -10});
        emitter->gravitation = {0, 0, 0};
        emitter->minSpeed = emitter->maxSpeed = 0;
        emitter->colorRanges = {{mvColor(100, 0, 0, 255), mvColor(100, 0, 0, 255)}};
        if (additiveFirst) emitter->particleBlend = 2;
        emitter->update(0);
        emitter->instantEmit(3);
        emitter->particles()[0]->position = {0, 0.01f, -10};
        emitter->particles()[2]->position = {3, 0, -10};
        emitter->update(0);
        drawFrame();
        return emitter;
    }

    mvModule* stage = nullptr;
};

TEST_F(EffectsDrawing, FoggedSkyMeetsTheFogColourAtTheHorizon) {
    checkFoggedSky(false);
}

TEST_F(EffectsDrawing, FoggedSkyMeetsTheFogColourAtTheHorizonWithGlsl) {
    checkFoggedSky(true);
}

TEST_F(EffectsDrawing, UnfoggedSkyDarkensTowardItsTop) {
    build(true, 1000);
    if (IsSkipped()) return;
    auto* sky = add<mvSky>();
    ASSERT_TRUE(sky->generateMesh(4));
    frame();
    frame();
    const mvPixel horizon = pixelAt(80, 60), high = pixelAt(80, 2);
    EXPECT_GT(horizon.b, 150) << horizon;
    EXPECT_GT(high.b, 150) << high;
    EXPECT_GT(horizon.r, high.r + 10) << horizon << " " << high;
    EXPECT_LT(horizon.r, 140) << horizon; // not the fog colour
}

TEST_F(EffectsDrawing, TheSunShowsItsDiscAndFlareOnlyWhenFaced) {
    build(false);
    if (IsSkipped()) return;
    // The flare is sized by the samples of the disc the occlusion query counts.
    video->occlusionQuery = 1;
    auto* sun = add<mvSun>();
    ASSERT_TRUE(sun->generateMesh(16, 0.05f));
    frame(); // no clock: toward +x, 23 degrees up
    const mvVector3 toward{std::cos(0.4014257f), std::sin(0.4014257f), 0};
    look(toward);
    frame();
    EXPECT_EQ(video->framePolygons, 16 + 48);
    const mvPixel centre = pixelAt(80, 60);
    EXPECT_GT(centre.r, 200) << centre;
    EXPECT_GT(centre.g, 200) << centre;
    // The flare reaches past the disc's radius of about 5 pixels.
    EXPECT_GT(litPixels(60, 40, 100, 80), 400);

    look(-toward);
    frame();
    EXPECT_EQ(video->framePolygons, 0);
    EXPECT_EQ(litPixels(0, 0, ITEMS_WIDTH, ITEMS_HEIGHT), 0);
}

TEST_F(EffectsDrawing, ParticleCloudsCountTwoPolygonsPerParticle) {
    build(false);
    if (IsSkipped()) return;
    auto* emitter = add<mvParticleEmitter>();
    emitter->setPosition({0, 0, -20});
    emitter->gravitation = {0, 0, 0};
    frame();
    EXPECT_EQ(emitter->pointItem(), nullptr); // nothing to draw yet
    emitter->instantEmit(10);
    frame(0.5f); // far enough apart not to be culled as a speck (100 radii)
    ASSERT_NE(emitter->pointItem(), nullptr);
    EXPECT_EQ(emitter->pointItem(), emitter->videoItems()[0]);
    EXPECT_EQ(video->framePolygons, 20);
    EXPECT_GT(litPixels(0, 0, ITEMS_WIDTH, ITEMS_HEIGHT), 0);

    // A texture write refreshes the item; a write through the returned value does not.
    writeTexture("effects/red.dds", mvColor(255, 0, 0, 255));
    auto* item = dynamic_cast<mvPrimitiveItem_OGL*>(emitter->pointItem());
    ASSERT_NE(item, nullptr);
    mvVariant* name = emitter->callMethod("texture", nullptr, mvNoArgs);
    mvVariant* other = makeVString("effects/other.dds");
    name->assignFrom(other);
    other->release();
    name->release();
    EXPECT_EQ(item->textureName, "");
    mvVariant* red = makeVString("effects/red.dds");
    emitter->setProperty("texture", red);
    red->release();
    EXPECT_EQ(item->textureName, "effects/red.dds");

    // The camera turned away: culled, not drawn.
    look({1, 0, 0});
    frame();
    EXPECT_EQ(video->framePolygons, 0);
}

TEST_F(EffectsDrawing, AdditiveBlendingChosenBeforeTheFirstDrawAddsOverlaps) {
    build(false);
    if (IsSkipped()) return;
    overlappingCloud(true);
    const int32_t overlap = pixelAt(80, 60).r, single = pixelAt(80 + 31, 60).r;
    EXPECT_GT(single, 40);
    EXPECT_NEAR(overlap, 2 * single, 12);
}

TEST_F(EffectsDrawing, BlendingChosenAfterTheFirstDrawStaysAsItWas) {
    build(false);
    if (IsSkipped()) return;
    mvParticleEmitter* emitter = overlappingCloud(false);
    emitter->particleBlend = 2;
    emitter->instantEmit(200); // the point array grows: the item keeps its blending
    for (size_t i = 3; i < emitter->particles().size(); ++i) emitter->particles()[i]->position = {0, -3, -10};
    emitter->update(0);
    drawFrame();
    EXPECT_EQ(emitter->pointCapacity(), 256);
    const int32_t overlap = pixelAt(80, 60).r, single = pixelAt(80 + 31, 60).r;
    EXPECT_GT(single, 40);
    EXPECT_NEAR(overlap, single, 8);
}

TEST_F(EffectsDrawing, ModulesDeletedDuringTheirOwnCallsMakeNoItems) {
    build(false);
    if (IsSkipped()) return;
    auto* sky = add<mvSky>();
    auto* sun = add<mvSun>();
    auto* emitter = add<mvParticleEmitter>();
    emitter->setPosition({0, 0, -20});
    emitter->update(0);
    emitter->instantEmit(3);
    frame(0.5f);
    ASSERT_NE(emitter->pointItem(), nullptr);
    ASSERT_TRUE(sky->generateMesh(2));
    ASSERT_TRUE(sun->generateMesh(8, 0.1f));
    for (mvModule* module : {static_cast<mvModule*>(sky), static_cast<mvModule*>(sun), static_cast<mvModule*>(emitter)}) {
        const mvHeldModule held(module); // as a call through another variable holds it
        module->destroyAndRelease();
        EXPECT_TRUE(module->videoItems().empty());
        if (module == sky) {
            EXPECT_FALSE(sky->generateMesh(3));
        }
        if (module == sun) {
            EXPECT_FALSE(sun->generateMesh(8, 0.1f));
            EXPECT_TRUE(sun->update(0.01f)); // its light is gone with its children
        }
        if (module == emitter) {
            mvVariant* texture = makeVString("effects/x.dds");
            emitter->setProperty("texture", texture);
            texture->release();
            emitter->refreshPointItem(500);
            EXPECT_EQ(emitter->pointItem(), nullptr);
        }
        EXPECT_TRUE(module->videoItems().empty());
    }
    frame();
}

} // namespace
