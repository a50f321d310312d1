// What a game maker builds on supports: boxes set at or dropped near the edge of a platform,
// lifts and platforms a script moves every frame, many crates made at one point. Every scene is
// built with the calls a script makes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "supportsTesting.h"

namespace {

enum class Platform { StaticBox, StaticModel, MassZeroBody };

const char* nameOf(Platform p) {
    return p == Platform::StaticBox ? "static box" : (p == Platform::StaticModel ? "static model" : "mass-0 body");
}

class EdgeTest : public SupportsTest {
protected:
    // A platform 3 x 0.2 x 3 whose top is at y 1 and whose edge is at x 1.5, on a floor at y 0.
    mvCollisionObject* platform(mvPhysics* world, Platform kind) {
        staticMesh(world, floor(20));
        switch (kind) {
        case Platform::StaticBox: return staticBox(world, {0, 0.9f, 0}, {3, 0.2f, 3});
        case Platform::StaticModel: return staticMesh(world, boxModel({-1.5f, 0.8f, -1.5f}, {1.5f, 1, 1.5f}));
        case Platform::MassZeroBody: {
            auto* body = new mvPhysObj(world);
            body->attachToOwner();
            callWith(*body, "genMeshBox", {3, 0.2f, 3});
            callWith(*body, "setPosition", {0, 0.9f, 0});
            return body;
        }
        }
        return nullptr;
    }
};

// A unit box set at rest on a platform with its centre over it, or dropped flat from 0.5 m
// onto it, stays where it lands: it moves at most 7.2 mm, its landing, and nothing after it.
TEST_F(EdgeTest, BoxOverItsSupportStays) {
    float landing = 0, after = 0; // the most any box landed aside, and moved from 0.35 s on
    for (const Platform kind : {Platform::StaticBox, Platform::StaticModel, Platform::MassZeroBody}) {
        for (const float x : {1.0f, 1.1f, 1.2f, 1.3f, 1.4f}) {
            for (const float drop : {0.0f, 0.5f}) {
                mvPhysics* world = makeWorld();
                platform(world, kind);
                mvPhysObj* box = crate(world, {x, 1.5f + drop, 0});
                activate(box);
                // Landing takes at most 0.35 s.
                steps(world, 180);
                const mvVector3 landed = box->position;
                float fastest = 0, farthest = 0;
                for (int i = 0; i < 5 * 512; ++i) {
                    world->update(H);
                    fastest = std::max(fastest, std::fabs(box->velocity.x));
                    farthest = std::max(farthest, (box->position - landed).length());
                }
                EXPECT_NEAR(landed.x, x, 0.0075f) << nameOf(kind) << " x " << x << " drop " << drop;
                EXPECT_LT(farthest, 0.0075f) << nameOf(kind) << " x " << x << " drop " << drop;
                landing = std::max(landing, std::fabs(landed.x - x));
                after = std::max(after, farthest);
                world->destroyAndRelease();
            }
        }
    }
    std::printf("a box over its support: lands at most %.4f m aside, moves at most %.5f m from its first "
                "0.35 s on (its landing)\n",
                landing, after);
}

// A box whose centre lies beyond the edge tips over it onto the floor, and never gains
// sideways speed from the edge: its centre moves outward no faster than its tipping turn takes it.
TEST_F(EdgeTest, BoxBeyondTheEdgeTips) {
    float outward = 0; // the fastest the point at the edge slid out
    for (const Platform kind : {Platform::StaticBox, Platform::StaticModel, Platform::MassZeroBody}) {
        for (const float x : {1.55f, 1.6f, 1.7f, 1.9f}) {
            for (const float drop : {0.0f, 0.5f}) {
                mvPhysics* world = makeWorld();
                platform(world, kind);
                mvPhysObj* box = crate(world, {x, 1.5f + drop, 0});
                activate(box);
                // The box turns about the edge: until it has turned 20 degrees, the point of it at the edge
                // does not slide out.
                float fastest = 0;
                for (int i = 0; i < 3 * 512; ++i) {
                    world->update(H);
                    const mvVector3 edge(1.5f, 1, box->position.z);
                    if (box->orientation.rotate({0, 1, 0}).y > 0.94f)
                        fastest = std::max(fastest, box->pointVelocity(edge - box->position).x);
                }
                EXPECT_LT(box->position.y, 0.6f) << nameOf(kind) << " x " << x << " drop " << drop;
                EXPECT_LT(fastest, 0.05f) << nameOf(kind) << " x " << x << " drop " << drop;
                outward = std::max(outward, fastest);
                world->destroyAndRelease();
            }
        }
    }
    std::printf("a box beyond the edge: its point at the edge slides out at most %.4f m/s\n", outward);
}

// A crate slid off the platform's edge at about 2 m/s tips over it and lands on the floor off
// a mass-0 body as off a static: at the same point, and with its sideways speed falling by no
// more than friction takes near the edge. The edge of a mass-0 body caught it: its speed fell in
// 8 or 9 steps, it left the edge up to 0.66 m/s slower and landed up to 6 cm short.
TEST_F(EdgeTest, CrateSlidOffTheEdgeLandsAlikeOffEveryPlatform) {
    struct Slide {
        float landed = 0, leaving = 0;
        int drops = 0;
    };
    const auto slide = [&](Platform kind, float x, float speed) {
        mvPhysics* world = makeWorld();
        platform(world, kind);
        mvPhysObj* box = crate(world, {x, 1.5f, 0});
        activate(box);
        for (int f = 0; f < 20; ++f) world->update(1.0f / 60);
        callWith(*box, "setVelocity", {speed, 0, 0});
        Slide result;
        float before = box->velocity.x;
        for (int i = 0; i < 2 * 512 && result.landed == 0; ++i) {
            world->update(H);
            // Friction takes 0.006 m/s a sub-step.
            if (box->position.y > 1 && before - box->velocity.x > 0.03f) ++result.drops;
            before = box->velocity.x;
            if (result.leaving == 0 && box->position.y < 1) result.leaving = box->velocity.x;
            // Landed: a corner within 1 cm of the floor.
            float lowest = box->position.y;
            for (int k = 0; k < 8; ++k) {
                const auto half = [k](int bit) { return k & bit ? 0.5f : -0.5f; };
                const mvVector3 corner(half(1), half(2), half(4));
                lowest = std::min(lowest, box->position.y + box->orientation.rotate(corner).y);
            }
            if (lowest < 0.01f) result.landed = box->position.x;
        }
        world->destroyAndRelease();
        return result;
    };
    // Starts and speeds that reach the edge at about 2 m/s.
    const struct {
        float x, speed;
    } starts[] = {{1.0f, 2.7f}, {1.1f, 2.6f}, {1.2f, 2.4f}};
    for (const auto& start : starts) {
        const Slide off = slide(Platform::StaticBox, start.x, start.speed);
        EXPECT_GT(off.landed, 2.0f) << start.x;
        EXPECT_EQ(off.drops, 0) << start.x;
        for (const Platform kind : {Platform::StaticModel, Platform::MassZeroBody}) {
            const std::string what = std::string(nameOf(kind)) + " from " + std::to_string(start.x);
            const Slide alike = slide(kind, start.x, start.speed);
            EXPECT_EQ(alike.drops, 0) << what;
            EXPECT_NEAR(alike.leaving, off.leaving, 0.01f) << what;
            EXPECT_NEAR(alike.landed, off.landed, 0.004f) << what;
            std::printf("%s: leaves the edge %.4f m/s, lands %.4f m from the static box's\n", what.c_str(),
                        alike.leaving - off.leaving, alike.landed - off.landed);
        }
    }
}

} // namespace

