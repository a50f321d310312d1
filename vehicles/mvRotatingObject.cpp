/*
 * Runs a turret as a loop around one world direction, aim. In each update the controller gets the
 * current aim in m_controls and may change it; the result is split into yaw and limited pitch in
 * the owner's axes, and aim is then rebuilt from those two angles and reported back. The next fill
 * therefore starts from where the turret really points. Without a controller the same steps follow
 * an aim set by setAim or received through readState.
 */
#include "vehicles/mvRotatingObject.h"

#include <cmath>

#include "core/mvBinary.h"
#include "core/mvMathUtil.h"
#include "core/mvPacked.h"
#include "physics/mvObjectArg.h"
#include "scene/mvSkeleton.h"
#include "script/mvValueFactory.h"
#include "vehicles/mvController.h"

namespace {

// The tilt that maps onto a whole animation length: a little more than the tilt range, so the
// highest tilt plays to 1.28 / 1.3 of it.
constexpr float ANIMATION_TILT_SPAN = 1.3f;

// Three consecutive little-endian floats, 12 bytes, which is the layout mvPlayer reads and writes
// as floats 0 to 2 of a turret buffer.
void storeVector(uint8_t* bytes, const mvVector3& v) {
    storeLittleEndian(bytes, v.x);
    storeLittleEndian(bytes + 4, v.y);
    storeLittleEndian(bytes + 8, v.z);
}

mvVector3 loadVector(const uint8_t* bytes) {
    return {loadLittleEndian<float>(bytes), loadLittleEndian<float>(bytes + 4), loadLittleEndian<float>(bytes + 8)};
}

} // namespace

mvRotatingObject::mvRotatingObject(mvModule* owner) : mvObject(owner) {}

const mvMembers<mvRotatingObject>& mvRotatingObject::members() {
    using M = mvMember<mvRotatingObject>;
    static const mvMembers<mvRotatingObject> table(&mvObject::members(), {
        M::property("controller",
                    [](mvRotatingObject& r) { return makeVObject(dynamic_cast<mvModule*>(r.controller())); },
                    [](mvRotatingObject& r, mvVariant* v) { r.m_controller = weakObjectArg<mvController>(v); }),
        M::property("vertical", [](mvRotatingObject& r) { return makeVObject(r.vertical()); },
                    [](mvRotatingObject& r, mvVariant* v) { r.m_vertical = weakObjectArg<mvObject>(v); }),
        M::method("syncVertWithAnim", 2, [](mvRotatingObject& r, const mvArgList& args) -> mvVariant* {
            const std::string name = args[1] ? args[1]->toText() : std::string();
            r.syncVertWithAnim(weakObjectArg<mvSkeleton>(args[0]).get(), name);
            return nullptr;
        }),
    });
    return table;
}

mvController* mvRotatingObject::controller() const { return m_controller.get(); }

void mvRotatingObject::setController(mvController* c) { m_controller = mvWeak<mvController>(c); }

mvObject* mvRotatingObject::vertical() const { return m_vertical.get(); }

void mvRotatingObject::setVertical(mvObject* v) { m_vertical = mvWeak<mvObject>(v); }

// Keeps the name and a weak skeleton, not the instance, so syncedAnimation searches again at each
// use and holds no pointer that could go stale.
void mvRotatingObject::syncVertWithAnim(mvSkeleton* skeleton, const std::string& animationName) {
    if (skeleton && skeleton->findAnimation(animationName)) {
        m_syncSkeleton = mvWeak<mvSkeleton>(skeleton);
        m_syncName = animationName;
    } else {
        m_syncSkeleton.reset();
        m_syncName.clear();
    }
}

mvAnimationInstance* mvRotatingObject::syncedAnimation() const {
    mvSkeleton* skeleton = m_syncSkeleton.get();
    return skeleton ? skeleton->findAnimation(m_syncName) : nullptr;
}

