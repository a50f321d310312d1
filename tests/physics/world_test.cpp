// The physics world and its bodies: motion, rest, water, locks, inertia, the step's members.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/mvConstants.h"
#include "physicsTesting.h"
#include "platform/mvMessageQueue.h"
#include "support/mvMathTesting.h"

namespace {

void expectRelative(float actual, float expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual, expected, std::fabs(expected) * tolerance) << "expected " << expected;
}

TEST_F(PhysicsTest, FreeFallForOneSecond) {
    mvPhysics* world = makeWorld();
    RecordingBody* body = ball(world, {0, 100, 0});
    body->activate();
    for (int frame = 0; frame < 64; ++frame) world->update(1.0f / 64);
    expectRelative(body->position.y, 95.10176f);
    expectRelative(body->velocity.y, -9.76087f);
}

TEST_F(PhysicsTest, AirResistanceWithoutGravity) {
    mvPhysics* world = makeWorld();
    world->gravity = {0, 0, 0};
    RecordingBody* body = ball(world, {10, 0, 0});
    body->airResistance = 1;
    body->velocity = {10, 0, 0};
    body->activate();
    steps(world, 512);
    expectRelative(body->velocity.x, 3.6456f);
}

TEST_F(PhysicsTest, LockedTranslationKeepsItsVelocity) {
    mvPhysics* world = makeWorld();
    RecordingBody* body = ball(world, {0, 100, 0});
    body->velocity = {0, -1, 0};
    body->activate();
    ValueRef none(body->callMethod("lock", nullptr, mvArgList{ValueRef(makeVInt(2)).get(), ValueRef(makeVInt(0)).get()}));
    EXPECT_EQ(body->axisMass.y, 1e20f);
    steps(world, 512);
    // Only the damping changes it: 0.99 per second.
    EXPECT_NEAR(body->velocity.y, -0.99f, 1e-4f);
}

