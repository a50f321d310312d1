// Engines, rocket engines and propellers: the speed integration (idle, torque curve, load,
// floor), fuel, rpm, the sound's random spread, and the forces rockets and propellers push with.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio/mvSound.h"
#include "core/mvMathUtil.h"
#include "core/mvRandom.h"
#include "physics/physicsTesting.h"
#include "support/mvMathTesting.h"
#include "vehicles/mvEngine.h"
#include "vehicles/mvPropeller.h"

namespace {

// Checks engines, rockets and propellers by setting their fields directly, calling update with a
// chosen step and comparing speed, fuel, sound and force with worked values or with nextSpeed. The
// helpers hang each module below root or a given owner, so an engine can be updated alone, without
// running a world. Engine speed feeds rpm, pitch and propeller thrust, and thrust comes back as
// load for the engine's next active update. Exact sound checks reseed the shared random generator
// shortly before the update, because a stray draw would shift the expected values.
class EngineTest : public PhysicsTest {
protected:
    template <class T> T* attach(T* module) {
        module->attachToOwner();
        return module;
    }
    mvEngine* engine(mvModule* owner = nullptr) { return attach(new mvEngine(owner ? owner : &root)); }
    mvSound* sound(mvModule* owner) { return attach(new mvSound(owner)); }
    // A sound below the engine, set as its engine sound.
    mvSound* engineSound(mvEngine* e) {
        mvSound* s = sound(e);
        e->setSound(s);
        return s;
    }
    // Updates the engine for seconds of time in steps of dt.
    static void run(mvEngine& e, float seconds, float dt) {
        // Rounding the quotient keeps a step from being lost: a float quotient just under 2000
        // would otherwise be cut to 1999 updates.
        for (int i = 0, n = int(std::lround(seconds / dt)); i < n; ++i) e.update(dt);
    }
};

// w after one active update from w at throttle a, with load and power 100000.
float nextSpeed(float w, float a, float dt, float load = 0) {
    // The torque curve peaks near w = 250 with 1.95 and gives 2.5 - 0.6 = 1.9 at w = 300.
    const float e = 2.5f - (w - 300) * (w - 300) * 0.00002f - w * 0.002f;
    // Throttle asks for 2a but gets no more than the curve has: at w = 300 anything above a = 0.95
    // adds nothing.
    const float m = std::min(2 * a, e);
    // The middle term drives the engine at low speed and brakes it at high speed. It is zero where
    // 20 / (w + 12.5) = 0.33, at w = 48.106, which is the idle speed without throttle or load.
    const float next = w + 100000 * m * dt * 0.005f + 100000 * dt * (20 / (w + 12.5f) - 0.33f) * 0.004f -
                       dt * load * 0.08f;
    return std::max(next, 30.0f);
}

// The idle speed is where the drive term crosses zero, so it must not depend on the step. From
// rest even the longest step adds only 100000 x 0.05 x 1.27 x 0.004 = 25.4, so the floor of 30
// decides the first update. At idle, 48.106 x 60 / 2 pi = 459.4, which rpm cuts to 459.
TEST_F(EngineTest, IdlesAt48FromRestWithAnyStep) {
    for (const float dt : {0.002f, 0.01f, 0.05f}) {
        mvEngine* e = engine();
        e->update(dt);
        EXPECT_EQ(e->angularSpeed, 30) << "one update from rest reaches the floor, dt " << dt;
        run(*e, 20, dt);
        EXPECT_NEAR(e->angularSpeed, 48.106f, 1e-3f) << dt;
        EXPECT_EQ(e->rpm, 459) << dt;
    }
}

TEST_F(EngineTest, TorqueCurveThrottleAndLoad) {
    mvEngine* e = engine();
    // At w = 300 the curve gives 1.9, below the 2 that full throttle asks for.
    e->angularSpeed = 300;
    e->setThrottle(1);
    e->update(0.01f);
    // Worked out without nextSpeed, so that the helper is not the only witness: 300 + 9.5 from
    // torque - 1.064 from the idle brake = 308.436.
    EXPECT_FLOAT_EQ(e->angularSpeed, 300 + 100000 * 1.9f * 0.01f * 0.005f + 100000 * 0.01f * (20 / 312.5f - 0.33f) * 0.004f);
    // Half throttle asks for 1, below the curve.
    e->angularSpeed = 300;
    e->setThrottle(0.5f);
    e->update(0.01f);
    EXPECT_FLOAT_EQ(e->angularSpeed, nextSpeed(300, 0.5f, 0.01f));
    // Load slows the next update by 0.08 dt load, then is cleared.
    e->angularSpeed = 300;
    // Loads add up within a step: 6000 in all costs 0.01 x 6000 x 0.08 = 4.8, which takes the half
    // throttle result from 303.936 down to 299.136.
    e->addLoad(4000);
    e->addLoad(2000);
    e->update(0.01f);
    EXPECT_FLOAT_EQ(e->angularSpeed, nextSpeed(300, 0.5f, 0.01f, 6000));
    EXPECT_EQ(e->load, 0);
    // Full throttle without load settles where the curve meets the idle brake.
    e->setThrottle(1);
    run(*e, 60, 0.01f);
    // At w = 542.8 the curve leaves about 0.235, worth 118 a second, and the idle brake takes the
    // same 118 back.
    EXPECT_NEAR(e->angularSpeed, 542.8f, 0.1f);
}

TEST_F(EngineTest, RpmTruncatesAndFollowsAnInactiveEngine) {
    mvEngine* e = engine();
    mvSound* s = engineSound(e);
    e->active = 0;
    e->angularSpeed = 314.159f;
    e->setThrottle(1);
    e->addLoad(100);
    e->update(0.05f);
    // 314.159 x 60 / 2 pi is 2999.997, so rounding to the nearest would give 3000 here.
    EXPECT_EQ(e->rpm, 2999);
    EXPECT_EQ(e->angularSpeed, 314.159f) << "an inactive engine keeps its speed";
    EXPECT_EQ(e->load, 100) << "and its load";
    // The seed is not set here, so only the range of the spread can be checked: 0.9 to 1.1 times
    // 0.921.
    EXPECT_GT(s->pitch(), 0.9f * (0.45f + 0.0015f * 314.159f) - 1e-5f) << "its sound still follows the speed";
    EXPECT_LT(s->pitch(), 1.1f * (0.45f + 0.0015f * 314.159f) + 1e-5f);
}

TEST_F(EngineTest, FuelRunsOutAndBrokenEnginesTakeNoThrottle) {
    mvEngine* e = engine();
    e->fuelConsumption = 2;
    e->fuelAmount = 0.05f;
    e->setThrottle(1);
    e->update(0.02f);
    // An update burns consumption x throttle x dt = 2 x 1 x 0.02 = 0.04. The next one wants 0.04
    // again with only 0.01 left, which is why the amount has to be clamped.
    EXPECT_NEAR(e->fuelAmount, 0.01f, 1e-6f);
    e->update(0.02f);
    EXPECT_EQ(e->fuelAmount, 0) << "never below 0";
    EXPECT_EQ(e->acceleration, 1) << "a throttle set before the fuel ran out stays";
    // The empty tank is noticed when the throttle is set, not when the fuel is burnt, so the same
    // call that gave 1 before now gives 0.
    e->setThrottle(1);
    EXPECT_EQ(e->acceleration, 0);

    mvEngine* broken = engine();
    broken->broken = 1;
    broken->setThrottle(0.7f);
    EXPECT_EQ(broken->acceleration, 0);
    mvEngine* odd = engine();
    // A NaN or infinite throttle has to stop here, since it would otherwise spread into speed,
    // fuel and sound.
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        odd->setThrottle(bad);
        EXPECT_EQ(odd->acceleration, 0);
    }
}

