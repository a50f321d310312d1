// mvAutoPilot: flies an airplane on a heading. As a vehicle it has a 16-byte control record that
// its own driver fills (turn rate, pitch, throttle, brake); as the airplane's driver it banks the
// airplane toward its target heading, yaws on the heading error and passes pitch, throttle and
// brake through. Only the airplane creates it (on the first read of its "autopilot").
#pragma once

#include <array>
#include <cstdint>

#include "vehicles/mvVehicle.h"

// The autopilot's control layout (mvControlType::AutoPilot): four little-endian f32.
namespace mvAutoPilotControl {
constexpr int32_t TurnRate = 0;  // -1 to 1, radians per second added to the target heading
constexpr int32_t Pitch = 1;     // -1 to 1, the airplane's pitch
constexpr int32_t Throttle = 2;  // 0 to 1, the airplane's primary throttle
constexpr int32_t Brake = 3;     // 0 to 1, the airplane's wheel brake
constexpr int32_t Count = 4;
} // namespace mvAutoPilotControl

class mvAutoPilot : public mvVehicle, public mvDriver {
public:
    // The largest bank it steers to: 0.95 x pi/2.
    static constexpr float MAX_BANK = 1.4922565f;

    explicit mvAutoPilot(mvModule* owner);

    const char* className() const override { return "mvAutoPilot"; }

    // Unseats itself from the airplane it drives while both are whole, then the vehicle's.
    void destroy() override;
    // Moves the target heading by the turn rate (kept in (-pi, pi]; a non-finite rate counts as
    // 0), then the vehicle's update, in which its own driver refills its controls.
    bool update(float dt) override;
    // Writes an airplane's controls 0, 1, 2, 3 and 5 (control 4 untouched); a buffer of another
    // layout or shorter than 24 bytes, or a controlled module without an orientation, is left
    // as it is.
    void fillControls(mvModule* object, uint32_t typeCode, uint8_t* buffer, int32_t length, float dt) override;

    // Control i of the autopilot's own record, as its driver wrote it.
    float control(int32_t index) const;

    // Radians; the heading whose back axis points along +z is 0.
    float targetHeading = 0;

private:
    std::array<uint8_t, 4 * mvAutoPilotControl::Count> m_controlBytes{};
};
