// mvWing: one flat aerodynamic surface mounted on a rigid body (its owner). Each update it
// adds lift, induced drag and a flat-plate force at its mounting point from the body's velocity
// there; it can be deflected about a hinge axis and turn a linked object with the deflection.
#pragma once

#include "engine/mvModule.h"
#include "physics/mvBodyForce.h"
#include "scene/mvObject.h"
#include "script/mvWeak.h"

// The three forces on a surface of normal n (world axes) moving with velocity v through still
// air.
struct mvWingForces {
    mvVector3 lift;
    mvVector3 inducedDrag;
    mvVector3 plate;
};
mvWingForces wingForces(const mvVector3& velocity, const mvVector3& normal, float area);

class mvWing : public mvModule, public mvBodyForce {
public:
    explicit mvWing(mvModule* owner);

    const char* className() const override { return "mvWing"; }
    static const mvMembers<mvWing>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // Adds the forces to the owner body (none when the owner is not a body), turns the linked
    // object, then updates the wing's children.
    bool update(float dt) override;

    // ---- mvWing, in this order ----
    // The normal as given (not normalised).
    virtual void setNormal(const mvVector3& normal);
    virtual void setRotation(const mvQuaternion& rotation);
    // The deflection: a turn by angle (radians) about the hinge axis.
    virtual void setAngle(float angle);

    // Mounting point in the body's axes, relative to its position.
    mvVector3 position;
    mvVector3 normal{0, 1, 0};
    mvVector3 axis{1, 0, 0};
    mvQuaternion rotation;
    float area = 1;
    mvWeak<mvObject> linked;
    mvVector3 linkPivot;
};
