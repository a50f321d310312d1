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
