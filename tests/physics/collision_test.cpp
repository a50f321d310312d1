// Contacts through the world: resting, collide bytes, nonstatic collisions, damage and event
// order, waking sleepers, the pop bound, the mended friction and ramps, and handlers that
// delete what the step still holds.
#include <cmath>

#include <gtest/gtest.h>

#include "core/mvConstants.h"
#include "physicsTesting.h"
#include "support/mvMathTesting.h"

namespace {

// A static object counting the sphere questions it is asked.
class CountingStatic : public mvStaticObj {
public:
    using mvStaticObj::mvStaticObj;
    void collideEllipsoid(mvContactBuffer& contacts, mvPhysObj& mover) override {
        ++asked;
        mvStaticObj::collideEllipsoid(contacts, mover);
    }
    // A surface that speeds up by 1000 each time it is asked, so that the contacts of a body it
    // holds keep approaching however hard they are resolved.
    mvVector3 pointVelocity(const mvVector3& lever) override {
        surfaceSpeed += 1000;
        return mvVector3(0, surfaceSpeed, 0) + mvStaticObj::pointVelocity(lever);
    }
    int asked = 0;
    float surfaceSpeed = 0;
};

class CollisionTest : public PhysicsTest {
protected:
    // Logs "<event> <name>" for an event without arguments, "<event> <name> <amount>" for damage.
    void logEvent(mvModule& module, const std::string& event, const std::string& name) {
        module.addEventHandler(event, handler([this, event, name](const mvArgList& args, mvVariant*) {
            std::string line = event + " " + name;
            if (args.size() == 4) {
                line += ' ';
                line += args[3]->toText();
            }
            log.push_back(line);
            return nullptr;
        }));
    }
};

TEST_F(CollisionTest, BallRestsOnAStaticGround) {
    mvPhysics* world = makeWorld();
    staticMesh(world, TestMesh::ground(10));
    RecordingBody* body = ball(world, {1, 3, 2});
    body->activate();
    log.clear();
    steps(world, 3 * 512);
    EXPECT_NEAR(body->position.y, 0.5f, 0.02f);
    EXPECT_EQ(log, std::vector<std::string>{"stop ball"});
}

TEST_F(CollisionTest, ClearedCollideBytesLetBallsThrough) {
    mvPhysics* world = makeWorld();
    TestMesh ground = TestMesh::ground(10);
    ground.materials[0].collide = 0;  // the half x < z
    staticMesh(world, ground);
    RecordingBody* through = ball(world, {-3, 2, 3}, 0.5f, 1, "through");
    RecordingBody* held = ball(world, {3, 2, -3}, 0.5f, 1, "held");
    through->activate();
    held->activate();
    steps(world, 512);
    EXPECT_LT(through->position.y, -1);
    EXPECT_NEAR(held->position.y, 0.5f, 0.02f);
}

TEST_F(CollisionTest, NonstaticCollisionsOffPassesBodiesNotStatics) {
    mvPhysics* world = makeWorld();
    staticMesh(world, TestMesh::ground(10));
    RecordingBody* lower = ball(world, {0, 0.5f, 0}, 0.5f, 1, "lower");
    RecordingBody* upper = ball(world, {0, 3, 0}, 0.5f, 1, "upper");
    upper->nonstaticCollisions = 0;
    lower->activate();
    upper->activate();
    steps(world, 2 * 512);
    EXPECT_NEAR(upper->position.y, 0.5f, 0.02f);
    EXPECT_NEAR(lower->position.y, 0.5f, 0.02f);
    // With both flags set the upper one lands on the lower one.
    upper->nonstaticCollisions = 1;
    upper->setPosition({0, 3, 0});
    upper->activate();
    lower->activate();
    steps(world, 2 * 512);
    EXPECT_GT(upper->position.y, 1.3f);
}

TEST_F(CollisionTest, DamageAboveTwentyFiveOnlyAndMoverFirst) {
    mvPhysics* world = makeWorld();
    world->gravity = {0, 0, 0};
    mvStaticObj* ground = staticMesh(world, TestMesh::ground(10));
    logEvent(*ground, "damage", "ground");
    // a = |vn| + 0.02: 4.98 gives a^2 = 25 exactly (no damage), 5.98 gives 36.
    for (const float speed : {4.98f, 5.98f}) {
        RecordingBody* body = ball(world, {2, 0.499f, -3}, 0.5f, 1, "ball");
        logEvent(*body, "damage", "ball");
        logEvent(*body, "contact", "ball");
        body->velocity = {0, -speed, 0};
        body->activate();
        log.clear();
        steps(world, 1);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log[0], "contact ball");
        if (speed < 5) {
            EXPECT_EQ(log.size(), 1u) << log.back();
        } else {
            ASSERT_EQ(log.size(), 3u);
            EXPECT_EQ(log[1], "damage ball 36.0");
            EXPECT_EQ(log[2], "damage ground 36.0");
        }
        body->destroyAndRelease();
    }
}

