// Bodies of any mass on chains of any make: light and heavy boxes and balloons hanging from a
// world point, a beam or another hanging body, and crates towed by a driven car, over the
// chain's segment length, node mass and tightness and the frame rate. A 0.1 kg box on a chain
// of 2 kg nodes went to NaN within three seconds at every tightness: the damping of its link,
// sized for the node, took five times the box's stretching speed out of it at each sub-step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ropedBodiesTesting.h"

namespace {

struct ChainCase {
    Anchor anchor;
    float mass;        // of the tied body
    float segment;     // the chain's segment length
    float unitMass;    // of each node
    float tightness;
    int fps;
    bool balloon = false;
    mvVector3 lift;    // a balloon's force
    float step = 0.002f;  // the world's step time
};

std::string nameOf(const ChainCase& c) {
    std::string name = std::string(c.balloon ? "balloon" : "box") + " of " + std::to_string(c.mass) + " kg on " +
                       anchorName(c.anchor, "a chain") + ", segment " + std::to_string(c.segment) + ", nodes of " +
                       std::to_string(c.unitMass) + " kg, tightness " + std::to_string(int(c.tightness)) + ", " +
                       std::to_string(c.fps) + " frames/s";
    if (c.balloon) name += ", force (" + std::to_string(c.lift.x) + ", " + std::to_string(c.lift.y) + ")";
    if (c.step != 0.002f) name += ", steps of " + std::to_string(c.step) + " s";
    return name;
}

// Every combination of the lists, for one anchor and body kind.
struct ChainTable {
    std::vector<Anchor> anchors;
    std::vector<float> masses, segments, unitMasses, tightnesses;
    std::vector<int> rates;
    bool balloon = false;
    std::vector<mvVector3> lifts = {{}};
    std::vector<float> steps = {0.002f};
};

class ChainedBodies : public RopedBodiesTest {
protected:
    // The most two balloons on chains drag their crate at: pulled apart, pushed together or left.
    static constexpr float DRAGGED_AT_MOST = 1.8f;

    mvPhysRope* chain(mvPhysics* world, const ChainCase& c) {
        auto* rope = new mvPhysRope(world);
        rope->attachToOwner();
        rope->tightness = c.tightness;
        rope->unitMass = c.unitMass;
        return rope;
    }

