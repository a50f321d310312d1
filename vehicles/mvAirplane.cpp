/*
 * Flies an airplane from a block of float controls: update() turns them into tyre steering, brake
 * force, engine throttles and wing angles, then hands on to the tyre vehicle's own step. The
 * signed speed along the nose weakens steering and surfaces as it grows. writeState() packs speed,
 * engine spin and coarse controls in front of the base class's state and readState() unpacks the
 * same layout, so the two must change together. Wings and engines are held by weak references that
 * scripts assign through the member table.
 */
#include "vehicles/mvAirplane.h"

#include <cmath>

#include "core/mvBinary.h"
#include "core/mvMathUtil.h"
#include "physics/mvWing.h"
#include "script/mvValueFactory.h"
#include "vehicles/mvAutoPilot.h"
#include "vehicles/mvEngine.h"
#include "vehicles/mvTyre.h"
#include "vehicles/mvVehicleArgs.h"

namespace {

constexpr float MAX_STEER = 0.7f;
// Above this speed the steering angle shrinks by STEER_FADE per m/s.
constexpr float STEER_FULL_SPEED = 8;
constexpr float STEER_FADE = 0.2f;
// Applied in full at every braking tyre in contact, not shared among them.
constexpr float BRAKE_FORCE = 5000;
constexpr float MAX_DEFLECTION = 0.25f;
// Above this speed the surfaces' authority shrinks by AUTHORITY_FADE per m/s.
constexpr float AUTHORITY_FULL_SPEED = 75;
constexpr float AUTHORITY_FADE = 0.0075f;
// The state's speed byte is speed x 1.2, the engine byte angular speed x 0.4 (read back x 2.5).
constexpr float SPEED_SCALE = 1.2f;
constexpr float ENGINE_SCALE = 0.4f;
constexpr float ENGINE_UNSCALE = 2.5f;
// Room of one state entry.
constexpr int32_t STATE_ROOM = 255;
constexpr int32_t FIELD_BITS = 3;
// Five fields of 3 bits take 15 bits, so one uint16_t holds them; a sixth would not fit.
constexpr int32_t SENT_CONTROLS = 5;

// A non-finite control counts as 0.
float finiteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

// The low byte of trunc(value), saturating at 0 and 255 (NaN gives 0).
uint8_t saturatedByte(float value) { return uint8_t(clampValue(saturateToInt(value), 0, 255)); }

// Field 0..6 of a control: trunc(3c + 3) after clamping c to its range.
uint16_t controlField(float value, float lo) {
    const float c = clampValue(finiteOrZero(value), lo, 1.0f);
    // A control of 0.5 gives 4.5, cut to 4, which readState() turns into 4 / 3 - 1, about 0.33; 0
    // gives 3 and comes back as 0.
    return uint16_t(clampValue(saturateToInt(3 * c + 3), 0, 6));
}

// Entries whose object is gone are skipped, so the lists need no tidying.
template <class T> void setAll(const std::vector<mvWeak<T>>& list, auto&& action) {
    for (const mvWeak<T>& entry : list)
        if (T* object = entry.get()) action(*object);
}

} // namespace

mvAirplane::mvAirplane(mvModule* owner) : mvTyreVehicle(owner) {
    // The control block points into this object's own bytes, the same ones control() and
    // setControl() use.
    controls = {mvControlType::Airplane, m_controlBytes.data(), uint32_t(m_controlBytes.size())};
}

const mvMembers<mvAirplane>& mvAirplane::members() {
    using M = mvMember<mvAirplane>;
    static const mvMembers<mvAirplane> table(&mvTyreVehicle::members(), {
        M::get("speed", [](mvAirplane& a) { return makeVFloatPtr(&a.speed, &a); }),
        M::get("velocity", [](mvAirplane& a) { return makeVFloatPtr(&a.velocityLength, &a); }),
        M::get("autopilot", [](mvAirplane& a) { return makeVObject(a.autopilot()); }),
        M::setter("elevators", [](mvAirplane& a, mvVariant* v) { a.elevators = objectListArg<mvWing>(v); }),
        M::setter("ailerons", [](mvAirplane& a, mvVariant* v) { a.ailerons = objectListArg<mvWing>(v); }),
        M::setter("primary_engines", [](mvAirplane& a, mvVariant* v) { a.primaryEngines = objectListArg<mvEngine>(v); }),
        M::setter("secondary_engines",
                  [](mvAirplane& a, mvVariant* v) { a.secondaryEngines = objectListArg<mvEngine>(v); }),
        M::setter("rudder", [](mvAirplane& a, mvVariant* v) { a.rudder = weakObjectArg<mvWing>(v); }),
    });
    return table;
}

// Makes the autopilot on first use, and again if the earlier one is gone; a destroyed airplane
// gets null. The weak reference is stored before attaching and read back after it, so the result
// is null should the pilot not outlive that call.
mvAutoPilot* mvAirplane::autopilot() {
    if (mvAutoPilot* existing = m_autopilot.get()) return existing;
    if (isDestroyed()) return nullptr;
    auto* made = new mvAutoPilot(this);
    m_autopilot = mvWeak<mvAutoPilot>(made);
    made->attachToOwner();
    return m_autopilot.get();
}

// Full deflection of 0.25 up to 75 m/s; at 175 m/s the divisor is 1.75, leaving about 0.14.
float mvAirplane::authority(float airspeed) {
    return MAX_DEFLECTION / (1 + AUTHORITY_FADE * maxValue(0.0f, std::fabs(airspeed) - AUTHORITY_FULL_SPEED));
}

