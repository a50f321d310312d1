// Wings and balloons: the wing's force formulas, wings pushing bodies, linked surfaces and
// owners that are not bodies; the balloon's constant and cross forces.
#include <cmath>

#include <gtest/gtest.h>

#include "physics/mvBalloon.h"
#include "physics/mvWing.h"
#include "physicsTesting.h"
#include "support/mvMathTesting.h"

namespace {

mvVector3 sum(const mvWingForces& f) { return f.lift + f.inducedDrag + f.plate; }

TEST(WingForces, FormulaTable) {
    // At rest: nothing.
    EXPECT_TRUE(vectorNear(sum(wingForces({}, {0, 1, 0}, 1)), {}, 0));
    // Along the normal: only the plate force, 0.5 area speed^2 against the motion.
    mvWingForces f = wingForces({0, -2, 0}, {0, 1, 0}, 3);
    EXPECT_TRUE(vectorNear(f.lift, {}, 0));
    EXPECT_TRUE(vectorNear(f.inducedDrag, {}, 0));
    EXPECT_TRUE(vectorNear(f.plate, {0, 6, 0}));
    // In the plane: CL 1 - 4 (pi/2 - 1.33), induced drag only.
    const float planeLift = (1 - 4 * (1.5707964f - 1.33f)) * 9 * 0.5f;
    EXPECT_NEAR(planeLift / 4.5f, 0.0368f, 1e-4f);
    f = wingForces({3, 0, 0}, {0, 1, 0}, 1);
    EXPECT_TRUE(vectorNear(f.lift, {}, 0));
    EXPECT_TRUE(vectorNear(f.plate, {}, 0));
    EXPECT_TRUE(vectorNear(f.inducedDrag, {-planeLift * 0.0225f, 0, 0}, 1e-6f));
    // At 1.33 rad from the normal: CL 1; lift L sin(1.33) across the flow, drag 0.0225 L.
    const float speed = 4;
    const mvVector3 v(speed * std::sin(1.33f), -speed * std::cos(1.33f), 0);
    f = wingForces(v, {0, 1, 0}, 2);
    const float lift = 0.5f * 2 * speed * speed;
    EXPECT_NEAR(f.lift.length(), lift * std::sin(1.33f), 1e-2f);
    EXPECT_NEAR(f.lift.dot(v), 0, 1e-3f);
    EXPECT_GT(f.lift.y, 0) << "the flow comes from above the plate, it pushes up";
    EXPECT_NEAR(f.inducedDrag.length(), 0.0225f * lift, 1e-3f);
    EXPECT_LT(f.inducedDrag.dot(v), 0);
    // A zero normal: induced drag only.
    f = wingForces({3, 0, 0}, {}, 1);
    EXPECT_TRUE(vectorNear(f.lift + f.plate, {}, 0));
    EXPECT_TRUE(vectorNear(f.inducedDrag, {-planeLift * 0.0225f, 0, 0}, 1e-6f));
}

class WingTest : public PhysicsTest {
protected:
    mvWing* wing(mvModule* owner) {
        auto* w = new mvWing(owner);
        w->attachToOwner();
        return w;
    }
    // A body of mass 1 without gravity, with a default wing, moving at v for steps sub-steps.
    RecordingBody* flyingBody(const mvVector3& v, int n) {
        mvPhysics* world = makeWorld();
        world->gravity = {};
        RecordingBody* body = ball(world, {0, 0, 0});
        wing(body);
        body->velocity = v;
        body->activate();
        steps(world, n);
        return body;
    }
};

TEST_F(WingTest, PushesItsBody) {
    EXPECT_NEAR(flyingBody({0, -10, 0}, 48)->velocity.y, -6.831f, 1e-3f);
    EXPECT_NEAR(flyingBody({10, 0, 0}, 512)->velocity.x, 9.8595f, 1e-3f);
}

TEST_F(WingTest, TurnsItsLinkedObjectAboutThePivot) {
    mvPhysics* world = makeWorld();
    RecordingBody* body = ball(world, {0, 0, 0});
    mvWing* w = wing(body);
    auto* flap = new mvObject(body);
    flap->attachToOwner();
    ValueRef flapValue(makeVObject(flap));
    ValueRef x(makeVFloat(0)), y(makeVFloat(0)), z(makeVFloat(1));
    ValueRef none(w->callMethod("setLinked", nullptr, mvArgList{flapValue.get(), x.get(), y.get(), z.get()}));
    w->setAngle(0.5f);
    steps(world, 1);
    EXPECT_TRUE(sameRotation(flap->orientation, mvQuaternion(0.5f, {1, 0, 0})));
    const mvVector3 pivot(0, 0, 1);
    EXPECT_TRUE(vectorNear(flap->position, pivot - mvQuaternion(0.5f, {1, 0, 0}).rotate(pivot)));
}

TEST_F(WingTest, OwnersAndLinksThatDoNotFit) {
    // Under a plain module: no force, no crash.
    mvWing* loose = wing(&root);
    loose->update(H);
    // A number names no object, even the handle of one.
    auto* object = new mvObject(&root);
    object->attachToOwner();
    ValueRef number(makeVInt(object->handle()));
    ValueRef zero(makeVFloat(0));
    ValueRef none(loose->callMethod("setLinked", nullptr, mvArgList{number.get(), zero.get(), zero.get(), zero.get()}));
    EXPECT_EQ(loose->linked.get(), nullptr);
    // A linked object deleted later is left alone.
    ValueRef value(makeVObject(object));
    ValueRef again(loose->callMethod("setLinked", nullptr, mvArgList{value.get(), zero.get(), zero.get(), zero.get()}));
    EXPECT_EQ(loose->linked.get(), object);
    object->destroyAndRelease();
    loose->update(H);
    EXPECT_EQ(loose->linked.get(), nullptr);
}

class BalloonTest : public PhysicsTest {
protected:
    mvBalloon* balloon(mvPhysics* world, float mass, const mvVector3& size = {1, 1, 1}) {
        auto* b = new mvBalloon(world);
        b->attachToOwner();
        b->setCollStyle(COLLSTYLE_ELLIPSOID);
        b->radius = 0.5f;
        b->bounds = {size * -0.5f, size * 0.5f};
        b->setMass(mass);
        return b;
    }
};

TEST_F(BalloonTest, ConstantForceAtRestAndTheCrossTerm) {
    mvPhysics* world = makeWorld();
    world->gravity = {};
    mvBalloon* b = balloon(world, 2);
    b->constantForce = {0, 4, 0};
    b->activate();
    steps(world, 1);
    b->force = {};
    b->velocity = {};
    b->update(H);
    EXPECT_TRUE(vectorNear(b->force, {0, 4, 0}));
    // The cross term is perpendicular to the velocity and to the box diagonal.
    const mvVector3 v(3, 0, 0), s(1, 2, 0.5f);
    const mvVector3 f = balloonCrossForce(v, s, 1000, H);
    // Off by half the turn of one sub-step (0.0045 rad here).
    EXPECT_NEAR(f.dot(v) / (f.length() * v.length()), 0, 5e-3f);
    EXPECT_NEAR(f.dot(s) / (f.length() * s.length()), 0, 1e-5f);
    EXPECT_LT((f - v.cross(s) * 1000).length(), 0.01f * f.length());
    EXPECT_TRUE(vectorNear(balloonCrossForce(v, s, 1000, 0), {}, 0));
    EXPECT_TRUE(vectorNear(balloonCrossForce(v, s, 0, H), {}, 0));
}

// The force across the motion would turn a light balloon's velocity by 3.4 rad in every sub-step
// (a circle of 0.6 mm at 1,700 rad/s): taken over the sub-step it never adds speed, keeps the
// speed along the box diagonal and lets the circling across it die out.
TEST_F(BalloonTest, LightBalloonStaysFiniteAndKeepsItsSpeedAlongItsDiagonal) {
    mvPhysics* world = makeWorld();
    world->gravity = {};
    mvBalloon* b = balloon(world, 1);
    b->velocity = {2, 1, 0};
    b->activate();
    const mvVector3 start = b->position;
    steps(world, 64);
    EXPECT_TRUE(std::isfinite(b->position.x) && std::isfinite(b->velocity.length()));
    EXPECT_LE(b->velocity.length(), std::sqrt(5.0f));
    const mvVector3 diagonal = mvVector3(1, 1, 1).normalized();
    // Less only the body's own damping, 0.99 per second.
    EXPECT_NEAR(b->velocity.dot(diagonal), 3 / std::sqrt(3.0f) * std::pow(0.99f, 64 * H), 1e-4f);
    EXPECT_LT((b->velocity - diagonal * b->velocity.dot(diagonal)).length(), 1e-3f);
    // It moved along the diagonal, not across it.
    const mvVector3 moved = b->position - start;
    EXPECT_LT((moved - diagonal * moved.dot(diagonal)).length(), 0.01f);
}

TEST_F(BalloonTest, HeavyBalloonFollowsTheWrittenForce) {
    mvPhysics* world = makeWorld();
    world->gravity = {};
    mvBalloon* b = balloon(world, 1000);
    RecordingBody* reference = ball(world, {5, 0, 0}, 0.5f, 1000);  // beside it: bodies inside each other part
    reference->bounds = b->bounds;
    b->velocity = reference->velocity = {1, 0.5f, -0.25f};
    b->activate();
    reference->activate();
    steps(world, 1);
    for (int i = 1; i < 512; ++i) {
        const mvQuaternion& q = reference->orientation;
        const mvVector3 local = q.conjugate().rotate(reference->velocity);
        reference->force += q.rotate(local.cross(reference->bounds.size())) * 1000;
        world->update(H);
    }
    EXPECT_LT((b->velocity - reference->velocity).length(), 0.01f * reference->velocity.length());
}

TEST_F(BalloonTest, MassZeroNeverActivates) {
    mvPhysics* world = makeWorld();
    mvBalloon* b = balloon(world, 0);
    b->constantForce = {0, 100, 0};
    b->activate();
    steps(world, 8);
    EXPECT_EQ(b->active, 0);
    EXPECT_TRUE(vectorNear(b->position, {}, 0));
}

} // namespace
