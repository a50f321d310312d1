// Ray bundles cast by the physics world: which fractions are reported, the nearest over rays
// and candidates, one-sided rays, the own collision object, registration, and responses that
// delete their ray object.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "physicsTesting.h"
#include "support/mvMathTesting.h"
#include "support/mvTestRays.h"

namespace {

// A collision object that answers every ray test with a fixed fraction.
class FixedFraction : public mvCollisionObject {
public:
    FixedFraction(mvModule* owner, float fraction, const mvVector3& normal = {0, 0, 1})
        : mvCollisionObject(owner), fraction(fraction), normal(normal) {
        bounds = {{-100, -100, -100}, {100, 100, 100}};
    }
    float rayTest(mvPhysRay&, mvRayHit& hit) override {
        hit.normal = normal;
        return fraction;
    }
    float fraction;
    mvVector3 normal;
};

// A recording bundle that ranks one object above the others (none set: all alike).
class RankingRay : public mvRankingRay {
public:
    explicit RankingRay(mvRayObject* owner) : mvRankingRay(1, false, owner) {}
    void onHit(float fraction, float dt, mvRayHit* hit) override { hits.push_back({fraction, dt, *hit}); }
    int32_t tieRank(const mvCollisionObject& object) const override { return &object == preferred ? 1 : 0; }
    std::vector<RecordedHit> hits;
    const mvCollisionObject* preferred = nullptr;
};

class RayTest : public PhysicsTest {
protected:
    void SetUp() override {
        world = makeWorld();
        world->gravity = {0, 0, 0};
    }
    // A registered ray body at the origin with one downward ray of length 10.
    RayBody* rayBody(mvModule* owner = nullptr, bool oneSided = false) {
        body = new RayBody(owner ? owner : world);
        body->attachToOwner();
        ray = body->addRay(1, oneSided);
        ray->setRay(0, {1, 0, -1}, {0, -10, 0});
        body->registerRays();
        return body;
    }
    template <class T> T* attach(T* object) {
        object->attachToOwner();
        return object;
    }
    mvStaticObj* sphere(const mvVector3& centre, float r) {
        auto* s = attach(new mvStaticObj(world));
        s->setCollStyle(COLLSTYLE_ELLIPSOID);
        s->setPosition(centre);
        s->radius = r;
        s->bounds = {centre - mvVector3(r, r, r), centre + mvVector3(r, r, r)};
        return s;
    }

    mvPhysics* world = nullptr;
    RayBody* body = nullptr;
    RecordingRay* ray = nullptr;
};

TEST_F(RayTest, ReportsFractionsUpToOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float fraction;
        bool reported;
    } cases[] = {{0, true}, {1, true}, {1.0000005f, false}, {-1, false}, {nan, false}, {0.25f, true}};
    for (const auto& c : cases) {
        SetUp();
        rayBody();
        attach(new FixedFraction(world, c.fraction));
        steps(world, 1);
        ASSERT_EQ(ray->hits.size(), c.reported ? 1u : 0u) << c.fraction;
        if (c.reported) {
            EXPECT_EQ(ray->hits[0].fraction, c.fraction);
            EXPECT_EQ(ray->hits[0].dt, H);
        }
    }
}

