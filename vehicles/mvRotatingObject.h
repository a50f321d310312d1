// mvRotatingObject: a turret. Each update its controller writes the wanted aim (a world
// direction) into the 12-byte turret control buffer; the turret turns about its own up axis
// (its orientation) and tilts within -1..0.28 radians (its view orientation, which it also gives
// its vertical child, the barrel), hands the direction it really points back to the controller,
// can drive a skeleton animation's time from the tilt, and sends its aim as 6 state bytes.
#pragma once

#include <cstdint>
#include <string>

#include "core/mvNetObject.h"
#include "scene/mvObject.h"
#include "script/mvWeak.h"

class mvController;
class mvSkeleton;
class mvAnimationInstance;

class mvRotatingObject : public mvObject, public mvNetObject {
public:
    static constexpr int32_t STATE_SIZE = 6;
    static constexpr int32_t CONTROL_SIZE = 12;
    // Tilt limits in radians: negative tilts up.
    static constexpr float MIN_PITCH = -1;
    static constexpr float MAX_PITCH = 0.28f;

    explicit mvRotatingObject(mvModule* owner);

    const char* className() const override { return "mvRotatingObject"; }
    static const mvMembers<mvRotatingObject>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // Controller's aim, turn and tilt toward it, barrel, synced animation, report; then the
    // object's update. Always true.
    bool update(float dt) override;

    // The aim as three int16 (x 32760).
    void writeState(uint8_t* out, int32_t* length, int32_t counter) override;
    // Takes a received aim unless the block is shorter than 6 bytes or a controller is set.
    void readState(const uint8_t* data, int32_t length, float interval) override;
    mvStateForm stateForm() const override { return {mvStateKind::RotatingObject}; }

    // Null when none is set or it was deleted.
    mvController* controller() const;
    void setController(mvController* controller);
    mvObject* vertical() const;
    void setVertical(mvObject* vertical);
    // The skeleton's animation instance of that name drives the time from the tilt; a skeleton
    // without it (or null) clears the synced animation.
    void syncVertWithAnim(mvSkeleton* skeleton, const std::string& animationName);
    // The synced instance; null once its skeleton is gone or no longer has it.
    mvAnimationInstance* syncedAnimation() const;

    // Takes a wanted aim: a finite, non-zero vector becomes the aim (normalised); anything else
    // keeps the previous one.
    void setAim(const mvVector3& wanted);

    // Wanted aim in world axes, then the achieved one.
    mvVector3 aim{0, 0, -1};

private:
    mvWeak<mvController> m_controller;
    mvWeak<mvObject> m_vertical;
    mvWeak<mvSkeleton> m_syncSkeleton;
    std::string m_syncName;
    uint8_t m_controls[CONTROL_SIZE] = {};
};
