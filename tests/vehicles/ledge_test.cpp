// The player (80 kg) walking with Up held into a 1 m wide crate on a static 8 x 2 x 8 m ledge, or
// on a static lift raised 2 m and stopped, pushes it to the edge and follows it off. The crate tips
// over the edge and falls; the player steps off after it and lands on the floor, never thrown up.
// Walking or running into a static kerb, it steps onto one its ground probe reaches (below 0.45
// m) and stops at a higher one, from where a jump lands it on top.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "vehicles/humanTesting.h"
#include "vehicles/mvPlayer.h"

namespace {

struct Ledge {
    bool lift;    // a lift raised from the floor (top at 0) to the ledge's height, then stopped
    float mass;   // of the crate
    float height; // of the crate
    float fps;
    float crateZ;  // the crate's centre; the ledge's far edge is at z = -4
    float playerZ; // where the player starts behind it, facing -z
};

std::string describe(const Ledge& c) {
    return std::string(c.lift ? "lift" : "ledge") + ", " + std::to_string(c.mass) + " kg, " +
           std::to_string(c.height) + " m high, " + std::to_string(c.fps) + " frames/s, crate at " +
           std::to_string(c.crateZ) + ", player at " + std::to_string(c.playerZ);
}

class LedgeTest : public HumanFixture {
protected:
    // The highest the player's feet get in 6 s: the top of the ledge while it walks, the crate's
    // top at most where it steps onto the crate.
    float highestFeet(const Ledge& c) {
        mvPhysics* world = makeWorld();
        staticBox(world, {0, -0.5f, 0}, {100, 1, 100});
        float liftY = c.lift ? -1.0f : 1.0f;
        mvStaticObj* ledge = staticBox(world, {0, liftY, 0}, {8, 2, 8});
        const float top = liftY + 1;
        activate(crate(world, {0, top + c.height / 2, c.crateZ}, {1, c.height, 1}, c.mass));
        auto* player = new mvPlayer(world);
        player->attachToOwner();
        player->setMass(80);
        player->setPosition({0, top, c.playerZ});
        const int frames = int(6 * c.fps);
        const int press = int(std::lround((c.lift ? 2.7f : 0.5f) * c.fps));
        float highest = 0;
        for (int f = 1; f <= frames; ++f) {
            const float t = float(f) / c.fps;
            if (c.lift && t <= 2.1f) {
                liftY = std::min(t - 1, 1.0f);
                callWith(*ledge, "setPosition", {0, liftY, 0});
            }
            if (f == press) player->keyDown(KEY_UP);
            world->update(1 / c.fps);
            if (f > press) highest = std::max(highest, player->position.y);
        }
        world->destroyAndRelease();
        return highest;
    }
    // The docs give at most 2.35 m above the floor: the crate's top as the player steps onto it.
    void expectNoneThrown(const std::vector<Ledge>& cases) {
        float highest = 0;
        for (const Ledge& c : cases) {
            const float feet = highestFeet(c);
            highest = std::max(highest, feet);
            EXPECT_LT(feet, 2.355f) << describe(c);
        }
        std::printf("feet reach at most %.4f m over %zu runs\n", highest, cases.size());
    }
};

// The runs that threw the player: a crate tipping over the edge comes within the probe's reach
// above the feet for a sub-step, the feet's hold lifts the player toward it at up to 9 m/s, and
// the next sub-step the crate's tilted face hides all ground. The player kept that speed and its
// feet reached 4.5 to 6.2 m.
TEST_F(LedgeTest, ACrateTippingOffTheEdgeThrowsNothing) {
    expectNoneThrown({{false, 1, 0.5f, 60, 0, 2.5f},
                      {false, 2, 0.5f, 60, -2, -0.7f},
                      {false, 5, 0.5f, 120, -3.3f, -2},
                      {false, 0.5f, 0.5f, 144, 0, 2.5f},
                      {true, 0.5f, 0.5f, 120, -3.3f, -2},
                      {true, 1, 0.5f, 144, 0, 1.3f}});
}

class LongLedgeTest : public LedgeTest {};

// Ledges and lifts, crates 0.46 to 0.55 m high of 0.5 to 5 kg, met from near and far at 60, 120 and
// 144 frames a second.
TEST_F(LongLedgeTest, ACrateTippingOffTheEdgeThrowsNothing) {
    std::vector<Ledge> cases;
    for (const bool lift : {false, true})
        for (const float fps : {60.0f, 120.0f, 144.0f})
            for (const float height : {0.46f, 0.5f, 0.55f})
                for (const float mass : {0.5f, 1.0f, 2.0f, 5.0f})
                    for (const float crateZ : {0.0f, -2.0f, -3.3f})
                        for (const float behind : {0.8f, 2.0f})
                            cases.push_back(
                                {lift, mass, height, fps, crateZ, crateZ + 0.5f + behind});
    expectNoneThrown(cases);
}

// A static kerb 8 m wide and 40 m deep, its near face 2 m ahead of the player's start; Up held
// from the start, Shift too when running. What the player does there over the first 4 s, and,
// when it stopped in front, where a jump (Control pressed with Up still held) lands it over the
// next 3 s.
struct Kerb {
    float height;
    bool running;
    float fps;
};

struct KerbWalk {
    float feetY;   // after 4 s
    float gap;     // the feet's distance from the kerb's face after 4 s (negative: past it)
    float crept;   // how far the player moved over the last 2 s of the 4
    float landedY; // 3 s after the jump, when it jumped
};

class KerbTest : public HumanFixture {
protected:
    static constexpr float FACE_Z = -2;
    // Tops below the probe's start (0.45 above the feet) are stepped onto.
    static constexpr float STEP_REACH = 0.45f;