TEST_F(CollisionTest, SleeperHitHardJoinsTheSameSubStep) {
    mvPhysics* world = makeWorld();
    world->gravity = {0, 0, 0};
    RecordingBody* sleeper = ball(world, {1, 0, 0}, 0.5f, 1, "sleeper");
    RecordingBody* mover = ball(world, {0.01f, 0, 0}, 0.5f, 1, "mover");
    logEvent(*mover, "damage", "mover");
    logEvent(*sleeper, "damage", "sleeper");
    mover->velocity = {20, 0, 0};
    mover->activate();
    log.clear();
    steps(world, 1);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].rfind("damage mover", 0), 0u);
    EXPECT_EQ(log[1], "activate sleeper");
    EXPECT_EQ(log[2].rfind("damage sleeper", 0), 0u);
    EXPECT_GT(sleeper->velocity.x, 1);
    EXPECT_NE(sleeper->position.x, 1);  // it moved in the same sub-step
}

TEST_F(CollisionTest, PopBoundEndsTheQueue) {
    mvPhysics* world = makeWorld();
    world->gravity = {0, 0, 0};
    auto* rock = new CountingStatic(world);
    rock->attachToOwner();
    rock->setCollStyle(COLLSTYLE_ELLIPSOID);
    rock->radius = 1e6f;
    rock->bounds = {{-1e6f, -1e6f, -1e6f}, {1e6f, 1e6f, 1e6f}};
    RecordingBody* body = ball(world, {0, 1, 0});  // deep inside a surface that keeps pressing
    body->activate();
    steps(world, 1);
    // The pops of the bound, and once more for the body left in the queue, whose approach to
    // static objects is stopped.
    EXPECT_EQ(rock->asked, 2 * 1 + 25 + 1);
}

TEST_F(CollisionTest, DiagonalSlidesSlowLikeStraightOnes) {
    const float speed = 3;
    float speeds[2];
    for (int i = 0; i < 2; ++i) {
        mvPhysics* world = makeWorld();
        staticMesh(world, TestMesh::ground(50));
        RecordingBody* body = ball(world, {0, 0.5f, 0});
        const float c = speed / std::sqrt(2.0f);
        body->velocity = i == 0 ? mvVector3(c, 0, -c) : mvVector3(speed, 0, 0);
        body->activate();
        steps(world, 256);
        speeds[i] = body->velocity.length();
        world->destroyAndRelease();
    }
    EXPECT_LT(speeds[1], speed * 0.95f);
    EXPECT_NEAR(speeds[0], speeds[1], speeds[1] * 0.02f);
}

TEST_F(CollisionTest, FortyFiveDegreeRampHoldsABall) {
    mvPhysics* world = makeWorld();
    // A plane through the origin facing (-1, 1, 0): its normal's components sum to 0.
    TestMesh ramp;
    ramp.addVertex({-10, -10, -10});
    ramp.addVertex({-10, -10, 10});
    ramp.addVertex({10, 10, 10});
    ramp.addVertex({10, 10, -10});
    ramp.indices = {0, 1, 2, 0, 2, 3};
    ramp.addMaterial(0, 6);
    staticMesh(world, ramp);
    const mvVector3 n = mvVector3(-1, 1, 0).normalized();
    RecordingBody* body = ball(world, n * 0.6f);
    body->activate();
    for (int i = 0; i < 512; ++i) {
        world->update(H);
        ASSERT_GT(body->position.dot(n), 0.4f) << "sank in at sub-step " << i;
    }
}

