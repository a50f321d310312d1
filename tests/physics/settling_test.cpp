// What a user sees first of the contact step: a tower falls once its base goes, stacks and
// piles come to rest without throwing bodies about, and bodies created inside each other part
// at a bounded speed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "physicsTesting.h"

namespace {

class SettlingTest : public PhysicsTest {
protected:
    RecordingBody* crate(mvModule* owner, const mvVector3& p, const std::string& name) {
        return box(owner, p, {1, 1, 1}, 1, name);
    }
    // 125 boxes in 25 columns of 5, or 125 spheres in a lattice, dropped and watched.
    // side x side columns of five (balls: 5 x 5).
    void watchPile(bool boxes, int side = 5);
    static float lastAwake(mvPhysics* world, const std::vector<RecordingBody*>& bodies, float seconds);
    // A pyramid of square layers, the lowest `layers` x `layers`, at each of three spacings.
    void pyramidRests(int layers);
    // Crates created at one point on the ground, `count` of them, watched for 15 s.
    void coincidentCratesPart(int count);
};

TEST_F(SettlingTest, TowerFallsWhenItsBaseGoes) {
    mvPhysics* world = makeWorld();
    staticMesh(world, TestMesh::ground(20));
    RecordingBody* base = crate(world, {0, 0.5f, 0}, "base");
    RecordingBody* middle = crate(world, {0, 1.5f, 0}, "middle");
    RecordingBody* top = crate(world, {0, 2.5f, 0}, "top");
    for (RecordingBody* body : {base, middle, top}) body->activate();
    steps(world, 5 * 512);
    base->deleteModule();
    steps(world, 768);  // 1.5 s
    EXPECT_NEAR(middle->position.y, 0.5f, 0.05f);
    EXPECT_NEAR(top->position.y, 1.5f, 0.05f);
    EXPECT_LT(middle->velocity.length(), 0.5f);
    EXPECT_LT(top->velocity.length(), 0.5f);
}

// Boxes at rest lose what holds them 5 s after they were dropped; nothing but the change itself
// is called. Every box that lost its support lands within 1.5 s.
TEST_F(SettlingTest, RestingBoxesWakeWhenTheirSupportGoes) {
    struct Landing {
        RecordingBody* body;
        mvVector3 place;  // where it lands; x and z are not checked when NaN
    };
    const float any = std::nanf("");
    // Each case builds its scene on a ground in world, lets it rest, changes it and tells where
    // the boxes land.
    using Change = std::function<std::vector<Landing>(mvPhysics*)>;
    // Two boxes stacked on the ground, at rest.
    const auto pair = [this](mvPhysics* world) {
        RecordingBody* lower = crate(world, {0, 0.5f, 0}, "lower");
        RecordingBody* upper = crate(world, {0, 1.5f, 0}, "upper");
        lower->activate();
        upper->activate();
        steps(world, 5 * 512);
        return std::pair(lower, upper);
    };
    const struct {
        const char* name;
        Change change;
    } cases[] = {
        {"tower, its base deleted",
         [&](mvPhysics* world) -> std::vector<Landing> {
             RecordingBody* top = crate(world, {0, 2.5f, 0}, "top");
             top->activate();
             const auto [lower, upper] = pair(world);
             lower->deleteModule();
             return {{upper, {0, 0.5f, 0}}, {top, {0, 1.5f, 0}}};
         }},
        {"box on a ground, the ground deleted",
         [&](mvPhysics* world) -> std::vector<Landing> {
             mvStaticObj* ground = staticMesh(world, TestMesh::ground(5, 2));
             RecordingBody* box = crate(world, {0, 2.5f, 0}, "box");
             box->activate();
             steps(world, 5 * 512);
             ground->deleteModule();
             return {{box, {0, 0.5f, 0}}};
         }},
        // Both boxes stop in one frame; the second one's "stop" handler deletes the shelf while
        // the first, still active, is about to go to rest: it went to rest in the air.
        {"shelf deleted as its boxes stop",
         [&](mvPhysics* world) -> std::vector<Landing> {
             mvStaticObj* shelf = staticMesh(world, TestMesh::ground(5, 2));
             RecordingBody* first = crate(world, {-1, 2.5f, 0}, "first");
             RecordingBody* second = crate(world, {1, 2.5f, 0}, "second");
             second->addEventHandler("stop", handler([shelf, gone = false](const mvArgList&, mvVariant*) mutable {
                 if (!gone) shelf->deleteModule();
                 gone = true;
                 return nullptr;
             }));
             first->activate();
             second->activate();
             steps(world, 5 * 512);
             return {{first, {-1, 0.5f, 0}}, {second, {1, 0.5f, 0}}};
         }},
        // Three boxes stacked stop in one frame; the first "stop" handler deletes the bottom one.
        // The middle one falls, and the top one, about to go to rest as it left, rested in the air.
        {"tower's base deleted as its boxes stop",
         [&](mvPhysics* world) -> std::vector<Landing> {
             std::vector<RecordingBody*> tower;
             for (int i = 0; i < 3; ++i) tower.push_back(crate(world, {0, 0.5f + float(i), 0}, std::to_string(i)));
             auto gone = std::make_shared<bool>(false);
             for (RecordingBody* box : tower) {
                 box->addEventHandler("stop", handler([base = tower[0], gone](const mvArgList&, mvVariant*) {
                     if (!*gone) base->deleteModule();
                     *gone = true;
                     return nullptr;
                 }));
                 box->activate();
             }
             steps(world, 5 * 512);
             return {{tower[1], {0, 0.5f, 0}}, {tower[2], {0, 1.5f, 0}}};
         }},
        {"lower box moved aside",
         [&](mvPhysics* world) -> std::vector<Landing> {
             const auto [lower, upper] = pair(world);
             callWith(*lower, "setPosition", {3, 0.5f, 0});
             return {{upper, {0, 0.5f, 0}}, {lower, {3, 0.5f, 0}}};
         }},
        {"lower box pushed",
         [&](mvPhysics* world) -> std::vector<Landing> {
             const auto [lower, upper] = pair(world);
             callWith(*lower, "setVelocity", {4, 0, 0});
             return {{upper, {any, 0.5f, any}}};
         }},
        {"lower box moved to another world",
         [&](mvPhysics* world) -> std::vector<Landing> {
             mvPhysics* other = makeWorld();
             const auto [lower, upper] = pair(world);
             set(*lower, "owner", makeVObject(other));
             return {{upper, {0, 0.5f, 0}}};
         }},
        {"lower box moved to the root",
         [&](mvPhysics* world) -> std::vector<Landing> {
             const auto [lower, upper] = pair(world);
             set(*lower, "owner", makeVObject(&root));
             return {{upper, {0, 0.5f, 0}}};
         }},
    };
    for (const auto& c : cases) {
        mvPhysics* world = makeWorld();
        staticMesh(world, TestMesh::ground(20));
        const std::vector<Landing> landings = c.change(world);
        steps(world, 768);  // 1.5 s
        for (const Landing& l : landings) {
            const mvVector3 p = l.body->position;
            const std::string what = std::string(c.name) + ": " + l.body->name;
            if (!std::isnan(l.place.x)) {
                EXPECT_NEAR(p.x, l.place.x, 0.1f) << what;
            }
            EXPECT_NEAR(p.y, l.place.y, 0.05f) << what;
            if (!std::isnan(l.place.z)) {
                EXPECT_NEAR(p.z, l.place.z, 0.1f) << what;
            }
            EXPECT_LT(l.body->velocity.length(), 0.5f) << what;
        }
        world->destroyAndRelease();
    }
}

TEST_F(SettlingTest, StackOfFiveComesToRest) {
    mvPhysics* world = makeWorld();
    staticMesh(world, TestMesh::ground(20));
    std::vector<RecordingBody*> stack;
    for (int i = 0; i < 5; ++i) stack.push_back(crate(world, {0, 0.5f + float(i), 0}, std::to_string(i)));
    for (RecordingBody* body : stack) body->activate();
    log.clear();
    steps(world, 10 * 512);
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{"stop 0", "stop 1", "stop 2", "stop 3", "stop 4"}));
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(stack[size_t(i)]->position.x, 0, 0.1f) << i;
        EXPECT_NEAR(stack[size_t(i)]->position.y, 0.5f + float(i), 0.1f) << i;
    }
    EXPECT_TRUE(world->activeBodies().empty());
}

