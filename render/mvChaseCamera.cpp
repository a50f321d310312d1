// The floating and fixed chase cameras.
#include "render/mvChaseCamera.h"

#include <cmath>
#include <utility>

#include "core/mvConstants.h"
#include "core/mvMathUtil.h"
#include "script/mvHandleRegistry.h"
#include "script/mvValueFactory.h"

namespace {

constexpr float HALF_TURN = 3.1415927f;
constexpr float QUARTER_TURN = 1.5707964f;

// Y(pi): the look-back turn about the vertical.
mvQuaternion halfTurnY() {
    return mvQuaternion(HALF_TURN, VECTOR_Y);
}

// The slerp parameter back toward the current orientation: smoothness^dt. A smoothness outside
// 0..1 (or NaN) is clamped, and dt 0 (or a NaN dt) keeps the current orientation.
float followFactor(float smoothness, float dt) {
    const float s = smoothness > 1 ? 1.0f : (smoothness >= 0 ? smoothness : 0.0f);
    if (!(dt > 0)) return 1;
    return std::pow(s, dt);
}

float argumentFloat(const mvArgList& args, size_t i) {
    return args[i] ? args[i]->toFloat() : 0.0f;
}

mvVector3 argumentVector(const mvArgList& args) {
    return {argumentFloat(args, 0), argumentFloat(args, 1), argumentFloat(args, 2)};
}

} // namespace

// ---- mvChaseCamera ----

mvModule* mvChaseCamera::target() const {
    auto* module = dynamic_cast<mvModule*>(mvHandleRegistry::findObject(m_targetHandle));
    return module && !module->isDestroyed() ? module : nullptr;
}

void mvChaseCamera::setTarget(mvModule* module) {
    m_targetHandle = dynamic_cast<mvCameraTarget*>(module) ? module->handle() : 0;
}

bool mvChaseCamera::targetLook(mvQuaternion& look) const {
    mvModule* module = target();
    if (!module) return false;
    look = dynamic_cast<mvCameraTarget*>(module)->getViewOrientation() * mvQuaternion(module->matrix());
    return true;
}

mvVector3 mvChaseCamera::getPosition() const {
    const mvModule* module = target();
    const mvVector3 base = module ? module->matrix().transformPoint(pivot) : pivot;
    return base + finalOrientation.rotate(offset);
}

mvVector3 mvChaseCamera::getLookAt() const {
    return getPosition() + finalOrientation.rotate(VECTOR_NEG_Z);
}

mvVector3 mvChaseCamera::getUp() const {
    return finalOrientation.rotate(VECTOR_Y);
}

float* mvChaseCamera::scriptField(const std::string& name) {
    const std::pair<const char*, float*> fields[] = {
        {"x", &offset.x}, {"y", &offset.y}, {"z", &offset.z}, {"distance", &distance}, {"fov", &fov},
    };
    for (const auto& [fieldName, field] : fields) {
        if (name == fieldName) return field;
    }
    return nullptr;
}

mvVariant* mvChaseCamera::callMethod(const std::string& name, mvBlock* caller, const mvArgList& args) {
    if (name == "setPosition" && args.size() == 3) {
        offset = argumentVector(args);
        return nullptr;
    }
    if (name == "setPivot" && args.size() == 3) {
        pivot = argumentVector(args);
        return nullptr;
    }
    if (name == "setOrientation" && args.size() == 4) {
        const mvVector3 axis(argumentFloat(args, 1), argumentFloat(args, 2), argumentFloat(args, 3));
        orientation = mvQuaternion(argumentFloat(args, 0), axis);
        return nullptr;
    }
    if (name == "reset" && args.empty()) {
        reset();
        return nullptr;
    }
    if (name == "target") return makeVObject(target());
    if (float* field = scriptField(name)) return makeVFloatPtr(field, this);
    if (name == "lookback") return makeVBool(lookback != 0);
    return mvCamera::callMethod(name, caller, args);
}

void mvChaseCamera::setProperty(const std::string& name, mvVariant* value) {
    if (name == "target") {
        setTarget(value ? dynamic_cast<mvModule*>(mvHandleRegistry::findObject(value->toInt())) : nullptr);
        return;
    }
    if (float* field = scriptField(name)) {
        *field = value ? value->toFloat() : 0.0f;
        return;
    }
    if (name == "lookback") {
        lookback = value && value->toBool();
        viewChanged = 1;
        return;
    }
    mvCamera::setProperty(name, value);
}

// ---- mvFloatingCamera ----

mvQuaternion mvFloatingCamera::desiredOrientation() const {
    mvQuaternion look;
    if (!targetLook(look)) return orientation;
    if (lockVertical) {
        const mvVector3 forward = look.rotate(VECTOR_NEG_Z);
        look = mvQuaternion(angleOf(forward.x, forward.z) + QUARTER_TURN, VECTOR_Y);
    }
    return orientation * look;
}

bool mvFloatingCamera::update(float dt) {
    if (!lockOrient) currentOrientation = desiredOrientation().slerp(currentOrientation, followFactor(smoothness, dt));
    if (lookback) {
        finalOrientation = lockVertical ? currentOrientation * halfTurnY() : halfTurnY() * currentOrientation;
    } else {
        finalOrientation = currentOrientation;
    }
    return mvModule::update(dt);
}

void mvFloatingCamera::reset() {
    currentOrientation = finalOrientation = desiredOrientation();
}

mvVariant* mvFloatingCamera::callMethod(const std::string& name, mvBlock* caller, const mvArgList& args) {
    if (name == "smoothness") return makeVFloatPtr(&smoothness, this);
    if (name == "lockVertical") return makeVBool(lockVertical != 0);
    if (name == "lockOrient") return makeVBool(lockOrient != 0);
    return mvChaseCamera::callMethod(name, caller, args);
}

void mvFloatingCamera::setProperty(const std::string& name, mvVariant* value) {
    if (name == "smoothness") {
        smoothness = value ? value->toFloat() : 0.0f;
    } else if (name == "lockVertical") {
        lockVertical = value && value->toBool();
    } else if (name == "lockOrient") {
        lockOrient = value && value->toBool();
    } else {
        mvChaseCamera::setProperty(name, value);
    }
}

// ---- mvFixedCamera ----

mvQuaternion mvFixedCamera::desiredOrientation() const {
    mvQuaternion look;
    return targetLook(look) ? orientation * look : orientation;
}

bool mvFixedCamera::update(float dt) {
    finalOrientation = lookback ? halfTurnY() * desiredOrientation() : desiredOrientation();
    return mvModule::update(dt);
}

void mvFixedCamera::reset() {
    finalOrientation = desiredOrientation();
}
