// Ropes: where attach puts the nodes, hanging and holding, breaking, damping, the script
// members, and the inputs that must not break a rope (dt 0, unitMass 0, tiny segments, a second
// attach, a deleted end object, an invalid orientation).
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/mvConstants.h"
#include "physics/mvRope.h"
#include "render/mvVideo.h"
#include "physicsTesting.h"
#include "support/mvMathTesting.h"

namespace {

// Checks ropes against figures worked out from their settings. A test makes a rope in the current
// world with rope(), ties it with attach to world points or bodies, then either steps the world or
// calls the rope's update directly to look at a single call. The expected values follow from the
// node spacing, the rest length and the pull at a given stretch. Settings changed after attach act
// on the rope as tied, so the order of these lines matters. The last test puts a recording video
// device under the world to read the vertices a rope draws.
class RopeTest : public PhysicsTest {
protected:
    void SetUp() override { world = makeWorld(); }
    // Uses whatever world holds at the call, so a test that replaces the world must do so before
    // this.
    template <class T> T* rope() {
        auto* r = new T(world);
        r->attachToOwner();
        return r;
    }
    mvPhysics* world = nullptr;
};

TEST_F(RopeTest, AttachPlacesTheNodes) {
    auto* r = rope<mvPhysRope>();
    r->attach(nullptr, {0, 0, 0}, nullptr, {10, 0, 0}, 3, 5000);
    // 10 / 3 gives three whole segments and so three nodes, which cut the rope into four links of
    // 2.5. The tension then shortens each link's rest length, from 2.5 to 2.0.
    ASSERT_EQ(r->nodes.size(), 3u);
    EXPECT_TRUE(vectorNear(r->nodes[0].position, {2.5f, 0, 0}));
    EXPECT_TRUE(vectorNear(r->nodes[1].position, {5, 0, 0}));
    EXPECT_TRUE(vectorNear(r->nodes[2].position, {7.5f, 0, 0}));
    EXPECT_FLOAT_EQ(r->restLength, 2.0f);
    // Too long a segment, or one that is no usable length, still gives one node, in the middle.
    // With no tension the rest length is the spacing itself, 10 / 2 = 5.
    for (const float segment : {0.0f, 20.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        r->attach(nullptr, {0, 0, 0}, nullptr, {10, 0, 0}, segment, 0);
        ASSERT_EQ(r->nodes.size(), 1u) << segment;
        EXPECT_TRUE(vectorNear(r->nodes[0].position, {5, 0, 0}));
        EXPECT_FLOAT_EQ(r->restLength, 5.0f);
    }
    // Ten units at 1e-7 would ask for 100 million nodes.
    r->attach(nullptr, {0, 0, 0}, nullptr, {10, 0, 0}, 1e-7f, 0);
    EXPECT_EQ(r->nodes.size(), size_t(mvBaseRope::MAX_NODES));
    steps(world, 2);
}

TEST_F(RopeTest, OneNodeHangsBetweenTwoPoints) {
    auto* r = rope<mvPhysRope>();
    r->attach(nullptr, {-1, 0, 0}, nullptr, {1, 0, 0}, 0, 0);
    for (int frame = 0; frame < 64 * 10; ++frame) world->update(1.0f / 64);
    // At this sag each link is sqrt(1 + 0.1587^2) = 1.0125 long, 0.0125 over its rest length of 1,
    // and the upward parts of the two pulls carry the 2 kg node's 19.62 N.
    EXPECT_NEAR(r->nodes[0].position.y, -0.1587f, 1e-4f);
    EXPECT_NEAR(r->nodes[0].position.x, 0, 1e-5f);
}

TEST_F(RopeTest, StraightRopeHoldsABody) {
    // Created before its body, so that it sees the body's pose of the same sub-step; attached
    // once the body's world matrix is built.
    auto* r = rope<mvStraightRope>();
    RecordingBody* body = ball(world, {0, 8, 0}, 0.25f, 1);
    steps(world, 1);
    r->attach(nullptr, {0, 10, 0}, body, {0, 0, 0}, 0);
    EXPECT_FLOAT_EQ(r->restLength, 2);
    body->activate();
    for (int frame = 0; frame < 64 * 10; ++frame) world->update(1.0f / 64);
    // The pull is tightness x stretch x length, so at tightness 10,000 the 1 kg ball rests at a
    // stretch of 9.81 / (10,000 x 2) = 0.00049 below y 8.
    EXPECT_NEAR(body->position.y, 7.99951f, 2e-5f);
    EXPECT_TRUE(r->isEnabled());
}

TEST_F(RopeTest, StraightRopeBreaksAboveItsStrength) {
    // Stretched by 0.001 at length 1 with tightness 5000: a force of exactly 5.
    for (const float strength : {4.99f, 5.0f}) {
        SetUp();
        auto* r = rope<mvStraightRope>();
        r->tightness = 5000;
        r->strength = strength;
        // Without damping the spring alone makes up the force compared with strength.
        r->antiBounce = 0;
        r->attach(nullptr, {0, 0, 0}, nullptr, {1, 0, 0}, 0);
        // Set after attach, which works out the rest length itself and would overwrite it.
        r->restLength = 0.999f;
        r->pointB = {1, 0, 0};
        r->update(H);
        const float force = (1 - 0.999f) * 5000;
        // In float, 1 - 0.999f is a little under 0.001 and the force about 4.9999: over 4.99, so
        // that rope breaks, but within 5, so the other holds.
        EXPECT_EQ(r->isEnabled(), force * force <= strength * strength) << strength;
        if (!r->isEnabled()) {
            EXPECT_FALSE(r->isVisible());
        }
    }
}

TEST_F(RopeTest, SlackStraightRopeStillDamps) {
    world->gravity = {};
    auto* r = rope<mvStraightRope>();
    RecordingBody* body = ball(world, {0, 0, 0}, 0.25f, 1);
    r->attach(nullptr, {0, 5, 0}, body, {0, 0, 0}, 0);
    body->velocity = {2, 0, 0};
    body->activate();
    steps(world, 1);
    // Cleared so that the force read below comes from this one update and not from the step
    // before.
    body->force = {};
    r->update(H);
    // The ball moves across the rope, not along it, and is still braked by 0.5 N per m/s, about -1
    // N at 2 m/s.
    EXPECT_NEAR(body->force.x, -body->velocity.x * 0.5f, 1e-4f);
}

TEST_F(RopeTest, NegativeAntiBounceDampsNothing) {
    world->gravity = {};
    auto* r = rope<mvStraightRope>();
    r->antiBounce = -5;
    RecordingBody* body = ball(world, {0, 0, 0}, 0.25f, 1);
    r->attach(nullptr, {0, 5, 0}, body, {0, 0, 0}, 0);
    body->velocity = {1, 0, 0};
    body->activate();
    steps(world, 200);
    // Damping with a negative factor would push the ball along its velocity and speed it up past
    // its starting 1 m/s.
    EXPECT_LE(body->velocity.length(), 1.0f);
}

TEST_F(RopeTest, ScriptMembers) {
    auto* r = rope<mvPhysRope>();
    ValueRef mass(r->callMethod("unitMass", nullptr, mvNoArgs));
    mass->setFloat(7);
    EXPECT_EQ(r->unitMass, 2.0f) << "a copy";
    r->setProperty("unitMass", ValueRef(makeVFloat(3)).get());
    EXPECT_EQ(r->unitMass, 3.0f);
    ValueRef tight(r->callMethod("tightness", nullptr, mvNoArgs));
    tight->setFloat(42);
    EXPECT_EQ(r->tightness, 42.0f) << "write-through";
    // Nine arguments are not the physics rope's attach.
    std::vector<ValueRef> values;
    mvArgList args;
    for (int i = 0; i < 9; ++i) {
        // Arguments 0 and 4 are the end objects, 0 meaning none; each is followed by the three
        // coordinates of its point, then come segment and tension.
        values.emplace_back(makeVInt(i == 0 || i == 4 ? 0 : i));
        args.push_back(values.back().get());
    }
    ValueRef none(r->callMethod("attach", nullptr, args));
    EXPECT_TRUE(r->nodes.empty());
    values.emplace_back(makeVInt(0));
    args.push_back(values.back().get());
    ValueRef ten(r->callMethod("attach", nullptr, args));
    // The points (1, 2, 3) and (5, 6, 7) lie 6.9 apart, less than the segment of 8, so one node is
    // made.
    EXPECT_FALSE(r->nodes.empty());
}

TEST_F(RopeTest, InvalidOrientationIsReportedAndCountsAsNoOffset) {
    auto* r = rope<mvStraightRope>();
    RecordingBody* body = ball(world, {0, 0, 0}, 0.25f, 1);
    r->attach(body, {1, 0, 0}, nullptr, {0, 5, 0}, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Spoilt only after attach, so that it is update that meets the NaN.
    body->orientation = mvQuaternion(nan, 0, 0, 1);
    r->update(H);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "[mvStraightRope] invalid p: orient: (nan, 0.000000, 0.000000, 1.00)");
}

TEST_F(RopeTest, HostileSettingsKeepBodiesFinite) {
    auto* r = rope<mvPhysRope>();
    RecordingBody* body = ball(world, {0, -3, 0}, 0.25f, 1);
    r->attach(nullptr, {0, 0, 0}, body, {0, 0, 0}, 0.5f, 1000);
    body->activate();
    // At time speed 0 the world updates with no time passing, which must not end in a division by
    // zero; massless nodes are the next such case.
    world->timeSpeed = 0;
    world->update(1.0f / 64);
    r->unitMass = 0;
    world->timeSpeed = 1;
    steps(world, 8);
    EXPECT_TRUE(std::isfinite(body->position.y) && std::isfinite(body->velocity.y));
    for (const mvRopeNode& node : r->nodes) EXPECT_TRUE(std::isfinite(node.position.y));
    // A second attach replaces the nodes; a deleted end leaves a world point where it was.
    r->unitMass = 2;
    r->attach(nullptr, {0, 0, 0}, body, {0, 0, 0}, 1, 0);
    steps(world, 4);
    // Copied now, as the body is gone when it is compared. The rope holds the body at its centre,
    // so the point left behind is the body's position.
    const mvVector3 last = body->position;
    body->destroyAndRelease();
    steps(world, 4);
    EXPECT_EQ(r->objectB.get(), nullptr);
    EXPECT_TRUE(vectorNear(r->pointB, last, 1e-3f));
}

// A video device whose primitive items only record what they were made with.
class StripItem : public mvVideoItem {
public:
    StripItem(mvModule* owner, const mvPrimitiveData* data, uint32_t flags)
        : mvVideoItem(owner, true), data(data), flags(flags) {}
    // The pointer is kept, not a copy, so a test reads the vertices as they stand after later
    // steps.
    const mvPrimitiveData* data;
    uint32_t flags;
};

class StripVideo : public mvVideo {
public:
    using mvVideo::mvVideo;
    mvVideoItem* createPrimitiveItem(mvModule* owner, mvPrimitiveData* data, uint32_t flags) override {
        return new StripItem(owner, data, flags);
    }
};

TEST_F(RopeTest, DrawnAsABlackLineStrip) {
    auto* video = new StripVideo(&root);
    video->attachToOwner();
    world = makeWorld(video);
    auto* r = rope<mvPhysRope>();
    r->attach(nullptr, {0, 0, 0}, nullptr, {10, 0, 0}, 3, 0);
    r->attach(nullptr, {0, 0, 0}, nullptr, {8, 0, 0}, 3, 0);
    ASSERT_EQ(r->videoItems().size(), 1u) << "a second attach replaces the item";
    const auto* item = dynamic_cast<StripItem*>(r->videoItems()[0]);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->flags, 0x22u);
    // 8 / 3 gives two nodes, and the two ends make four vertices; the first attach, with three
    // nodes, would have given five.
    ASSERT_EQ(item->data->count, 4);
    steps(world, 1);
    const mvVertex* v = item->data->vertices;
    EXPECT_TRUE(vectorNear(v[0].position, {0, 0, 0}, 0));
    EXPECT_TRUE(vectorNear(v[1].position, r->nodes[0].position, 0));
    EXPECT_TRUE(vectorNear(v[2].position, r->nodes[1].position, 0));
    EXPECT_TRUE(vectorNear(v[3].position, {8, 0, 0}, 0));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i].color, BLACK);

    auto* straight = rope<mvStraightRope>();
    straight->attach(nullptr, {0, 1, 0}, nullptr, {0, 3, 0}, 0);
    ASSERT_EQ(straight->videoItems().size(), 1u);
    // A straight rope has no nodes, so only its two ends are drawn.
    EXPECT_EQ(dynamic_cast<StripItem*>(straight->videoItems()[0])->data->count, 2);
}

} // namespace
