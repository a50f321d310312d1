// The player on a flat static ground with input called directly: walking, running, slopes,
// supporting bodies, air control, head follow, jumps, the run latch, the mouse, landing, riding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "support/mvMathTesting.h"
#include "vehicles/humanTesting.h"
#include "vehicles/mvPlayer.h"
#include "vehicles/mvVehicle.h"

namespace {

constexpr float PI = std::numbers::pi_v<float>;

class PlayerTest : public HumanFixture {
protected:
    PlayerTest() {
        world = makeWorld();
        player = new mvPlayer(world);
        player->attachToOwner();
        player->setMass(80);
    }
    void ground(TestMesh mesh = TestMesh::ground(100, 0)) { staticMesh(world, std::move(mesh)); }
    void seconds(float t) { steps(world, int(std::lround(t * 512))); }
    float horizontalSpeed() const { return std::hypot(player->velocity.x, player->velocity.z); }
    // A 500 kg box vehicle 10 m beside the player's start.
    mvVehicle* boxVehicle() {
        auto* vehicle = new mvVehicle(world);
        vehicle->attachToOwner();
        vehicle->setMass(500);
        vehicle->setCollStyle(COLLSTYLE_BOX);
        vehicle->meshBounds = {{-2, 0.5f, -2}, {2, 2, 2}};
        vehicle->bounds = vehicle->meshBounds;
        vehicle->setPosition({10, 0, 0});
        return vehicle;
    }
    // Whether the player, walking from the origin into a crate whose near side lies 1.5 m
    // ahead, ever stands within its footprint below its middle.
    bool walksThrough(float mass, float height) {
        player->setPosition({0, 0, 0});
        player->velocity = mvVector3();
        mvPhysObj* box = crate(world, {0, height / 2, -2}, {1, height, 1}, mass);
        activate(box);
        for (int f = 0; f < 20; ++f) world->update(1.0f / 60);
        player->keyDown(KEY_UP);
        bool through = false;
        for (int f = 0; f < 2 * 60 && !through; ++f) {
            world->update(1.0f / 60);
            const mvVector3 d = player->position - box->position;
            through = std::fabs(d.x) < 0.5f && std::fabs(d.z) < 0.5f && player->position.y < height / 2;
        }
        player->keyUp(KEY_UP);
        box->destroyAndRelease();
        return through;
    }
    void expectNoneWalkedThrough(const std::vector<float>& masses, const std::vector<float>& heights) {
        ground();
        for (const float mass : masses)
            for (const float height : heights)
                EXPECT_FALSE(walksThrough(mass, height)) << mass << " kg, " << height << " m";
    }