TEST_F(PhysicsTest, SlowBodyStopsOnceAfterTwoSecondsSlow) {
    mvPhysics* world = makeWorld();
    world->gravity = {0, 0, 0};
    RecordingBody* body = ball(world, {0, 0, 0});
    body->velocity = {0.1f, 0, 0};
    body->activate();
    log.clear();
    EXPECT_EQ(stepsUntilLogged(world, 2000), 1025);
    EXPECT_EQ(log, std::vector<std::string>{"stop ball"});
    expectRelative(body->position.x, 0.1981986f);
    steps(world, 100);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(PhysicsTest, SlowPhasesAddUp) {
    mvPhysics* world = makeWorld();
    world->gravity = {0, 0, 0};
    RecordingBody* body = ball(world, {0, 0, 0});
    body->velocity = {1, 0, 0};
    body->activate();
    log.clear();
    // Slow phases of 0.6 s (0.1 m/s) separated by 0.1 s of fast motion (1 m/s).
    int stopStep = 0;
    for (int i = 0; i < 4000 && !stopStep; ++i) {
        const float t = float(i) * H;
        const float phase = std::fmod(t, 0.7f);
        body->velocity = {phase < 0.6f ? 0.1f : 1.0f, 0, 0};
        world->update(H);
        if (!log.empty()) stopStep = i + 1;
    }
    const float stopTime = float(stopStep) * H;
    // About 0.2 s into the fourth slow phase (which starts at 2.1 s).
    EXPECT_NEAR(stopTime, 2.1f + 0.2f, 0.01f);
}

TEST_F(PhysicsTest, WaterFloatsBodiesOfAnyMass) {
    for (const float mass : {1.0f, 50.0f}) {
        mvPhysics* world = makeWorld();
        world->waterLevel = 0;
        RecordingBody* body = ball(world, {0, 5, 0}, 0.5f, mass);
        body->activate();
        log.clear();
        float lowest = 5;
        int stopStep = 0;
        for (int i = 1; i <= 6000 && !stopStep; ++i) {
            world->update(H);
            lowest = std::fmin(lowest, body->position.y);
            if (!log.empty()) stopStep = i;
        }
        EXPECT_NEAR(lowest, -0.7013f, 1e-4f) << "mass " << mass;
        EXPECT_EQ(stopStep, 3012) << "mass " << mass;
        world->destroyAndRelease();
    }
}

TEST_F(PhysicsTest, ComputeInertia) {
    mvPhysics* world = makeWorld();
    RecordingBody* body = ball(world, {}, 0.5f, 12);
    body->bounds = {{0, 0, 0}, {1, 2, 3}};
    body->computeInertia();
    EXPECT_TRUE(vectorNear(body->inertia, {13, 10, 5}, 1e-5f));
    EXPECT_TRUE(vectorNear(body->axisMass, {12, 12, 12}));
    // A flat box: the missing height is twice the radius.
    body->bounds = {{0, 0, 0}, {1, 0, 3}};
    body->computeInertia();
    EXPECT_TRUE(vectorNear(body->inertia, {10, 10, 2}, 1e-5f));
    body->rotationLock = 1 | 4;
    body->translationLock = 2;
    body->computeInertia();
    EXPECT_EQ(body->inertia.x, 1e20f);
    EXPECT_EQ(body->inertia.z, 1e20f);
    EXPECT_EQ(body->axisMass.y, 1e20f);
    EXPECT_EQ(body->axisMass.x, 12);
}

TEST_F(PhysicsTest, TimeSpeedTargetFpsAndGravityMembers) {
    mvPhysics* world = makeWorld();
    set(*world, "targetFPS", makeVFloat(100));
    EXPECT_FLOAT_EQ(world->stepTime, 0.01f);
    EXPECT_EQ(call(*world, "targetFPS"), "100");
    ValueRef ignored(world->callMethod("setGravitation", nullptr, mvArgList{ValueRef(makeVInt(1)).get()}));
    EXPECT_EQ(world->gravity.y, -9.81f);
    const ValueRef x(makeVInt(0)), y(makeVInt(-2)), z(makeVInt(0));
    ValueRef none(world->callMethod("setGravitation", nullptr, mvArgList{x.get(), y.get(), z.get()}));
    EXPECT_TRUE(vectorNear(world->gravity, {0, -2, 0}));
    world->update(0.05f);
    EXPECT_GE(ValueRef(world->callMethod("physicTime", nullptr, mvNoArgs))->toFloat(), 0);
}

TEST_F(PhysicsTest, TimeSpeedsRunTheRightSubSteps) {
    mvPhysics* world = makeWorld();
    auto* child = make(world, "child");
    struct Case {
        float timeSpeed;
        size_t updates;
    } cases[] = {{0, 1}, {-1, 0}, {-0.01f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}, {1e9f, 10000},
                   {std::numeric_limits<float>::infinity(), 10000}};
    world->stepTime = 0.002f;
    for (const Case& c : cases) {
        log.clear();
        world->timeSpeed = c.timeSpeed;
        world->update(0.05f);
        EXPECT_EQ(log.size(), c.updates) << c.timeSpeed;
    }
    (void)child;
}

// A stack of two crates resting on the ground stays where it rests at any time speed: a huge
// one runs a frame of 10,000 sub-steps of the step (they were stretched to 0.05 s and more, and
// threw the crates up to thousands of km), a negative one runs none (a negative sub-step sank the
// crates into the ground).
TEST_F(PhysicsTest, ARestingStackStaysAtRestAtAnyTimeSpeed) {
    const struct {
        float timeSpeed;
        int frames;
    } cases[] = {{1e4f, 1}, {1e6f, 1}, {std::numeric_limits<float>::infinity(), 1}, {-0.01f, 100}, {-0.039f, 100}};
    for (const auto& c : cases) {
        mvPhysics* world = makeWorld();
        staticBox(world, {0, -0.5f, 0}, {20, 1, 20});
        mvPhysObj* crates[] = {crate(world, {0, 0.5f, 0}), crate(world, {0, 1.5f, 0})};
        for (mvPhysObj* body : crates) activate(body);
        world->timeSpeed = c.timeSpeed;
        for (int f = 0; f < c.frames; ++f) world->update(0.05f);
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(vectorNear(crates[i]->position, {0, 0.5f + float(i), 0}, 0.01f)) << c.timeSpeed << " #" << i;
        }
        world->destroyAndRelease();
    }
}

