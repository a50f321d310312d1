// What each kind of rope pulls by, as docs/physics.md gives it: a 1 kg crate hanging on a 7 m rope
// from a world point comes to rest where the rope's pull carries its weight. A straight rope pulls
// by tightness x stretch x its current length, so at tightness 100 it balances the crate at a
// stretch of m g / (100 x 7 m), about 14 mm, not m g / 100 (98 mm); its damping (antiBounce, 0.5 N
// per m/s) is slight, and the crate comes to rest while it still swings a few millimetres about
// that (at 9 mm), unless the rope damps more. A chain's links each pull by tightness x their own
// stretch (at rest with a share of it, set by antiBounce) and carry the weight of the nodes below
// them too. The test prints each figure.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "physicsTesting.h"
#include "physics/mvRope.h"
#include "ropeTesting.h"

namespace {

class RopeStretch : public PhysicsTest {
protected:
    static constexpr float LENGTH = 7;
    static constexpr float ANCHOR = 10;

    // The stretch (m) of a rope of LENGTH between a world point and the top of a 1 kg crate
    // hanging at rest below it.
    float stretchAtRest(RopeKind kind, float tightness, float antiBounce = 0.5f) {
        mvPhysics* world = makeWorld();
        mvBaseRope* rope = makeRope(kind, world);
        rope->tightness = tightness;
        rope->antiBounce = antiBounce;
        mvPhysObj* hanging = crate(world, {0, ANCHOR - LENGTH - 0.5f, 0});
        world->update(1.0f / 64);
        tieRope(rope, nullptr, {0, ANCHOR, 0}, hanging, {0, 0.5f, 0}, 0);
        activate(hanging);
        for (int f = 0; f < 60 * 64 && hanging->active; ++f) world->update(1.0f / 64);
        EXPECT_FALSE(hanging->active) << "the crate comes to rest";
        const float stretch = ANCHOR - (hanging->position.y + 0.5f) - LENGTH;
        world->destroyAndRelease();
        return stretch;
    }
};

TEST_F(RopeStretch, AStraightRopePullsByItsStretchTimesItsLength) {
    for (float tightness : {100.0f, 1000.0f}) {
        const float stretch = stretchAtRest(RopeKind::Straight, tightness, 20);
        std::printf("1 kg on a 7 m straight rope at tightness %.0f, antiBounce 20: stretch %.1f mm\n", tightness,
                    stretch * 1000);
        // tightness x stretch x length = the weight.
        EXPECT_NEAR(tightness * stretch * (LENGTH + stretch), 9.81f, 0.05f) << tightness;
    }
    const float swinging = stretchAtRest(RopeKind::Straight, 100);
    std::printf("1 kg on a 7 m straight rope at tightness 100, antiBounce 0.5: stretch %.1f mm\n", swinging * 1000);
    EXPECT_NEAR(swinging * 1000, 9.0f, 0.5f);
}

TEST_F(RopeStretch, AChainsLinksPullByTheirStretch) {
    const float stretch = stretchAtRest(RopeKind::Chain, 10000);
    std::printf("1 kg on a 7 m chain (0.5 m links, 2 kg nodes) at tightness 10,000: stretch %.1f mm\n",
                stretch * 1000);
    // 14 nodes, 15 links: the crate's link holds with 3/4 of the tightness, the others with half,
    // the link above j nodes carrying the crate and those nodes.
    float links = 9.81f / 7500;
    for (int j = 1; j <= 14; ++j) links += 9.81f * float(1 + 2 * j) / 5000;
    EXPECT_NEAR(stretch * 1000, links * 1000, 3.0f);
}

} // namespace
