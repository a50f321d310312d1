// mvBalloon: a rigid body that, while active, adds a constant force set by script and a force
// across its motion from its box and its body-axis velocity.
#pragma once

#include "physics/mvPhysObj.h"

// The cross force of a balloon for one sub-step h: the written force 1000 (v x S), with S the
// box diagonal in world axes, taken implicitly over h: the force that brings v to the v' of
// v' = v + (h / m) 1000 (v' x S). It agrees with the written force to first order, never raises
// the speed, keeps the speed along S, and lets the circling across S (at 1000 |S| / m rad/s, far
// above the sub-step rate for a light balloon) die out instead of turning the velocity by whole
// radians each sub-step, which a rope's spring pulling on the turned velocity drove to NaN.
// Zero for h <= 0 or m <= 0.
mvVector3 balloonCrossForce(const mvVector3& velocity, const mvVector3& diagonal, float mass, float h);

class mvBalloon : public mvPhysObj {
public:
    explicit mvBalloon(mvModule* owner);

    const char* className() const override { return "mvBalloon"; }
    static const mvMembers<mvBalloon>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // The constant force through pull; when active the cross force into the force accumulator;
    // then the body.
    bool update(float dt) override;

    mvVector3 constantForce;

private:
    // The constant force held when the balloon went to rest.
    mvVector3 m_held;
};