TEST_F(EngineTest, SoundSpreadTakesTwoDrawsInOrder) {
    mvEngine* e = engine();
    mvSound* s = engineSound(e);
    run(*e, 20, 0.01f);
    mvSrand(1234);
    // The first draw is for pitch and the second for volume. The third is kept to prove that the
    // update takes exactly two: if it took more or fewer, the mvRand() after it would return
    // another number.
    const float r1 = float(mvRand()) / 32767;
    const float r2 = float(mvRand()) / 32767;
    const int32_t third = mvRand();
    mvSrand(1234);
    e->setThrottle(0.5f);
    // Switched off, the engine keeps its speed, so the expected pitch can be computed from
    // angularSpeed after the update.
    e->active = 0;
    e->update(0.01f);
    EXPECT_FLOAT_EQ(s->pitch(), (0.9f + 0.2f * r1) * (0.45f + 0.0015f * e->angularSpeed));
    EXPECT_FLOAT_EQ(s->volumeFactor(), (0.9f + 0.2f * r2) * (0.8f + 0.2f * 0.5f));
    EXPECT_EQ(mvRand(), third);
    // Idle pitch stays within the spread whatever the draws.
    e->active = 1;
    e->setThrottle(0);
    for (int i = 0; i < 500; ++i) {
        e->update(0.01f);
        // At idle the pitch is 0.45 + 0.0015 x 48.106 = 0.5222 before the spread, hence 0.46994 to
        // 0.57438 after it.
        EXPECT_GE(s->pitch(), 0.4699f);
        EXPECT_LE(s->pitch(), 0.5745f);
    }
    // A deleted sound is skipped.
    s->destroyAndRelease();
    e->update(0.01f);
    EXPECT_EQ(e->sound(), nullptr);
}