void mvRotatingObject::setAim(const mvVector3& wanted) {
    const float lengthSquared = wanted.lengthSquared();
    // Testing the squared length rejects NaN, infinite and zero vectors at once, and also finite
    // ones whose square overflows, such as a component of 1e20.
    if (std::isfinite(lengthSquared) && lengthSquared > 0) aim = wanted.normalized();
}

bool mvRotatingObject::update(float dt) {
    if (mvController* c = controller()) {
        // Filling the controls may destroy this turret; the hold keeps the object valid for the
        // isDestroyed check that follows.
        const mvHeldModule self(this);
        // The buffer starts as the current aim, so a controller that writes nothing leaves the aim
        // as it was.
        storeVector(m_controls, aim);
        c->fillControls(this, mvControlType::Turret, m_controls, CONTROL_SIZE, dt);
        if (isDestroyed()) return true;
        setAim(loadVector(m_controls));
    }
    const mvQuaternion ownerRotation = m_owner ? mvQuaternion(m_owner->matrix()) : mvQuaternion();
    // Yaw and pitch are relative to the owner, so the world aim is first turned into its axes;
    // with no owner the rotation is the identity.
    const mvVector3 local = ownerRotation.conjugate().rotate(aim);
    const float yaw = angleOf(-local.z, local.x);
    orientation = mvQuaternion(yaw, mvVector3(0, 1, 0));
    // A level aim (y = 0) gives pitch 0; y = -0.5 gives 0.52, cut to 0.28, and straight up gives
    // -1.57, cut to -1. The inner clamp keeps a y rounded just past 1 from making acos return NaN.
    const float pitch = clampValue(std::acos(clampValue(local.y, -1.0f, 1.0f)) - MV_PI / 2, MIN_PITCH, MAX_PITCH);
    viewOrientation = mvQuaternion(pitch, mvVector3(1, 0, 0));
    // Rebuilt from the limited angles, so aim beyond a tilt limit is dropped and does not pile up
    // over updates.
    aim = ownerRotation.rotate(orientation.rotate(viewOrientation.rotate(mvVector3(0, 0, -1))));
    if (mvObject* barrel = vertical()) barrel->setOrientation(viewOrientation);
    // The lowest tilt, 0.28, sets time 0 and a level barrel about 0.22 of the length.
    if (mvAnimationInstance* instance = syncedAnimation())
        instance->time = (MAX_PITCH - pitch) / ANIMATION_TILT_SPAN * instance->length();
    // Looked up again, since the controller may have gone or been replaced since the fill.
    if (mvController* c = controller()) {
        const mvHeldModule self(this);
        storeVector(m_controls, aim);
        c->reportControls(this, mvControlType::Turret, m_controls, CONTROL_SIZE, dt);
        if (isDestroyed()) return true;
    }
    mvObject::update(dt);
    return true;
}

// Adds to *length instead of setting it, so a count already there is kept.
void mvRotatingObject::writeState(uint8_t* out, int32_t* length, int32_t) {
    const mvPackedVector3 packed(aim, 1);
    storeLittleEndian(out, packed.x);
    storeLittleEndian(out + 2, packed.y);
    storeLittleEndian(out + 4, packed.z);
    *length += STATE_SIZE;
}

void mvRotatingObject::readState(const uint8_t* data, int32_t length, float) {
    // A turret with a controller keeps its own aim, because a received one would replace the start
    // of that controller's next fill.
    if (!data || length < STATE_SIZE || controller()) return;
    mvPackedVector3 packed;
    packed.x = loadLittleEndian<int16_t>(data);
    packed.y = loadLittleEndian<int16_t>(data + 2);
    packed.z = loadLittleEndian<int16_t>(data + 4);
    // Normalising again removes the rounding of the int16 parts, and a block of zeros leaves the
    // aim unchanged. The model turns at the next update, within the same tilt limits.
    setAim(mvVector3(packed, 1));
}
