// The flying camera.
#include "render/mvFlyingCamera.h"

#include "core/mvConstants.h"
#include "script/mvValueFactory.h"

namespace {

// Takes capital letters only and relies on consecutive key codes: 'D' gives KEY_A + 3.
constexpr int32_t letterKey(char letter) {
    return KEY_A + (letter - 'A');
}

// Either key of a row moves once along its local direction.
struct MoveKeys {
    int32_t first, second;
    mvVector3 direction;
};

// Directions are in the camera's own frame, where -Z is ahead, as in getLookAt.
constexpr MoveKeys MOVE_KEYS[] = {
    {KEY_LEFT, letterKey('A'), {-1, 0, 0}},
    {KEY_RIGHT, letterKey('D'), {1, 0, 0}},
    {KEY_UP, letterKey('W'), {0, 0, -1}},
    {KEY_DOWN, letterKey('S'), {0, 0, 1}},
};

} // namespace

mvFlyingCamera::mvFlyingCamera(mvModule* owner) : mvCamera(owner) {}

// A point one unit ahead of the eye, not a direction.
mvVector3 mvFlyingCamera::getLookAt() const {
    return position + orientation.rotate(VECTOR_NEG_Z);
}

mvVector3 mvFlyingCamera::getUp() const {
    return orientation.rotate(VECTOR_Y);
}

bool mvFlyingCamera::update(float dt) {
    // With dt 0.5 and speed 10 the step is 5 units, or 20 when keys[KEY_SHIFT] is 1.
    const float step = dt * (3 * keys[KEY_SHIFT] + 1) * speed;
    for (const MoveKeys& move : MOVE_KEYS) {
        // Holding both keys of a row still moves one step. Opposite rows cancel, and perpendicular
        // ones add up, so W with D at step 5 covers about 7.07 units.
        if (keys[move.first] || keys[move.second]) position += orientation.rotate(move.direction * step);
    }
    // Built after the moves and before the base update, so the children are updated against this
    // frame's place.
    m_matrix = orientation.toMatrix(position);
    return mvModule::update(dt);
}

void mvFlyingCamera::mouseMove(float dx, float dy) {
    // The order of the factors matters: the right one turns in world terms, the left one in the
    // camera's own frame. Yaw on the right keeps the horizon level, however far the camera is
    // pitched.
    orientation = orientation * mvQuaternion(2 * dx, VECTOR_Y);
    orientation = mvQuaternion(2 * dy, VECTOR_X) * orientation;
}

const mvMembers<mvFlyingCamera>& mvFlyingCamera::members() {
    using M = mvMember<mvFlyingCamera>;
    // Built once, on the first call, and chained to the members of mvCamera.
    static const mvMembers<mvFlyingCamera> table(&mvCamera::members(), {
        M::method("setPosition", 3, [](mvFlyingCamera& c, const mvArgList& args) -> mvVariant* {
            c.position = {floatArg(args, 0), floatArg(args, 1), floatArg(args, 2)};
            return nullptr;
        }),
        M::method("setOrientation", 4, [](mvFlyingCamera& c, const mvArgList& args) -> mvVariant* {
            // The angle is argument 0 and the axis follows in arguments 1 to 3.
            const mvVector3 axis(floatArg(args, 1), floatArg(args, 2), floatArg(args, 3));
            c.orientation = mvQuaternion(floatArg(args, 0), axis);
            return nullptr;
        }),
        M::property("x", [](mvFlyingCamera& c) { return makeVFloatPtr(&c.position.x, &c); },
                    [](mvFlyingCamera& c, mvVariant* v) { c.position.x = v->toFloat(); }),
        M::property("y", [](mvFlyingCamera& c) { return makeVFloatPtr(&c.position.y, &c); },
                    [](mvFlyingCamera& c, mvVariant* v) { c.position.y = v->toFloat(); }),
        M::property("z", [](mvFlyingCamera& c) { return makeVFloatPtr(&c.position.z, &c); },
                    [](mvFlyingCamera& c, mvVariant* v) { c.position.z = v->toFloat(); }),
        M::property("speed", [](mvFlyingCamera& c) { return makeVFloatPtr(&c.speed, &c); },
                    [](mvFlyingCamera& c, mvVariant* v) { c.speed = v->toFloat(); }),
        M::property("distance", [](mvFlyingCamera& c) { return makeVFloatPtr(&c.distance, &c); },
                    [](mvFlyingCamera& c, mvVariant* v) { c.distance = v->toFloat(); }),
        M::property("fov", [](mvFlyingCamera& c) { return makeVFloatPtr(&c.fov, &c); },
                    [](mvFlyingCamera& c, mvVariant* v) { c.fov = v->toFloat(); }),
    });
    return table;
}
