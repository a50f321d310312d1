// Bodies that rest on each other slide together as friction says, whatever their masses: pairs
// and stacks on level ground and on slopes, pushed together or left to slide. Every scene is
// built with the calls a script makes.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "physicsTesting.h"

namespace {

constexpr float G = 9.81f, MU = 0.33f, PI = 3.14159265f;

class SlidesTest : public PhysicsTest {
protected:
    struct Slide {
        float degrees;
        std::vector<float> masses;  // from the bottom up: 2 x 0.5 x 2 m slabs, a unit crate on top
        float push;                 // m/s down the slope (along x on level ground), 0 for none
        float seconds;
        float turn = 0;             // degrees every body is turned about the slope's normal
    };
    // Builds the stack on a static generated slope, lets it settle, pushes every body down the
    // slope alike and runs for the slide's time; returns how far each body moved down the slope.
    std::vector<float> slide(const Slide& s, float fps);
    // Each stack (masses from the bottom up) on level ground and on 15 and 25 degrees at each
    // frame rate: pushed at push m/s where friction can stop it, else left for steepSeconds.
    // Each body ends within `share` of friction's figure and within `apart` metres of the bottom
    // one, on each of the slopes.
    void slideTogether(const std::vector<std::vector<float>>& stacks, const std::vector<float>& rates, float push,
                       float steepSeconds, float share = 0.05f, float apart = 0.15f,
                       const std::vector<float>& slopes = {0, 15, 25}, float turn = 0);
    // Each stack left on 12 degrees, where friction holds it, at each frame rate: every body stays
    // within 3 cm of where it was made.
    void restTogether(const std::vector<std::vector<float>>& stacks, const std::vector<float>& rates, float turn = 0);
};

std::vector<float> SlidesTest::slide(const Slide& s, float fps) {
    const float a = s.degrees * PI / 180;
    const mvVector3 n(std::sin(a), std::cos(a), 0), down(std::cos(a), -std::sin(a), 0);
    mvPhysics* world = makeWorld();
    mvStaticObj* slope = staticBox(world, {0, 0, 0}, {60, 1, 8});
    if (a != 0) {
        callWith(*slope, "setOrientation", {a, 0, 0, 1});
        if (slope->orientation.rotate({0, 1, 0}).dot(n) < 0.999f) callWith(*slope, "setOrientation", {-a, 0, 0, 1});
    }
    std::vector<mvPhysObj*> bodies;
    float h = 0.5f;  // the slope's top along its normal
    for (size_t i = 0; i < s.masses.size(); ++i) {
        const mvVector3 size = i + 1 == s.masses.size() ? mvVector3(1, 1, 1) : mvVector3(2, 0.5f, 2);
        mvPhysObj* body = crate(world, {0, 0, 0}, size, s.masses[i]);
        if (a != 0) {
            callWith(*body, "setOrientation", {a, 0, 0, 1});
            if (body->orientation.rotate({0, 1, 0}).dot(n) < 0.999f) callWith(*body, "setOrientation", {-a, 0, 0, 1});
        }
        if (s.turn != 0) {
            // Turned about its own up first, then tilted: one axis and angle, as a script sets it.
            const mvQuaternion q = mvQuaternion(s.turn * PI / 180, {0, 1, 0}) * body->orientation;
            const float angle = 2 * std::acos(std::fmin(q.w, 1.0f));
            const mvVector3 axis = q.vector().normalized();
            callWith(*body, "setOrientation", {angle, axis.x, axis.y, axis.z});
        }
        const mvVector3 p = n * (h + size.y / 2 + 0.001f) - down * 20;
        callWith(*body, "setPosition", {p.x, p.y, p.z});
        h += size.y + 0.001f;
        bodies.push_back(body);
    }
    for (mvPhysObj* body : bodies) activate(body);
    // Left alone, the stack settles (or, where friction cannot hold it, starts its slide).
    if (s.push > 0)
        for (int f = 0; f < int(fps / 2); ++f) world->update(1 / fps);
    std::vector<mvVector3> start;
    for (mvPhysObj* body : bodies) {
        start.push_back(body->position);
        if (s.push > 0) {
            const mvVector3 v = down * s.push;
            callWith(*body, "setVelocity", {v.x, v.y, v.z});
        }
    }
    for (int f = 0; f < int(s.seconds * fps); ++f) world->update(1 / fps);
    std::vector<float> moved;
    for (size_t i = 0; i < bodies.size(); ++i) moved.push_back((bodies[i]->position - start[i]).dot(down));
    world->destroyAndRelease();
    return moved;
}

// Pairs of a 2 x 0.5 x 2 m slab and a unit crate on it, the crate 1 to 1000 times heavier, and
// stacks of two slabs and a crate, each heavier than the one under it: pushed together on level
// ground and down 15 degrees they stop together where friction stops them
// (v^2 / 2 g (mu cos a - sin a)), within 5 %, none 15 cm from the slab; left on 25 degrees, where
// friction cannot hold them, they slide together at g (sin a - mu cos a). The light slab was left
// behind under a heavy crate: at 1:100, pushed at 3 m/s, it stopped after 0.5 m of 1.39 on level
// ground, on 15 degrees the crate slid off it and on 25 degrees the slab moved 0.7 m of 2.4 in 2 s.
void SlidesTest::slideTogether(const std::vector<std::vector<float>>& stacks, const std::vector<float>& rates,
                               float push, float steepSeconds, float share, float apart,
                               const std::vector<float>& slopes, float turn) {
    for (const auto& masses : stacks) {
        for (const float degrees : slopes) {
            const float a = degrees * PI / 180;
            const float v = degrees < 20 ? push : 0.0f;
            const float slowing = G * (MU * std::cos(a) - std::sin(a));
            const float seconds = v > 0 ? v / slowing + 0.5f : steepSeconds;
            const float expected = v > 0 ? v * v / (2 * slowing) : 0.5f * -slowing * seconds * seconds;
            for (const float fps : rates) {
                std::string what = std::to_string(int(degrees)) + " degrees at " + std::to_string(int(fps)) +
                                   " frames/s, turned " + std::to_string(int(turn)) + ", masses";
                for (const float m : masses) {
                    what += ' ';
                    what += std::to_string(int(m));
                }
                const std::vector<float> moved = slide({degrees, masses, v, seconds, turn}, fps);
                for (size_t i = 0; i < moved.size(); ++i) {
                    EXPECT_NEAR(moved[i], expected, share * expected) << what << " #" << i;
                    EXPECT_NEAR(moved[i], moved[0], apart) << what << " #" << i;
                }
            }
        }
    }
}

void SlidesTest::restTogether(const std::vector<std::vector<float>>& stacks, const std::vector<float>& rates,
                              float turn) {
    for (const auto& masses : stacks)
        for (const float fps : rates) {
            std::string what = "12 degrees at " + std::to_string(int(fps)) + " frames/s, turned " +
                               std::to_string(int(turn)) + ", masses";
            for (const float m : masses) what += ' ' + std::to_string(int(m));
            const std::vector<float> moved = slide({12, masses, 0, 3, turn}, fps);
            for (size_t i = 0; i < moved.size(); ++i) EXPECT_NEAR(moved[i], 0, 0.03f) << what << " #" << i;
        }
}

// Stacks of three and four bodies, each 1 to 10 times heavier or lighter than the one under it,
// mixed. A stack whose upper bodies weighed 4 or more times its bottom slab, each pair of like
// mass, came apart: 1-4-16 kg pushed at 3 m/s down 15 degrees left its crate sliding off at
// 3.7 m/s after 1 s while the bottom slab stopped at 1.3 m; and while each face of a like-mass
// pair was pushed as two bodies, the crate on top slipped on up to 0.42 m beyond the bottom slab.
// Left on 25 degrees, a still support met its load's weight unless the body on it alone
// was four times heavier, and stacks whose layers grow upward came apart at the start: in 2 s
// 1-4-16 kg ended 0.74 to 3.23 m down and 1-3-9-27 0.31 to 3.98 m, where friction says 2.42 m.
const std::vector<std::vector<float>> MIXED_STACKS = {
    {1, 2, 4},  {1, 3, 3},  {1, 3, 9},     {1, 4, 16},   {4, 2, 1},     {3, 1, 3},    {1, 10, 1},
    {10, 1, 10}, {2, 20, 20}, {1, 1, 1, 1}, {1, 2, 4, 8}, {1, 10, 10, 1}, {5, 1, 10, 2}, {1, 3, 9, 27},
    {8, 4, 2, 1}, {1, 10, 100, 1000}, {1, 4, 1}, {1, 4, 2}};

// Kept short for the sanitizer builds: the slowest pushes and slides that show the slab left
// behind.
TEST_F(SlidesTest, StacksOfAnyMassRatioSlideTogetherAsFrictionSays) {
    slideTogether({{1, 100}, {1, 10, 100}}, {60}, 2, 1);
}

// The smallest scenes that show the fault, within the sanitizer build's time: a three- and a
// four-body stack whose layers grow upward, pushed at 1.5 m/s. Before, they came apart: 1-4-16 kg
// ended 0.17 to 0.38 m on level ground (friction says 0.35 m) and 1.06 to 5.48 m down 15 degrees
// (1.91 m), 1-3-9-27 0.08 to 0.43 m and 0.70 to 8.68 m; left on 25 degrees for 1 s, 0.16 to
// 0.78 m and 0.02 to 0.92 m (0.61 m). Every mixed stack, pushed at 3 m/s and left for 2 s at
// every rate, level ground too, and the stacks left on 12 degrees run in the Long test.
const std::vector<std::vector<float>> GROWING_STACKS = {{1, 4, 16}, {1, 3, 9, 27}};

TEST_F(SlidesTest, StacksOfThreeAndFourOfAnyRatioSlideAsOne) {
    slideTogether(GROWING_STACKS, {60}, 1.5f, 2, 0.05f, 0.15f, {15});
}

TEST_F(SlidesTest, StacksOfThreeAndFourOfAnyRatioSlideAsOneFromRestOn25Degrees) {
    slideTogether(GROWING_STACKS, {60}, 1.5f, 1, 0.05f, 0.15f, {25});
}

// A middle slab four times its support's mass is held by it only with the crate on top counted,
// whose weight it weighs from the crate's resting records. At 120 to 160 frames a second a frame
// has three or four sub-steps, in none of which the crate sliding on the slab may touch it: the
// records lapsed for that frame, the hold came and went, and 1-4-1 kg pushed at 3 m/s down 15
// degrees left the slabs at 6.66 m while the crate slid on past 7.98 m.
TEST_F(SlidesTest, AStackHoldsAtAHighFrameRate) {
    slideTogether({{1, 4, 1}}, {144}, 3, 1, 0.05f, 0.15f, {15});
}

// Stacks of five to eight bodies. Five 1 kg layers pushed at 1.5 m/s down 15 degrees ended 1.56 to
// 2.10 m on, where friction says 1.91 m, and at 3 m/s 5.5 to 17.4 m (7.65 m): no face carried a
// load four times its support's mass, so every face was pushed as two bodies, and the weight's
// round trips down the stack through the bounded queue fell short of what friction needed. Eight
// layers pushed at 3 m/s slipped on each other, the top up to 0.18 m past the bottom on level
// ground and 0.43 m down 15 degrees; left on 12 degrees, their top moved 11 to 15 cm and five
// layers' up to 6 cm: friction at one point of each underside tipped every layer it stopped, and
// each layer landing on the next hopped off it, and the spin and the hops dragged the layers above
// down the slope.
const std::vector<std::vector<float>> TALL_STACKS = {
    {1, 1, 1, 1, 1},     {1, 1, 1, 1, 1, 1},     {1, 2, 4, 8, 16},        {16, 8, 4, 2, 1},
    {1, 10, 1, 10, 1},   {1, 4, 1, 4, 1, 4},     {5, 1, 10, 2, 7, 1},     {1, 10, 100, 1000, 1},
    {1, 1, 1, 1, 1, 1, 1, 1}};

TEST_F(SlidesTest, StacksOfFiveLikeLayersSlideAsOne) {
    slideTogether({TALL_STACKS[0]}, {60}, 1.5f, 1, 0.05f, 0.15f, {15});
}

TEST_F(SlidesTest, StacksOfFiveLikeLayersRestOnTwelveDegrees) {
    restTogether({TALL_STACKS[0]}, {30});
}

// Friction stops a sliding box without turning it where its underside can take the turn, as a
// real box's pressure moves to its leading edge: a unit crate pushed along level ground at 3 m/s
// stays flat, while a domino (0.2 m along the push, 2 m tall), whose underside cannot, tips over
// forward as it stops.
TEST_F(SlidesTest, FrictionTipsATallNarrowBoxButNotACrate) {
    const struct {
        mvVector3 size;
        bool tips;
    } boxes[] = {{{1, 1, 1}, false}, {{2, 0.5f, 2}, false}, {{0.2f, 2, 1}, true}};
    for (const auto& box : boxes) {
        mvPhysics* world = makeWorld();
        staticBox(world, {0, -0.5f, 0}, {40, 1, 8});
        mvPhysObj* body = crate(world, {0, box.size.y / 2, 0}, box.size);
        activate(body);
        for (int f = 0; f < 30; ++f) world->update(1.0f / 60);
        callWith(*body, "setVelocity", {3, 0, 0});
        float lowest = 1;
        for (int f = 0; f < 120; ++f) {
            world->update(1.0f / 60);
            lowest = std::fmin(lowest, body->orientation.rotate({0, 1, 0}).y);
        }
        if (box.tips)
            EXPECT_LT(lowest, 0.5f) << box.size.y << " m tall";
        else
            EXPECT_GT(lowest, 0.999f) << box.size.y << " m tall";
        world->destroyAndRelease();
    }
}

class LongSlidesTest : public SlidesTest {};

TEST_F(LongSlidesTest, StacksOfFiveToEightSlideAsOneAndRestAtAnyFrameRate) {
    slideTogether(TALL_STACKS, {30, 60, 144}, 3, 2, 0.05f, 0.15f, {0, 15});
    restTogether(TALL_STACKS, {30, 60, 144});
}

// Stacks turned 45 degrees about the slope's normal, their faces still flush, behave as unturned.
TEST_F(LongSlidesTest, TurnedStacksSlideAsOneAndRest) {
    const std::vector<std::vector<float>> stacks = {{1}, {1, 4, 16}, {1, 10, 1}, {1, 1, 1, 1, 1}};
    slideTogether(stacks, {30, 60, 144}, 3, 2, 0.05f, 0.15f, {0, 15, 25}, 45);
    restTogether(stacks, {30, 60, 144}, 45);
}

TEST_F(LongSlidesTest, StacksOfThreeAndFourOfAnyRatioSlideAsOneAtAnyFrameRate) {
    slideTogether(MIXED_STACKS, {30, 60, 144}, 3, 2);
    restTogether(MIXED_STACKS, {30, 60, 144});
}

TEST_F(LongSlidesTest, StacksOfAnyMassRatioSlideTogetherAtAnyFrameRate) {
    slideTogether({{1, 1}, {1, 3}, {1, 10}, {1, 100}, {1, 1000}, {1, 10, 100}, {1, 1, 1000}}, {30, 60, 144}, 3, 2);
}

} // namespace
