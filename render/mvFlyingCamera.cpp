// The flying camera.
#include "render/mvFlyingCamera.h"

#include <utility>

#include "core/mvConstants.h"
#include "script/mvValueFactory.h"

namespace {

constexpr int32_t letterKey(char letter) {
    return KEY_A + (letter - 'A');
}

// Either key of a row moves once along its local direction.
struct MoveKeys {
    int32_t first, second;
    mvVector3 direction;
};

constexpr MoveKeys MOVE_KEYS[] = {
    {KEY_LEFT, letterKey('A'), {-1, 0, 0}},
    {KEY_RIGHT, letterKey('D'), {1, 0, 0}},
    {KEY_UP, letterKey('W'), {0, 0, -1}},
    {KEY_DOWN, letterKey('S'), {0, 0, 1}},
};

} // namespace

mvFlyingCamera::mvFlyingCamera(mvModule* owner) : mvCamera(owner) {}

mvVector3 mvFlyingCamera::getLookAt() const {
    return position + orientation.rotate(VECTOR_NEG_Z);
}

mvVector3 mvFlyingCamera::getUp() const {
    return orientation.rotate(VECTOR_Y);
}

bool mvFlyingCamera::update(float dt) {
    const float step = dt * (3 * keys[KEY_SHIFT] + 1) * speed;
    for (const MoveKeys& move : MOVE_KEYS) {
        if (keys[move.first] || keys[move.second]) position += orientation.rotate(move.direction * step);
    }
    m_matrix = orientation.toMatrix(position);
    return mvModule::update(dt);
}

void mvFlyingCamera::mouseMove(float dx, float dy) {
    orientation = orientation * mvQuaternion(2 * dx, VECTOR_Y);
    orientation = mvQuaternion(2 * dy, VECTOR_X) * orientation;
}

float* mvFlyingCamera::scriptField(const std::string& name) {
    const std::pair<const char*, float*> fields[] = {
        {"x", &position.x}, {"y", &position.y},      {"z", &position.z},
        {"speed", &speed},  {"distance", &distance}, {"fov", &fov},
    };
    for (const auto& [fieldName, field] : fields) {
        if (name == fieldName) return field;
    }
    return nullptr;
}

mvVariant* mvFlyingCamera::callMethod(const std::string& name, mvBlock* caller, const mvArgList& args) {
    auto argument = [&](size_t i) { return args[i] ? args[i]->toFloat() : 0.0f; };
    if (name == "setPosition" && args.size() == 3) {
        position = {argument(0), argument(1), argument(2)};
        return nullptr;
    }
    if (name == "setOrientation" && args.size() == 4) {
        orientation = mvQuaternion(argument(0), mvVector3(argument(1), argument(2), argument(3)));
        return nullptr;
    }
    if (float* field = scriptField(name)) return makeVFloatPtr(field, this);
    return mvCamera::callMethod(name, caller, args);
}

void mvFlyingCamera::setProperty(const std::string& name, mvVariant* value) {
    if (float* field = scriptField(name)) {
        *field = value ? value->toFloat() : 0.0f;
        return;
    }
    mvCamera::setProperty(name, value);
}