TEST_F(CollisionTest, HandlersMayDeleteTheMoverTheOtherOrTheWorld) {
    // The mover deletes itself on "contact".
    {
        mvPhysics* world = makeWorld();
        staticMesh(world, TestMesh::ground(10));
        RecordingBody* body = ball(world, {0, 0.45f, 0});
        body->addEventHandler("contact", handler([body](const mvArgList&, mvVariant*) {
            body->deleteModule();
            return nullptr;
        }));
        body->activate();
        steps(world, 4);
        EXPECT_TRUE(world->activeBodies().empty());
        world->destroyAndRelease();
    }
    // The mover's damage deletes the static it hit.
    {
        mvPhysics* world = makeWorld();
        world->gravity = {0, 0, 0};
        mvStaticObj* ground = staticMesh(world, TestMesh::ground(10));
        RecordingBody* body = ball(world, {0, 0.45f, 0});
        body->addEventHandler("damage", handler([ground](const mvArgList&, mvVariant*) {
            ground->deleteModule();
            return nullptr;
        }));
        body->velocity = {0, -20, 0};
        body->activate();
        steps(world, 4);
        EXPECT_TRUE(world->collisionObjects().size() == 1u);
        world->destroyAndRelease();
    }
    // The other body deletes the mover; then the world goes.
    {
        mvPhysics* world = makeWorld();
        world->gravity = {0, 0, 0};
        RecordingBody* sleeper = ball(world, {1, 0, 0}, 0.5f, 1, "sleeper");
        RecordingBody* mover = ball(world, {0.01f, 0, 0}, 0.5f, 1, "mover");
        sleeper->addEventHandler("damage", handler([mover](const mvArgList&, mvVariant*) {
            mover->deleteModule();
            return nullptr;
        }));
        mover->addEventHandler("damage", handler([world](const mvArgList&, mvVariant*) {
            (void)world;
            return nullptr;
        }));
        mover->velocity = {20, 0, 0};
        mover->activate();
        steps(world, 4);
        EXPECT_EQ(world->activeBodies().size(), 1u);
        world->destroyAndRelease();
    }
    {
        mvPhysics* world = makeWorld();
        staticMesh(world, TestMesh::ground(10));
        RecordingBody* body = ball(world, {0, 0.45f, 0});
        body->addEventHandler("contact", handler([world](const mvArgList&, mvVariant*) {
            world->deleteModule();
            return nullptr;
        }));
        body->activate();
        EXPECT_TRUE(world->update(0.05f));
    }
}

TEST_F(CollisionTest, BoxAndMeshMoversRestOnTheGround) {
    mvPhysics* world = makeWorld();
    staticMesh(world, TestMesh::ground(10));
    RecordingBody* crate = box(world, {0, 2, 0}, {1, 1, 1});
    // A cube of triangles: its side edges cross the ground.
    auto* plate = new RecordingBody(world, "plate", log);
    plate->attachToOwner();
    TestMesh shape;
    for (int k = 0; k < 8; ++k) shape.addVertex(mvBoundingBox{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}.corner(k));
    for (const auto& f : BOX_FACES) {
        const uint32_t c = uint32_t(f[0]), t = uint32_t(f[1]), u = uint32_t(f[2]), o = uint32_t(f[1] + f[2] - f[0]);
        shape.indices.insert(shape.indices.end(), {c, u, t, o, t, u});  // facing out
    }
    shape.addMaterial(0, 36);
    mvMeshData data = shape.data();
    plate->meshLoaded(&data);
    plate->radius = 0.87f;
    plate->bounds = {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    plate->setMass(1);
    plate->setPosition({4, 2, 4});
    crate->activate();
    plate->activate();
    steps(world, 3 * 512);
    EXPECT_NEAR(crate->position.y, 0.5f, 0.05f);
    EXPECT_NEAR(plate->position.y, 0.5f, 0.05f);
}

} // namespace
