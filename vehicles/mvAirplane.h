// mvAirplane: a tyre vehicle that flies with its wings (children of the body, which make the
// lift) and engines. Each update it turns the controls the previous update left into aileron,
// elevator and rudder deflections whose authority falls above 75 m/s, throttles of its primary
// and secondary engines, nose-wheel steering and a wheel brake. It can carry an autopilot that
// holds a heading. Its state is 4 bytes (airspeed, first engine's speed, five controls) before
// the tyre vehicle's.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "script/mvWeak.h"
#include "vehicles/mvTyreVehicle.h"

class mvAutoPilot;
class mvEngine;
class mvWing;

// The airplane's control layout (mvControlType::Airplane): six little-endian f32.
namespace mvAirplaneControl {
constexpr int32_t Roll = 0;               // -1 to 1: ailerons, and half of it on the rudder
constexpr int32_t Yaw = 1;                // -1 to 1: rudder and steered tyres
constexpr int32_t Pitch = 2;              // -1 to 1: elevators
constexpr int32_t Throttle = 3;           // 0 to 1: primary engines
constexpr int32_t SecondaryThrottle = 4;  // 0 to 1: secondary engines
constexpr int32_t Brake = 5;              // 0 to 1: braked tyres
constexpr int32_t Count = 6;
} // namespace mvAirplaneControl

class mvAirplane : public mvTyreVehicle {
public:
    // Bytes the airplane writes before the tyre vehicle's state.
    static constexpr int32_t STATE_PREFIX = 4;

    explicit mvAirplane(mvModule* owner);

    const char* className() const override { return "mvAirplane"; }
    static const mvMembers<mvAirplane>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // Acts on the controls the previous update left (speed, steering, brake, throttles,
    // surfaces), then the tyre vehicle's update, in which the driver refills them.
    bool update(float dt) override;
    // Speed byte (saturating), first primary engine's speed byte (0 without one), controls 0..4
    // in 3-bit fields, then the tyre vehicle's state; nothing when that does not fit the entry.
    void writeState(uint8_t* out, int32_t* length, int32_t counter) override;
    // Ignores a block under 4 bytes. Sets the speed, the first primary engine's speed (and
    // clears its active flag), the controls 0..4 while driverless, then the tyre vehicle's state.
    void readState(const uint8_t* data, int32_t length, float interval) override;
    mvStateForm stateForm() const override { return {mvStateKind::Airplane, tyreCount()}; }

    // The autopilot child, made on the first call (not seated as the driver).
    mvAutoPilot* autopilot();
    // Deflection factor of the surfaces at a speed: 0.25 up to 75 m/s, less above.
    static float authority(float speed);
    // Steering angle of steered tyres for a yaw control at a speed: 0.7 rad up to 8 m/s.
    static float steeringAngle(float yaw, float speed);
    float control(int32_t index) const;
    void setControl(int32_t index, float value);

    // Forward airspeed (along the nose), updated while the body is active.
    float speed = 0;
    // Length of the body velocity, updated every update.
    float velocityLength = 0;
    std::vector<mvWeak<mvEngine>> primaryEngines;
    std::vector<mvWeak<mvEngine>> secondaryEngines;
    std::vector<mvWeak<mvWing>> elevators;
    std::vector<mvWeak<mvWing>> ailerons;
    mvWeak<mvWing> rudder;

private:
    mvEngine* firstPrimaryEngine() const;

    std::array<uint8_t, 4 * mvAirplaneControl::Count> m_controlBytes{};
    mvWeak<mvAutoPilot> m_autopilot;
};