    mvPhysics* world;
    mvPlayer* player;
};

TEST_F(PlayerTest, HullAndProbe) {
    const mvCollisionMesh* hull = player->collisionMesh();
    ASSERT_NE(nullptr, hull);
    EXPECT_EQ(COLLSTYLE_MESH, player->collStyle());
    EXPECT_EQ(6u, hull->vertexCount());
    EXPECT_EQ(8u, hull->triangleCount());
    EXPECT_EQ(0u, hull->materialCount());
    EXPECT_EQ(7, player->rotationLock);
    ASSERT_NE(nullptr, player->groundRay);
    EXPECT_EQ(3, player->groundRay->count);
    EXPECT_EQ(-1, player->groundRay->contact);  // a new player does not count as standing
    // The rays start 5 cm above the hull's lowest point and reach 0.4 below the feet; contact 0
    // lies at that lowest point, 0.5 at the feet.
    EXPECT_TRUE(vectorNear({0.15f, 0.45f, -0.15f}, player->groundRay->localStarts[1]));
    EXPECT_TRUE(vectorNear({0, -0.85f, 0}, player->groundRay->localDirections[2]));
    EXPECT_NEAR(0.05f / 0.85f, player->groundRay->lead, 1e-6f);
}

TEST_F(PlayerTest, WalksAndRunsOnFlatGround) {
    ground();
    seconds(0.1f);
    EXPECT_NEAR(0.5f, player->groundContact(), 0.01f);
    EXPECT_NEAR(0.0f, player->position.y, 0.02f);
    EXPECT_LT(std::fabs(player->velocity.y), 0.5f);  // not thrown up by its first update
    player->keyDown(KEY_UP);
    seconds(1);
    EXPECT_NEAR(2.0f, horizontalSpeed(), 0.02f);
    EXPECT_LT(player->velocity.z, 0);
    player->keyDown(KEY_SHIFT);
    seconds(1.5f);
    EXPECT_NEAR(5.0f, horizontalSpeed(), 0.03f);
    player->keyUp(KEY_SHIFT);
    player->keyUp(KEY_UP);
    seconds(1);
    EXPECT_LT(horizontalSpeed(), 0.05f);
    EXPECT_NEAR(0.0f, player->position.y, 0.02f);
}

TEST_F(PlayerTest, DiagonalAndBackward) {
    ground();
    seconds(0.1f);
    player->keyDown(KEY_UP);
    player->keyDown(KEY_RIGHT);
    seconds(1.5f);
    EXPECT_NEAR(2.0f * 0.7071f, player->velocity.x, 0.03f);
    EXPECT_NEAR(-2.0f * 0.7071f, player->velocity.z, 0.03f);
    // The body turns toward its motion while the look keeps its direction in the world.
    const mvQuaternion walking = mvQuaternion(player->lookYaw, mvVector3(0, 1, 0)) * player->orientation;
    EXPECT_TRUE(vectorNear({0, 0, -1}, walking.rotate({0, 0, -1}), 1e-3f));
    player->keyUp(KEY_UP);
    player->keyUp(KEY_RIGHT);
    seconds(1);

    // Without free walking there is no running backward.
    player->freeWalk = 0;
    player->keyDown(KEY_DOWN);
    player->keyDown(KEY_SHIFT);
    seconds(1.5f);
    EXPECT_NEAR(2.0f, horizontalSpeed(), 0.03f);
}

TEST_F(PlayerTest, ASteepSlopeOnlyPushes) {
    TestMesh slope;
    const float s = 10;
    for (const mvVector3& p : {mvVector3(-s, 4 * s / 3, -s), mvVector3(-s, 4 * s / 3, s), mvVector3(s, -4 * s / 3, s),
                               mvVector3(s, -4 * s / 3, -s)})
        slope.addVertex(p);
    slope.indices = {0, 1, 2, 0, 2, 3};
    slope.addMaterial(0, 6);
    ground(slope);
    world->gravity = mvVector3();
    steps(world, 2);
    ASSERT_GE(player->groundContact(), 0);
    EXPECT_TRUE(vectorNear({0.8f, 0.6f, 0}, player->groundRay->groundNormal, 1e-4f));
    player->velocity = mvVector3();
    player->keyDown(KEY_UP);
    steps(world, 1);
    EXPECT_NEAR(20 * 0.8f * H, player->velocity.x, 1e-4f);
    EXPECT_NEAR(0.0f, player->velocity.z, 1e-6f);
}

TEST_F(PlayerTest, ASupportingBodyTakesThreeQuartersOfTheGroundForce) {
    world->gravity = mvVector3();
    RecordingBody* floor = box(world, {0, -0.5f, 0}, {20, 1, 20}, 1000, "floor");
    floor->activate();
    steps(world, 2);
    ASSERT_EQ(floor, player->groundRay->groundObject.get());
    player->velocity = mvVector3();
    player->keyDown(KEY_UP);
    steps(world, 1);
    // From rest the walking correction is clamped to 0.5 m/s: F = -0.5 x 80 x 12.5 along z.
    EXPECT_NEAR(0.75f * 500, floor->force.z, 1);
    player->keyUp(KEY_UP);
    // Standing on a moving body the player goes along with it.
    floor->velocity = {1, 0, 0};
    seconds(0.5f);
    EXPECT_NEAR(floor->velocity.x, player->velocity.x, 0.05f);
    EXPECT_GT(player->velocity.x, 0.5f);
}

// A player standing on a lift (a static box) that a script raises every frame at 2 m/s stands
// on its floor and rises at its speed, its feet a few millimetres inside the floor as the lift
// starts and less than a millimetre after its first half second; on one raised in 10 Hz steps of
// 5 cm it is carried by each step and stands on the floor between them.
TEST_F(PlayerTest, StandsOnAMovingLift) {
    const struct {
        const char* what;
        float fps;
        bool stepped;
        float rise;     // per step, or per second when moved every frame
        float starting; // the farthest the feet may lie from the floor over the first half second
        float after;    // and after it
    } lifts[] = {{"every frame", 60, false, 2, 0.004f, 0.001f}, {"10 Hz steps", 64, true, 0.05f, 0.001f, 0.001f}};
    for (const auto& lift : lifts) {
        auto* platform = new mvStaticObj(world);
        platform->attachToOwner();
        callWith(*platform, "genMeshBox", {3, 0.2f, 3});
        callWith(*platform, "setPosition", {0, 0.9f, 0});
        player->setPosition({0, 1, 0});
        player->velocity = mvVector3();
        for (int f = 0; f < 30; ++f) world->update(1 / lift.fps);
        float starting = 0, after = 0, slowest = 2;
        float y = 0.9f;
        for (int f = 1; f <= int(2 * lift.fps); ++f) {
            if (!lift.stepped) {
                y += lift.rise / lift.fps;
            } else if (int(float(f) * 10 / lift.fps) != int(float(f - 1) * 10 / lift.fps)) {
                y += lift.rise;
            }
            callWith(*platform, "setPosition", {0, y, 0});
            world->update(1 / lift.fps);
            const float off = std::fabs(player->position.y - (y + 0.1f));
            float& farthest = float(f) < lift.fps / 2 ? starting : after;
            farthest = std::max(farthest, off);
            if (f > 30) slowest = std::min(slowest, player->velocity.y);
        }
        std::printf("player on a lift raised %s: feet up to %.4f m off the floor in the first 0.5 s, "
                    "%.4f m after\n",
                    lift.what, double(starting), double(after));
        EXPECT_LT(starting, lift.starting) << lift.what;
        EXPECT_LT(after, lift.after) << lift.what;
        if (!lift.stepped) {
            EXPECT_NEAR(2.0f, slowest, 0.05f) << lift.what;
        }
        platform->destroyAndRelease();
    }
}

// A lift (a static box) flush with the floor beside it, moved 2 m along their edge in 1 s,
// carries a player standing on it 10 cm from the edge and leaves one standing on the floor 10 cm
// from it, whichever was made first: a ray of each lies over the other, equally near.
TEST_F(PlayerTest, FlushLiftCarriesOnlyWhoStandsOnIt) {
    for (const bool liftFirst : {true, false}) {
        for (const float x : {-0.1f, 0.1f}) {
            const std::string what = std::string(liftFirst ? "lift first, " : "floor first, ") +
                                     (x < 0 ? "on the floor" : "on the lift");
            mvStaticObj* lift = nullptr;
            mvStaticObj* floor = nullptr;
            for (int made = 0; made < 2; ++made) {
                if ((made == 0) == liftFirst) lift = staticBox(world, {1, -0.1f, 0}, {2, 0.2f, 2});
                else floor = staticBox(world, {-2, -0.1f, 0}, {4, 0.2f, 8});
            }
            player->setPosition({x, 0.01f, 0});
            player->velocity = mvVector3();
            for (int f = 0; f < 30; ++f) world->update(1.0f / 60);
            const mvVector3 start = player->position;
            for (int f = 1; f <= 60; ++f) {
                callWith(*lift, "setPosition", {1, -0.1f, 2.0f * float(f) / 60});
                world->update(1.0f / 60);
            }
            for (int f = 0; f < 60; ++f) world->update(1.0f / 60);
            EXPECT_NEAR(x < 0 ? 0.0f : 2.0f, player->position.z - start.z, 0.05f) << what;
            EXPECT_NEAR(start.x, player->position.x, 0.05f) << what;
            EXPECT_NEAR(0.0f, player->position.y, 0.01f) << what;
            lift->destroyAndRelease();
            floor->destroyAndRelease();
        }
    }
}

// A player standing on the floor beside a lift (a static box) flush with it, the lift raised
// 2 m at 1 m/s, smoothly (every frame) or in 10 cm steps at 10 Hz: a player near enough for a
// ground ray to lie over the lift is lifted with it; one whose hull's flank the lift's edge meets
// is caught and hangs on it; one farther off, or passed by a stepped lift, stays on the floor.
TEST_F(PlayerTest, ALiftFlushWithTheFloorLiftsOrCatchesOnlyWhoIsNearIt) {
    const struct {
        float gap; // from the feet to the lift's edge
        bool stepped;
        float low, high; // where the feet end, after the rise and 1 s more
    } cases[] = {
        {0.10f, false, 1.95f, 2.05f},  {0.14f, false, 1.95f, 2.05f},  {0.16f, false, 1.0f, 1.3f},
        {0.20f, false, 1.0f, 1.3f},    {0.25f, false, 1.0f, 1.3f},    {0.29f, false, 1.0f, 1.3f},
        {0.31f, false, -0.01f, 0.01f}, {0.40f, false, -0.01f, 0.01f}, {0.16f, true, -0.01f, 0.01f},
        {0.20f, true, -0.01f, 0.01f},  {0.25f, true, -0.01f, 0.01f},  {0.29f, true, -0.01f, 0.01f}};
    float lowest = 2, highest = 0; // where the caught hang
    for (const auto& c : cases) {
        const std::string what =
            std::to_string(c.gap) + " m from the edge" + (c.stepped ? ", stepped" : "");
        mvStaticObj* lift = staticBox(world, {1, -0.1f, 0}, {2, 0.2f, 2});
        mvStaticObj* floor = staticBox(world, {-2, -0.1f, 0}, {4, 0.2f, 8});
        player->setPosition({-c.gap, 0.01f, 0});
        player->velocity = mvVector3();
        for (int f = 0; f < 30; ++f)
            world->update(1.0f / 60);
        float y = -0.1f;
        for (int f = 1; f <= 120; ++f) {
            if (!c.stepped)
                y = -0.1f + 2.0f * float(f) / 120;
            else if (f % 6 == 0)
                y += 0.1f;
            callWith(*lift, "setPosition", {1, y, 0});
            world->update(1.0f / 60);
        }
        for (int f = 0; f < 60; ++f)
            world->update(1.0f / 60);
        EXPECT_GT(player->position.y, c.low) << what;
        EXPECT_LT(player->position.y, c.high) << what;
        if (c.high < 1.5f && c.low > 0.5f) {
            lowest = std::min(lowest, player->position.y);
            highest = std::max(highest, player->position.y);
        }
        lift->destroyAndRelease();
        floor->destroyAndRelease();
    }
    std::printf(
        "a flush lift rising at 1 m/s catches the player 16 to 29 cm off at %.4f to %.4f m\n",
        double(lowest), double(highest));
}

// A player (80 kg) walking into low 10 kg crates, one or two high, steps onto them or pushes
// them, never throws or lifts them: the feet's push on a light body under them is bounded by its
// mass and never pulls it up. The whole push went to the crate, whose speed fed back into the
// feet's next push: it was thrown at 470 to 19,000 m/s at the first touch; bounded, it was still
// pulled 0.8 m up while the feet settled on it, and the player rode it up to 1.6 m. Crates met
// awake, before they rest, were lifted up to 0.24 m by the lift that raised the player onto
// them (met at rest, the feet's first push was dropped by their waking).
TEST_F(PlayerTest, WalkingIntoLowCratesThrowsNothing) {
    ground();
    const struct {
        float height;
        int layers;
    } stacks[] = {{0.2f, 1}, {0.2f, 2}, {0.3f, 1}, {0.3f, 2}, {0.38f, 1}};
    for (const bool resting : {true, false}) {
        for (const auto& stack : stacks) {
            const float height = stack.height;
            const int layers = stack.layers;
            const std::string what = std::to_string(layers) + " of " + std::to_string(height) + " m" +
                                     (resting ? ", met at rest" : ", met awake");
            player->setPosition({0, 1, resting ? 0 : -1.3f});
            player->velocity = mvVector3();
            std::vector<mvPhysObj*> crates;
            for (int i = 0; i < layers; ++i) {
                crates.push_back(crate(world, {0, height / 2 + float(i) * (height + 0.001f), -3}, {1, height, 1}, 10));
                activate(crates.back());
            }
            for (int f = 0; f < (resting ? 60 : 20); ++f) world->update(1.0f / 60);
            player->keyDown(KEY_UP);
            float fastest = 0, highest = 0, lifted = 0;
            for (int f = 0; f < 4 * 60; ++f) {
                world->update(1.0f / 60);
                for (size_t i = 0; i < crates.size(); ++i) {
                    fastest = std::max(fastest, crates[i]->velocity.length());
                    lifted = std::max(lifted, crates[i]->position.y - (height / 2 + float(i) * height));
                }
                highest = std::max(highest, player->position.y);
            }
            player->keyUp(KEY_UP);
            std::printf("%s: crates at most %.3f m/s, lifted %.4f m; feet up to %.3f m\n",
                        what.c_str(), fastest, lifted, highest);
            EXPECT_LT(fastest, 0.03f) << what;  // the docs: they hardly move
            // Met awake, a player still overshoots the top of a crate it steps onto by up to 0.11 m.
            if (resting) {
                EXPECT_LT(highest, float(layers) * height + 0.1f) << what;
            }
            EXPECT_LT(lifted, 0.001f) << what;
            for (mvPhysObj* c : crates) c->destroyAndRelease();
        }
    }
}

// A player walking into a 1 m wide crate of any height and mass steps onto it, climbs it or
// pushes it, never walks through it. Tops 0.4 to 0.41 m high went under the hull: the ground
// probe started at the hull's lowest point, below them, and the hull's sloped underside crosses
// a top edge so little above that point that a sub-step's walk of 4 mm passed over the crossing,
// while the feet held the player on its ground. Heights that went through at every mass, within
// the sanitizer build's time; the Long test walks into every height across both ends of the
// probe's reach.
TEST_F(PlayerTest, NoCrateHeightIsWalkedThrough) {
    expectNoneWalkedThrough({1, 10, 100}, {0.4005f, 0.401f, 0.405f});
}

class LongPlayerTest : public PlayerTest {};

// Heights across both ends of the probe's reach, 0.5 mm apart.
TEST_F(LongPlayerTest, NoCrateHeightIsWalkedThrough) {
    std::vector<float> heights;
    for (int i = 0; i <= 30; ++i) heights.push_back(0.395f + 0.0005f * float(i));
    for (int i = 0; i <= 20; ++i) heights.push_back(0.445f + 0.0005f * float(i));
    expectNoneWalkedThrough({1, 10, 100}, heights);
}

TEST_F(PlayerTest, AirControlAndLanding) {
    player->setPosition({0, 2, 0});
    ground();
    steps(world, 1);
    player->keyDown(KEY_RIGHT);
    const float vx = player->velocity.x;
    steps(world, 51);  // 0.1 s in the air, pulled toward 3 m/s sideways at 1 per second
    EXPECT_NEAR(vx + (3 - vx) * (1 - std::exp(-0.1f)), player->velocity.x, 0.02f);
    player->keyUp(KEY_RIGHT);
    seconds(2);
    EXPECT_NEAR(0.0f, player->position.y, 0.02f);  // the feet settle on the ground
}

TEST_F(PlayerTest, HeadFollowsTheLook) {
    player->lookYaw = 3;
    player->headYaw = -3;
    player->update(0.01f);
    EXPECT_NEAR(-3 + 0.16f, player->headYaw, 1e-5f);  // at most 16 rad/s
    player->headYaw = 2.5f;
    player->update(0.01f);
    EXPECT_NEAR(2.52f, player->headYaw, 1e-5f);
    player->headYaw = 2.99f;
    player->update(1);
    EXPECT_EQ(3.0f, player->headYaw);  // no overshoot
}

TEST_F(PlayerTest, JumpsOnlyOnAFirstPressWithGroundClose) {
    giveSkeleton(player);
    ground();
    seconds(0.1f);
    ASSERT_GE(player->groundContact(), 0.4f);
    std::vector<std::string> events;
    player->addEventHandler("keyDown_Control", handler([&](const mvArgList&, mvVariant*) {
        events.push_back("Control");
        return nullptr;
    }));
    player->keyDown(KEY_CONTROL);
    EXPECT_EQ(0.5f, player->jumpTimer);
    EXPECT_EQ(1, player->airborne);
    player->jumpTimer = 0;
    player->airborne = 0;
    player->keyDown(KEY_CONTROL);  // auto-repeat
    EXPECT_EQ(0.0f, player->jumpTimer);
    player->keyUp(KEY_CONTROL);
    player->groundRay->contact = 0.3f;
    player->keyDown(KEY_CONTROL);
    EXPECT_EQ(0.0f, player->jumpTimer);
    EXPECT_EQ(3u, events.size());  // every press and repeat fires its event

    // A jump from standing runs through take-off, flight and landing.
    player->keyUp(KEY_CONTROL);
    player->skeleton->setState(HUMAN_BODY_CHANNEL, HUMAN_STAND, false);
    seconds(0.1f);
    player->keyDown(KEY_CONTROL);
    seconds(0.6f);
    EXPECT_GT(player->position.y, 0.3f);
    EXPECT_EQ(HUMAN_STANDING_JUMP, player->bodyState());
    seconds(2);
    EXPECT_EQ(HUMAN_STAND, player->bodyState());
    EXPECT_EQ(0, player->airborne);
}

// A standing player goes to rest after 2 s of standing and wakes at its next update. A jump
// whose take-off ends in the very sub-step it goes to rest still takes off: presses at every
// sub-step around the one that makes the two meet.
TEST_F(PlayerTest, ATakeOffEndingAsThePlayerGoesToRestStillJumps) {
    // The sub-step of the second rest of a standing player, as a dry run sees it.
    giveSkeleton(player);
    ground();
    player->skeleton->setState(HUMAN_BODY_CHANNEL, HUMAN_STAND, false);
    std::vector<int> stops;
    int step = 0;
    player->addEventHandler("stop", handler([&](const mvArgList&, mvVariant*) {
        stops.push_back(step);
        return nullptr;
    }));
    for (step = 1; step <= 6 * 512 && stops.size() < 2; ++step) steps(world, 1);
    ASSERT_EQ(2u, stops.size());
    const int meet = stops[1] - int(std::lround(player->jumpTime * 512));
    float lowJump = 2, highJump = 0;
    for (int press = meet - 6; press <= meet + 6; ++press) {
        // The dry run's scene, made in the same order.
        mvPhysics* scene = makeWorld();
        auto* jumper = new mvPlayer(scene);
        jumper->attachToOwner();
        jumper->setMass(80);
        giveSkeleton(jumper);
        staticMesh(scene, TestMesh::ground(100, 0));
        jumper->skeleton->setState(HUMAN_BODY_CHANNEL, HUMAN_STAND, false);
        steps(scene, press);
        jumper->keyDown(KEY_CONTROL);
        jumper->keyUp(KEY_CONTROL);
        float highest = 0;
        for (int i = 0; i < 768; ++i) {
            steps(scene, 1);
            highest = std::max(highest, jumper->position.y);
        }
        EXPECT_NEAR(1.02f, highest, 0.01f)
            << "pressed at sub-step " << press << ", " << press - meet << " from the meeting";
        lowJump = std::min(lowJump, highest);
        highJump = std::max(highJump, highest);
        scene->destroyAndRelease();
    }
    std::printf("a jump pressed as the player goes to rest rises %.4f to %.4f m\n",
                double(lowJump), double(highJump));
}

// Jump pressed just before boarding: the take-off ends with the boarding, and leaving the
// vehicle seconds later jumps nobody.
TEST_F(PlayerTest, BoardingEndsAPendingTakeOff) {
    giveSkeleton(player);
    ground();
    player->skeleton->setState(HUMAN_BODY_CHANNEL, HUMAN_STAND, false);
    seconds(0.2f);
    mvVehicle* vehicle = boxVehicle();
    player->keyDown(KEY_CONTROL);
    seconds(0.1f);
    player->keyUp(KEY_CONTROL);
    ASSERT_EQ(HUMAN_BEGIN_STANDING_JUMP, player->bodyState());
    player->setOwner(vehicle);
    vehicle->setDriver(player);
    EXPECT_EQ(0.0f, player->jumpTimer);
    EXPECT_EQ(0, player->airborne);
    EXPECT_EQ(HUMAN_STAND, player->bodyState());
    seconds(3);
    vehicle->setDriver(nullptr);
    player->setOwner(world);
    player->setPosition({0, 0, 0});
    float highest = 0;
    for (int i = 0; i < 768; ++i) {
        steps(world, 1);
        highest = std::max(highest, player->position.y);
    }
    EXPECT_LT(highest, 0.05f);
    EXPECT_EQ(HUMAN_STAND, player->bodyState());
}

TEST_F(PlayerTest, ASkeletonlessPlayerIgnoresJumps) {
    ground();
    seconds(0.1f);
    player->keyDown(KEY_CONTROL);
    EXPECT_EQ(0, player->airborne);
    EXPECT_EQ(0.0f, player->jumpTimer);
}

TEST_F(PlayerTest, TheRunLatch) {
    player->bindings[BIND_ENDRUN] = KEY_SHIFT;
    player->keyDown(KEY_SHIFT);
    EXPECT_EQ(1, player->running);
    player->keyDown(KEY_SHIFT);  // a repeat changes nothing
    EXPECT_EQ(1, player->running);
    player->keyUp(KEY_SHIFT);
    player->update(0.01f);
    EXPECT_EQ(1, player->running);  // a latch: released, it still runs
    player->keyDown(KEY_SHIFT);
    EXPECT_EQ(0, player->running);
    player->bindings[BIND_ENDRUN] = 0;
    player->update(0.01f);
    EXPECT_EQ(1, player->running);  // held to run
}

TEST_F(PlayerTest, MouseLookAndCamera) {
    player->mouseMove(0, 0.5f);
    EXPECT_NEAR(3 * PI / 8, player->lookPitch, 1e-6f);
    player->mouseMove(0, -0.1f);
    EXPECT_NEAR(3 * PI / 8 - 0.35f, player->lookPitch, 1e-6f);
    player->mouseMove(1, 0);
    EXPECT_NEAR(3.5f - 2 * PI, player->lookYaw, 1e-5f);
    EXPECT_EQ(1.0f, player->lastMouseDx);
    set(*player, "moveCamera", makeVBool(true));
    EXPECT_EQ("true", call(*player, "moveCamera"));
    player->mouseMove(2, 1);
    EXPECT_NEAR(PI / 2, player->cameraPitch, 1e-6f);
    EXPECT_EQ(7.0f, player->cameraYaw);  // unbounded
    EXPECT_EQ(1.0f, player->lastMouseDx);
    EXPECT_EQ(0.0f, player->lastMouseDy);
    call(*player, "resetCamPos");
    EXPECT_EQ(0.0f, player->cameraPitch);
    EXPECT_EQ(0.0f, player->cameraYaw);
    EXPECT_TRUE(quaternionNear(mvQuaternion(player->lookPitch, mvVector3(1, 0, 0)) *
                                   mvQuaternion(player->lookYaw, mvVector3(0, 1, 0)),
                               (player->update(0.01f), player->getViewOrientation()), 1e-6f));
}

TEST_F(PlayerTest, WithoutMassOrTimeNothingBreaks) {
    ground();
    player->setMass(0);
    player->keyDown(KEY_UP);
    steps(world, 10);
    player->update(0);
    EXPECT_TRUE(vectorNear(mvVector3(), player->velocity, 0));
    player->setMass(80);
    seconds(0.1f);
    world->timeSpeed = 0;
    steps(world, 10);
    EXPECT_TRUE(std::isfinite(player->velocity.y));
    EXPECT_TRUE(std::isfinite(player->angularVelocity.y));
    EXPECT_TRUE(std::isfinite(player->position.y));
}

TEST_F(PlayerTest, ARidingPlayerIsOutOfTheWorldUntilItLeaves) {
    ground();
    seconds(0.1f);
    mvVehicle* vehicle = boxVehicle();  // beside the player: the player rides where it stands
    player->setOwner(vehicle);
    EXPECT_EQ(vehicle, player->vehicle());
    EXPECT_EQ(0, player->active);
    EXPECT_EQ(0, player->registered);
    const auto& bodies = world->activeBodies();
    EXPECT_EQ(bodies.end(), std::find(bodies.begin(), bodies.end(), player));
    mvCandidateList list;
    const mvBoundingBox everywhere{{-1000, -1000, -1000}, {1000, 1000, 1000}};
    EXPECT_FALSE(player->collectOverlapping(&list, &everywhere));
    player->keyDown(KEY_UP);
    seconds(0.1f);
    EXPECT_EQ(0, player->active);  // it keeps its vehicle awake instead
    EXPECT_EQ(1, vehicle->active);
    player->keyUp(KEY_UP);
    player->setOwner(world);
    EXPECT_EQ(nullptr, player->vehicle());
    steps(world, 1);
    EXPECT_EQ(1, player->active);
    EXPECT_EQ(1, player->registered);
    steps(world, 1);
    EXPECT_GE(player->groundContact(), 0);
}

TEST_F(PlayerTest, TrackViewportTakesOnlyViewports) {
    EXPECT_EQ(nullptr, objectFromValueAs<mvModule>(result(*player, "trackViewport").get()));
    auto* viewport = new mvViewPort(&root);
    viewport->attachToOwner();
    set(*player, "trackViewport", makeVObject(viewport));
    EXPECT_EQ(viewport, player->trackViewport.get());
    set(*player, "trackViewport", makeVInt(viewport->handle()));
    EXPECT_EQ(nullptr, player->trackViewport.get());
    set(*player, "trackViewport", makeVObject(world));
    EXPECT_EQ(nullptr, player->trackViewport.get());
}

} // namespace
