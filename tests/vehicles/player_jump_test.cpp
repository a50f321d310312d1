// When Control makes the player (80 kg, with a skeleton whose body channel stands) jump: walking
// or running into a static 0.5 m kerb turned 0 to 55 degrees, where the kerb holds it below
// walking speed, and on open ground, the moments after a walking key when a jump starts, with
// freeWalk set and cleared, on a slope and with a low sideSpeed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "vehicles/humanTesting.h"
#include "vehicles/mvPlayer.h"

namespace {

constexpr float PI = std::numbers::pi_v<float>;

class PlayerJumpTest : public HumanFixture {
protected:
    mvPlayer* standingPlayer(mvPhysics* world, const mvVector3& at) {
        auto* player = new mvPlayer(world);
        player->attachToOwner();
        player->setMass(80);
        player->setPosition(at);
        giveSkeleton(player);
        player->skeleton->setState(HUMAN_BODY_CHANNEL, HUMAN_STAND, false);
        return player;
    }
    static void run(mvPhysics* world, float seconds, float fps) {
        for (int f = 0; f < int(std::lround(seconds * fps)); ++f)
            world->update(1 / fps);
    }
};

// A static kerb 0.5 m high, 40 x 40 m, turned about the vertical by an angle, its near face
// crossing the player's path 2 m ahead of its start; Up held from the start (Shift too when
// running). After 4 s the player is stopped at the face or slides along it below walking speed;
// Control (Up still held) must land it on the kerb's top within 3 s.
struct KerbRow {
    float fps;
    bool running;
    std::vector<int> degrees;
};

class KerbJumpTest : public PlayerJumpTest {
protected:
    static constexpr float KERB = 0.5f;

    struct Landing {
        int pressedIn; // the body state when Control was pressed
        float feetY;   // 3 s later
    };
    Landing jumpAtKerb(float fps, bool running, int degrees) {
        mvPhysics* world = makeWorld();
        staticBox(world, {0, -0.5f, 0}, {100, 1, 100});
        const float angle = float(degrees) * PI / 180;
        const mvVector3 centre =
            mvVector3(0, KERB / 2, -2) + mvQuaternion(angle, {0, 1, 0}).rotate({0, 0, -20});
        mvStaticObj* kerb = staticBox(world, centre, {40, KERB, 40});
        callWith(*kerb, "setOrientation", {angle, 0, 1, 0});
        mvPlayer* player = standingPlayer(world, {});
        run(world, 0.25f, fps);
        player->keyDown(KEY_UP);
        if (running) player->keyDown(KEY_SHIFT);
        run(world, 4, fps);
        Landing landing{player->bodyState(), 0};
        player->keyDown(KEY_CONTROL);
        player->keyUp(KEY_CONTROL);
        run(world, 3, fps);
        landing.feetY = player->position.y;
        world->destroyAndRelease();
        return landing;
    }
    void expectLandsOnTop(const std::vector<KerbRow>& rows) {
        for (const KerbRow& row : rows) {
            std::string line;
            for (const int degrees : row.degrees) {
                const Landing landing = jumpAtKerb(row.fps, row.running, degrees);
                EXPECT_NEAR(KERB, landing.feetY, 0.01f)
                    << degrees << " degrees, " << row.fps << " frames/s, "
                    << (row.running ? "running" : "walking") << ", pressed in state "
                    << landing.pressedIn;
                char cell[48];
                std::snprintf(cell, sizeof cell, " %d:%d/%.3f", degrees, landing.pressedIn,
                              landing.feetY);
                line += cell;
            }
            std::printf("%3.0f frames/s %s, degrees:state/feet 3 s after Control%s\n", row.fps,
                        row.running ? "running" : "walking", line.c_str());
        }
    }
};

// The angles that left the player pinned: the kerb holds it sliding along the face below walking
// speed, in the accelerating state, which gave no take-off.
TEST_F(KerbJumpTest, AKerbMetAtAnAngleIsJumpedOnto) {
    expectLandsOnTop({{30, false, {25, 45}}, {144, true, {20, 55}}});
}

class LongKerbJumpTest : public KerbJumpTest {};

// 0 to 55 degrees, walking and running, at 30, 60 and 144 frames a second.
TEST_F(LongKerbJumpTest, AKerbMetAtAnAngleIsJumpedOnto) {
    std::vector<int> degrees;
    for (int d = 0; d <= 55; d += 5)
        degrees.push_back(d);
    std::vector<KerbRow> rows;
    for (const float fps : {30.0f, 60.0f, 144.0f})
        for (const bool running : {false, true})
            rows.push_back({fps, running, degrees});
    expectLandsOnTop(rows);
}

// On open ground at 60 frames a second: the player stands 0.5 s, the keys go down, and Control
// is pressed a delay later; a take-off lifts the feet above 0.3 m within 1.5 s. The first delay
// of the list that jumps, and every later one jumps too.
struct StartRow {
    const char* what;
    std::vector<int32_t> keys;
    bool freeWalk;
    float slope; // degrees, rising ahead (-z)
    float sideSpeed;
    float firstJump; // the first delay that jumps; 0: none does
};

class JumpStartTest : public PlayerJumpTest {
protected:
    static constexpr float FPS = 60;

