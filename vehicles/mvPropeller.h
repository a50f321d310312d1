// mvPropeller: a visible object that turns its engine's speed into thrust on its owner body and
// loads the engine with the thrust in return; it spins its model about its own z axis.
#pragma once

#include "physics/mvBodyForce.h"
#include "scene/mvObject.h"
#include "script/mvWeak.h"

class mvEngine;

class mvPropeller : public mvObject, public mvBodyForce {
public:
    explicit mvPropeller(mvModule* owner);

    const char* className() const override { return "mvPropeller"; }
    static const mvMembers<mvPropeller>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // With an engine: pushes an owner body with (-(v . n) - flowspeed w) x thrust along n at the
    // propeller's place (none for an owner that is no body), adds the backward part as the
    // engine's load and spins by w dt. Then the object's update.
    bool update(float dt) override;

    // The engine that turns the propeller; null when none is set or it was deleted.
    mvEngine* engine() const;
    void setEngine(mvEngine* engine);

    // Direction of the air flow in the owner body's axes; the thrust acts the other way.
    mvVector3 direction{0, 0, 1};
    float thrust = 100;
    float flowspeed = 0.2f;
    // Kept in (-2pi, 2pi).
    float spinAngle = 0;

private:
    mvWeak<mvEngine> m_engine;
};