TEST_F(RayTest, NearestOverRaysAndCandidates) {
    rayBody();
    auto* first = attach(new FixedFraction(world, 0.4f, {1, 0, 0}));
    attach(new FixedFraction(world, 0.4f, {0, 1, 0}));
    steps(world, 1);
    ASSERT_EQ(ray->hits.size(), 1u);
    EXPECT_TRUE(vectorNear(ray->hits[0].hit.normal, mvVector3(1, 0, 0), 0)) << "the first of equal fractions stays";
    first->fraction = 0.5f;
    steps(world, 1);
    EXPECT_TRUE(vectorNear(ray->hits[1].hit.normal, mvVector3(0, 1, 0), 0));

    // Two rays of one bundle against the ground at y -5: 0.3 and 0.6 give one hit, of ray 0.
    SetUp();
    staticMesh(world, TestMesh::ground(10, -5));
    rayBody();
    auto* two = body->addRay(2);
    two->setRay(0, {1, -2, -1}, {0, -10, 0});
    two->setRay(1, {1, 1, -1}, {0, -10, 0});
    steps(world, 1);
    ASSERT_EQ(two->hits.size(), 1u);
    EXPECT_NEAR(two->hits[0].fraction, 0.3f, 1e-6f);
    EXPECT_EQ(two->hits[0].hit.rayIndex, 0);
    EXPECT_TRUE(vectorNear(two->hits[0].hit.normal, mvVector3(0, 1, 0), 0));
    EXPECT_EQ(two->hits[0].hit.materialIndex, 1);
    EXPECT_EQ(two->hits[0].hit.object, world->collisionObjects()[0]);

    // Equal fractions on a sphere: the last ray stays.
    SetUp();
    sphere({0, -5, 0}, 1);
    rayBody();
    auto* pair = body->addRay(2);
    pair->setRay(0, {0, 0, 0}, {0, -10, 0});
    pair->setRay(1, {0, 0, 0}, {0, -10, 0});
    steps(world, 1);
    ASSERT_EQ(pair->hits.size(), 1u);
    EXPECT_NEAR(pair->hits[0].fraction, 0.4f, 1e-6f);
    EXPECT_EQ(pair->hits[0].hit.rayIndex, 1);
}

// A plain bundle and a ranking one that ranks all alike report the same hit: the nearest, the
// first of exact ties. One preferring an object takes it only within RAY_TIE of the nearest, and
// never a fraction beyond the ray or NaN.
TEST_F(RayTest, RankingBundlesReportWhatPlainOnesDo) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        std::vector<float> fractions;
        int nearest;    // the candidate reported to the plain and the alike-ranking bundles, or -1
        int preferred;  // the candidate the preferring bundle ranks higher
        int chosen;     // the candidate reported to it, or -1
    } cases[] = {
        {{0.5f, 0.4f, 0.4f}, 1, 2, 2},   {{0.40005f, 0.4f}, 1, 0, 0}, {{0.4002f, 0.4f}, 1, 0, 1},
        {{nan, 0.5f}, 1, 0, 1},          {{1.00005f, 1.0f}, 1, 0, 1}, {{-0.1f, 0.7f}, 1, 0, 1},
        {{1.0000005f, 2.0f}, -1, 0, -1},
    };
    for (const auto& c : cases) {
        SetUp();
        rayBody();
        auto* alike = new RankingRay(body);
        auto* preferring = new RankingRay(body);
        alike->setRay(0, {1, 0, -1}, {0, -10, 0});
        preferring->setRay(0, {1, 0, -1}, {0, -10, 0});
        std::vector<FixedFraction*> objects;
        for (size_t i = 0; i < c.fractions.size(); ++i)
            objects.push_back(attach(new FixedFraction(world, c.fractions[i], {float(i), 1, 0})));
        preferring->preferred = objects[size_t(c.preferred)];
        steps(world, 1);
        const std::string what = ::testing::PrintToString(c.fractions);
        const auto expectHit = [&](const std::vector<RecordedHit>& hits, int expected, const char* bundle) {
            if (expected < 0) {
                EXPECT_TRUE(hits.empty()) << bundle << " " << what;
                return;
            }
            ASSERT_EQ(hits.size(), 1u) << bundle << " " << what;
            EXPECT_EQ(hits[0].fraction, c.fractions[size_t(expected)]) << bundle << " " << what;
            EXPECT_EQ(hits[0].hit.normal.x, float(expected)) << bundle << " " << what;
        };
        expectHit(ray->hits, c.nearest, "plain");
        expectHit(alike->hits, c.nearest, "alike");
        expectHit(preferring->hits, c.chosen, "preferring");
    }
}

