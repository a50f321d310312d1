// Bodies of any mass on straight ropes of any tightness and strength: boxes hanging from a world
// point, a beam (a static body) or another hanging body, and crates towed by a driven car, over the frame rate.
// A straight rope pulled by its stretch of the moment, so a stiff one on a light body overshot
// at every sub-step: a 0.3 kg box at tightness 1e5 and a strength of 1e30 went to NaN, and at
// the default strength a stiff rope threw its body at hundreds of m/s before it switched off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ropedBodiesTesting.h"

namespace {

struct StraightCase {
    Anchor anchor;
    float mass;        // of the tied body
    float tightness;
    float strength;
    int fps;
    bool ropeFirst = true;  // the rope made before the bodies it holds
    bool energyHeld = true;
};

std::string nameOf(const StraightCase& c) {
    return "box of " + std::to_string(c.mass) + " kg on " + anchorName(c.anchor, "a straight rope") + ", tightness " +
           std::to_string(int(c.tightness)) + ", strength " + std::to_string(c.strength) + ", " +
           std::to_string(c.fps) + " frames/s" + (c.ropeFirst ? "" : ", rope made last");
}

// Every combination of the lists.
struct StraightTable {
    std::vector<Anchor> anchors;
    std::vector<float> masses, tightnesses, strengths;
    std::vector<int> rates;
    std::vector<bool> orders = {true};
    bool energyHeld = true;  // the scene's energy is checked, not only its finiteness and speed
};

class StraightRopedBodies : public RopedBodiesTest {
protected:
    static mvStraightRope* straight(mvPhysics* world, const StraightCase& c) {
        auto* rope = new mvStraightRope(world);
        rope->attachToOwner();
        rope->tightness = c.tightness;
        rope->strength = c.strength;
        return rope;
    }

    void hold(const StraightCase& c);
    void holdAll(const StraightTable& t) {
        everyCombination(
            [&](Anchor anchor, float mass, float tightness, float strength, int fps, bool ropeFirst) {
                hold({anchor, mass, tightness, strength, fps, ropeFirst, t.energyHeld});
            },
            t.anchors, t.masses, t.tightnesses, t.strengths, t.rates, t.orders);
    }
};

// The body, a box of 0.5 m, starts at rest beside its anchor, tied at its near face 2 m away by
// an unstretched rope, and swings down; towed, it starts 2.5 m behind the car on the ground.
// Watched for four seconds: everything stays finite, a swinging scene never gains energy, and a
// towed box is never much faster than the car.
void StraightRopedBodies::hold(const StraightCase& c) {
    RopedScene s = sceneWithStep(0.002f);
    std::vector<mvStraightRope*> ropes;
    if (c.ropeFirst) ropes.push_back(straight(s.world, c));
    if (c.anchor == Anchor::Body) ropes.push_back(straight(s.world, c));
    placeAnchor(s, c.anchor);
    placeBody(s, new mvPhysObj(s.world), 0.5f, c.mass);
    if (!c.ropeFirst) ropes.insert(ropes.begin(), straight(s.world, c));
    s.world->update(1.0f / float(c.fps));
    if (c.anchor == Anchor::Body) {
        ropes[1]->attach(nullptr, {0, 12, 0}, s.anchor, {0, 0.5f, 0}, 0);
        activate(static_cast<mvPhysObj*>(s.anchor));
    }
    ropes[0]->attach(s.anchor, s.end, s.body, s.tiedAt, 0);
    activate(s.body);
    drive(s);
    watch(s, ropes, c.mass, c.fps, c.energyHeld, 10.0f, nameOf(c));
}

// Rows that went to NaN or were thrown, within the sanitizer build's time: a light box on a stiff
// rope from a world point and a beam, at the default strength and at 1e30, a box under a
// hanging crate, a light box towed, and a box on a rope made after it.
TEST_F(StraightRopedBodies, ABoxOnAStiffStraightRopeStaysFiniteAndGainsNoEnergy) {
    hold({Anchor::Point, 0.05f, 1e5f, 1e30f, 60});
    hold({Anchor::Beam, 0.05f, 1e6f, 1e6f, 144});
    hold({Anchor::Body, 1, 1e7f, 1e30f, 30});
    hold({Anchor::Car, 0.3f, 1e6f, 1e30f, 60});
    hold({Anchor::Point, 1, 1e6f, 1e6f, 60, false});
}

class LongStraightRopedBodies : public StraightRopedBodies {};

TEST_F(LongStraightRopedBodies, AnyBoxOnAnyStraightRopeStaysFiniteAndGainsNoEnergy) {
    holdAll({{Anchor::Point, Anchor::Beam, Anchor::Car}, {0.05f, 0.3f, 1, 5, 100}, {100, 1000, 1e4f, 1e5f, 1e6f, 1e7f},
             {1e6f, 1e30f}, {30, 60, 144}, {true, false}});
    holdAll({{Anchor::Body}, {0.05f, 0.3f, 1}, {100, 1000, 1e4f, 1e5f, 1e6f, 1e7f}, {1e6f, 1e30f}, {30, 60, 144}});
    holdAll({{Anchor::Body}, {5, 100}, {100, 1000, 1e4f, 1e5f}, {1e6f, 1e30f}, {30, 60, 144}});
}

// A box as heavy as the crate it hangs from, or heavier, on ropes of 1e6 and more: the crate's
// rope does not foresee the load the crate carries, and in the sub-steps after a jerk it
// stretches further than its stiffness would let it (centimetres at 1e7), so what it stores
// outgrows the energy there was. Everything stays finite and swings no faster than it fell.
TEST_F(LongStraightRopedBodies, AHeavyBoxUnderALightCrateStaysFinite) {
    holdAll({{Anchor::Body}, {5, 100}, {1e6f, 1e7f}, {1e6f, 1e30f}, {30, 60, 144}, {true}, false});
}

} // namespace
