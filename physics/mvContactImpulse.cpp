#include "physics/mvContactImpulse.h"

#include <cmath>

namespace {

constexpr float RESTING_APPROACH = 0.1f;
// The friction coefficient of every contact.
constexpr float FRICTION = 0.33f;
// A contact slipping slower than this (m/s) is held by friction on its load (static friction);
// a faster slide meets friction on its push alone, as a sliding body should.
constexpr float STATIC_SLIP = 0.15f;

float componentSum(const mvVector3& v) { return v.x + v.y + v.z; }

// n . (r x g) with g the angular response of a body to a unit push along n at lever r.
float angularTerm(const mvVector3& n, const mvVector3& r, const mvImpulseBody& body, float h) {
    const mvVector3 local = body.orientation.conjugate().rotate(n.cross(r));
    const mvVector3 g = body.orientation.rotate(divideByInertia(local, body.inertia)) * h;
    return n.dot(r.cross(g));
}

mvVector3 stepPerMass(const mvVector3& axisMass, float h) { return mvVector3(h, h, h) / axisMass; }

} // namespace

float pushedApproach(float vn, float bias) {
    // The bias makes an impact part; a contact approaching no faster than a resting body moves
    // gets none, so that resting bodies do not hop on their supports.
    return std::fmax(-vn, 0.0f) + (vn < -RESTING_APPROACH ? bias : 0.0f);
}

float responseAlong(const mvVector3& n, const mvVector3& r, const mvImpulseBody& body) {
    return angularTerm(n, r, body, 1) + (n * n).dot(stepPerMass(body.axisMass, 1));
}

mvContactImpulse contactImpulse(const mvVector3& n, const mvVector3& vrel, const mvVector3& rA,
                                const mvImpulseBody& mover, const mvVector3& rO, const mvImpulseBody* other,
                                float bias, float h, mvImpulseForm form, float gain, float load) {
    mvContactImpulse result;
    const float vn = vrel.dot(n);
    result.approach = std::fabs(vn) + bias;
    const float a = pushedApproach(vn, bias);
    result.speed = a;
    const mvVector3 N = n * a;
    mvVector3 s, t;
    if (vn < 0) {
        s = n * vn - vrel;
        t = s.normalized();
    }
    const float kA = angularTerm(n, rA, mover, h);
    const float kO = other ? angularTerm(n, rO, *other, h) : 0.0f;

    float J = 0;
    float mu = FRICTION;
    if (form == mvImpulseForm::Literal) {
        const float vnSum = std::fabs(componentSum(N));
        const float vtSum = std::fabs(componentSum(s));
        if (vnSum > 0) mu = std::fmin(FRICTION, vtSum / vnSum);
        const mvVector3 F = t * (componentSum(t) * mu) + mvVector3(1, 1, 1);
        mvVector3 K = F * kA + stepPerMass(mover.axisMass, h);
        if (other) K += F * kO + stepPerMass(other->axisMass, h);
        const float k = std::fabs(K.dot(n));
        J = k == 0 ? 0.0f : vnSum * gain / k;
    } else {
        const float vtSum = s.length();
        if (a > 0) mu = std::fmin(FRICTION, vtSum / a);
        const mvVector3 squares = n * n;
        float k = kA + squares.dot(stepPerMass(mover.axisMass, h));
        if (other) k += kO + squares.dot(stepPerMass(other->axisMass, h));
        J = k == 0 || !std::isfinite(k) ? 0.0f : gain * a / k;
        // Static friction on a load heavier than this push is bounded by the load, and by what
        // stops the slip (mu times J already is, since mu is at most the slip over the approach).
        if (load > J && vtSum < STATIC_SLIP && a > 0 && J > 0)
            mu = std::fmin(FRICTION * load, vtSum * gain / k) / J;
    }
    result.friction = mu;
    result.magnitude = J;
    result.normalPush = n * J;
    result.push = result.normalPush + t * (result.normalPush.length() * mu);
    return result;
}