TEST_F(PhysicsTest, MassZeroStopsAnActiveBodyAndNeverActivates) {
    mvPhysics* world = makeWorld();
    RecordingBody* body = ball(world, {0, 10, 0});
    body->activate();
    set(*body, "mass", makeVFloat(0));
    EXPECT_FALSE(body->active);
    steps(world, 10);
    const ValueRef one(makeVInt(1)), zero(makeVInt(0));
    ValueRef none(body->callMethod("setVelocity", nullptr, mvArgList{one.get(), zero.get(), zero.get()}));
    EXPECT_FALSE(body->active);
    EXPECT_EQ(body->velocity.x, 1);
    steps(world, 10);
    EXPECT_EQ(body->position.y, 10);
}

TEST_F(PhysicsTest, SetVelocityWakesOnlyWhenNotZero) {
    mvPhysics* world = makeWorld();
    RecordingBody* body = ball(world, {0, 10, 0});
    const ValueRef zero(makeVInt(0)), small(makeVFloat(0.001f));
    ValueRef a(body->callMethod("setVelocity", nullptr, mvArgList{zero.get(), zero.get(), zero.get()}));
    EXPECT_FALSE(body->active);
    ValueRef b(body->callMethod("setVelocity", nullptr, mvArgList{zero.get(), zero.get(), small.get()}));
    EXPECT_TRUE(body->active);
    EXPECT_EQ(call(*body, "nonstaticCollisions"), "true");
}

TEST_F(PhysicsTest, BodiesOutsideAWorldNeverMove) {
    RecordingBody* loose = ball(&root, {0, 10, 0});
    loose->activate();
    EXPECT_FALSE(loose->active);
    root.update(0.05f);
    EXPECT_EQ(loose->position.y, 10);

    // Out of the world and back: inactive, out of the grid, waiting for activate.
    mvPhysics* world = makeWorld();
    RecordingBody* body = ball(world, {0, 10, 0});
    body->activate();
    steps(world, 8);
    EXPECT_TRUE(world->grid().isFiled(mvHandleRegistry::handleOf(body)));
    body->setOwner(&root);
    EXPECT_FALSE(body->active);
    EXPECT_TRUE(world->activeBodies().empty());
    EXPECT_FALSE(world->grid().isFiled(mvHandleRegistry::handleOf(body)));
    const float y = body->position.y;
    root.update(0.05f);
    EXPECT_EQ(body->position.y, y);
    body->setOwner(world);
    steps(world, 8);
    EXPECT_EQ(body->position.y, y);
    body->activate();
    steps(world, 8);
    EXPECT_LT(body->position.y, y);
}

TEST_F(PhysicsTest, BoxCornersFollowTheFaceTable) {
    mvPhysics* world = makeWorld();
    RecordingBody* body = box(world, {}, {2, 4, 6});
    body->updateWorldBox(mvMatrix());
    const std::vector<mvVector3>& w = body->collisionMesh()->worldVertices;
    ASSERT_EQ(w.size(), 8u);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(w[size_t(k)].x, (k & 2) ? 1 : -1);
        EXPECT_EQ(w[size_t(k)].y, (k & 4) ? 2 : -2);
        EXPECT_EQ(w[size_t(k)].z, (k & 1) ? 3 : -3);
    }
    // Every face's (t - c) x (u - c) points into the box.
    for (const auto& face : BOX_FACES) {
        const mvVector3 c = w[size_t(face[0])];
        const mvVector3 inward = (w[size_t(face[1])] - c).cross(w[size_t(face[2])] - c);
        EXPECT_LT(inward.dot(c), 0);
    }
    // The one record serves as collision and ray mesh, and is freed once with the body.
    EXPECT_EQ(body->collisionMesh(), body->rayMesh());
    EXPECT_TRUE(vectorNear(body->predictedBox.max, {1, 2, 3}));
}

