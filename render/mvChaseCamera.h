// Chase cameras that follow a target object: the floating camera swings smoothly after the
// target's orientation, the fixed camera is rigidly attached to it. Both put the eye at a pivot
// in the target's frame plus an offset turned by the camera's orientation.
#pragma once

#include <cstdint>

#include "core/mvQuaternion.h"
#include "render/mvCamera.h"
#include "script/mvWeak.h"

// What a chase camera follows: a module whose matrix is its world transform and which may turn
// its view on top of it (a human's head, a turret's barrel). Scene objects implement it.
class mvCameraTarget {
public:
    virtual ~mvCameraTarget() = default;
    // The view turn relative to the object's own frame; composed before its world orientation.
    virtual mvQuaternion getViewOrientation() const = 0;
};

// The part both chase cameras share: the target (a weak reference: a deleted target leaves the
// camera without one), pivot, offset, orientation and the script members common to both.
class mvChaseCamera : public mvCamera {
public:
    const char* className() const override { return "mvChaseCamera"; }
    static const mvMembers<mvChaseCamera>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // B + finalOrientation.rotate(offset), B the pivot in the target's frame (a world point
    // without target).
    mvVector3 getPosition() const override;
    mvVector3 getLookAt() const override;
    mvVector3 getUp() const override;
    float getFov() const override { return fov; }
    float getDistance() const override { return distance; }

    // The followed module; null when there is none or it is gone.
    mvModule* target() const;
    // Null, or a module that is not a camera target, clears the target.
    void setTarget(mvModule* module);
    // Jumps to the place the camera heads for.
    virtual void reset() = 0;

    mvVector3 offset{0, 0, 0};
    mvVector3 pivot{0, 0, 0};
    mvQuaternion orientation;
    mvQuaternion finalOrientation;
    uint8_t lookback = 0;
    float distance = 100;
    float fov = 60;

protected:
    explicit mvChaseCamera(mvModule* owner) : mvCamera(owner) {}

    // The direction the target looks in, in world terms (view orientation times world
    // orientation); false without a target.
    bool targetLook(mvQuaternion& look) const;

private:
    mvWeak<mvModule> m_target;
};

// Swings after the target: the gap to the desired orientation shrinks by `smoothness` every
// second whatever the frame rate.
class mvFloatingCamera : public mvChaseCamera {
public:
    explicit mvFloatingCamera(mvModule* owner) : mvChaseCamera(owner) {}
    const char* className() const override { return "mvFloatingCamera"; }
    static const mvMembers<mvFloatingCamera>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    bool update(float dt) override;
    void reset() override;

    // orientation times the target's look, reduced to its heading under lockVertical.
    mvQuaternion desiredOrientation() const;

    mvQuaternion currentOrientation;
    uint8_t lockVertical = 0;
    uint8_t lockOrient = 0;
    // Read clamped to 0..1 (NaN as 0): 0 follows at once, 1 never.
    float smoothness = 0.1f;
};

// Rigidly attached to the target.
class mvFixedCamera : public mvChaseCamera {
public:
    explicit mvFixedCamera(mvModule* owner) : mvChaseCamera(owner) {}
    const char* className() const override { return "mvFixedCamera"; }

    bool update(float dt) override;
    // Sets finalOrientation without the look-back turn, which the next update applies.
    void reset() override;

    mvQuaternion desiredOrientation() const;
};