    void hold(const ChainCase& c);
    float twoChains(bool chainsFirst, int fps, float side);
    void holdAll(const ChainTable& t) {
        everyCombination(
            [&](Anchor anchor, float mass, float segment, float unitMass, float tightness, int fps,
                const mvVector3& lift, float step) {
                hold({anchor, mass, segment, unitMass, tightness, fps, t.balloon, lift, step});
            },
            t.anchors, t.masses, t.segments, t.unitMasses, t.tightnesses, t.rates, t.lifts, t.steps);
    }
};

// The body, a box of 0.5 m (a balloon of 1 m), starts at rest beside its anchor at the chain's
// length, the chain straight and unstretched, and swings down (a balloon pulls where its force
// and the chain's weight lead); towed, it starts 2.5 m behind the car on the ground. Watched for
// four seconds: everything stays finite, a swinging scene never gains energy, and a towed crate
// is never much faster than the car.
void ChainedBodies::hold(const ChainCase& c) {
    RopedScene s = sceneWithStep(c.step);
    std::vector<mvPhysRope*> ropes = {chain(s.world, c)};
    if (c.anchor == Anchor::Body) ropes.push_back(chain(s.world, c));
    placeAnchor(s, c.anchor);
    const float size = c.balloon ? 1.0f : 0.5f;
    placeBody(s, c.balloon ? new mvBalloon(s.world) : new mvPhysObj(s.world), size, c.mass);
    if (c.balloon) callWith(*s.body, "setForce", {c.lift.x, c.lift.y, c.lift.z});
    s.world->update(1.0f / float(c.fps));
    if (c.anchor == Anchor::Body) {
        ropes[1]->attach(nullptr, {0, 12, 0}, s.anchor, {0, 0.5f, 0}, c.segment, 0);
        activate(static_cast<mvPhysObj*>(s.anchor));
    }
    ropes[0]->attach(s.anchor, s.end, s.body, s.tiedAt, c.segment, 0);
    activate(s.body);
    drive(s);
    // Links that turn fast within a long step grow longer than the step foresees, and give some
    // of that back: finite, but not free of gain, and no faster than 60 m/s.
    watch(s, ropes, c.mass, c.fps, c.step <= 0.002f, 60.0f, nameOf(c));
}

// The rows that went to NaN, within the sanitizer build's time: light boxes on 2 kg nodes from a
// world point and a beam, light nodes on a stiff chain, a light balloon, and a light crate towed.
TEST_F(ChainedBodies, ALightBodyOnAChainStaysFinite) {
    holdAll({{Anchor::Point}, {0.1f}, {0.5f}, {2}, {1000}, {60}});
    holdAll({{Anchor::Beam}, {0.2f}, {1}, {2}, {100}, {144}});
    holdAll({{Anchor::Point}, {0.1f}, {0.5f}, {0.01f}, {10000}, {30}});
    holdAll({{Anchor::Body}, {0.1f}, {1}, {2}, {10000}, {60}});
    holdAll({{Anchor::Point}, {0.2f}, {0.5f}, {2}, {10000}, {60}, true, {{0, 0, 0}, {3, 1, 0}}});
    holdAll({{Anchor::Car}, {0.2f}, {0.5f}, {2}, {1000}, {60}});
}

class LongChainedBodies : public ChainedBodies {};

TEST_F(LongChainedBodies, AnyBodyOnAnyChainStaysFiniteAndGainsNoEnergy) {
    holdAll({{Anchor::Point, Anchor::Beam, Anchor::Body, Anchor::Car}, {0.05f, 0.1f, 0.2f, 1, 5, 100}, {0.5f, 1},
          {0.05f, 0.5f, 2}, {100, 1000, 10000}, {30, 60, 144}});
    holdAll({{Anchor::Point, Anchor::Beam, Anchor::Body}, {0.1f, 0.2f, 0.3f, 1}, {0.5f, 1}, {0.05f, 2},
          {100, 1000, 10000}, {30, 60, 144}, true, {{0, 0, 0}, {0, 3, 0}, {2, 15, 0}}});
    // Long steps (a world's targetFPS of 100 and 30) on stiff chains of light nodes and heavy.
    holdAll({{Anchor::Point, Anchor::Body, Anchor::Car}, {0.05f, 1, 100}, {0.5f}, {0.05f, 2}, {1000, 10000}, {30},
             false, {{}}, {0.01f, 1.0f / 30}});
}

// Two 1 kg balloons 2 m apart, 3 m up, pulled apart and up by (-+side, 12, 0) N, joined by a
// chain between their facing sides, the first also tied at its underside by a chain to a 5 kg
// crate on the ground; the chains made before the bodies or after them. Watched for six
// seconds: the crate is dragged no faster than the chains' weight pulls it, and once the chains
// hang the first balloon moves no more than a few centimetres a frame. A negative side force pushes
// the balloons toward each other. Returns the crate's top speed.
float ChainedBodies::twoChains(bool chainsFirst, int fps, float side) {
    const std::string what = std::string(chainsFirst ? "chains made first, " : "chains made last, ") +
                             std::to_string(fps) + " frames/s, side force " + std::to_string(side);
    mvPhysics* world = makeWorld();
    world->stepTime = 0.002f;
    staticBox(world, {0, -0.5f, 0}, {100, 1, 100});
    mvPhysRope* chains[2] = {};
    const auto makeChains = [&] {
        for (mvPhysRope*& rope : chains) rope = chain(world, {Anchor::Point, 1, 0.25f, 2, 100, fps, false, {}, 0.002f});
    };
    if (chainsFirst) makeChains();
    mvPhysObj* load = crate(world, {0, 0.5f, 0}, {1, 1, 1}, 5);
    mvBalloon* balloons[2];
    for (int i = 0; i < 2; ++i) {
        balloons[i] = new mvBalloon(world);
        balloons[i]->attachToOwner();
        callWith(*balloons[i], "genMeshBox", {1, 1, 1});
        set(*balloons[i], "mass", makeVFloat(1));
        callWith(*balloons[i], "setPosition", {2.0f * float(i), 3, 0});
        callWith(*balloons[i], "setForce", {i ? side : -side, 12, 0});
    }
    if (!chainsFirst) makeChains();
    world->update(1.0f / float(fps));
    chains[0]->attach(balloons[0], {0.5f, 0, 0}, balloons[1], {-0.5f, 0, 0}, 0.25f, 0);
    chains[1]->attach(load, {0, 0.5f, 0}, balloons[0], {0, -0.5f, 0}, 0.25f, 0);
    activate(load);
    for (mvBalloon* balloon : balloons) activate(balloon);
    float fastest = 0, jump = 0;
    mvVector3 was = balloons[0]->position;
    for (int frame = 0; frame < 6 * fps; ++frame) {
        world->update(1.0f / float(fps));
        fastest = std::max(fastest, load->velocity.length());
        if (frame > 2 * fps) jump = std::max(jump, balloons[0]->position.distance(was));
        was = balloons[0]->position;
    }
    EXPECT_LT(fastest, DRAGGED_AT_MOST) << what;
    EXPECT_LT(jump, 0.15f) << what;
    world->destroyAndRelease();
    return fastest;
}

// The first balloon, which both chains pull at a lever, jerked up to 0.7 m a frame and dragged
// the crate at up to 400 m/s: each chain's damping took out what it alone saw of the balloon's
// turning motion, together more than all of it. Two of the rows that failed.
TEST_F(ChainedBodies, ABalloonOnTwoChainsHoldsStill) {
    twoChains(true, 64, 6);
    twoChains(false, 30, 0);
}

TEST_F(LongChainedBodies, ABalloonOnTwoChainsHoldsStillAtAnyRate) {
    float fastest = 0;
    for (const bool chainsFirst : {true, false})
        for (const int fps : {30, 64, 144})
            for (const float side : {6.0f, 0.0f, -6.0f})
                fastest = std::max(fastest, twoChains(chainsFirst, fps, side));
    std::printf("two balloons on chains drag the crate at up to %.2f m/s\n", double(fastest));
}

} // namespace