    bool jumpsAfter(const StartRow& row, float delay) {
        mvPhysics* world = makeWorld();
        const float tilt = row.slope * PI / 180;
        // Turned about x so that its top rises toward -z through the origin.
        const mvQuaternion turn(-tilt, {1, 0, 0});
        mvStaticObj* ground = staticBox(world, turn.rotate({0, -0.5f, 0}), {100, 1, 100});
        callWith(*ground, "setOrientation", {-tilt, 1, 0, 0});
        mvPlayer* player = standingPlayer(world, {0, 0.05f, 0});
        player->freeWalk = row.freeWalk ? 1 : 0;
        player->sideSpeed = row.sideSpeed;
        run(world, 0.5f, FPS);
        const mvVector3 start = player->position;
        for (const int32_t key : row.keys)
            player->keyDown(key);
        run(world, delay, FPS);
        player->keyDown(KEY_CONTROL);
        player->keyUp(KEY_CONTROL);
        float rise = 0;
        for (int f = 0; f < int(1.5f * FPS); ++f) {
            world->update(1 / FPS);
            // Measured from the slope's surface under the feet.
            const mvVector3 moved = player->position - start;
            rise = std::max(rise, moved.y + moved.z * std::tan(tilt));
        }
        world->destroyAndRelease();
        return rise > 0.3f;
    }

    void expectFirstJumps(const std::vector<StartRow>& rows) {
        const float delays[] = {0.1f, 0.2f, 0.25f, 0.3f, 0.35f, 0.5f, 1.0f};
        for (const StartRow& row : rows) {
            std::string line;
            float first = 0;
            for (const float delay : delays) {
                const bool jumped = jumpsAfter(row, delay);
                if (jumped && first == 0) first = delay;
                if (first > 0) {
                    EXPECT_TRUE(jumped) << row.what << ", Control " << delay << " s after the keys";
                }
                line += jumped ? " jumps" : " -";
            }
            EXPECT_FLOAT_EQ(row.firstJump, first) << row.what;
            std::printf("%-26s Control 0.1/0.2/0.25/0.3/0.35/0.5/1 s after:%s\n", row.what,
                        line.c_str());
        }
    }
};

// Held below walking speed: uphill at 25 degrees the walking target is 1.63 m/s, sideways at
// sideSpeed 1 it is 1 m/s, both short of the 1.75 m/s that ends the accelerating state. Such a
// start jumps once the keys have been held longer than the walking force takes to reach
// walkSpeed from rest (2 / 6.25 = 0.32 s); a free start walks from 0.28 s on.
const StartRow HELD_STARTS[] = {
    {"Up, 25 degree slope", {KEY_UP}, true, 25, 2, 0.35f},
    {"Left, sideSpeed 1", {KEY_LEFT}, true, 0, 1, 0.35f},
};

TEST_F(JumpStartTest, AStartHeldBelowWalkingSpeedJumpsAsFromWalking) {
    expectFirstJumps({std::begin(HELD_STARTS), std::end(HELD_STARTS)});
}

class LongJumpStartTest : public JumpStartTest {};

// The held starts beside free ones: standing jumps at once; a free start jumps once it walks; a
// side-step with freeWalk cleared never does.
TEST_F(LongJumpStartTest, AStartHeldBelowWalkingSpeedJumpsAsFromWalking) {
    std::vector<StartRow> rows = {
        {"standing", {}, true, 0, 2, 0.1f},
        {"Up", {KEY_UP}, true, 0, 2, 0.3f},
        {"Up and Shift", {KEY_UP, KEY_SHIFT}, true, 0, 2, 0.3f},
        {"Left", {KEY_LEFT}, true, 0, 2, 0.3f},
        {"Down", {KEY_DOWN}, true, 0, 2, 0.3f},
        {"Up, freeWalk 0", {KEY_UP}, false, 0, 2, 0.3f},
        {"Down, freeWalk 0", {KEY_DOWN}, false, 0, 2, 0.3f},
        {"Up and Left, freeWalk 0", {KEY_UP, KEY_LEFT}, false, 0, 2, 0.3f},
        {"Left, freeWalk 0", {KEY_LEFT}, false, 0, 2, 0},
        {"Right, freeWalk 0", {KEY_RIGHT}, false, 0, 2, 0},
    };
    rows.insert(rows.end(), std::begin(HELD_STARTS), std::end(HELD_STARTS));
    expectFirstJumps(rows);
}

} // namespace
