/*
 * Models an engine that spins up under throttle and load, and a rocket that pushes its owner
 * directly. The throttle is stored by setThrottle and read by update, which also burns fuel and
 * varies the sound. The two updates share the fuel, matrix and sound helpers, but the rocket's
 * goes straight to the module's update, so it leaves angular speed and rpm alone.
 */
#include "vehicles/mvEngine.h"

#include <cmath>

#include "audio/mvSound.h"
#include "core/mvMathUtil.h"
#include "core/mvRandom.h"
#include "physics/mvObjectArg.h"
#include "physics/mvPhysObj.h"
#include "script/mvValueFactory.h"
#include "vehicles/mvVehicleArgs.h"

namespace {

// A random fraction in 0..1.
float randomFraction() { return float(mvRand()) / float(MV_RAND_MAX); }

} // namespace

mvEngine::mvEngine(mvModule* owner) : mvModule(owner) {}

const mvMembers<mvEngine>& mvEngine::members() {
    using M = mvMember<mvEngine>;
    static const mvMembers<mvEngine> table(&mvModule::members(), {
        M::get("rpm", [](mvEngine& e) { return makeVIntPtr(&e.rpm, &e); }),
        M::property("sound", [](mvEngine& e) { return makeVObject(e.sound()); },
                    [](mvEngine& e, mvVariant* v) { e.m_sound = weakObjectArg<mvSound>(v); }),
        M::property("active", [](mvEngine& e) { return makeVBool(e.active != 0); },
                    [](mvEngine& e, mvVariant* v) { e.active = v->toBool() ? 1 : 0; }),
        M::property("broken", [](mvEngine& e) { return makeVBool(e.broken != 0); },
                    [](mvEngine& e, mvVariant* v) { e.broken = v->toBool() ? 1 : 0; }),
        M::get("acceleration", [](mvEngine& e) { return makeVFloatPtr(&e.acceleration, &e); }),
        M::property("power", [](mvEngine& e) { return makeVFloatPtr(&e.power, &e); },
                    [](mvEngine& e, mvVariant* v) { e.power = v->toFloat(); }),
        M::property("fuelAmount", [](mvEngine& e) { return makeVFloatPtr(&e.fuelAmount, &e); },
                    [](mvEngine& e, mvVariant* v) { e.fuelAmount = v->toFloat(); }),
        M::property("fuelConsumption", [](mvEngine& e) { return makeVFloatPtr(&e.fuelConsumption, &e); },
                    [](mvEngine& e, mvVariant* v) { e.fuelConsumption = v->toFloat(); }),
    });
    return table;
}

// Null once the sound is gone, as the engine holds it weakly; both updates test for that.
mvSound* mvEngine::sound() const { return m_sound.get(); }

void mvEngine::setSound(mvSound* engineSound) { m_sound = mvWeak<mvSound>(engineSound); }

// A non-finite value counts as 0, and an empty or broken engine takes no throttle. The value is
// not clamped here.
void mvEngine::setThrottle(float value) {
    acceleration = std::isfinite(value) ? value : 0.0f;
    if (fuelAmount == 0 || broken) acceleration = 0;
}

// Loads add up until an active update spends and clears them.
void mvEngine::addLoad(float value) { load += value; }

void mvEngine::takeOwnerMatrix() {
    if (m_owner) m_matrix = m_owner->matrix();
}

void mvEngine::burnFuel(float dt) {
    // Stopping at exactly 0 matters, because setThrottle tests for an empty tank by equality.
    // Consumption 2 at throttle 0.5 burns 0.02 in a step of 0.02 s.
    fuelAmount = maxValue(0.0f, fuelAmount - fuelConsumption * acceleration * dt);
}

bool mvEngine::update(float dt) {
    if (active) {
        float w = angularSpeed;
        // Torque curve, topping at w = 250; the throttle asks for up to twice its value of it.
        const float curve = 2.5f - square(w - 300) * 0.00002f - w * 0.002f;
        // The curve gives 0.7 at rest and 1.95 at its top, so full throttle, asking for 2, is
        // always capped. Above about 562 the curve is negative and slows the engine even at zero
        // throttle.
        const float torque = 2 * acceleration > curve ? curve : 2 * acceleration;
        // The idle term pushes below a speed of about 48 and brakes above it.
        const float idle = 20 / (w + 12.5f) - 0.33f;
        w = w + power * torque * dt * 0.005f + power * dt * idle * 0.004f - dt * load * 0.08f;
        // Written so that a NaN speed also falls back to MIN_SPEED.
        angularSpeed = w > MIN_SPEED ? w : MIN_SPEED;
        load = 0;
        burnFuel(dt);
    }
    // Converts radians per second to turns per minute, also while switched off: 250 gives 2387.
    rpm = saturateToInt(angularSpeed / 6.2831855f * 60);
    if (mvSound* engineSound = sound()) {
        // Pitch and volume get separate random factors from 0.9 to 1.1, so the sound wavers; at
        // speed 250 the pitch lies between about 0.74 and 0.91.
        const float pitchSpread = 0.9f + 0.2f * randomFraction();
        const float volumeSpread = 0.9f + 0.2f * randomFraction();
        engineSound->setPitch(pitchSpread * (0.45f + 0.0015f * angularSpeed));
        engineSound->setVolumeFactor(volumeSpread * (0.8f + 0.2f * acceleration));
    }
    takeOwnerMatrix();
    return mvModule::update(dt);
}

mvRocketEngine::mvRocketEngine(mvModule* owner) : mvEngine(owner) {}

const mvMembers<mvRocketEngine>& mvRocketEngine::members() {
    using M = mvMember<mvRocketEngine>;
    static const mvMembers<mvRocketEngine> table(&mvEngine::members(), {
        M::method("setDirection", 3, [](mvRocketEngine& r, const mvArgList& args) -> mvVariant* {
            // Unit length leaves the size of the thrust to power times throttle.
            r.direction = vectorArg(args, 0).normalized();
            return nullptr;
        }),
        M::method("setPosition", 3, [](mvRocketEngine& r, const mvArgList& args) -> mvVariant* {
            r.position = vectorArg(args, 0).normalized();
            return nullptr;
        }),
    });
    return table;
}

bool mvRocketEngine::update(float dt) {
    // Has to come first, since position and direction are turned into world axes with this matrix.
    takeOwnerMatrix();
    if (auto* body = dynamic_cast<mvPhysObj*>(m_owner)) {
        // Switched off it pushes with nothing, so a body it held up at rest wakes and falls.
        mvVector3 thrust;
        const mvVector3 p = m_matrix.transformDirection(position);
        if (active) thrust = m_matrix.transformDirection(direction) * (power * acceleration);
        body->pullSteady(thrust, p, held);
    }
    if (active) burnFuel(dt);
    if (mvSound* engineSound = sound()) {
        engineSound->setAudible(acceleration > 0);
        // The volume follows the throttle: at 0.5 it varies between 0.45 and 0.55.
        engineSound->setVolumeFactor((0.9f + 0.2f * randomFraction()) * acceleration);
    }
    return mvModule::update(dt);
}