    KerbWalk walkInto(const Kerb& c) {
        mvPhysics* world = makeWorld();
        staticBox(world, {0, -0.5f, 0}, {100, 1, 100});
        staticBox(world, {0, c.height / 2, FACE_Z - 20}, {8, c.height, 40});
        auto* player = new mvPlayer(world);
        player->attachToOwner();
        player->setMass(80);
        giveSkeleton(player);
        player->skeleton->setState(HUMAN_BODY_CHANNEL, HUMAN_STAND, false);
        const auto run = [&](float seconds) {
            for (int f = 0; f < int(std::lround(seconds * c.fps)); ++f) world->update(1 / c.fps);
        };
        run(0.25f);
        player->keyDown(KEY_UP);
        if (c.running) player->keyDown(KEY_SHIFT);
        run(2);
        const mvVector3 was = player->position;
        run(2);
        KerbWalk walk{player->position.y, player->position.z - FACE_Z, player->position.distance(was), -1};
        if (walk.gap > 0) {
            player->keyDown(KEY_CONTROL);
            player->keyUp(KEY_CONTROL);
            run(3);
            walk.landedY = player->position.y;
        }
        world->destroyAndRelease();
        return walk;
    }
    // Below the reach the feet end on the top; from it on they stop in front of the face, on the
    // floor, where the hull's sloped underside meets the edge, and stay still; a jump lands them on
    // the top. The largest distance short is returned.
    float expectStepsOrStops(const std::vector<Kerb>& cases) {
        float farthest = 0;
        for (const Kerb& c : cases) {
            const std::string what = std::to_string(c.height) + " m, " + (c.running ? "running, " : "walking, ") +
                                     std::to_string(int(c.fps)) + " frames/s";
            const KerbWalk walk = walkInto(c);
            if (c.height < STEP_REACH) {
                EXPECT_NEAR(c.height, walk.feetY, 0.01f) << what;
                EXPECT_LT(walk.gap, -0.5f) << what;
                continue;
            }
            EXPECT_NEAR(0, walk.feetY, 0.01f) << what;
            // The hull's underside rests on the kerb's edge, 0.25 m ahead of the feet per metre
            // above its lowest point.
            EXPECT_NEAR(0.25f * (c.height - 0.4f), walk.gap, 0.001f) << what;
            EXPECT_LT(walk.crept, 0.001f) << what;
            EXPECT_NEAR(c.height, walk.landedY, 0.01f) << what;
            farthest = std::max(farthest, walk.gap);
        }
        return farthest;
    }
};

// Just within the probe's reach and just beyond it, walking at 60 frames a second.
TEST_F(KerbTest, AKerbBeyondTheStepsReachStopsThePlayerUntilItJumps) {
    expectStepsOrStops({{0.44f, false, 60}, {0.46f, false, 60}, {0.5f, true, 60}});
}

class LongKerbTest : public KerbTest {};

// Kerbs 0.40 to 0.60 m high, walked and run into at 30, 60 and 144 frames a second.
TEST_F(LongKerbTest, AKerbBeyondTheStepsReachStopsThePlayerUntilItJumps) {
    std::vector<Kerb> cases;
    for (const float height : {0.4f, 0.42f, 0.44f, 0.449f, 0.45f, 0.46f, 0.48f, 0.5f, 0.52f, 0.55f, 0.58f, 0.6f})
        for (const bool running : {false, true})
            for (const float fps : {30.0f, 60.0f, 144.0f}) cases.push_back({height, running, fps});
    std::printf("a kerb beyond reach stops the feet at most %.4f m short\n", expectStepsOrStops(cases));
}

} // namespace