// At 13 m/s the divisor is 1 + 0.2 x 5 = 2, so full yaw steers 0.35 instead of 0.7.
float mvAirplane::steeringAngle(float yaw, float airspeed) {
    return yaw * MAX_STEER / (1 + STEER_FADE * maxValue(0.0f, std::fabs(airspeed) - STEER_FULL_SPEED));
}

float mvAirplane::control(int32_t index) const {
    return loadLittleEndian<float>(m_controlBytes.data() + 4 * index);
}

void mvAirplane::setControl(int32_t index, float value) {
    storeLittleEndian(m_controlBytes.data() + 4 * index, value);
}

// Null as well when the first entry's object is gone, even if later engines still exist.
mvEngine* mvAirplane::firstPrimaryEngine() const {
    return primaryEngines.empty() ? nullptr : primaryEngines.front().get();
}

bool mvAirplane::update(float dt) {
    using namespace mvAirplaneControl;
    const float roll = control(Roll);
    const float yaw = control(Yaw);
    const float pitch = control(Pitch);
    const mvVector3 nose = orientation.rotate(mvVector3(0, 0, -1));
    velocityLength = velocity.length();
    // Negative when moving backwards. An inactive body keeps its last speed, which may have come
    // from readState().
    if (active) speed = velocity.normalized().dot(nose) * velocityLength;

    const float steer = steeringAngle(finiteOrZero(yaw), speed);
    const float brake = finiteOrZero(control(Brake));
    const bool forces = hasUsableMass();
    // The sign makes the force oppose movement along the nose, forwards or backwards.
    const float brakeForce = float(signOf(velocity.dot(nose))) * brake * -BRAKE_FORCE;
    forEachTyre([&](mvTyre& tyre) {
        if (tyre.flags & mvTyreFlag::AirplaneSteer) tyre.steerAngle = steer;
        if (forces && tyre.inContact && (tyre.flags & mvTyreFlag::AirplaneBrake) && brakeForce != 0)
            addForceAtPoint(nose * brakeForce, tyre.contactOffset);
    });
    const float throttle = control(Throttle);
    const float secondaryThrottle = control(SecondaryThrottle);
    setAll(primaryEngines, [&](mvEngine& engine) { engine.setThrottle(throttle); });
    setAll(secondaryEngines, [&](mvEngine& engine) { engine.setThrottle(secondaryThrottle); });

    // A control that is not a number leaves its surfaces as they are.
    const float k = authority(speed);
    const float aileron = k * roll;
    if (std::isfinite(aileron)) setAll(ailerons, [&](mvWing& wing) { wing.setAngle(-aileron); });
    const float elevator = k * pitch;
    if (std::isfinite(elevator)) setAll(elevators, [&](mvWing& wing) { wing.setAngle(-elevator); });
    // Half the aileron angle is mixed into the rudder. Full yaw and roll at low speed sum to 0.25
    // + 0.125, clamped to 0.25.
    const float rudderAngle = clampValue(k * yaw + 0.5f * aileron, -MAX_DEFLECTION, MAX_DEFLECTION);
    // An infinite sum was clamped to the limit above, so only NaN has to be kept out.
    if (!std::isnan(rudderAngle))
        if (mvWing* wing = rudder.get()) wing->setAngle(rudderAngle);

    return mvTyreVehicle::update(dt);
}

void mvAirplane::writeState(uint8_t* out, int32_t* length, int32_t counter) {
    // Counts one byte per tyre; when the entry would not fit, nothing is written and length stays
    // as it was.
    if (tyreCount() > STATE_ROOM - STATE_PREFIX - STATE_SIZE) return;
    // Backward speed is sent as 0, and anything from 212.5 m/s up as 255.
    out[0] = saturatedByte(maxValue(0.0f, speed * SPEED_SCALE));
    const mvEngine* engine = firstPrimaryEngine();
    out[1] = engine ? saturatedByte(engine->angularSpeed * ENGINE_SCALE) : 0;
    uint16_t fields = 0;
    for (int32_t i = 0; i < SENT_CONTROLS; ++i) {
        // Controls from Throttle on start at 0, so their fields run from 3 to 6 and readState()
        // decodes both kinds alike.
        const float lo = i < mvAirplaneControl::Throttle ? -1.0f : 0.0f;
        fields = uint16_t(fields | controlField(control(i), lo) << (FIELD_BITS * i));
    }
    storeLittleEndian(out + 2, fields);
    *length += STATE_PREFIX;
    mvTyreVehicle::writeState(out + STATE_PREFIX, length, counter);
}

void mvAirplane::readState(const uint8_t* data, int32_t length, float interval) {
    if (!data || length < STATE_PREFIX) return;
    speed = float(data[0]) / SPEED_SCALE;
    if (mvEngine* engine = firstPrimaryEngine()) {
        engine->angularSpeed = float(data[1]) * ENGINE_UNSCALE;
        engine->active = 0;
    }
    // With a driver aboard the airplane keeps its present controls and takes only speed and engine
    // spin from the prefix.
    if (!driver()) {
        const uint16_t fields = loadLittleEndian<uint16_t>(data + 2);
        for (int32_t i = 0; i < SENT_CONTROLS; ++i) {
            // Three bits can hold 7, which writeState() does not produce; it counts as 6, full
            // control.
            const int32_t field = minValue((fields >> (FIELD_BITS * i)) & 7, 6);
            setControl(i, float(field) / 3 - 1);
        }
    }
    mvTyreVehicle::readState(data + STATE_PREFIX, length - STATE_PREFIX, interval);
}
