// mvCar: a tyre vehicle driven by steering, accelerating and braking. Tyres flagged CAR_STEER
// take the steering angle; grounded CAR_ACCELERATE tyres push along the nose and grounded
// CAR_BRAKE tyres push back along it (at rest braking drives backward). A downforce that grows
// with speed presses the car onto the road.
#pragma once

#include <array>
#include <cstdint>

#include "vehicles/mvTyreVehicle.h"

// The car's control layout (mvControlType::Car): five little-endian f32.
namespace mvCarControl {
constexpr int32_t Steering = 0;    // -1 (left) to 1 (right)
constexpr int32_t Accelerate = 1;  // 0 to 1
constexpr int32_t Brake = 2;       // 0 to 1
constexpr int32_t Handbrake = 3;   // 0 or 1; written by drivers, read by nothing
constexpr int32_t Count = 5;       // the fifth is not used
} // namespace mvCarControl

class mvCar : public mvTyreVehicle {
public:
    explicit mvCar(mvModule* owner);

    const char* className() const override { return "mvCar"; }
    static const mvMembers<mvCar>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // Acts on the controls the previous update left (speed, downforce, steering, drive, brake),
    // then the tyre vehicle's update, in which the driver refills them.
    bool update(float dt) override;

    // The steering angle of steered tyres for a steering control at a speed: the full 0.7 rad
    // up to 8 m/s, less above.
    static float steeringAngle(float steering, float speed);
    // Control i of the buffer: a non-finite value counts as 0, then clamped to lo..hi.
    float control(int32_t index, float lo, float hi) const;

    // The body velocity along the nose, m/s; computed every update.
    float speed = 0;

private:
    std::array<uint8_t, 4 * mvCarControl::Count> m_controlBytes{};
};