// A pile on a 40 m plate watched for 20 s: nobody rises more than 0.5 m above its start or
// leaves the plate, nobody exceeds 10 m/s after the first second, and 90 % rest at the end.
void SettlingTest::watchPile(bool boxes, int side) {
    {
        mvPhysics* world = makeWorld();
        world->stepTime = 0.002f;
        staticMesh(world, TestMesh::ground(20));
        std::vector<RecordingBody*> bodies;
        std::vector<float> startY;
        const int columns = side * side;
        for (int i = 0; i < columns * 5; ++i) {
            const int column = i % columns, layer = i / columns;
            const float offset = 0.001f * float(i % 7);  // no two columns quite alike
            mvVector3 p;
            RecordingBody* body;
            if (boxes) {
                const float corner = 0.6f * float(side - 1);
                p = {float(column % side) * 1.2f - corner + offset, 0.5f + float(layer),
                     float(column / side) * 1.2f - corner - offset};
                body = crate(world, p, "b");
            } else {
                // Each layer lands in the gaps the layers below left: a ball on a ball, or one
                // brushing another on its way down, would roll away for ever (nothing brakes a
                // rolling ball), so the lattice ends as one layer on the plate.
                p = {float(column % 5) * 5.25f + float(layer) * 1.05f - 12 + offset, 0.5f + float(layer) * 1.2f,
                     float(column / 5) * 1.05f - 2};
                body = ball(world, p, 0.5f, 1, "s");
            }
            body->activate();
            bodies.push_back(body);
            startY.push_back(p.y);
        }
        float highest = -1e9f, fastest = 0, farthest = 0;
        for (int frame = 0; frame < 20 * 64; ++frame) {
            world->update(1.0f / 64);
            for (size_t i = 0; i < bodies.size(); ++i) {
                const mvPhysObj& b = *bodies[i];
                highest = std::max(highest, b.position.y - startY[i]);
                farthest = std::max({farthest, std::fabs(b.position.x), std::fabs(b.position.z), -b.position.y});
                if (frame >= 64) fastest = std::max(fastest, b.velocity.length());
            }
        }
        const auto resting = std::count_if(bodies.begin(), bodies.end(), [](const mvPhysObj* b) { return !b->active; });
        EXPECT_LT(highest, 0.5f);
        EXPECT_LT(farthest, 20.0f);
        EXPECT_LT(fastest, 10.0f);
        EXPECT_GE(resting * 10, long(bodies.size()) * 9);
        world->destroyAndRelease();
    }
}