namespace {

// Crates made at one point on the ground, as many as throw each other up when every push adds
// a little more speed than stops the approach: none moves faster than the parting bound allows
// and all rest.
void SupportsTest::coincidentCrates(int count, float topSpeed, float restsBy) {
    constexpr float frame = 1.0f / 60;
    mvPhysics* world = makeWorld();
    staticBox(world, {0, -0.5f, 0}, {40, 1, 40});
    std::vector<mvPhysObj*> crates;
    for (int i = 0; i < count; ++i) crates.push_back(crate(world, {0, 0.5f, 0}));
    for (mvPhysObj* c : crates) activate(c);
    float fastest = 0, fastestSeen = 0, lastAwake = 0;
    std::vector<mvVector3> last(crates.size(), {0, 0.5f, 0});
    bool awake = true;
    for (int f = 0; f < 40 * 60 && awake; ++f) {
        world->update(frame);
        awake = false;
        for (size_t i = 0; i < crates.size(); ++i) {
            fastest = std::max(fastest, crates[i]->velocity.length());
            fastestSeen = std::max(fastestSeen, (crates[i]->position - last[i]).length() / frame);
            last[i] = crates[i]->position;
            if (crates[i]->active) {
                lastAwake = float(f + 1) * frame;
                awake = true;
            }
        }
    }
    EXPECT_LT(fastest, topSpeed) << count;
    EXPECT_LT(fastestSeen, 0.83f) << count;
    // Parted at the bound, the tower needs its height over 0.8 m/s to build.
    EXPECT_LT(lastAwake, restsBy) << count;
    std::printf(
        "%d crates made at one point: up to %.4f m/s, seen at %.4f m/s, resting from %.4f s\n",
        count, double(fastest), double(fastestSeen), double(lastAwake));
    world->destroyAndRelease();
}

// A crate and then a ball made at one point part like two crates, the later one upward: the
// crate rests on the ground and the ball on the crate, however the point's coordinates round.
// Neither is left inside the other, nor balanced on the ball.
TEST_F(SupportsTest, ACrateAndABallMadeAtOnePointPart) {
    for (const mvVector3& spot :
         {mvVector3(0, 0.5f, 0), mvVector3(3.7f, 0.5f, -2.1f), mvVector3(-5.3f, 0.5f, 8.9f)}) {
        for (const float r : {0.5f, 0.4f}) {
            const std::string what =
                std::to_string(spot.x) + ", " + std::to_string(spot.y) + ", r " + std::to_string(r);
            mvPhysics* world = makeWorld();
            staticBox(world, {0, -0.5f, 0}, {40, 1, 40});
            mvPhysObj* box = crate(world, spot);
            mvPhysObj* ball = sphere(world, spot, r);
            activate(box);
            activate(ball);
            float fastest = 0;
            for (int f = 0; f < 4 * 60; ++f) {
                world->update(1.0f / 60);
                fastest = std::max({fastest, box->velocity.length(), ball->velocity.length()});
            }
            EXPECT_NEAR(box->position.y, 0.5f, 0.01f) << what;
            EXPECT_NEAR(ball->position.y, 1 + r, 0.01f) << what;
            EXPECT_LT(fastest, 1.0f) << what;
            EXPECT_FALSE(box->active || ball->active) << what;
            world->destroyAndRelease();
        }
    }
}

// One test per count; under the sanitizers each took minutes, so they run in the builds
// without them only.
class LongSupportsTest : public SupportsTest {};

TEST_F(LongSupportsTest, ElevenCoincidentCratesPartGentlyAndRest) {
    coincidentCrates(11, 0.13f, 14.6f);
}
TEST_F(LongSupportsTest, SixteenCoincidentCratesPartGentlyAndRest) {
    coincidentCrates(16, 0.16f, 17.3f);
}
TEST_F(LongSupportsTest, TwentyCoincidentCratesPartGentlyAndRest) {
    coincidentCrates(20, 0.17f, 20.5f);
}

} // namespace