TEST_F(EngineTest, TakesItsOwnersMatrixAndUpdatesItsChildren) {
    auto* object = attach(new mvObject(&root));
    object->setPosition({1, 2, 3});
    // The object is updated first so that its matrix holds the new position before the engine
    // takes it.
    object->update(0.01f);
    mvEngine* e = engine(object);
    make(e, "child");
    e->update(0.01f);
    EXPECT_TRUE(matrixNear(e->matrix(), object->matrix()));
    EXPECT_EQ(log, (std::vector<std::string>{"child"}));
}

TEST_F(EngineTest, ScriptMembers) {
    mvEngine* e = engine();
    mvSound* s = sound(&root);
    set(*e, "sound", makeVObject(s));
    EXPECT_EQ(e->sound(), s);
    set(*e, "sound", makeVInt(mvHandleRegistry::handleOf(s)));
    EXPECT_EQ(e->sound(), nullptr) << "a number is no sound";
    set(*e, "sound", makeVObject(e));
    EXPECT_EQ(e->sound(), nullptr) << "an engine is no sound";
    // An empty sound still reads as an object value, so scripts see one type whether or not a
    // sound is set.
    EXPECT_EQ(result(*e, "sound")->typeId(), VT_OBJECT);
    set(*e, "active", makeVBool(false));
    set(*e, "broken", makeVInt(1));
    set(*e, "power", makeVFloat(5000));
    set(*e, "fuelAmount", makeVFloat(0.5f));
    set(*e, "fuelConsumption", makeVFloat(0.25f));
    EXPECT_EQ(e->active, 0);
    EXPECT_EQ(e->broken, 1);
    EXPECT_EQ(e->power, 5000);
    EXPECT_EQ(e->fuelAmount, 0.5f);
    EXPECT_EQ(e->fuelConsumption, 0.25f);
    EXPECT_EQ(call(*e, "active"), "false");
    EXPECT_EQ(call(*e, "broken"), "true");
    e->angularSpeed = 314.159f;
    // The engine was switched off above, so the speed stays at 314.159 and only rpm is worked out
    // anew.
    e->update(0.01f);
    EXPECT_EQ(call(*e, "rpm"), "2999");
    e->acceleration = 0.25f;
    EXPECT_EQ(result(*e, "acceleration")->toFloat(), 0.25f);
}

