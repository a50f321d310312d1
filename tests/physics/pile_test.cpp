// Big piles and tall stacks a game maker builds: boxes, crates and balls heaped on a ground or in a
// bowl, each scene built with the calls a script makes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "supportsTesting.h"

namespace {

// A stack of unit boxes; the top one of mass topMass.
struct TallStack {
    int count;
    float topMass;
};

class PileTest : public SupportsTest {
protected:
    void tallStacksStandUpright(std::initializer_list<TallStack> stacks);
    // How far the lowest corner of a unit box lies below y 0.
    static float sunk(const mvPhysObj& box) {
        float lowest = 1e9f;
        for (int k = 0; k < 8; ++k) {
            const mvVector3 corner(k & 1 ? 0.5f : -0.5f, k & 2 ? 0.5f : -0.5f, k & 4 ? 0.5f : -0.5f);
            lowest = std::min(lowest, box.position.y + box.orientation.rotate(corner).y);
        }
        return -lowest;
    }
    // A ground whose top is at y 0: a static generated box, or a loaded mesh.
    void ground(mvPhysics* world, bool generated) {
        if (generated)
            staticBox(world, {0, -0.5f, 0}, {40, 1, 40});
        else
            staticMesh(world, floor(20));
    }
};

// Piles watched for many seconds until they rest: under the sanitizers each took over a minute,
// so they run in the builds without them only.
class LongPileTest : public PileTest {};

// A 55-box pyramid (a 5 x 5 base) and a 45-box wall (9 x 5) of unit boxes made touching on a
// ground: no box sinks more than 2 cm into it, and all rest within 5 s at 60 frames a second.
TEST_F(LongPileTest, BigPilesDoNotSinkIntoTheGround) {
    for (const bool generated : {true, false}) {
        for (const bool pyramid : {true, false}) {
            const std::string what = std::string(pyramid ? "pyramid" : "wall") + (generated ? " on a box" : " on a mesh");
            mvPhysics* world = makeWorld();
            ground(world, generated);
            std::vector<mvPhysObj*> boxes;
            if (pyramid) {
                for (int layer = 0; layer < 5; ++layer) {
                    const int side = 5 - layer;
                    const float first = float(layer) * 0.5f - 2;
                    for (int i = 0; i < side * side; ++i)
                        boxes.push_back(crate(world, {first + float(i % side), 0.5f + float(layer), first + float(i / side)}));
                }
            } else {
                for (int i = 0; i < 45; ++i) boxes.push_back(crate(world, {float(i % 9) - 4, 0.5f + float(i / 9), 0}));
            }
            for (mvPhysObj* b : boxes) activate(b);
            float deepest = 0, last = 0;
            for (int f = 1; f <= 8 * 60; ++f) {
                world->update(1.0f / 60);
                for (const mvPhysObj* b : boxes) {
                    deepest = std::max(deepest, sunk(*b));
                    if (b->active) last = float(f) / 60;
                }
            }
            EXPECT_LT(deepest, 0.02f) << what;
            EXPECT_LT(last, 5.0f) << what;
            world->destroyAndRelease();
        }
    }
}

// Stacks of unit boxes, some with a top box ten times heavier, at 30 and 60 frames a second on
// either ground: no box leaves the stack's axis by 5 cm, and all rest.
void PileTest::tallStacksStandUpright(std::initializer_list<TallStack> stacks) {
    for (const auto& s : stacks) {
        for (const float fps : {30.0f, 60.0f}) {
            for (const bool generated : {true, false}) {
                const std::string what = std::to_string(s.count) + " boxes, top mass " + std::to_string(s.topMass) +
                                         ", " + std::to_string(fps) + " frames/s" + (generated ? " on a box" : " on a mesh");
                mvPhysics* world = makeWorld();
                ground(world, generated);
                std::vector<mvPhysObj*> boxes;
                for (int i = 0; i < s.count; ++i)
                    boxes.push_back(crate(world, {0, 0.5f + float(i), 0}, {1, 1, 1}, i == s.count - 1 ? s.topMass : 1));
                for (mvPhysObj* b : boxes) activate(b);
                float lean = 0;
                for (int f = 1; f <= int(8 * fps); ++f) {
                    world->update(1 / fps);
                    for (const mvPhysObj* b : boxes) lean = std::max(lean, std::hypot(b->position.x, b->position.z));
                }
                EXPECT_LT(lean, 0.05f) << what;
                EXPECT_NEAR(boxes.back()->position.y, float(s.count) - 0.5f, 0.05f) << what;
                EXPECT_TRUE(std::none_of(boxes.begin(), boxes.end(), [](const mvPhysObj* b) { return b->active; })) << what;
                world->destroyAndRelease();
            }
        }
    }
}

// Stacks of 8, and 8 with a heavy top, in the sanitizer build; 10, 12 and 12 with a heavy top in
// the Long test.
TEST_F(PileTest, TallStacksStandUpright) { tallStacksStandUpright({{8, 1}, {8, 10}}); }

TEST_F(LongPileTest, TallStacksStandUpright) { tallStacksStandUpright({{10, 1}, {12, 1}, {12, 10}}); }

// A pyramid of 14 balls of radius 0.3 (3 x 3, 2 x 2 and 1) set in a bowl settles and rests
// within 2.3 s, at 30 and 60 frames a second: each ball of its second layer rests on four. Two
// of them shook between the four under them for good, since a pop met two contacts at most.
TEST_F(PileTest, ABallPyramidInABowlRests) {
    for (const float fps : {30.0f, 60.0f}) {
        mvPhysics* world = makeWorld();
        TestMesh bowl = TestMesh::bowl();
        staticMesh(world, bowl);
        std::vector<mvPhysObj*> balls;
        for (int layer = 0; layer < 3; ++layer) {
            const int side = 3 - layer;
            for (int i = 0; i < side * side; ++i) {
                const float x = (float(i % side) - float(side - 1) / 2) * 0.62f;
                const float z = (float(i / side) - float(side - 1) / 2) * 0.62f;
                balls.push_back(sphere(world, {x, 0.25f * (x * x + z * z) + 0.35f + float(layer) * 0.5f, z}, 0.3f));
            }
        }
        for (mvPhysObj* b : balls) activate(b);
        float rested = 0; // the time from which every ball rests
        for (int f = 1; f <= int(4 * fps); ++f) {
            world->update(1 / fps);
            const bool resting =
                std::none_of(balls.begin(), balls.end(), [](const mvPhysObj* b) { return b->active; });
            if (!resting) rested = 0;
            else if (rested == 0) rested = float(f) / fps;
        }
        std::printf("a pyramid of 14 balls at %.0f frames/s rests after %.3f s\n", fps, rested);
        EXPECT_GT(rested, 0) << fps;
        EXPECT_LT(rested, 2.3f) << fps;
        world->destroyAndRelease();
    }
}

// Fifty balls of radius 0.15 dropped in two layers into a bowl roll to its bottom and rest
// there within 7.4 s at 30 frames a second and 8.2 s at 60.
TEST_F(LongPileTest, FiftyBallsRestInABowl) {
    for (const float fps : {30.0f, 60.0f}) {
        mvPhysics* world = makeWorld();
        TestMesh bowl = TestMesh::bowl();
        staticMesh(world, bowl);
        std::vector<mvPhysObj*> balls;
        for (int i = 0; i < 50; ++i) {
            const int layer = i / 25, cell = i % 25;
            balls.push_back(sphere(world,
                                   {float(cell % 5) * 0.35f - 0.7f + float(layer) * 0.1f, 1 + float(layer) * 0.4f,
                                    float(cell / 5) * 0.35f - 0.7f},
                                   0.15f));
            activate(balls.back());
        }
        float last = 0;
        for (int f = 1; f <= int(25 * fps); ++f) {
            world->update(1 / fps);
            for (const mvPhysObj* b : balls)
                if (b->active) last = float(f) / fps;
        }
        EXPECT_LT(last, fps == 30 ? 7.4f : 8.2f) << fps;
        std::printf("fifty balls in a bowl at %.0f frames a second rest from %.4f s\n", double(fps),
                    double(last));
        for (const mvPhysObj* b : balls) {
            EXPECT_LT(std::hypot(b->position.x, b->position.z), 1.5f) << fps;
            EXPECT_GT(b->position.y, 0.1f) << fps;
        }
        world->destroyAndRelease();
    }
}

} // namespace