TEST_F(PhysicsTest, MeshLoadedTakesTheFirstCollisionMeshAndARayMesh) {
    mvPhysics* world = makeWorld();
    auto* body = new mvPhysObj(world);
    body->attachToOwner();
    TestMesh first = TestMesh::ground(1);
    TestMesh second = TestMesh::ground(2);
    TestMesh ray = TestMesh::ground(3);
    ray.flags = MESH_RAY;
    TestMesh visual = TestMesh::ground(4);
    visual.flags = MESH_VISUAL;
    for (TestMesh* mesh : {&visual, &first, &second, &ray}) {
        mvMeshData data = mesh->data();
        body->meshLoaded(&data);
    }
    EXPECT_EQ(body->collStyle(), COLLSTYLE_MESH);
    ASSERT_TRUE(body->collisionMesh());
    EXPECT_EQ(body->collisionMesh()->localVertices[0].x, -1);
    ASSERT_TRUE(body->rayMesh());
    EXPECT_NE(body->rayMesh(), body->collisionMesh());
    EXPECT_EQ(body->rayMesh()->localVertices[0].x, -3);
    EXPECT_EQ(body->collisionMesh()->triangleCount(), 2u);
    EXPECT_EQ(body->collisionMesh()->triangles[1].material, 1);
}

TEST_F(PhysicsTest, BrokenMeshRecordsBuildOnlyTheSoundTriangles) {
    mvPhysics* world = makeWorld();
    TestMesh broken = TestMesh::ground(1);
    broken.indices = {0, 1, 2, 0, 9, 3, 1, 2, 3, 7};  // an index past the vertices, a surplus one
    broken.materials[1].firstIndex = 6;
    broken.materials[1].indexCount = 300;  // past the indices
    auto* body = new mvPhysObj(world);
    body->attachToOwner();
    mvMeshData data = broken.data();
    body->meshLoaded(&data);
    ASSERT_TRUE(body->collisionMesh());
    ASSERT_EQ(body->collisionMesh()->triangleCount(), 2u);
    EXPECT_EQ(body->collisionMesh()->triangles[1].material, 1);
    mvStaticObj* ground = staticMesh(world, broken);
    EXPECT_EQ(ground->collisionMesh()->triangleCount(), 2u);
    EXPECT_TRUE(ground->treeRoot());
}

// A signal ends a long frame at once: 100 crates made at one point on the ground, the signal
// coming early in the first sub-step's queue or late in it, in the pass that settles what the
// queue's bound left there. The step finishes at most the crate it was meeting the others of
// (99 meetings). The passes after the queue never looked at it: with 8,000 crates a signal
// ended the run seconds later.
TEST_F(PhysicsTest, ASignalEndsTheStepAtOnce) {
    for (const int signalAt : {10, 22300}) {
        SCOPED_TRACE(signalAt);
        mvPhysics* world = makeWorld();
        staticBox(world, {0, -0.5f, 0}, {20, 1, 20});
        Meetings meetings{signalAt};
        for (int i = 0; i < 100; ++i) {
            auto* crate = new SignalledBody<mvPhysObj>(world, meetings);
            crate->attachToOwner();
            callWith(*crate, "genMeshBox", {1, 1, 1});
            set(*crate, "mass", makeVFloat(1));
            callWith(*crate, "setPosition", {0, 0.5f, 0});
            activate(crate);
        }
        world->update(1.0f / 64);
        EXPECT_TRUE(interruptRequested());
        EXPECT_EQ(meetings.met, signalAt);
        EXPECT_LT(meetings.afterSignal, 100);
        clearMessages();
        world->destroyAndRelease();
    }
}

} // namespace
