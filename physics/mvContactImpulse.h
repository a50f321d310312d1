// The push that resolves one contact: the normal impulse with its friction, as a force that the
// next velocity integration of the sub-step turns into a velocity change.
#pragma once

#include <cmath>

#include "core/mvQuaternion.h"
#include "core/mvVector3.h"

// What the impulse reads of a rigid body.
struct mvImpulseBody {
    mvQuaternion orientation;
    mvVector3 inertia;   // body axes
    mvVector3 axisMass;  // world axes
};

struct mvContactImpulse {
    float approach = 0;      // |vn| + bias, the impact that damage measures
    float speed = 0;         // a = -vn when approaching (+ bias on impact), the normal speed the push adds (/ gain)
    float magnitude = 0;     // J
    float friction = 0;      // mu: the friction push per unit of normal push
    mvVector3 normalPush;    // Pn = n * J
    mvVector3 push;          // P = Pn + t * |Pn| * mu
};

// The mended form sums the normal and slide by their lengths and weighs the masses by the
// normal's squares; the literal form uses component sums, which vanish for some directions.
// Both agree for axis-aligned slides on axis-aligned surfaces without locked axes.
enum class mvImpulseForm { Mended, Literal };

// n: the unit contact normal (toward the mover); vrel: the mover's point velocity minus the
// other's; rA, rO: levers from the bodies to the point; other: null when the other side is
// immovable (a static object or a body of mass 0); h: the sub-step time; gain: the normal speed
// the push adds per unit of approach; load: the normal push static friction acts with at least
// (as a force: the weight of a body held by friction, whose push may be smaller), while the
// contact slips slowly. The push stops the approach; an overlap is parted apart from it (the
// world's parting velocities).
mvContactImpulse contactImpulse(const mvVector3& n, const mvVector3& vrel, const mvVector3& rA,
                                const mvImpulseBody& mover, const mvVector3& rO, const mvImpulseBody* other,
                                float bias, float h, mvImpulseForm form = mvImpulseForm::Mended,
                                float gain = 1.1f, float load = 0);

// The normal speed a push asks for a contact approaching at -vn (vn < 0) with the impact bias:
// the approach and, beyond a resting body's speed, the bias; the push adds gain times it.
float pushedApproach(float vn, float bias);

// The speed change along the unit direction n, at lever r, of a body given a unit impulse along n
// there: its inverse mass at that point, turning included.
float responseAlong(const mvVector3& n, const mvVector3& r, const mvImpulseBody& body);

// The overlap left at the start of the sub-step: depth at the predicted pose less the approach.
inline float overlapLeft(float depth, float vn, float h) { return depth + std::fmin(vn, 0.0f) * h; }

// The speed at which a contact's overlap is parted: it grows with the overlap left at the start
// of the sub-step beyond a slop that resting contacts keep, and is bounded.
inline float separationSpeed(float depth, float vn, float h) {
    // Overlap is removed at this many times its depth per second, at most maxSeparation.
    constexpr float overlapRate = 40;
    constexpr float maxSeparation = 0.8f;
    constexpr float slop = 0.002f;
    const float left = overlapLeft(depth, vn, h) - slop;
    return left > 0 ? std::fmin(left * overlapRate, maxSeparation) : 0.0f;
}

// Component-wise v / inertia for the usable components; a component whose inertia is 0 or less
// or not finite takes no angular change.
inline mvVector3 divideByInertia(const mvVector3& v, const mvVector3& inertia) {
    const auto usableQuotient = [](float value, float axisInertia) {
        return axisInertia > 0 && std::isfinite(axisInertia) ? value / axisInertia : 0.0f;
    };
    return {usableQuotient(v.x, inertia.x), usableQuotient(v.y, inertia.y), usableQuotient(v.z, inertia.z)};
}
