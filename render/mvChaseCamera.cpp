// The floating and fixed chase cameras.
#include "render/mvChaseCamera.h"

#include <cmath>

#include "core/mvConstants.h"
#include "core/mvMathUtil.h"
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
    // The comparisons are written so that NaN fails both and ends as 0. Smoothness 0.25 with dt
    // 0.5 gives 0.5, and with dt 1 gives 0.25. Since s^a * s^b = s^(a+b), two short frames keep
    // the same share of the old orientation as one long frame.
    const float s = smoothness > 1 ? 1.0f : (smoothness >= 0 ? smoothness : 0.0f);
    if (!(dt > 0)) return 1;
    return std::pow(s, dt);
}

mvVector3 argumentVector(const mvArgList& args) {
    return {floatArg(args, 0), floatArg(args, 1), floatArg(args, 2)};
}

} // namespace

// ---- mvChaseCamera ----

mvModule* mvChaseCamera::target() const {
    // The weak reference can still yield a module already marked destroyed; that counts as no
    // target too.
    mvModule* module = m_target.get();
    return module && !module->isDestroyed() ? module : nullptr;
}

void mvChaseCamera::setTarget(mvModule* module) {
    // Only modules that are also an mvCameraTarget are kept; null or any other kind clears the
    // target. targetLook relies on this when it uses its cast unchecked.
    m_target = dynamic_cast<mvCameraTarget*>(module) ? mvWeak<mvModule>(module) : mvWeak<mvModule>();
}

// Returns false and leaves look untouched without a live target, so callers fall back to their own
// orientation.
bool mvChaseCamera::targetLook(mvQuaternion& look) const {
    mvModule* module = target();
    if (!module) return false;
    look = dynamic_cast<mvCameraTarget*>(module)->getViewOrientation() * mvQuaternion(module->matrix());
    return true;
}

mvVector3 mvChaseCamera::getPosition() const {
    const mvModule* module = target();
    // The pivot is a point in the target's space, or a world point without a target. The offset
    // turns with the camera's final orientation instead, so a smoothed camera swings round the
    // pivot. With no rotation, a target at (10, 0, 0), pivot (0, 1, 0) and offset (0, 2, 5) give
    // (10, 3, 5).
    const mvVector3 base = module ? module->matrix().transformPoint(pivot) : pivot;
    return base + finalOrientation.rotate(offset);
}

mvVector3 mvChaseCamera::getLookAt() const {
    return getPosition() + finalOrientation.rotate(VECTOR_NEG_Z);
}

mvVector3 mvChaseCamera::getUp() const {
    return finalOrientation.rotate(VECTOR_Y);
}

const mvMembers<mvChaseCamera>& mvChaseCamera::members() {
    using M = mvMember<mvChaseCamera>;
    static const mvMembers<mvChaseCamera> table(&mvCamera::members(), {
        M::method("setPosition", 3, [](mvChaseCamera& c, const mvArgList& args) -> mvVariant* {
            // Sets the offset from the pivot, not a world position.
            c.offset = argumentVector(args);
            return nullptr;
        }),
        M::method("setPivot", 3, [](mvChaseCamera& c, const mvArgList& args) -> mvVariant* {
            c.pivot = argumentVector(args);
            return nullptr;
        }),
        M::method("setOrientation", 4, [](mvChaseCamera& c, const mvArgList& args) -> mvVariant* {
            // Argument 0 is the angle, and 1 to 3 are the axis.
            const mvVector3 axis(floatArg(args, 1), floatArg(args, 2), floatArg(args, 3));
            c.orientation = mvQuaternion(floatArg(args, 0), axis);
            return nullptr;
        }),
        M::method("reset", 0, [](mvChaseCamera& c, const mvArgList&) -> mvVariant* {
            c.reset();
            return nullptr;
        }),
        M::property("target", [](mvChaseCamera& c) { return makeVObject(c.target()); },
                    [](mvChaseCamera& c, mvVariant* v) { c.setTarget(objectFromValueAs<mvModule>(v)); }),
        M::property("x", [](mvChaseCamera& c) { return makeVFloatPtr(&c.offset.x, &c); },
                    [](mvChaseCamera& c, mvVariant* v) { c.offset.x = v->toFloat(); }),
        M::property("y", [](mvChaseCamera& c) { return makeVFloatPtr(&c.offset.y, &c); },
                    [](mvChaseCamera& c, mvVariant* v) { c.offset.y = v->toFloat(); }),
        M::property("z", [](mvChaseCamera& c) { return makeVFloatPtr(&c.offset.z, &c); },
                    [](mvChaseCamera& c, mvVariant* v) { c.offset.z = v->toFloat(); }),
        M::property("distance", [](mvChaseCamera& c) { return makeVFloatPtr(&c.distance, &c); },
                    [](mvChaseCamera& c, mvVariant* v) { c.distance = v->toFloat(); }),
        M::property("fov", [](mvChaseCamera& c) { return makeVFloatPtr(&c.fov, &c); },
                    [](mvChaseCamera& c, mvVariant* v) { c.fov = v->toFloat(); }),
        M::property("lookback", [](mvChaseCamera& c) { return makeVBool(c.lookback != 0); },
                    [](mvChaseCamera& c, mvVariant* v) {
                        c.lookback = v->toBool();
                        // Raised on every assignment, even of the same value; the view itself
                        // turns at the next update.
                        c.viewChanged = 1;
                    }),
    });
    return table;
}

