/*
 * Turns the car's stored controls into steering angles and forces on the body. An update measures
 * the speed along the nose, adds downforce, then goes through the tyres, and leaves the rest to
 * the tyre vehicle's update. The forces have to be added before that call, which also brings in
 * the next controls.
 */
#include "vehicles/mvCar.h"

#include <cmath>

#include "core/mvBinary.h"
#include "core/mvMathUtil.h"
#include "script/mvValueFactory.h"
#include "vehicles/mvTyre.h"

namespace {

constexpr float DOWNFORCE_PER_SPEED = 200;
constexpr float MAX_STEER = 0.7f;
// Above this speed the steering angle shrinks by STEER_FADE per m/s.
constexpr float STEER_FULL_SPEED = 8;
constexpr float STEER_FADE = 0.2f;
constexpr float DRIVE_FORCE = 5000;

} // namespace

mvCar::mvCar(mvModule* owner) : mvTyreVehicle(owner) {
    controls = {mvControlType::Car, m_controlBytes.data(), uint32_t(m_controlBytes.size())};
}

// A speed written by script lasts until the next update recomputes it.
const mvMembers<mvCar>& mvCar::members() {
    using M = mvMember<mvCar>;
    static const mvMembers<mvCar> table(&mvTyreVehicle::members(), {
        M::property("speed", [](mvCar& c) { return makeVFloatPtr(&c.speed, &c); },
                    [](mvCar& c, mvVariant* v) { c.speed = v->toFloat(); }),
    });
    return table;
}

float mvCar::steeringAngle(float steering, float speed) {
    // At 13 m/s full steering gives 0.7 / (1 + 0.2 x 5) = 0.35 rad; reversing fades it alike.
    return steering * MAX_STEER / (1 + STEER_FADE * maxValue(0.0f, std::fabs(speed) - STEER_FULL_SPEED));
}

float mvCar::control(int32_t index, float lo, float hi) const {
    const float value = loadLittleEndian<float>(m_controlBytes.data() + 4 * index);
    return std::isfinite(value) ? clampValue(value, lo, hi) : 0.0f;
}

bool mvCar::update(float dt) {
    const float steering = control(mvCarControl::Steering, -1, 1);
    const float accelerate = control(mvCarControl::Accelerate, 0, 1);
    const float brake = control(mvCarControl::Brake, 0, 1);
    const mvVector3 nose = orientation.rotate(mvVector3(0, 0, -1));
    speed = velocity.normalized().dot(nose) * velocity.length();
    const bool forces = hasUsableMass();
    // Presses along the body's own down axis, so it tilts with the car; 30 m/s in either direction
    // gives 6000.
    if (forces) force -= orientation.rotate(mvVector3(0, 1, 0)) * (std::fabs(speed) * DOWNFORCE_PER_SPEED);
    const float steer = steeringAngle(steering, speed);
    forEachTyre([&](mvTyre& tyre) {
        if (tyre.flags & mvTyreFlag::CarSteer) tyre.steerAngle = steer;
        // Steering is set even in the air or without usable mass; the forces below need both
        // contact and mass.
        if (!forces || !tyre.inContact) return;
        // The force is per tyre: two grounded driving tyres at half throttle push with 2500 each.
        if (tyre.flags & mvTyreFlag::CarAccelerate) addForceAtPoint(nose * (accelerate * DRIVE_FORCE), tyre.contactOffset);
        if (tyre.flags & mvTyreFlag::CarBrake) addForceAtPoint(nose * (brake * -DRIVE_FORCE), tyre.contactOffset);
    });
    return mvTyreVehicle::update(dt);
}
