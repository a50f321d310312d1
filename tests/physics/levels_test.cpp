// What a level designer builds and meets: crates made overlapping in a row or a grid, crates
// pushed across the seams of floor tiles, and a chain of dominoes. Every scene is built with the
// calls a script makes. Tests of suites named Long* run in the GCC Release suite only.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "physicsTesting.h"

namespace {

// A row of unit crates made overlapping: how many, how far apart, on a generated box or a mesh.
struct OverlappingRow {
    int count;
    float apart;
    bool generated;
};

class LevelTest : public PhysicsTest {
protected:
    // How far the lowest corner of a box of the given size lies below y 0.
    static float sunk(const mvPhysObj& box, const mvVector3& size) {
        float lowest = 1e9f;
        for (int k = 0; k < 8; ++k) {
            const mvVector3 corner(k & 1 ? size.x : -size.x, k & 2 ? size.y : -size.y, k & 4 ? size.z : -size.z);
            lowest = std::min(lowest, box.position.y + box.orientation.rotate(corner * 0.5f).y);
        }
        return -lowest;
    }
    // Unit crates made overlapping at the given places on a ground whose top is at y 0 (a static
    // generated box, or a loaded mesh), watched at 60 frames a second for seconds: none sinks into
    // the ground by more than 2 cm, none is seen to move faster than the parting bound, and, when
    // asked, all rest.
    // Returns the time from which every crate rests, 0 if they did not all rest.
    float partAboveTheGround(const std::vector<mvVector3>& places, bool generated, float seconds, bool rest,
                             const std::string& what);
    // Each row of unit crates (count, apart, on a generated box or a mesh) parts above the ground.
    void partRows(const std::vector<OverlappingRow>& rows);
};

float LevelTest::partAboveTheGround(const std::vector<mvVector3>& places, bool generated, float seconds, bool rest,
                                    const std::string& what) {
    constexpr float frame = 1.0f / 60;
    mvPhysics* world = makeWorld();
    if (generated) {
        staticBox(world, {0, -0.5f, 0}, {40, 1, 40});
    } else {
        TestMesh floor = TestMesh::ground(20);
        staticMesh(world, floor);
    }
    std::vector<mvPhysObj*> crates;
    for (const mvVector3& p : places) crates.push_back(crate(world, p));
    for (mvPhysObj* c : crates) activate(c);
    std::vector<mvVector3> last(places);
    float deepest = 0, fastestSeen = 0, rested = 0;
    bool awake = true;
    for (int f = 0; f < int(seconds * 60); ++f) {
        world->update(frame);
        awake = false;
        for (size_t i = 0; i < crates.size(); ++i) {
            deepest = std::max(deepest, sunk(*crates[i], {1, 1, 1}));
            fastestSeen = std::max(fastestSeen, (crates[i]->position - last[i]).length() / frame);
            last[i] = crates[i]->position;
            awake = awake || crates[i]->active;
        }
        if (awake) rested = 0;
        else if (rested == 0) rested = float(f + 1) * frame;
    }
    EXPECT_LT(deepest, 0.02f) << what;
    EXPECT_LT(fastestSeen, 0.85f) << what;
    if (rest) {
        EXPECT_FALSE(awake) << what;
    }
    world->destroyAndRelease();
    return rested;
}

// Rows of 4, 5, 6 and 8 unit crates made 0.2 to 0.6 m apart part along the row and never
// through the ground, however many push a crate at once (they fell through it after 1.2 to 2 s).
// The sanitizer build runs the most crowded row on each ground; the Long test every row.
void LevelTest::partRows(const std::vector<OverlappingRow>& rows) {
    for (const auto& row : rows) {
        std::vector<mvVector3> places;
        for (int i = 0; i < row.count; ++i) places.push_back({float(i) * row.apart, 0.5f, 0});
        partAboveTheGround(places, row.generated, 3, false,
                           std::to_string(row.count) + " crates " + std::to_string(row.apart) + " m apart" +
                               (row.generated ? " on a box" : " on a mesh"));
    }
}

TEST_F(LevelTest, OverlappingRowsPartAboveTheGround) { partRows({{5, 0.2f, true}, {5, 0.4f, false}}); }

// Stacks on a static slope of 12 or 15 degrees whose lower bodies are far lighter than those on
// them (a 100 kg crate on a 1 kg slab, slabs of 1 and 10 kg in turn) rest where they were set:
// each moves less than 5 cm down the slope and none sinks 2 cm into the one below. Pushed as two
// bodies on the tilted face, the heavy crate sank 11 cm into the slab and slid away.
TEST_F(LevelTest, StacksOnASlopeWithLightBodiesBelowRest) {
    const struct {
        float degrees;
        std::vector<float> masses;  // from the bottom up: slabs 2 x 0.5 x 2, a unit crate on a pair
    } stacks[] = {{12, {1, 100}}, {15, {1, 100}}, {12, {1, 10, 1, 10}}};
    for (const auto& stack : stacks) {
        const std::string what = std::to_string(stack.masses.size()) + " bodies on " + std::to_string(stack.degrees);
        const float a = stack.degrees * 3.14159265f / 180, k = std::tan(a);
        const mvVector3 n(std::sin(a), std::cos(a), 0), along(std::cos(a), -std::sin(a), 0);
        TestMesh slope;
        slope.addVertex({-20, 20 * k, -20});
        slope.addVertex({-20, 20 * k, 20});
        slope.addVertex({20, -20 * k, 20});
        slope.addVertex({20, -20 * k, -20});
        slope.indices = {0, 1, 2, 0, 2, 3};
        slope.addMaterial(0, 6);
        mvPhysics* world = makeWorld();
        staticMesh(world, slope);
        std::vector<mvPhysObj*> bodies;
        std::vector<float> heights;
        float h = 0;
        for (size_t i = 0; i < stack.masses.size(); ++i) {
            const mvVector3 size = stack.masses.size() == 2 && i == 1 ? mvVector3(1, 1, 1) : mvVector3(2, 0.5f, 2);
            heights.push_back(h + size.y / 2 + 0.001f);
            mvPhysObj* body = crate(world, {0, 0, 0}, size, stack.masses[i]);
            callWith(*body, "setOrientation", {a, 0, 0, 1});
            if (body->orientation.rotate({0, 1, 0}).dot(n) < 0.999f) callWith(*body, "setOrientation", {-a, 0, 0, 1});
            const mvVector3 p = n * heights.back();
            callWith(*body, "setPosition", {p.x, p.y, p.z});
            h += size.y + 0.002f;
            bodies.push_back(body);
        }
        for (mvPhysObj* body : bodies) activate(body);
        for (int f = 0; f < 6 * 60; ++f) world->update(1.0f / 60);
        for (size_t i = 0; i < bodies.size(); ++i) {
            EXPECT_LT(std::fabs(bodies[i]->position.dot(along)), 0.05f) << what << " #" << i;
            EXPECT_GT(bodies[i]->position.dot(n), heights[i] - 0.02f) << what << " #" << i;
            EXPECT_FALSE(bodies[i]->active) << what << " #" << i;
        }
        world->destroyAndRelease();
    }
}

// A crate pushed down, up and across a wide slab lying on a 15 degree slope slides as far as
// friction lets it, within 5 % (held by friction on its weight at every push, it stopped after a
// tenth of the way).
TEST_F(LevelTest, ACratePushedOnASlabOnASlopeSlidesAsFrictionLetsIt) {
    const float a = 15 * 3.14159265f / 180, g = 9.81f;
    const mvVector3 n(std::sin(a), std::cos(a), 0), down(std::cos(a), -std::sin(a), 0), across(0, 0, 1);
    const struct {
        const char* what;
        mvVector3 direction;
        float speed, deceleration;
    } pushes[] = {{"down", down, 1.5f, g * (0.33f * std::cos(a) - std::sin(a))},
                  {"up", -down, 2, g * (0.33f * std::cos(a) + std::sin(a))},
                  {"across", across, 1.5f, 0}};
    for (const auto& push : pushes) {
        mvPhysics* world = makeWorld();
        mvStaticObj* slope = staticBox(world, {0, 0, 0}, {40, 1, 40});
        callWith(*slope, "setOrientation", {a, 0, 0, 1});
        if (slope->orientation.rotate({0, 1, 0}).dot(n) < 0.999f) callWith(*slope, "setOrientation", {-a, 0, 0, 1});
        mvPhysObj* slab = crate(world, {0, 0, 0}, {12, 0.5f, 12}, 10);
        mvPhysObj* box = crate(world, {0, 0, 0}, {1, 1, 1});
        const mvVector3 places[] = {n * 0.751f, n * 1.502f - down * 4};
        for (int i = 0; i < 2; ++i) {
            mvPhysObj* body = i == 0 ? slab : box;
            callWith(*body, "setOrientation", {a, 0, 0, 1});
            if (body->orientation.rotate({0, 1, 0}).dot(n) < 0.999f) callWith(*body, "setOrientation", {-a, 0, 0, 1});
            callWith(*body, "setPosition", {places[i].x, places[i].y, places[i].z});
            activate(body);
        }
        for (int f = 0; f < 60; ++f) world->update(1.0f / 60);
        const mvVector3 start = box->position, v = push.direction * push.speed;
        callWith(*box, "setVelocity", {v.x, v.y, v.z});
        for (int f = 0; f < 3 * 60; ++f) world->update(1.0f / 60);
        // Across the slope gravity turns the slide downhill: only its distance along the push is
        // compared, with that of a crate pushed so on level ground.
        const float deceleration = push.deceleration > 0 ? push.deceleration : 0.33f * g * std::cos(a);
        const float stop = push.speed * push.speed / (2 * deceleration);
        const float slid = (box->position - start).dot(push.direction);
        if (push.deceleration > 0)
            EXPECT_NEAR(slid, stop, 0.05f * stop) << push.what;
        else
            EXPECT_GT(slid, 0.5f * stop) << push.what;
        world->destroyAndRelease();
    }
}

class LongLevelTest : public LevelTest {};

TEST_F(LongLevelTest, EveryOverlappingRowPartsAboveTheGround) {
    partRows({{4, 0.4f, true}, {5, 0.2f, true}, {5, 0.4f, false}, {6, 0.6f, true}, {8, 0.4f, true}});
}

// Rows of eight unit crates made overlapping, 1 kg and 100 kg in turn, part along the ground:
// every crate stays on it (centre at y 0.500). By the inverse masses a light crate between two
// heavy ones took nearly all of both partings, which cancelled, and it climbed onto its neighbours.
TEST_F(LongLevelTest, LightAndHeavyCratesInAnOverlappingRowPartOnTheGround) {
    const struct {
        float apart;
        bool generated;
        float fps;
    } rows[] = {{0.2f, true, 60}, {0.3f, false, 30}, {0.4f, true, 30}};
    for (const auto& row : rows) {
        const std::string what = std::to_string(row.apart) + " m apart at " + std::to_string(row.fps) + " frames/s";
        mvPhysics* world = makeWorld();
        if (row.generated)
            staticBox(world, {0, -0.5f, 0}, {40, 1, 40});
        else
            staticMesh(world, TestMesh::ground(20));
        std::vector<mvPhysObj*> crates;
        for (int i = 0; i < 8; ++i)
            crates.push_back(crate(world, {float(i) * row.apart, 0.5f, 0}, {1, 1, 1}, i % 2 ? 100.0f : 1.0f));
        for (mvPhysObj* c : crates) activate(c);
        float highest = 0;
        for (int f = 0; f < int(5 * row.fps); ++f) {
            world->update(1 / row.fps);
            for (const mvPhysObj* c : crates) highest = std::max(highest, c->position.y);
        }
        EXPECT_LT(highest, 0.51f) << what;
        for (const mvPhysObj* c : crates) EXPECT_NEAR(c->position.y, 0.5f, 0.001f) << what;
        world->destroyAndRelease();
    }
}

// A crate pushed at 3 or 5 m/s across a seam where the next static box rises exactly 5 mm slides
// over it as over a level seam: no hop, and it stops where friction stops it (it hopped up to
// 22 cm, and at 3 m/s stopped behind the rise).
TEST_F(LevelTest, ARiseOfFiveMillimetresIsNoWall) {
    constexpr float frame = 1.0f / 60;
    for (const float speed : {3.0f, 5.0f}) {
        mvPhysics* world = makeWorld();
        staticBox(world, {-10, -0.5f, 0}, {20, 1, 4});
        staticBox(world, {10, -0.495f, 0}, {20, 1, 4});
        mvPhysObj* box = crate(world, {-1, 0.5f, 0});
        activate(box);
        for (int f = 0; f < 20; ++f) world->update(frame);
        const float rest = box->position.y;
        callWith(*box, "setVelocity", {speed, 0, 0});
        float highest = 0;
        for (int f = 0; f < int(60 * (speed / 3 + 0.5f)); ++f) {
            world->update(frame);
            highest = std::max(highest, box->position.y - rest);
        }
        EXPECT_NEAR(box->position.x, -1 + speed * speed / (2 * 0.33f * 9.81f), 0.1f) << speed << " m/s";
        EXPECT_LT(highest, 0.01f) << speed << " m/s";
        world->destroyAndRelease();
    }
}

// Stacks on a static generated slope whose faces hold by friction and whose centre lies over
// their base (ten 2 x 0.5 x 2 m slabs on 10, 12 and 15 degrees, six on 15, three unit crates on
// 12) rest where they were made, the top within 10 cm, at 30, 64 and 120 frames a second; towers
// of six and ten unit crates on 12 degrees, whose centre lies beyond their base, topple. Pushed
// as two bodies at each tilted face, ten slabs slid apart and toppled over 13 m of the slope;
// with static friction bounded push by push, ten slabs on 15 degrees crept 0.57 m; tipped by the
// friction at one point of each underside and hopping as they landed, the top of ten slabs crept
// 0.18 to 0.49 m.
TEST_F(LongLevelTest, StacksOnASlopeRestWhereMadeAndTowersTopple) {
    const struct {
        float degrees;
        int count;
        mvVector3 size;
        bool topples;
    } stacks[] = {{12, 10, {2, 0.5f, 2}, false}, {10, 10, {2, 0.5f, 2}, false}, {15, 10, {2, 0.5f, 2}, false},
                  {15, 6, {2, 0.5f, 2}, false},  {12, 3, {1, 1, 1}, false},     {12, 6, {1, 1, 1}, true},
                  {12, 10, {1, 1, 1}, true}};
    for (const auto& stack : stacks) {
        for (const float fps : {30.0f, 64.0f, 120.0f}) {
            const std::string what = std::to_string(stack.count) + " bodies on " + std::to_string(stack.degrees) +
                                     " degrees at " + std::to_string(fps) + " frames/s";
            const float a = stack.degrees * 3.14159265f / 180;
            const mvVector3 n(std::sin(a), std::cos(a), 0);
            mvPhysics* world = makeWorld();
            mvStaticObj* slope = staticBox(world, {0, 0, 0}, {40, 1, 40});
            callWith(*slope, "setOrientation", {a, 0, 0, 1});
            if (slope->orientation.rotate({0, 1, 0}).dot(n) < 0.999f) callWith(*slope, "setOrientation", {-a, 0, 0, 1});
            std::vector<mvPhysObj*> bodies;
            float h = 0.5f;  // the slope's top along its normal
            for (int i = 0; i < stack.count; ++i) {
                mvPhysObj* body = crate(world, {0, 0, 0}, stack.size);
                callWith(*body, "setOrientation", {a, 0, 0, 1});
                if (body->orientation.rotate({0, 1, 0}).dot(n) < 0.999f) callWith(*body, "setOrientation", {-a, 0, 0, 1});
                const mvVector3 p = n * (h + stack.size.y / 2 + 0.001f);
                callWith(*body, "setPosition", {p.x, p.y, p.z});
                h += stack.size.y + 0.001f;
                bodies.push_back(body);
            }
            for (mvPhysObj* body : bodies) activate(body);
            const mvVector3 top = bodies.back()->position;
            for (int f = 0; f < int(6 * fps); ++f) world->update(1 / fps);
            const float moved = (bodies.back()->position - top).length();
            if (stack.topples) {
                EXPECT_GT(moved, 2) << what;
            } else {
                EXPECT_LT(moved, 0.1f) << what;
                for (const mvPhysObj* body : bodies) EXPECT_FALSE(body->active) << what;
            }
            world->destroyAndRelease();
        }
    }
}

// A row of 8 crates and a 6 x 6 grid of them, 0.2, 0.4 and 0.6 m apart, part above the ground
// and rest: the grid within 6.7, 5.7 and 4.6 s (from 6.63, 5.60 and 4.53 s).
TEST_F(LongLevelTest, OverlappingRowAndGridPartAboveTheGroundAndRest) {
    std::vector<mvVector3> row;
    for (int i = 0; i < 8; ++i) row.push_back({float(i) * 0.4f, 0.5f, 0});
    partAboveTheGround(row, true, 7, true, "8 crates 0.4 m apart");
    const struct {
        float apart, restsBy;
    } grids[] = {{0.2f, 6.7f}, {0.4f, 5.7f}, {0.6f, 4.6f}};
    for (const auto& grid : grids) {
        std::vector<mvVector3> places;
        for (int i = 0; i < 36; ++i)
            places.push_back({float(i % 6) * grid.apart, 0.5f, float(i / 6) * grid.apart});
        const std::string what = "6 x 6 crates " + std::to_string(grid.apart) + " m apart";
        const float rested = partAboveTheGround(places, true, 14, true, what);
        std::printf("%s rest from %.2f s\n", what.c_str(), rested);
        EXPECT_LT(rested, grid.restsBy) << what;
    }
}

// A crate pushed across the seams of level floor tiles (static generated boxes, 4 m and 2 m
// long) slides as on a floor of one piece: it neither hops nor snags, and stops within 3 mm of
// where it stops on one piece, 1.38 m from where it was pushed at 3 m/s and 7.45 m at 7 m/s (it
// lost half its speed at a seam and hopped up to 45 cm).
TEST_F(LevelTest, CratesSlideAcrossSeamsOfLevelTiles) {
    constexpr float frame = 1.0f / 60;
    const struct {
        float tile, speed, distance;
    } slides[] = {{4, 3, 1.38f}, {2, 3, 1.38f}, {2, 7, 7.45f}};
    // Where the crate stops, pushed from x = -1 at speed, and the most it rose.
    const auto push = [&](float tile, float speed) {
        mvPhysics* world = makeWorld();
        if (tile > 0) {
            for (int i = -2; i < 6; ++i)
                staticBox(world, {tile * (float(i) + 0.5f), -0.5f, 0}, {tile, 1, 4});
        } else {
            staticBox(world, {8, -0.5f, 0}, {32, 1, 4});
        }
        mvPhysObj* box = crate(world, {-1, 0.5f, 0});
        activate(box);
        for (int f = 0; f < 20; ++f) world->update(frame);
        const float rest = box->position.y;
        callWith(*box, "setVelocity", {speed, 0, 0});
        float highest = 0;
        for (int f = 0; f < int(60 * (speed / 3 + 0.5f)); ++f) {
            world->update(frame);
            highest = std::max(highest, box->position.y - rest);
        }
        const std::pair<float, float> result(box->position.x, highest);
        world->destroyAndRelease();
        return result;
    };
    for (const auto& slide : slides) {
        const std::string what =
            std::to_string(slide.tile) + " m tiles at " + std::to_string(slide.speed) + " m/s";
        const auto [stop, highest] = push(slide.tile, slide.speed);
        const float onePiece = push(0, slide.speed).first;
        std::printf("a crate pushed at %.0f m/s across %.0f m tiles stops at %.4f m, on one piece at "
                    "%.4f m\n",
                    double(slide.speed), double(slide.tile), double(stop), double(onePiece));
        EXPECT_NEAR(stop + 1, slide.distance, 0.01f) << what;
        EXPECT_NEAR(stop, onePiece, 0.003f) << what;
        EXPECT_LT(highest, 0.02f) << what;
    }
}

// Rows of dominoes 0.2 x 2 x 1 m (fifteen 0.4, 0.6 or 0.8 m apart, thirty 0.6 m apart), the first
// tipped over, at 30, 60 and 120 frames a second: the chain falls, no domino's centre rises more
// than 1 mm above its standing height of 1.005 m (a standing one lifted by the edge of a fallen one
// slid under it rose 3 cm), and the pile rests (every domino slower than 0.05 m/s) within 3.6 s of
// the last one's fall (fifteen: 2.2 to 3.5 s), 2.4 s (thirty: 2.0 to 2.2 s). Held like the ground
// by the tilted faces they lean on, fallen dominoes crept on for 8 s; and a domino wedged between
// its neighbours and the ground used up the contact queue at every sub-step, hung there and climbed
// its neighbour.
TEST_F(LongLevelTest, FallenDominoesStayDownAndRest) {
    const struct {
        int count;
        float apart;
        float settles; // the docs' most seconds from the last fall to the rest of the pile
    } rows[] = {{15, 0.4f, 3.6f}, {15, 0.6f, 3.6f}, {15, 0.8f, 3.6f}, {30, 0.6f, 2.4f}};
    float tallest = 0; // the highest centre of any row
    for (const auto& row : rows) {
        for (const float fps : {30.0f, 60.0f, 120.0f}) {
            const std::string what = std::to_string(row.count) + " dominoes " + std::to_string(row.apart) +
                                     " m apart at " + std::to_string(fps) + " frames/s";
            mvPhysics* world = makeWorld();
            staticBox(world, {0, -0.5f, 0}, {60, 1, 60});
            std::vector<mvPhysObj*> dominoes;
            for (int i = 0; i < row.count; ++i)
                dominoes.push_back(crate(world, {float(i) * row.apart, 1, 0}, {0.2f, 2, 1}));
            for (mvPhysObj* d : dominoes) activate(d);
            callWith(*dominoes[0], "setRotation", {0, 0, 1.5f});
            std::vector<mvVector3> last;
            for (const mvPhysObj* d : dominoes) last.push_back(d->position);
            // The last domino has fallen once it lies within about 12 degrees of the ground.
            float highest = 0, fell = -1, fastestAfter = 0, moving = 0; // moving: last time one moved
            for (int f = 1; f <= int(12 * fps) && (fell < 0 || float(f) / fps < fell + 6); ++f) {
                world->update(1 / fps);
                const float t = float(f) / fps;
                if (fell < 0 && dominoes.back()->orientation.rotate({0, 1, 0}).y < 0.2f) fell = t;
                for (size_t i = 0; i < dominoes.size(); ++i) {
                    highest = std::max(highest, dominoes[i]->position.y);
                    const float speed = (dominoes[i]->position - last[i]).length() * fps;
                    if (speed >= 0.05f) moving = t;
                    if (fell >= 0 && t > fell + 4) fastestAfter = std::max(fastestAfter, speed);
                    last[i] = dominoes[i]->position;
                }
            }
            ASSERT_GT(fell, 0) << what;
            for (const mvPhysObj* d : dominoes) EXPECT_LT(d->orientation.rotate({0, 1, 0}).y, 0.95f) << what;
            EXPECT_LT(highest, 1.006f) << what;
            EXPECT_LT(fastestAfter, 0.05f) << what;
            std::printf("%s: the last falls at %.2f s, the pile rests %.2f s after it\n", what.c_str(),
                        double(fell), double(moving - fell));
            EXPECT_LT(moving - fell, row.settles) << what;
            tallest = std::max(tallest, highest);
            world->destroyAndRelease();
        }
    }
    std::printf("falling dominoes: no centre above %.4f m\n", double(tallest));
}

} // namespace