// Nine columns in the sanitizer build; all 25 in the Long test.
TEST_F(SettlingTest, BoxColumnsSettle) { watchPile(true, 3); }

class LongSettlingTest : public SettlingTest {};

TEST_F(LongSettlingTest, TwentyFiveBoxColumnsSettle) { watchPile(true); }

TEST_F(SettlingTest, SphereLatticeSettles) { watchPile(false); }

// Bodies made inside each other: created at one point, or half overlapping. They part, the
// later one upward when nothing else decides, and no faster than a metre or two a second.
TEST_F(SettlingTest, OverlappingBodiesPartAtABoundedSpeed) {
    struct Case {
        const char* name;
        bool boxes;
        mvVector3 offset;
    } cases[] = {
        {"coincident spheres", false, {0, 0, 0}},
        {"coincident boxes", true, {0, 0, 0}},
        {"half overlapping boxes", true, {0.5f, 0, 0}},
        {"nearly coincident spheres", false, {0.01f, 0, 0}},
    };
    for (const Case& c : cases) {
        mvPhysics* world = makeWorld();
        world->gravity = {0, 0, 0};
        RecordingBody* first = c.boxes ? crate(world, {0, 5, 0}, "first") : ball(world, {0, 5, 0}, 0.5f, 1, "first");
        RecordingBody* second = c.boxes ? crate(world, mvVector3(0, 5, 0) + c.offset, "second")
                                        : ball(world, mvVector3(0, 5, 0) + c.offset, 0.5f, 1, "second");
        first->activate();
        second->activate();
        float fastest = 0;
        for (int i = 0; i < 3 * 512; ++i) {
            world->update(H);
            fastest = std::max({fastest, first->velocity.length(), second->velocity.length()});
        }
        const mvVector3 apart = second->position - first->position;
        if (c.offset.isZero()) {
            EXPECT_GT(apart.y, 0.99f) << c.name;  // the later one above
        }
        const float reach = c.boxes ? std::max({std::fabs(apart.x), std::fabs(apart.y), std::fabs(apart.z)})
                                    : apart.length();
        EXPECT_GT(reach, 0.99f) << c.name;
        EXPECT_LT(fastest, 2.0f) << c.name;
        world->destroyAndRelease();
    }
}