TEST_F(RayTest, OneSidedRaysPassBackFaces) {
    staticMesh(world, TestMesh::ground(10, -5));
    sphere({5, 0, 5}, 1);
    rayBody(nullptr, true);
    // From below the ground, upward: the back of the triangles.
    ray->setRay(0, {1, -8, -1}, {0, 10, 0});
    auto* twoSided = body->addRay(1, false);
    twoSided->setRay(0, {1, -8, -1}, {0, 10, 0});
    // From the sphere's centre outward: only its far side lies ahead.
    auto* outOneSided = body->addRay(1, true);
    outOneSided->setRay(0, {5, 0, 5}, {4, 0, 0});
    auto* outTwoSided = body->addRay(1, false);
    outTwoSided->setRay(0, {5, 0, 5}, {4, 0, 0});
    steps(world, 1);
    EXPECT_TRUE(ray->hits.empty());
    ASSERT_EQ(twoSided->hits.size(), 1u);
    EXPECT_NEAR(twoSided->hits[0].fraction, 0.3f, 1e-6f);
    EXPECT_TRUE(outOneSided->hits.empty());
    ASSERT_EQ(outTwoSided->hits.size(), 1u);
    EXPECT_NEAR(outTwoSided->hits[0].fraction, 0.25f, 1e-6f);
    EXPECT_TRUE(vectorNear(outTwoSided->hits[0].hit.normal, {1, 0, 0}));
}

TEST_F(RayTest, SkipsItsOwnObjectButHitsItsChildren) {
    rayBody();
    body->setCollStyle(COLLSTYLE_ELLIPSOID);
    body->radius = 1;
    body->setMass(1);
    body->activate();
    ray->setRay(0, {0, 0, 0}, {0, -10, 0});
    steps(world, 2);
    EXPECT_TRUE(ray->hits.empty());
    attach(new FixedFraction(body, 0.7f));
    steps(world, 1);
    ASSERT_EQ(ray->hits.size(), 1u);
    EXPECT_EQ(ray->hits[0].fraction, 0.7f);
}

TEST_F(RayTest, SetRayZeroesTheWorldCopy) {
    rayBody();
    body->setPosition({3, 4, 5});
    steps(world, 2);
    EXPECT_TRUE(vectorNear(ray->worldStarts[0], mvVector3(4, 4, 4), 0));
    ray->setRay(0, {0, 1, 0}, {0, 0, 2});
    EXPECT_TRUE(vectorNear(ray->worldStarts[0], mvVector3(), 0));
    EXPECT_TRUE(vectorNear(ray->worldDirections[0], mvVector3(), 0));
    ray->setRay(1, {1, 1, 1}, {1, 1, 1});  // outside the bundle: nothing
    steps(world, 1);
    EXPECT_TRUE(vectorNear(ray->worldStarts[0], mvVector3(3, 5, 5), 0));
    EXPECT_TRUE(vectorNear(ray->worldBox.max, mvVector3(3, 5, 7), 0));
}

TEST_F(RayTest, RegistersOnceAndOnlyUnderAWorld) {
    rayBody();
    body->registerRays();
    EXPECT_EQ(world->rayObjects().size(), 1u);
    body->unregisterRays();
    body->unregisterRays();
    EXPECT_TRUE(world->rayObjects().empty());
    EXPECT_EQ(body->registered, 0);
    auto* loose = attach(new RayBody(&root));
    loose->registerRays();
    EXPECT_EQ(loose->registered, 0);
    // Leaving the world drops it from the list.
    body->registerRays();
    body->setOwner(&root);
    EXPECT_TRUE(world->rayObjects().empty());
}

TEST_F(RayTest, BoxBodyWithASmallOwnRayMesh) {
    RecordingBody* target = box(world, {1, -5, -1}, {2, 2, 2});
    TestMesh small;
    small.addVertex({0, 0, 0});
    small.addVertex({1, 0, 0});
    small.addVertex({0, 0, 1});
    small.indices = {0, 1, 2};
    small.flags = MESH_RAY;
    target->buildCollisionMesh(small.data(), true);
    target->activate();
    rayBody();
    steps(world, 2);
    ASSERT_FALSE(ray->hits.empty());
    EXPECT_NEAR(ray->hits.back().fraction, 0.4f, 1e-5f);
    EXPECT_TRUE(vectorNear(ray->hits.back().hit.normal, {0, 1, 0}));
    EXPECT_EQ(ray->hits.back().hit.object, target);
}

TEST_F(RayTest, AResponseMayDeleteItsRayObject) {
    rayBody();
    auto* second = body->addRay(1);
    second->setRay(0, {0, 0, 0}, {0, -1, 0});
    attach(new FixedFraction(world, 0.5f));
    ray->response = [this] { body->destroyAndRelease(); };
    steps(world, 3);
    EXPECT_TRUE(world->rayObjects().empty());
    EXPECT_EQ(world->children().size(), 1u);
}

} // namespace
