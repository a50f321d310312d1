// Rules of the contact resolution that the contact and the carrying code of the physics world
// share: which collision object is a body, and how a push acts on the body it moves.
#pragma once

#include <cmath>

#include "physics/mvContactImpulse.h"
#include "physics/mvCollisionShapes.h"
#include "physics/mvPhysObj.h"

namespace mvContactRules {

// The fastest a body is parted in position. Overlaps of many bodies ask more of the ones parted
// from several others (each from every body it overlaps); every body's parting is then scaled
// down alike, which keeps their order and parts the overlap over more sub-steps. A vehicle's
// springs part it from a body no faster either.
constexpr float MAX_PARTING = 0.8f;
// An impact above this amount damages both sides.
constexpr float DAMAGE_THRESHOLD = 25;
// A body overlapping another deeper than this at the start of the sub-step is inside it: the
// push goes through its centre and it keeps no spin, since pushes at the points of such an
// overlap turn it about while the overlap is parted.
constexpr float INSIDE = 0.01f;

inline mvImpulseBody impulseBody(const mvPhysObj& body) { return {body.orientation, body.inertia, body.axisMass}; }

// The rigid body a collision object is, or null; cheaper than a dynamic_cast in the step's loops.
inline mvPhysObj* bodyOf(mvCollisionObject* object) {
    return object->isBody() ? static_cast<mvPhysObj*>(object) : nullptr;
}

// Where a contact with a body pushes the body it moves: at the contact's point or, when the
// overlap left puts that body inside the other, through its centre, its spin cleared.
inline mvVector3 pushPoint(mvPhysObj& pushed, const mvContact& contact, float vn, float h) {
    if (!(overlapLeft(contact.depth, vn, h) > INSIDE)) return contact.point;
    pushed.angularVelocity.setZero();
    return pushed.position;
}

// How a push adds speed: an impact gets the bias and 10 % more than stops it. Bodies inside
// each other only stop their approach, since the overlap is parted in position and any more
// speed passes up a heap of them from body to body, growing at each; so does a support that a
// script moves, which would otherwise throw up what it carries at every frame's move.
struct mvPushGain {
    float bias;
    float gain;
};

inline mvPushGain pushGain(const mvPhysObj* body, const mvContact& contact, float vn, float h) {
    if ((body && overlapLeft(contact.depth, vn, h) > INSIDE) || !contact.other->carryVelocity.isZero()) return {0, 1};
    return {body ? 0.04f : 0.02f, 1.1f};
}

// A face's pressure moves toward the edge that friction drags the body over, which cancels the
// turn that friction at the face's push point gives the body, as far as the face reaches from
// that point (reach) under the push along n (at least `load`): the shift of the friction's lever
// r that leaves what is not cancelled. Friction at one point of the underside tipped every box it
// stopped, and each layer of a stack landing on a slope, spun so, dragged the next one down the
// slope. A tall narrow body, whose face cannot cancel the turn, still tips.
inline mvVector3 frictionLeverShift(const mvContactImpulse& impulse, const mvVector3& n, const mvVector3& r,
                                    float reach, float load) {
    const float friction = (impulse.push - impulse.normalPush).length();
    const float height = std::fabs(r.dot(n));
    if (!(reach > 0) || !(friction > 0) || !(height > 0)) return {};
    const float pressure = std::fmax(impulse.normalPush.length(), load);
    const float kept = std::fmax(0.0f, 1 - reach * pressure / (height * friction));
    return n * (r.dot(n) * (kept - 1));
}

// The turn of the body toward or away from the face of normal n, relative to the other body it
// touches there (null: a static object).
inline mvVector3 tiltAgainst(const mvPhysObj& body, const mvPhysObj* other, const mvVector3& n) {
    const mvVector3 spin = body.angularVelocity - (other ? other->angularVelocity : mvVector3());
    return spin - n * spin.dot(n);
}

// The lever, across the face of normal n (toward the body), at which the push `push` (times the
// sub-step) along n stops the body's turn `tilt` toward or away from the face.
inline mvVector3 untiltingLever(const mvPhysObj& body, const mvVector3& n, const mvVector3& tilt, float push) {
    if (!(push > 0)) return {};
    const mvVector3 local = body.orientation.conjugate().rotate(tilt);
    const auto usable = [](float value, float axisInertia) {
        return axisInertia > 0 && std::isfinite(axisInertia) ? value * axisInertia : 0.0f;
    };
    const mvVector3 moment = body.orientation.rotate(
        {usable(local.x, body.inertia.x), usable(local.y, body.inertia.y), usable(local.z, body.inertia.z)});
    // The push at lever r turns the body by push (n x r) / inertia: n x r = -moment / push.
    const mvVector3 across = moment * (-1 / push);
    return (across - n * across.dot(n)).cross(n);
}

// The lever, across the face of normal n (toward the body), at which the push that stops the
// body's approach to the face below its centre (`sinking`) as the contact's gain asks also stops
// its turn toward or away from the face (tilt): where the face's pressure lies under a load that
// turns the body. The push there meets the turn's approach too, of which it adds the gain's share
// again. The caller keeps the lever on the face.
inline mvVector3 tiltLever(const mvPhysObj& body, const mvVector3& n, const mvVector3& tilt, float sinking,
                           const mvPushGain& gain) {
    const mvImpulseBody impulse = impulseBody(body);
    const float along = (n * n).dot(body.inverseAxisMass());
    const float asked = gain.gain * pushedApproach(-sinking, gain.bias);
    if (!(along > 0) || !(asked > 0)) return {};
    mvVector3 lever = untiltingLever(body, n, tilt, asked / along);
    const float turning = responseAlong(n, lever, impulse) - along;
    const float kept = along - (gain.gain - 1) * turning;
    if (kept > 0) lever = untiltingLever(body, n, tilt, asked / kept);
    return lever;
}

// The slip along the face of normal n (toward the body) that the body's turn toward or away
// from the face (tilt) makes at lever r.
inline mvVector3 tiltSlip(const mvVector3& tilt, const mvVector3& n, const mvVector3& r) {
    const mvVector3 moved = r.cross(tilt);
    return moved - n * moved.dot(n);
}

// Adds to the body the couple that moving the lever of its friction push by shift gives.
inline void addCouple(mvPhysObj& body, const mvVector3& friction, const mvVector3& shift) {
    body.torque += friction.cross(shift);
}

// The parting velocity along n that makes up the normal speed `missing` between bodies taking
// `shares` of it (the sum of their inverse axis masses); zero when nothing is missing.
inline mvVector3 partingAlong(const mvVector3& n, float missing, const mvVector3& shares) {
    const float k = (n * n).dot(shares);
    return missing > 0 && k > 0 ? n * (missing / k) : mvVector3();
}

} // namespace mvContactRules