// Frames of a game at 60 frames a second, the world at 512 sub-steps a second (8 a frame): the
// last frame in which any of the bodies was awake, in seconds.
float SettlingTest::lastAwake(mvPhysics* world, const std::vector<RecordingBody*>& bodies, float seconds) {
    world->stepTime = H;
    float last = 0;
    for (int frame = 1; frame <= int(seconds * 60); ++frame) {
        world->update(1.0f / 60);
        if (std::any_of(bodies.begin(), bodies.end(), [](const mvPhysObj* b) { return b->active != 0; }))
            last = float(frame) / 60;
    }
    return last;
}

// A stack of ten unit boxes rests within 2.1 s, every box on its start horizontally.
TEST_F(SettlingTest, StackOfTenRestsUpright) {
    mvPhysics* world = makeWorld();
    staticMesh(world, TestMesh::ground(20));
    std::vector<RecordingBody*> stack;
    for (int i = 0; i < 10; ++i) stack.push_back(crate(world, {0, 0.5f + float(i), 0}, std::to_string(i)));
    for (RecordingBody* body : stack) body->activate();
    const float rested = lastAwake(world, stack, 8);
    EXPECT_LT(rested, 2.1f);
    float off = 0;
    for (int i = 0; i < 10; ++i) {
        const RecordingBody& b = *stack[size_t(i)];
        off = std::max(off, std::hypot(b.position.x, b.position.z));
        EXPECT_LT(std::hypot(b.position.x, b.position.z), 0.0005f) << i;
        EXPECT_NEAR(b.position.y, 0.5f + float(i), 0.05f) << i;
    }
    std::printf("a stack of ten rests within %.4f s, every box %.5f m off its start horizontally\n",
                double(rested), double(off));
}

// Square layers of boxes, each layer on the gaps of the one below, at a spacing that leaves the
// boxes of a layer touching or apart (up to 0.2 m): they rest within 4.1 s, every box within
// 2 cm of its start.
void SettlingTest::pyramidRests(int layers) {
    float latest = 0, farthest = 0;
    for (const float spacing : {1.0f, 1.05f, 1.2f}) {
        mvPhysics* world = makeWorld();
        staticMesh(world, TestMesh::ground(20));
        std::vector<RecordingBody*> boxes;
        std::vector<mvVector3> start;
        for (int layer = 0; layer < layers; ++layer) {
            const int side = layers - layer;
            const float first = (float(layer) * 0.5f - float(layers - 1) * 0.5f) * spacing;
            for (int i = 0; i < side * side; ++i) {
                start.emplace_back(first + float(i % side) * spacing, 0.5f + float(layer), first + float(i / side) * spacing);
                boxes.push_back(crate(world, start.back(), "p"));
                boxes.back()->activate();
            }
        }
        const float rested = lastAwake(world, boxes, 12);
        EXPECT_LT(rested, 4.1f) << spacing;
        latest = std::max(latest, rested);
        float off = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_LT((boxes[i]->position - start[i]).length(), 0.02f) << spacing << " " << i;
            off = std::max(off, (boxes[i]->position - start[i]).length());
        }
        farthest = std::max(farthest, off);
        world->destroyAndRelease();
    }
    std::printf("a pyramid of %d layers rests within %.4f s, every box within %.5f m of its "
                "start\n",
                layers, double(latest), double(farthest));
}

// 9 + 4 + 1 boxes in the sanitizer build; 16 + 9 + 4 + 1 in the Long test.
TEST_F(SettlingTest, PyramidOfFourteenRests) { pyramidRests(3); }

TEST_F(LongSettlingTest, PyramidOfThirtyRests) { pyramidRests(4); }

