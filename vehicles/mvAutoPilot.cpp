/*
 * Steers an airplane toward a target heading while being itself a vehicle with its own controls.
 * Its update turns the stored rate into a new target heading before the base update, so a rate
 * acts one update after it was written. When the airplane asks for controls, fillControls measures
 * heading and roll from the orientation and writes proportional corrections.
 */
#include "vehicles/mvAutoPilot.h"

#include <cmath>

#include "core/mvBinary.h"
#include "core/mvMathUtil.h"
#include "scene/mvObject.h"
#include "vehicles/mvAirplane.h"

namespace {

// An angle brought into (-pi, pi], however far outside it is.
float wrapFully(float angle) {
    // std::remainder can return either end of -pi to pi, so -pi is moved to pi; 3.5 becomes about
    // -2.78.
    float wrapped = std::remainder(angle, MV_TWO_PI);
    if (wrapped <= -MV_PI) wrapped += MV_TWO_PI;
    if (wrapped > MV_PI) wrapped -= MV_TWO_PI;
    return wrapped;
}

void storeControl(uint8_t* buffer, int32_t index, float value) { storeLittleEndian(buffer + 4 * index, value); }

} // namespace

mvAutoPilot::mvAutoPilot(mvModule* owner) : mvVehicle(owner) {
    controls = {mvControlType::AutoPilot, m_controlBytes.data(), uint32_t(m_controlBytes.size())};
}

float mvAutoPilot::control(int32_t index) const { return loadLittleEndian<float>(m_controlBytes.data() + 4 * index); }

void mvAutoPilot::destroy() {
    if (isDestroyed()) return;
    // Keeps the module alive while leaving the seat, which can run script handlers.
    const mvHeldModule self(this);
    leaveVehicle();
    mvVehicle::destroy();
}

bool mvAutoPilot::update(float dt) {
    const float rate = control(mvAutoPilotControl::TurnRate);
    const float turn = std::isfinite(rate) ? rate * dt : 0.0f;
    if (std::isfinite(turn)) targetHeading = wrapFully(targetHeading + turn);
    return mvVehicle::update(dt);
}

void mvAutoPilot::fillControls(mvModule* object, uint32_t typeCode, uint8_t* buffer, int32_t length, float) {
    if (typeCode != mvControlType::Airplane || !buffer || length < int32_t(4 * mvAirplaneControl::Count)) return;
    const auto* airplane = dynamic_cast<const mvObject*>(object);
    if (!airplane) return;
    const mvQuaternion& r = airplane->orientation;
    const mvVector3 up = r.rotate(mvVector3(0, 1, 0));
    const mvVector3 back = r.rotate(mvVector3(0, 0, 1));
    const float heading = angleOf(back.z, back.x);
    // The horizontal right direction of that heading.
    const mvVector3 right(std::cos(heading), 0, -std::sin(heading));
    // Positive when the up axis leans right, which makes roll negative below; a positive bank
    // therefore leans left, toward growing headings.
    const float side = float(signOf(right.dot(up))) * std::sqrt(up.x * up.x + up.z * up.z);
    const float roll = -wrapAngle(angleOf(up.y, side));
    // Wrapping picks the shorter turn: target 3 and heading -3 give about -0.28, not 6. With level
    // wings an error of 0.1 gives bank 0.3, Roll 0.6 and Yaw -0.1.
    const float error = wrapFully(targetHeading - heading);
    const float bank = clampValue(3 * error, -MAX_BANK, MAX_BANK);
    storeControl(buffer, mvAirplaneControl::Roll, clampValue(2 * (bank - roll), -1.0f, 1.0f));
    storeControl(buffer, mvAirplaneControl::Yaw, -clampValue(error, -1.0f, 1.0f));
    storeControl(buffer, mvAirplaneControl::Pitch, control(mvAutoPilotControl::Pitch));
    storeControl(buffer, mvAirplaneControl::Throttle, control(mvAutoPilotControl::Throttle));
    storeControl(buffer, mvAirplaneControl::Brake, control(mvAutoPilotControl::Brake));
}
