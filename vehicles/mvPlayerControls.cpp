// The player as a controller: what it writes into the control buffers of the car, the
// autopilot, the airplane, a weapon and a turret, and the turret aim it takes back.
#include <cmath>

#include "core/mvBinary.h"
#include "core/mvMathUtil.h"
#include "render/mvCamera.h"
#include "vehicles/mvPlayer.h"

namespace {

constexpr int32_t letterKey(char letter) { return KEY_A + (letter - 'A'); }

// A run of little-endian floats inside a control buffer.
class mvControlFloats {
public:
    explicit mvControlFloats(uint8_t* buffer) : m_buffer(buffer) {}
    float get(int32_t i) const { return loadLittleEndian<float>(m_buffer + 4 * i); }
    void set(int32_t i, float value) { storeLittleEndian<float>(m_buffer + 4 * i, value); }
    void setHeld(int32_t i, bool held) { set(i, held ? 1.0f : 0.0f); }

    // Toward the end its key selects at rate per second, back to 0 once released.
    void keyAxis(int32_t i, bool up, bool down, float rate, float dt) {
        float c = get(i);
        if (c > 0 && !up) c = std::max(0.0f, c - rate * dt);
        if (c < 0 && !down) c = std::min(0.0f, c + rate * dt);
        if (up) c = std::min(1.0f, c + rate * dt);
        if (down) c = std::max(-1.0f, c - rate * dt);
        set(i, c);
    }
    // A lever: up raises, then down lowers, else it stays.
    void lever(int32_t i, bool up, bool down, float dt) {
        float c = get(i);
        if (up) c = std::min(1.0f, c + 2 * dt);
        if (down) c = std::max(0.0f, c - 2 * dt);
        set(i, c);
    }

private:
    uint8_t* m_buffer;
};

// A smoothed stick whose target is the negated mouse speed times the sensitivity; it keeps 1 %
// of its old value per second.
float mouseStick(float c, double decay, float speed, float sensitivity) {
    const double next = decay * c - (1 - decay) * double(speed) * sensitivity;
    return clampValue(float(next), -1.0f, 1.0f);
}

bool finiteVector(const mvVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

} // namespace

void mvPlayer::fillControls(mvModule* object, uint32_t typeCode, uint8_t* buffer, int32_t length, float dt) {
    // A buffer shorter than its layout is left alone.
    if (!buffer || length <= 0 || uint32_t(length) < controlLength(typeCode)) return;
    mvControlFloats c(buffer);
    switch (typeCode) {
    case mvControlType::Car:
        c.keyAxis(0, held(KEY_LEFT), held(KEY_RIGHT), 2, dt);
        c.setHeld(1, held(KEY_UP));
        c.setHeld(2, held(KEY_DOWN));
        c.setHeld(3, held(KEY_SPACE));
        break;
    case mvControlType::AutoPilot:
        c.keyAxis(0, held(KEY_LEFT), held(KEY_RIGHT), 2, dt);
        c.keyAxis(1, held(KEY_UP), held(KEY_DOWN), 2, dt);
        c.lever(2, held(letterKey('A')), held(letterKey('Z')), dt);
        c.setHeld(3, held(KEY_SPACE));
        break;
    case mvControlType::Airplane: fillAirplane(buffer, dt); break;
    case mvControlType::Weapon:
        buffer[0] = heldBinding(BIND_SHOOT) || held(KEY_MOUSE_LEFT) ? 1 : 0;
        buffer[1] = 0;
        break;
    case mvControlType::Turret: fillTurret(object, buffer); break;
    default: break;
    }
}

void mvPlayer::fillAirplane(uint8_t* buffer, float dt) {
    mvControlFloats c(buffer);
    if (!airplaneMouseCtrl) {
        c.keyAxis(0, heldBinding(BIND_AIRPLANE_ROLL_LEFT), heldBinding(BIND_AIRPLANE_ROLL_RIGHT), 3, dt);
        c.keyAxis(2, heldBinding(BIND_AIRPLANE_DOWN), heldBinding(BIND_AIRPLANE_UP), 3, dt);
        if (std::isnan(c.get(2))) c.set(2, 0);
    } else if (dt > 0) {
        // Mouse motion comes once a frame: its speed is the motion over the time between
        // motions, so the sensitivity does not depend on how the frame is split.
        const float interval = m_mouseInterval > 0 ? m_mouseInterval : dt;
        const double decay = std::pow(0.01, double(dt));
        const float dy = airplaneInvertUpDown ? -lastMouseDy : lastMouseDy;
        c.set(0, mouseStick(c.get(0), decay, lastMouseDx / interval, mouseSensitivity));
        c.set(2, mouseStick(c.get(2), decay, dy / interval, mouseSensitivity));
    }
    c.keyAxis(1, heldBinding(BIND_AIRPLANE_TURN_LEFT), heldBinding(BIND_AIRPLANE_TURN_RIGHT), 3, dt);
    if (bindings[BIND_AIRPLANE_DECELERATE] == 0) c.setHeld(3, heldBinding(BIND_AIRPLANE_ACCELERATE));
    else c.lever(3, heldBinding(BIND_AIRPLANE_ACCELERATE), heldBinding(BIND_AIRPLANE_DECELERATE), dt);
    c.setHeld(4, heldBinding(BIND_AIRPLANE_ACCELERATE2));
    c.setHeld(5, heldBinding(BIND_AIRPLANE_BRAKE));
}

void mvPlayer::fillTurret(mvModule* object, uint8_t* buffer) {
    mvControlFloats c(buffer);
    mvVector3 up(0, 1, 0);
    mvVector3 side(1, 0, 0);
    if (mvViewPort* viewport = trackViewport.get()) {
        if (mvCamera* camera = viewport->camera()) {
            up = camera->getUp();
            side = up.cross(camera->getLookAt() - camera->getPosition()).normalized();
        }
    }
    // Without a report since the last fill the buffer's own aim is the start (a remote turret).
    mvVector3 start = aim;
    if (!m_aimReported) {
        const mvVector3 own(c.get(0), c.get(1), c.get(2));
        if (finiteVector(own) && own.lengthSquared() > 0) start = own;
    }
    m_aimReported = false;
    // The motion of a frame turns each turret once, however many sub-steps fill it.
    float dx = 0, dy = 0;
    if (takeTurretMotion(object)) {
        dx = lastMouseDx;
        dy = airplaneInvertUpDown ? -lastMouseDy : lastMouseDy;
    }
    const mvQuaternion q = mvQuaternion(-dy * mouseSensitivity, side) * mvQuaternion(dx * mouseSensitivity, up);
    const mvVector3 turned = q.rotate(start).normalized();
    c.set(0, turned.x);
    c.set(1, turned.y);
    c.set(2, turned.z);
}

bool mvPlayer::takeTurretMotion(mvModule* object) {
    const int32_t handle = object ? object->handle() : 0;
    for (TurretMotion& entry : m_turretMotions) {
        if (entry.turret != handle) continue;
        const bool fresh = entry.move != m_mouseMoves;
        entry.move = m_mouseMoves;
        return fresh;
    }
    // Drop turrets that have gone before the list grows.
    std::erase_if(m_turretMotions, [](const TurretMotion& entry) { return !mvWeak<mvModule>::lookup(entry.turret); });
    m_turretMotions.push_back({handle, m_mouseMoves});
    return m_mouseMoves != 0;
}

void mvPlayer::reportControls(mvModule*, uint32_t typeCode, uint8_t* buffer, int32_t length, float) {
    if (typeCode != mvControlType::Turret || !buffer || length < int32_t(controlLength(typeCode))) return;
    const mvControlFloats c(buffer);
    const mvVector3 reported(c.get(0), c.get(1), c.get(2));
    if (!finiteVector(reported)) return;
    aim = reported;
    m_aimReported = true;
}