// Nine small balls dropped into a bowl roll to its bottom and rest there, within 2.95 s.
TEST_F(SettlingTest, SmallBallsRestInABowl) {
    mvPhysics* world = makeWorld();
    TestMesh bowl = TestMesh::bowl();
    staticMesh(world, bowl);
    std::vector<RecordingBody*> balls;
    for (int i = 0; i < 9; ++i) {
        balls.push_back(ball(world, {float(i % 3) * 0.4f - 0.4f, 1, float(i / 3) * 0.4f - 0.4f}, 0.15f, 1, "b"));
        balls.back()->activate();
    }
    const float rested = lastAwake(world, balls, 12);
    EXPECT_LT(rested, 2.95f);
    std::printf("nine balls in a bowl rest within %.4f s\n", double(rested));
    for (const RecordingBody* b : balls) {
        EXPECT_LT(std::hypot(b->position.x, b->position.z), 0.6f);
        EXPECT_GT(b->position.y, 0.1f);  // above the bowl, not through it
    }
    world->destroyAndRelease();
}

// Crates created at one point on the ground part into a tower without being thrown: the overlap
// is parted in position at a bounded speed however many crates share it, so no crate keeps the
// parting speed nor is seen to move fast (its position change per frame): each reaches at most
// 0.14 m/s, is seen at most 0.82 m/s, and all rest within 3.3 s, 1.25 s more per crate.
void SettlingTest::coincidentCratesPart(int count) {
    constexpr float frame = 1.0f / 60;
    mvPhysics* world = makeWorld();
    staticMesh(world, TestMesh::ground(20));
    std::vector<RecordingBody*> crates;
    for (int i = 0; i < count; ++i) crates.push_back(crate(world, {0, 0.5f, 0}, std::to_string(i)));
    for (RecordingBody* c : crates) c->activate();
    float fastest = 0, fastestSeen = 0, lastAwake = 0;
    std::vector<mvVector3> last(crates.size(), {0, 0.5f, 0});
    for (int f = 0; f < 15 * 60; ++f) {
        world->update(frame);
        for (size_t i = 0; i < crates.size(); ++i) {
            fastest = std::max(fastest, crates[i]->velocity.length());
            fastestSeen = std::max(fastestSeen, (crates[i]->position - last[i]).length() / frame);
            last[i] = crates[i]->position;
            if (crates[i]->active) lastAwake = float(f + 1) * frame;
        }
    }
    EXPECT_LT(fastest, 0.145f) << count;
    EXPECT_LT(fastestSeen, 0.83f) << count;
    EXPECT_LT(lastAwake, 3.35f + 1.25f * float(count - 2)) << count;
    std::printf(
        "%d crates made at one point: up to %.4f m/s, seen at %.4f m/s, resting from %.4f s\n",
        count, double(fastest), double(fastestSeen), double(lastAwake));
    std::vector<float> heights;
    for (const RecordingBody* c : crates) {
        heights.push_back(c->position.y);
        EXPECT_LT(std::hypot(c->position.x, c->position.z), 0.1f) << count;
        EXPECT_FALSE(c->active) << count;
    }
    std::sort(heights.begin(), heights.end());
    for (int i = 0; i < count; ++i)
        EXPECT_NEAR(heights[size_t(i)], 0.5f + float(i), 0.05f) << count;
    world->destroyAndRelease();
}

// Two to four crates in the sanitizer build; six, eight and ten too in the Long test.
TEST_F(SettlingTest, CoincidentCratesPartIntoATower) {
    for (const int count : {2, 3, 4}) coincidentCratesPart(count);
}

TEST_F(LongSettlingTest, CoincidentCratesPartIntoATower) {
    for (const int count : {2, 3, 4, 6, 8, 10}) coincidentCratesPart(count);
}

// Two crates created at one point on the ground part, one ending on the other, without being
// thrown: both stay below 1 m/s.
TEST_F(SettlingTest, CoincidentCratesOnTheGroundPartGently) {
    mvPhysics* world = makeWorld();
    staticMesh(world, TestMesh::ground(20));
    RecordingBody* first = crate(world, {0, 0.5f, 0}, "first");
    RecordingBody* second = crate(world, {0, 0.5f, 0}, "second");
    first->activate();
    second->activate();
    float fastest = 0;
    for (int frame = 0; frame < 5 * 60; ++frame) {
        world->update(1.0f / 60);
        fastest = std::max({fastest, first->velocity.length(), second->velocity.length()});
    }
    EXPECT_LT(fastest, 0.9f);
    EXPECT_NEAR(std::fabs(second->position.y - first->position.y), 1, 0.05f);
    world->destroyAndRelease();
}

} // namespace
