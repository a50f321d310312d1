// Sky and sun without GL: the dome and disc meshes, refused mesh sizes, the dome following the
// eye and setting the fog, the sun's light for the clock's time of day, its clock and light held
// by handle, and the disc's culling.
#include <cmath>

#include "engine/mvClock.h"
#include "items/effectsTesting.h"
#include "items/mvSky.h"
#include "items/mvSun.h"
#include "support/mvMathTesting.h"

namespace {

using SkyAndSun = EffectsTest;

// Whether triangle (a, b, c) turns counter-clockwise seen from the origin.
bool counterClockwiseFromOrigin(const mvVector3& a, const mvVector3& b, const mvVector3& c) {
    // The cross product points to the side from which a, b, c turn counter-clockwise. A negative
    // dot product with a means it points back to the origin: a = (0, 0, -1), b = (1, 0, -1), c =
    // (0, 1, -1) give the normal (0, 0, 1) and -1. A triangle without area gives 0 and fails.
    const mvVector3 normal = (b - a).cross(c - a);
    return normal.dot(a) < 0;
}

TEST(SkyDome, RingsSegmentsAndTheTopFan) {
    const auto one = mvSky::buildDome(1);
    ASSERT_TRUE(one);
    // A dome of n rings has 4n segments. Each ring stores 4n + 1 vertices, as the seam is doubled,
    // and one top vertex closes it: 1 * 5 + 1 = 6. The top fan alone gives 4 triangles, or 12
    // indices.
    EXPECT_EQ(one->vertices.size(), 6u);
    EXPECT_EQ(one->indices.size(), 12u);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(one->vertices[size_t(k)].position.y, -0.5f);
    EXPECT_TRUE(vectorNear(one->vertices[5].position, {0, 1, 0}));
    EXPECT_EQ(one->vertices[5].color, mvColor(0, 0, 255, 255));
    EXPECT_EQ(one->vertices[5].v, 0.05f);
    EXPECT_EQ(one->indices, (std::vector<uint32_t>{0, 1, 5, 1, 2, 5, 2, 3, 5, 3, 4, 5}));

    const auto four = mvSky::buildDome(4);
    ASSERT_TRUE(four);
    // Four rings of 17 vertices and the top make 69. Three bands of 16 quads take 288 indices and
    // the fan of 16 triangles 48, together 336.
    EXPECT_EQ(four->vertices.size(), 69u);
    EXPECT_EQ(four->indices.size(), 336u);
    const mvVertex& ring2 = four->vertices[2 * 17];
    EXPECT_EQ(ring2.color, mvColor(64, 64, 255, 255));
    EXPECT_NEAR(ring2.v, 0.5f, 1e-6f);
    EXPECT_EQ(ring2.u, 0);
    // Ring 2 of 4 stands half way up the quarter circle, at 45 degrees or 0.785398 radians.
    EXPECT_TRUE(vectorNear(ring2.position, {std::cos(0.785398f), std::sin(0.785398f), 0}));
    EXPECT_EQ(four->vertices[16].u, 1); // the seam vertex repeats the first
    EXPECT_TRUE(vectorNear(four->vertices[16].position, four->vertices[0].position));
    // Vertex 17 stands above vertex 0, one ring up, so the first two triangles split the quad 0,
    // 1, 18, 17 along the edge from 1 to 17.
    EXPECT_EQ(std::vector<uint32_t>(four->indices.begin(), four->indices.begin() + 6),
              (std::vector<uint32_t>{0, 1, 17, 17, 1, 18}));
    // The dome is looked at from inside, so every triangle has to face the centre; one turned the
    // other way would vanish under back-face culling.
    for (size_t t = 0; t < four->indices.size(); t += 3) {
        const mvVector3& a = four->vertices[four->indices[t]].position;
        const mvVector3& b = four->vertices[four->indices[t + 1]].position;
        const mvVector3& c = four->vertices[four->indices[t + 2]].position;
        EXPECT_TRUE(counterClockwiseFromOrigin(a, b, c)) << "triangle " << t / 3;
    }
    const mvMeshMaterial& material = four->material;
    EXPECT_EQ(material.material.texture[0], "effects/sky/sky.dds");
    EXPECT_EQ(material.material.shader, "effects/sky/sky.shader");
    EXPECT_EQ(material.material.flags, 0u);
    EXPECT_EQ(material.material.diffuse, mvColor(0, 0, 0, 255));
    EXPECT_EQ(material.material.emission, mvColor(32, 32, 32, 255));

    for (int32_t n : {0, -1, -5, mvSky::MAX_RINGS + 1, INT32_MAX}) EXPECT_FALSE(mvSky::buildDome(n)) << n;
}

TEST(SunDisc, RimCentreAndGlowMaterial) {
    const auto disc = mvSun::buildDisc(8, 0.05f);
    ASSERT_TRUE(disc);
    // Eight segments need nine rim vertices, the last repeating the first for the seam, and the
    // centre comes last at index 9.
    EXPECT_EQ(disc->vertices.size(), 10u);
    EXPECT_EQ(disc->indices.size(), 24u);
    EXPECT_TRUE(vectorNear(disc->vertices[0].position, {0.05f, 0, 1}));
    EXPECT_EQ(disc->vertices[0].u, 1);
    EXPECT_EQ(disc->vertices[0].v, -0.0f);
    // Rim vertices are 45 degrees apart, so vertex 2 is at 90 degrees. Its y is negative because
    // the rim runs through (cos a, -sin a).
    EXPECT_TRUE(vectorNear(disc->vertices[2].position, {0, -0.05f, 1}));
    EXPECT_NEAR(disc->vertices[2].v, -1, 1e-6f); // (cos a, -sin a), not remapped
    EXPECT_TRUE(vectorNear(disc->vertices[9].position, {0, 0, 1}));
    EXPECT_EQ(disc->vertices[9].u, 0.5f);
    EXPECT_EQ(disc->vertices[9].v, 0.5f);
    EXPECT_EQ(std::vector<uint32_t>(disc->indices.end() - 3, disc->indices.end()), (std::vector<uint32_t>{7, 8, 9}));
    EXPECT_EQ(disc->material.material.flags, uint32_t(MATERIAL_GLOW));
    EXPECT_EQ(disc->material.material.texture[0], "effects/sky/sun.dds");
    EXPECT_EQ(disc->material.material.emission, mvColor(255, 255, 224, 255));
    for (int32_t n : {0, -1, -2, mvSun::MAX_SEGMENTS + 1}) EXPECT_FALSE(mvSun::buildDisc(n, 1)) << n;
}

TEST_F(SkyAndSun, MeshSizesOutsideTheRangeAreRefused) {
    // The largest counts stay within the generated-mesh limit, the next ones pass it.
    EXPECT_EQ(mvSky::buildDome(mvSky::MAX_RINGS)->vertices.size(), 1044996u);
    // A disc has its segment count plus 2 vertices, so the largest count, 1048574, meets the limit
    // exactly.
    EXPECT_EQ(mvSun::buildDisc(mvSun::MAX_SEGMENTS, 1)->vertices.size(), size_t(MAX_GENERATED_VERTICES));
    auto* sky = make<mvSky>();
    auto* sun = make<mvSun>();
    // The axis is zero until a disc has been built; the last check of this test sees it become (0,
    // 0, 1).
    EXPECT_TRUE(vectorNear(sun->axis(), {0, 0, 0}));
    EXPECT_FALSE(sky->generateMesh(0));
    EXPECT_FALSE(sun->generateMesh(0, 1));
    EXPECT_FALSE(sun->generateMesh(-2, 1));
    // Counts below 1 are reported through the error log, while those above the maximum go to the
    // script runner, so the two lists are checked separately.
    EXPECT_EQ(errors(), (std::vector<std::string>{"Sky mesh: ring count 0 is not in 1 to 511",
                                                  "Sun mesh: segment count 0 is not in 1 to 1048574",
                                                  "Sun mesh: segment count -2 is not in 1 to 1048574"}));
    // Counts past the limit are script errors, before anything is built or taken.
    sun->generateMesh(8, 0.5f);
    for (int32_t n : {mvSky::MAX_RINGS + 1, 9459, INT32_MAX}) EXPECT_FALSE(sky->generateMesh(n)) << n;
    for (int32_t n : {mvSun::MAX_SEGMENTS + 1, 715827882, INT32_MAX}) EXPECT_FALSE(sun->generateMesh(n, 2)) << n;
    EXPECT_EQ(runner->messages(), std::vector<std::string>(6, "Mesh too large (limit is 1048576 vertices)"));
    // The refused calls asked for size 2, but the size of the last disc that was built stays.
    EXPECT_EQ(sun->size(), 0.5f);
    // Counted by exact argument count.
    EXPECT_EQ(callText(*sky, "generateMesh", {0, 0}), "<none>");
    EXPECT_EQ(callText(*sun, "generateMesh", {0}), "<none>");
    EXPECT_EQ(errors().size(), 3u);
    EXPECT_TRUE(vectorNear(sun->axis(), {0, 0, 1}));
}

TEST_F(SkyAndSun, TheDomeFollowsTheEyeAndSetsTheFogOnceDrawn) {
    auto* sky = make<mvSky>();
    // Drawing and updating depend on each other: prepareDraw records the view distance and the
    // next update takes the fog's end from it. Before the first draw there is no distance to use.
    sky->update(0.01f);
    EXPECT_EQ(video->fogEnd, 100000); // never drawn: the fog is left alone
    EXPECT_EQ(video->fogColor.r, 1);
    video->eye = {1, 2, 3};
    video->viewVector = {0, 0, -1000};
    EXPECT_TRUE(sky->prepareDraw());
    EXPECT_EQ(sky->viewDistance(), 1000);
    // The unit dome is scaled to 0.99 of the view distance, 990 of 1000, which keeps it just
    // inside the far end of the view.
    EXPECT_NEAR(sky->matrix().m[0], 990, 1e-3f);
    EXPECT_NEAR(sky->matrix().m[10], 990, 1e-3f);
    EXPECT_TRUE(vectorNear(sky->matrix().position(), {1, 2, 3}));
    sky->update(0.01f);
    EXPECT_EQ(video->fogStart, 0);
    EXPECT_EQ(video->fogEnd, 1000);
    EXPECT_EQ(video->fogColor.r, 0.8f);
    EXPECT_EQ(video->fogColor.g, 0.9f);
    EXPECT_EQ(video->fogColor.b, 1.0f);
    // Even behind the eye the dome is drawn.
    video->viewVector = {0, 0, 1000};
    EXPECT_TRUE(sky->prepareDraw());
}

TEST_F(SkyAndSun, TheLightFollowsTheClocksTimeOfDay) {
    auto* sun = make<mvSun>();
    ASSERT_NE(sun->light(), nullptr);
    EXPECT_EQ(sun->light()->owner(), sun);
    EXPECT_EQ(sun->light()->diffuse.b, 1.9f);
    EXPECT_EQ(sun->light()->ambient.b, 0.3f);
    EXPECT_EQ(video->lights().size(), 1u);
    sun->update(0.01f);
    // Without a clock the sun stands at 0.75 of the day: 100000 units away toward +x and 23
    // degrees up, since cos 23 is 0.920505 and sin 23 is 0.390731.
    EXPECT_TRUE(vectorNear(sun->light()->position, {92050.5f, 39073.1f, 0}, 0.5f)); // no disc needed
    sun->generateMesh(8, 0.05f);

    auto* clock = new mvClock(0);
    clock->attachToOwner();
    struct Case {
        bool withClock;
        int32_t time;
        // The expected position depends on the time as a fraction of a day of 86400 seconds. Whole
        // days drop out, so three days and 43200 seconds match 43200. A negative time is not
        // wrapped to the day before: -21600 gives another position than 0.75 of a day does.
        mvVector3 light;
    } cases[] = {
        {false, 0, {92050.5f, 39073.1f, 0}},
        {true, 43200, {0, 92718.4f, -37460.7f}},
        {true, 21600, {-92050.5f, 39073.1f, 0}},
        {true, -21600, {39073.1f, -92050.5f, 0}},
        {true, 86400 * 3 + 43200, {0, 92718.4f, -37460.7f}},
        {true, 0, {0, -37460.7f, 92718.4f}},
    };
    for (const Case& c : cases) {
        // One sun runs through all cases, so each update has to work out the position afresh. In
        // the first case the clock is still set but not attached to the sun, and must have no
        // effect.
        sun->setClock(c.withClock ? clock : nullptr);
        set(*clock, "time", makeVInt(c.time));
        sun->update(0.01f);
        EXPECT_TRUE(vectorNear(sun->light()->position, c.light, 0.5f)) << c.time;
    }
}

TEST_F(SkyAndSun, ClockPropertyTakesOnlyClocksAndForgetsDeletedOnes) {
    auto* sun = make<mvSun>();
    auto* clock = new mvClock(43200);
    clock->attachToOwner();
    sun->generateMesh(8, 0.05f);
    set(*sun, "clock", makeVObject(clock));
    EXPECT_EQ(sun->clock(), clock);
    // The test owns the variants it makes or gets back from call, and releases them once their
    // text or number has been read.
    mvVariant* expected = makeVObject(clock);
    EXPECT_EQ(callText(*sun, "clock"), expected->toText());
    expected->release();

    set(*sun, "clock", makeVObject(sun)); // not a clock: none
    // An object of the wrong class clears the property instead of leaving the earlier clock in
    // place.
    EXPECT_EQ(sun->clock(), nullptr);
    set(*sun, "clock", makeVObject(clock));
    set(*sun, "clock", makeVInt(0));
    EXPECT_EQ(sun->clock(), nullptr);
    set(*sun, "clock", makeVObject(clock));
    clock->destroyAndRelease();
    // The sun does not keep the clock alive. After its deletion the getter gives null and the
    // script property reads as 0, and update falls back to the time used without a clock.
    EXPECT_EQ(sun->clock(), nullptr);
    mvVariant* none = call(*sun, "clock");
    EXPECT_EQ(none->toInt(), 0);
    none->release();
    sun->update(0.01f);
    EXPECT_TRUE(vectorNear(sun->light()->position, {92050.5f, 39073.1f, 0}, 0.5f)); // t = 0.75 again
}

TEST_F(SkyAndSun, TheSunForgetsALightThatLeavesIt) {
    auto* sun = make<mvSun>();
    sun->generateMesh(8, 0.05f);
    mvLight* light = sun->light();
    // A light can leave the sun in three ways: it moves to another owner, it is destroyed, or the
    // sun's children are cleared. After each, light() has to give null and update has to run
    // without it.
    light->setOwner(scene);
    EXPECT_EQ(sun->light(), nullptr);
    light->position = {1, 2, 3};
    sun->update(0.01f);
    // The moved light lives on under the scene, so a sun still holding it would overwrite this
    // position.
    EXPECT_TRUE(vectorNear(light->position, {1, 2, 3}));

    auto* bare = make<mvSun>();
    bare->generateMesh(8, 0.05f);
    bare->light()->destroyAndRelease(); // the "delete" builtin's way
    EXPECT_EQ(bare->light(), nullptr);
    EXPECT_TRUE(bare->update(0.01f));

    auto* cleared = make<mvSun>();
    cleared->generateMesh(8, 0.05f);
    callText(*cleared, "clear");
    EXPECT_EQ(cleared->light(), nullptr);
    EXPECT_TRUE(cleared->update(0.01f)); // writes no freed light
}

TEST_F(SkyAndSun, TheDiscIsCulledByItsSphereAndTheViewCone) {
    auto* sun = make<mvSun>();
    sun->generateMesh(8, 0.05f);
    sun->update(0.01f); // no clock: toward +x, 23 degrees up
    video->eye = {5, 0, 0};
    video->viewSlope = 0.5f;
    // The angle is 23 degrees in radians, the direction the sun takes without a clock. The length
    // 1000 is the view distance.
    const mvVector3 toward = mvVector3(std::cos(0.4014257f), std::sin(0.4014257f), 0) * 1000;
    video->viewVector = toward;
    EXPECT_TRUE(sun->prepareDraw());
    // The disc's centre at 0.94 of the view distance in the sun's direction.
    EXPECT_TRUE(vectorNear(sun->matrix().transformPoint({0, 0, 1}), video->eye + toward * 0.94f, 0.05f));
    video->viewVector = -toward;
    EXPECT_FALSE(sun->prepareDraw());
    // Looking along z is at a right angle to the sun, far outside the cone of slope 0.5, so
    // culling is not limited to discs behind the eye.
    video->viewVector = {0, 0, 1000};
    EXPECT_FALSE(sun->prepareDraw());
    // The centre is 1 away from the eye in mesh units and the rim radius is 1.5, so the sphere
    // holds the eye at any scale and the disc is drawn even when looking away.
    sun->generateMesh(8, 1.5f); // the eye inside its sphere
    video->viewVector = -toward;
    EXPECT_TRUE(sun->prepareDraw());
}

} // namespace