TEST_F(EngineTest, RocketPushesItsBodyAlongTheTurnedDirection) {
    mvPhysics* world = makeWorld();
    world->gravity = {};
    RecordingBody* body = box(world, {0, 0, 0}, {2, 2, 2}, 10);
    body->setOrientation(mvQuaternion(MV_PI / 2, mvVector3(0, 1, 0)));
    body->update(0);
    auto* rocket = attach(new mvRocketEngine(body));
    ValueRef x(makeVFloat(0)), y(makeVFloat(0)), z(makeVFloat(5)), minus(makeVFloat(-3));
    ValueRef none(rocket->callMethod("setPosition", nullptr, mvArgList{x.get(), y.get(), z.get()}));
    EXPECT_TRUE(vectorNear(rocket->position, {0, 0, 1}));
    none = ValueRef(rocket->callMethod("setDirection", nullptr, mvArgList{minus.get(), x.get(), y.get()}));
    EXPECT_TRUE(vectorNear(rocket->direction, {-1, 0, 0}));
    mvSound* s = engineSound(rocket);
    rocket->power = 1000;
    rocket->fuelConsumption = 1;
    rocket->update(0.1f);
    EXPECT_TRUE(vectorNear(body->force, {}, 0)) << "no throttle, no push";
    EXPECT_TRUE(s->isSuppressed()) << "silent while not accelerating";
    rocket->setThrottle(0.5f);
    mvSrand(7);
    const float r = float(mvRand()) / 32767;
    mvSrand(7);
    rocket->update(0.1f);
    // The quarter turn about +Y takes -X to -Z and +Z to -X, so the push is (0, 0, -500) at the
    // arm (-1, 0, 0).
    const mvVector3 d = body->orientation.rotate({-1, 0, 0});
    const mvVector3 p = body->orientation.rotate({0, 0, 1});
    EXPECT_TRUE(vectorNear(body->force, d * 500, 1e-3f));
    // Torque is force x arm, not arm x force, to match the rotation sense in which a positive
    // angle about +Y turns the nose right. Here it is (0, 500, 0): pushing the left side forward
    // turns the body right.
    EXPECT_TRUE(vectorNear(body->torque, (d * 500).cross(p), 1e-3f));
    // Half throttle for 0.1 s at a consumption of 1 burns 0.05 of the full 1.
    EXPECT_NEAR(rocket->fuelAmount, 0.95f, 1e-6f);
    EXPECT_FALSE(s->isSuppressed());
    EXPECT_FLOAT_EQ(s->volumeFactor(), (0.9f + 0.2f * r) * 0.5f);
    EXPECT_EQ(rocket->rpm, 0);
    // An owner that is no body is not pushed.
    auto* loose = attach(new mvRocketEngine(&root));
    loose->setThrottle(1);
    EXPECT_TRUE(loose->update(0.1f));
}

TEST_F(EngineTest, PropellerPushesAgainstTheFlowAndLoadsItsEngine) {
    mvPhysics* world = makeWorld();
    world->gravity = {};
    RecordingBody* body = box(world, {0, 0, 0}, {2, 2, 2}, 10);
    mvEngine* e = engine(body);
    auto* prop = attach(new mvPropeller(body));
    prop->setPosition({0, 0, -1});
    set(*prop, "engine", makeVObject(e));
    ASSERT_EQ(prop->engine(), e);
    e->angularSpeed = 300;
    e->active = 0;
    prop->update(0.01f);
    EXPECT_TRUE(vectorNear(body->force, {0, 0, -6000}, 1e-2f)) << "0.2 x 300 x 100 against the flow";
    EXPECT_TRUE(vectorNear(body->torque, {}, 1e-3f)) << "on the axis through the centre";
    EXPECT_FLOAT_EQ(e->load, 6000);
    // One update spins it by w x dt = 300 x 0.01 = 3 radians about its own z axis.
    EXPECT_TRUE(quaternionNear(prop->orientation, mvQuaternion(3, mvVector3(0, 0, 1)), 1e-5f));
    // Moving against the flow direction at flowspeed x w: no thrust, no load.
    body->force = {};
    e->load = 0;
    // The flow speed is 0.2 x 300 = 60, so at -60 the body already moves as fast as the propeller
    // can push it.
    body->velocity = {0, 0, -60};
    prop->update(0.01f);
    EXPECT_TRUE(vectorNear(body->force, {}, 1e-2f));
    EXPECT_EQ(e->load, 0);
    // The spin angle stays within a turn after many turns.
    for (int i = 0; i < 100000; ++i) prop->update(0.05f);
    EXPECT_LT(std::fabs(prop->spinAngle), MV_TWO_PI);
    // Engine members take engines only; a deleted engine is skipped.
    set(*prop, "engine", makeVObject(body));
    EXPECT_EQ(prop->engine(), nullptr);
    set(*prop, "engine", makeVObject(e));
    e->destroyAndRelease();
    body->force = {};
    EXPECT_TRUE(prop->update(0.01f));
    EXPECT_TRUE(vectorNear(body->force, {}, 0));
}

} // namespace