namespace {

// A crate rests on a lift or a platform (a static box or a body of mass 0, 3 x 0.2 x 3) that a
// script moves with setPosition every frame at 60 frames a second: it rides along, never more
// than 1 mm inside or above its support, however fast the lift rises; moved sideways, friction
// takes it along and it slips back 0.15 or 0.62 m at 1 or 2 m/s.
TEST_F(SupportsTest, MovedSupportsCarryWhatRestsOnThem) {
    constexpr float frame = 1.0f / 60;
    const struct {
        mvVector3 velocity;
        float slip;  // how far the crate stays behind while friction takes it along
    } moves[] = {{{0, 0.5f, 0}, 0}, {{0, 1, 0}, 0}, {{0, 2, 0}, 0}, {{0, 5, 0}, 0},
                 {{1, 0, 0}, 0.15f}, {{2, 0, 0}, 0.62f}};
    float farthest = 0; // from the lift's top
    for (const bool staticLift : {true, false}) {
        for (const auto& move : moves) {
            const std::string what = std::string(staticLift ? "static" : "mass-0 body") + " at " +
                                     std::to_string(move.velocity.x) + ", " + std::to_string(move.velocity.y);
            mvPhysics* world = makeWorld();
            staticBox(world, {0, -0.5f, 0}, {40, 1, 40});
            mvObject* lift;
            if (staticLift) {
                lift = staticBox(world, {0, 0.9f, 0}, {3, 0.2f, 3});
            } else {
                lift = crate(world, {0, 0.9f, 0}, {3, 0.2f, 3}, 0);
            }
            mvPhysObj* box = crate(world, {0, 1.5f, 0});
            activate(box);
            for (int f = 0; f < 30; ++f) world->update(frame);
            float deepest = 0, highest = 0;
            mvVector3 at(0, 0.9f, 0);
            for (int f = 0; f < 120; ++f) {
                at += move.velocity * frame;
                callWith(*lift, "setPosition", {at.x, at.y, at.z});
                world->update(frame);
                const float gap = box->position.y - 0.5f - (at.y + 0.1f);
                deepest = std::max(deepest, -gap);
                highest = std::max(highest, gap);
            }
            EXPECT_LT(deepest, 0.001f) << what;
            EXPECT_LT(highest, 0.001f) << what;
            EXPECT_NEAR(move.slip, at.x - box->position.x, 0.01f) << what;
            farthest = std::max({farthest, deepest, highest});
            world->destroyAndRelease();
        }
    }
    std::printf("a crate on a lift moved every frame: at most %.5f m from its top\n",
                double(farthest));
}

// A crate at rest on a lift (a static box or a body of mass 0) that a script moves in steps, as
// a timer or a key press moves it, for 3 s: it is carried by the distance of each step and rests
// on the lift between steps, never thrown up and never sunk into it. So does a crate on a lift
// that starts at 2 m/s, and a stack of three. A crate carried for over 2 s without a speed of
// its own comes to rest on the lift, and the lift still carries it (at the step after it
// stopped it was left behind, 17 cm inside the lift). A crate stays within 0.1 mm of the
// lift's top, a stack within 2 mm.
TEST_F(SupportsTest, SteppedSupportsCarryWithoutThrowing) {
    const struct {
        const char* what;
        int fps;
        float step;     // the lift's move at each step
        int period;     // 0: a 10 Hz timer, -1: one step at the first frame, n: every n-th frame
        int crates;     // stacked on the lift
    } moves[] = {{"10 Hz at 0.5 m/s", 64, 0.05f, 0, 1},
                 {"10 Hz at 2 m/s", 64, 0.2f, 0, 1},
                 {"10 Hz down at 2 m/s", 64, -0.2f, 0, 1},
                 {"one snap of 25 cm", 64, 0.25f, -1, 1},
                 {"starting at 2 m/s", 64, 2.0f / 64, 1, 1},
                 {"a stack of 3, 10 Hz at 2 m/s", 64, 0.2f, 0, 3},
                 {"every third frame at 30 frames/s, 2 m/s", 30, 0.2f, 3, 1},
                 {"every third frame at 120 frames/s, 2 m/s", 120, 0.05f, 3, 1},
                 {"every other frame at 240 frames/s, 1 m/s", 240, 0.0083333f, 2, 1}};
    float farthest = 0; // a single crate from the lift's top
    for (const bool staticLift : {true, false}) {
        for (const auto& move : moves) {
            const std::string what = std::string(staticLift ? "static" : "mass-0 body") + ", " + move.what;
            const int fps = move.fps;
            mvPhysics* world = makeWorld();
            staticBox(world, {0, -0.5f, 0}, {40, 1, 40});
            const float start = move.step < 0 ? 6.9f : 0.9f;
            mvObject* lift = staticLift ? static_cast<mvObject*>(staticBox(world, {0, start, 0}, {3, 0.2f, 3}))
                                        : crate(world, {0, start, 0}, {3, 0.2f, 3}, 0);
            std::vector<mvPhysObj*> boxes;
            for (int i = 0; i < move.crates; ++i) boxes.push_back(crate(world, {0, start + 0.6f + float(i), 0}));
            for (mvPhysObj* box : boxes) activate(box);
            // The crates come to rest on the lift (2 s slow) before it moves.
            for (int f = 0; f < fps * 22 / 10; ++f) world->update(1.0f / float(fps));
            ASSERT_FALSE(boxes[0]->active) << what;
            float deepest = 0, highest = 0, y = start;
            for (int f = 1; f <= 3 * fps; ++f) {
                // A 10 Hz timer steps at the frames where the tenths of a second change.
                const bool steps = move.period == 0 ? (f * 10) / fps != ((f - 1) * 10) / fps
                                                    : (move.period < 0 ? f == 1 : f % move.period == 0);
                if (steps) {
                    y += move.step;
                    callWith(*lift, "setPosition", {0, y, 0});
                }
                world->update(1.0f / float(fps));
                for (size_t i = 0; i < boxes.size(); ++i) {
                    const float gap = boxes[i]->position.y - 0.5f - float(i) - (y + 0.1f);
                    deepest = std::max(deepest, -gap);
                    highest = std::max(highest, gap);
                }
            }
            const float most = move.crates == 1 ? 0.0001f : 0.002f;
            EXPECT_LT(deepest, most) << what;
            EXPECT_LT(highest, most) << what;
            if (move.crates == 1) farthest = std::max({farthest, deepest, highest});
            world->destroyAndRelease();
        }
    }
    std::printf("a crate on a stepped lift: at most %.5f m from its top\n", double(farthest));
}

// A crate set 5 cm above a lift that a timer steps down at 10 Hz (1 and 2 m/s on average), or
// dropped 1 m onto it, lands on it and rides it down from the third second on, at 30, 60 and 90
// frames a second. It landed faster than a body at rest moves, was not recorded as resting
// there, and every step left it behind: it fell onto the lift again and again, up to 0.45 m
// above it. At 90 frames a second its record of the lift was too old after it bounced off.
TEST_F(SupportsTest, ACrateLandingOnALiftSteppingDownRidesIt) {
    for (const int fps : {30, 60, 90}) {
    for (const float drop : {0.05f, 1.0f}) {
        for (const float speed : {1.0f, 2.0f}) {
            const std::string what = std::to_string(drop) + " m above, " + std::to_string(speed) + " m/s, " +
                                     std::to_string(fps) + " frames/s";
            mvPhysics* world = makeWorld();
            staticBox(world, {0, -0.5f, 0}, {40, 1, 40});
            float y = 10;
            mvStaticObj* lift = staticBox(world, {0, y, 0}, {3, 0.2f, 3});
            mvPhysObj* box = crate(world, {0, y + 0.6f + drop, 0});
            activate(box);
            float highest = 0, deepest = 0;
            for (int f = 1; f <= 3 * fps; ++f) {
                if ((f * 10) / fps != ((f - 1) * 10) / fps) {
                    y -= speed / 10;
                    callWith(*lift, "setPosition", {0, y, 0});
                }
                world->update(1.0f / fps);
                const float gap = box->position.y - 0.6f - y;
                deepest = std::max(deepest, -gap);
                if (f > 2 * fps) highest = std::max(highest, gap);
            }
            EXPECT_LT(highest, 0.05f) << what;
            EXPECT_LT(deepest, 0.01f) << what;
            world->destroyAndRelease();
        }
    }
    }
}

// Balls of radius 0.5 and 0.15 set at rest 1 mm above a static slope at 60 frames a second: the
// speed each gains each second from the first second to the third, about 0.6 g sin a less 0.05 g
// of rolling resistance. On 4.5 degrees, where 0.6 g sin a is less than 0.05 g, the resistance
// holds it and it goes to rest; from 4.8 degrees on it rolls down.
TEST_F(SupportsTest, BallsRollDownSlopesAtTheirRate) {
    const struct {
        float degrees;
        float gain;  // m/s each second; 0: it goes to rest
    } slopes[] = {{10, 0.57f}, {20, 1.54f}, {30, 2.45f}, {4.5f, 0}, {4.8f, 0.05f}, {5.5f, 0.12f}};
    for (const auto& s : slopes) {
        for (const float radius : {0.5f, 0.15f}) {
            const std::string what = std::to_string(s.degrees) + " degrees, radius " + std::to_string(radius);
            const float a = s.degrees * std::numbers::pi_v<float> / 180;
            const mvVector3 n(std::sin(a), std::cos(a), 0), down(std::cos(a), -std::sin(a), 0);
            mvPhysics* world = makeWorld();
            mvStaticObj* slope = staticBox(world, {0, 0, 0}, {60, 1, 8});
            callWith(*slope, "setOrientation", {a, 0, 0, 1});
            if (slope->orientation.rotate({0, 1, 0}).dot(n) < 0.999f) callWith(*slope, "setOrientation", {-a, 0, 0, 1});
            const mvVector3 start = n * (0.5f + radius + 0.001f) - down * 20;
            mvPhysObj* ball = sphere(world, start, radius);
            activate(ball);
            float first = 0, third = 0;
            for (int f = 1; f <= 4 * 60; ++f) {
                world->update(1.0f / 60);
                if (f == 60) first = ball->velocity.dot(down);
                if (f == 180) third = ball->velocity.dot(down);
            }
            const float gain = (third - first) / 2, rolled = (ball->position - start).dot(down);
            std::printf("%s: gains %.3f m/s each second, rolled %.3f m in 4 s, %s\n", what.c_str(), gain,
                        rolled, ball->active ? "awake" : "at rest");
            if (s.gain > 0) {
                EXPECT_NEAR(gain, s.gain, 0.01f) << what;
                EXPECT_TRUE(ball->active) << what;
            } else {
                EXPECT_FALSE(ball->active) << what;
                EXPECT_LT(rolled, 0.01f) << what;
            }
            world->destroyAndRelease();
        }
    }
}

// A 2 x 0.5 x 2 m slab and a unit crate on it rest on a static 6 x 1 x 6 m platform that a script
// tilts about the slab's middle at 0.05 rad/s to 0.3 rad (its position and orientation set every
// frame): turning the platform carries nothing, but the stack turns with it through its contacts.
// The crate's centre ends 0.25 to 0.31 m ahead of the slab's, of which 0.22 m is its height over
// the slab turned with it and 3 to 9.5 cm its slip along the slab (the most at 30 frames a second).
TEST_F(SupportsTest, AStackTurnsWithATiltedPlatform) {
    for (const float fps : {30.0f, 60.0f, 144.0f}) {
        const std::string what = std::to_string(fps) + " frames/s";
        mvPhysics* world = makeWorld();
        const mvVector3 pivot(0, 0.25f, 0), centre(0, -0.5f, 0);
        mvStaticObj* platform = staticBox(world, centre, {6, 1, 6});
        mvPhysObj* slab = crate(world, {0, 0.25f, 0}, {2, 0.5f, 2});
        mvPhysObj* box = crate(world, {0, 1.001f, 0});
        activate(slab);
        activate(box);
        for (int f = 0; f < int(fps); ++f) world->update(1 / fps);
        const int frames = int(std::lround(6 * fps));
        for (int f = 1; f <= frames; ++f) {
            const float angle = 0.3f * float(f) / float(frames);
            const mvVector3 at = pivot + mvQuaternion(angle, {0, 0, 1}).rotate(centre - pivot);
            callWith(*platform, "setOrientation", {angle, 0, 0, 1});
            callWith(*platform, "setPosition", {at.x, at.y, at.z});
            world->update(1 / fps);
        }
        const mvVector3 along = slab->orientation.rotate({1, 0, 0});
        const float ahead = std::fabs(box->position.x - slab->position.x);
        const float slip = std::fabs((box->position - slab->position).dot(along));
        std::printf("%s: the crate's centre %.3f m ahead of the slab's, slipped %.3f m\n", what.c_str(),
                    ahead, slip);
        EXPECT_GT(ahead, 0.245f) << what;
        EXPECT_LT(ahead, 0.315f) << what;
        EXPECT_GT(slip, 0.03f) << what;
        EXPECT_LT(slip, 0.1f) << what;
        world->destroyAndRelease();
    }
}

// A crate resting on a lift, or dropped 1 m onto it, while a script steps the lift down in big
// steps (13 cm every fourth frame at 60 frames a second, 13.3 cm every other frame at 30) rides
// it within 0.1 mm above its top from the first second on, never inside it. The crate bounced off
// the lift for longer than its resting record lasted, and each later step left it further
// behind, 13 to 23 cm above the lift. A lift that starts down at 2 m/s from one frame to the next
// (moved every frame) outruns its resting crate, which falls after it up to 21 cm behind and
// rides it from the first second on, sunk in its top by up to 9 mm at 60 frames a second and
// 1.7 cm at 30.
TEST_F(SupportsTest, ACrateRidesALiftSteppingDownInBigSteps) {
    const struct {
        int fps, period;
        float step;
        float inside; // the most the crate lies inside the lift's top from the first second on
    } lifts[] = {{60, 4, 0.13f, 0.0001f},
                 {30, 2, 0.133f, 0.0001f},
                 {60, 1, 2.0f / 60, 0.009f},
                 {30, 1, 2.0f / 30, 0.017f}};
    float farthest = 0;
    for (const auto& lift : lifts) {
        for (const float drop : {0.0f, 1.0f}) {
            const std::string what = std::to_string(lift.fps) + " frames/s, " + std::to_string(lift.step) +
                                     " m every " + std::to_string(lift.period) + " frames, dropped " +
                                     std::to_string(drop) + " m";
            mvPhysics* world = makeWorld();
            staticBox(world, {0, -0.5f, 0}, {40, 1, 40});
            float y = 10;
            mvStaticObj* support = staticBox(world, {0, y, 0}, {3, 0.2f, 3});
            mvPhysObj* box = crate(world, {0, y + 0.6f + drop, 0});
            activate(box);
            if (drop == 0)
                for (int f = 0; f < lift.fps * 22 / 10; ++f) world->update(1.0f / float(lift.fps));
            float highest = 0, deepest = 0, behind = 0;
            for (int f = 1; f <= 3 * lift.fps; ++f) {
                if (f % lift.period == 0) {
                    y -= lift.step;
                    callWith(*support, "setPosition", {0, y, 0});
                }
                world->update(1.0f / float(lift.fps));
                const float gap = box->position.y - 0.6f - y;
                behind = std::max(behind, gap);
                if (f > lift.fps) {
                    highest = std::max(highest, gap);
                    deepest = std::max(deepest, -gap);
                }
            }
            EXPECT_LT(highest, 0.0001f) << what;
            EXPECT_LT(deepest, lift.inside) << what;
            if (drop == 0) {
                EXPECT_LT(behind, 0.21f) << what;
                std::printf("%s: at most %.4f m behind, %.4f m inside from the first second on\n",
                            what.c_str(), behind, deepest);
            }
            if (lift.period > 1) farthest = std::max({farthest, deepest, highest});
            world->destroyAndRelease();
        }
    }
    std::printf("a crate on a lift stepping down in big steps: at most %.5f m from its top\n",
                double(farthest));
}

} // namespace