// ---- mvFloatingCamera ----

mvQuaternion mvFloatingCamera::desiredOrientation() const {
    mvQuaternion look;
    if (!targetLook(look)) return orientation;
    if (lockVertical) {
        const mvVector3 forward = look.rotate(VECTOR_NEG_Z);
        // Only the heading survives: forward.y is dropped and the look is rebuilt as a turn about
        // the vertical, so the target's pitch and roll do not reach the camera.
        look = mvQuaternion(angleOf(forward.x, forward.z) + QUARTER_TURN, VECTOR_Y);
    }
    return orientation * look;
}

bool mvFloatingCamera::update(float dt) {
    // The slerp runs from the desired orientation back to the current one, so factor 1 stays put
    // and 0 snaps to the target. lockOrient freezes the orientation only; getPosition still
    // follows the target.
    if (!lockOrient) currentOrientation = desiredOrientation().slerp(currentOrientation, followFactor(smoothness, dt));
    if (lookback) {
        // The half turn goes into finalOrientation alone. Stored in currentOrientation, it would
        // be smoothed away and applied again each frame. Quaternion products do not commute, so
        // the two orders differ once the camera is tilted.
        finalOrientation = lockVertical ? currentOrientation * halfTurnY() : halfTurnY() * currentOrientation;
    } else {
        finalOrientation = currentOrientation;
    }
    return mvModule::update(dt);
}

void mvFloatingCamera::reset() {
    // Skips the smoothing, even under lockOrient. Look-back is added by the next update.
    currentOrientation = finalOrientation = desiredOrientation();
}

const mvMembers<mvFloatingCamera>& mvFloatingCamera::members() {
    using M = mvMember<mvFloatingCamera>;
    static const mvMembers<mvFloatingCamera> table(&mvChaseCamera::members(), {
        M::property("smoothness", [](mvFloatingCamera& c) { return makeVFloatPtr(&c.smoothness, &c); },
                    [](mvFloatingCamera& c, mvVariant* v) { c.smoothness = v->toFloat(); }),
        M::property("lockVertical", [](mvFloatingCamera& c) { return makeVBool(c.lockVertical != 0); },
                    [](mvFloatingCamera& c, mvVariant* v) { c.lockVertical = v->toBool(); }),
        M::property("lockOrient", [](mvFloatingCamera& c) { return makeVBool(c.lockOrient != 0); },
                    [](mvFloatingCamera& c, mvVariant* v) { c.lockOrient = v->toBool(); }),
    });
    return table;
}

// ---- mvFixedCamera ----

mvQuaternion mvFixedCamera::desiredOrientation() const {
    mvQuaternion look;
    return targetLook(look) ? orientation * look : orientation;
}

bool mvFixedCamera::update(float dt) {
    // Rebuilt from the target on each update with no smoothing, so dt matters only to the base
    // class.
    finalOrientation = lookback ? halfTurnY() * desiredOrientation() : desiredOrientation();
    return mvModule::update(dt);
}

void mvFixedCamera::reset() {
    finalOrientation = desiredOrientation();
}
