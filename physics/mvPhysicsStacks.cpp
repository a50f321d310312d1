// The physics world's stacks on tilted faces: which bodies a tilted face holds like the ground,
// from the loads the bodies' resting records pile on each other.
#include <algorithm>
#include <cmath>
#include <optional>

#include "physics/mvContactRules.h"
#include "physics/mvPhysObj.h"
#include "physics/mvPhysics.h"

namespace {

// A face this near level (cosine) holds what rests on it by friction: tan of its tilt is below
// the friction coefficient (0.33).
constexpr float FRICTION_HOLD = 0.95f;
// Faces closer than this (cosine) lie flush.
constexpr float FLUSH = 0.999f;
// The longest chain of resting records a load follows down.
constexpr int32_t STACK_DEPTH = 64;

// Whether n lies along one of the body's face axes.
bool alongFaceAxis(const mvPhysObj& body, const mvVector3& n) {
    const mvVector3 local = body.orientation.conjugate().rotate(n);
    return std::fmax(std::fabs(local.x), std::fmax(std::fabs(local.y), std::fabs(local.z))) > FLUSH;
}

// The axis (0 x, 1 y, 2 z) along which the components c lie most.
int32_t mostAlong(const float c[3]) {
    const float a[3] = {std::fabs(c[0]), std::fabs(c[1]), std::fabs(c[2])};
    return a[0] > a[1] ? (a[0] > a[2] ? 0 : 2) : (a[1] > a[2] ? 1 : 2);
}

// Whether the point p, followed along the unit direction down, meets the face of the body's box
// that faces against down (top: the face that faces up, else the one that faces down) within
// its edges.
bool overFace(const mvPhysObj& body, const mvVector3& p, const mvVector3& down, bool top) {
    const mvQuaternion inverse = body.orientation.conjugate();
    const mvVector3 local = inverse.rotate(p - body.position);
    const mvVector3 d = inverse.rotate(down);
    const float c[3] = {d.x, d.y, d.z};
    const int32_t axis = mostAlong(c);
    const float low[3] = {body.meshBounds.min.x, body.meshBounds.min.y, body.meshBounds.min.z};
    const float high[3] = {body.meshBounds.max.x, body.meshBounds.max.y, body.meshBounds.max.z};
    const float start[3] = {local.x, local.y, local.z};
    // Going down along the axis: the top face lies at its high end when down points to its low.
    const bool towardLow = c[axis] < 0;
    const float plane = top == towardLow ? high[axis] : low[axis];
    const float t = (plane - start[axis]) / c[axis];
    for (int32_t i = 0; i < 3; ++i) {
        if (i == axis) continue;
        const float q = start[i] + c[i] * t;
        if (q < low[i] || q > high[i]) return false;
    }
    return true;
}

// How far the face across n of the body's box reaches from the point, seen along n (the
// distance to the face's nearest edge, negative outside it); none where no face lies across n.
std::optional<float> reachOnFace(const mvPhysObj& body, const mvVector3& n, const mvVector3& p) {
    const mvQuaternion inverse = body.orientation.conjugate();
    const mvVector3 d = inverse.rotate(n);
    const mvVector3 local = inverse.rotate(p - body.position);
    const float c[3] = {d.x, d.y, d.z};
    const int32_t axis = mostAlong(c);
    if (!(std::fabs(c[axis]) > FLUSH)) return std::nullopt;
    const float at[3] = {local.x, local.y, local.z};
    const float low[3] = {body.meshBounds.min.x, body.meshBounds.min.y, body.meshBounds.min.z};
    const float high[3] = {body.meshBounds.max.x, body.meshBounds.max.y, body.meshBounds.max.z};
    float reach = INFINITY;
    for (int32_t i = 0; i < 3; ++i)
        if (i != axis) reach = std::fmin(reach, std::fmin(at[i] - low[i], high[i] - at[i]));
    return reach;
}

} // namespace

float mvPhysics::faceReach(const mvPhysObj& body, const mvCollisionObject& support, const mvVector3& n,
                          const mvVector3& p) {
    if (body.collStyle() != COLLSTYLE_BOX) return 0;
    const std::optional<float> own = reachOnFace(body, n, p);
    if (!own) return 0;
    // A static object's face is taken to reach as far as the body's: its contacts bound it.
    if (!support.isBody()) return std::fmax(*own, 0.0f);
    const mvPhysObj& below = static_cast<const mvPhysObj&>(support);
    if (below.collStyle() != COLLSTYLE_BOX) return 0;
    const std::optional<float> under = reachOnFace(below, n, p);
    return under ? std::fmax(std::fmin(*own, *under), 0.0f) : 0.0f;
}

bool mvPhysics::holdsOnTilt(const mvPhysObj& upper, const mvPhysObj& lower, const mvVector3& n) {
    const mvVector3 down = gravity.normalized();
    if (!(n.dot(-down) > FRICTION_HOLD) || !liesFlush(upper, lower, n)) return false;
    if (m_stacks != mvStacks::Weighed) weighStacks();
    const mvStackLoad* load = stackLoad(upper.handle());
    if (!load) return false;
    const mvVector3 centre = load->moment * (1 / load->mass);
    return overFace(upper, centre, down, false) && overFace(lower, centre, down, true) && steady(lower);
}

bool mvPhysics::liesFlush(const mvPhysObj& upper, const mvPhysObj& lower, const mvVector3& n) {
    return alongFaceAxis(upper, n) && alongFaceAxis(lower, n);
}

bool mvPhysics::restsFlush(const mvPhysObj& body, const mvVector3& n) const {
    return resting(body) && std::fabs(body.restNormal.dot(n)) > FLUSH;
}

bool mvPhysics::restsFlushDown(const mvPhysObj& body, const mvVector3& n) {
    const mvPhysObj* on = &body;
    for (int32_t depth = 0; depth < STACK_DEPTH; ++depth) {
        if (!restsFlush(*on, n)) return false;
        // Led down by the bodies alone: the loads are weighed at their first need, as before.
        if (m_stacks == mvStacks::Stale) indexStacks();
        const mvStackLoad* below = stackLoad(on->restingOn);
        if (!below) return on->restedOnFixed;
        on = below->body;
    }
    return false;
}

float mvPhysics::carriedMass(const mvPhysObj& body) {
    if (m_stacks != mvStacks::Weighed) weighStacks();
    const mvStackLoad* load = stackLoad(body.handle());
    return load ? load->mass : body.mass;
}

bool mvPhysics::resting(const mvPhysObj& body) const {
    return m_frames - body.restedFrame <= 1 || m_steps - body.restedStep <= RESTING_STEPS;
}

mvPhysics::mvStackLoad* mvPhysics::stackLoad(int32_t handle) {
    const auto found = std::lower_bound(m_stackLoads.begin(), m_stackLoads.end(), handle,
                                        [](const mvStackLoad& load, int32_t h) { return load.body->handle() < h; });
    return found != m_stackLoads.end() && found->body->handle() == handle ? &*found : nullptr;
}

void mvPhysics::indexStacks() {
    m_stacks = mvStacks::Indexed;
    m_stackLoads.clear();
    for (mvPhysObj* body : m_activeBodies.items()) m_stackLoads.push_back({body, body->mass, body->position * body->mass, -1});
    std::sort(m_stackLoads.begin(), m_stackLoads.end(),
              [](const mvStackLoad& a, const mvStackLoad& b) { return a.body->handle() < b.body->handle(); });
}

void mvPhysics::weighStacks() {
    // Each active body adds its weight to every body its fresh resting records lead down to.
    indexStacks();
    m_stacks = mvStacks::Weighed;
    for (const mvPhysObj* body : m_activeBodies.items()) {
        const mvPhysObj* on = body;
        for (int32_t depth = 0; depth < STACK_DEPTH && resting(*on); ++depth) {
            mvStackLoad* below = stackLoad(on->restingOn);
            if (!below || below->body == body) break;
            below->mass += body->mass;
            below->moment += body->position * body->mass;
            on = below->body;
        }
    }
}

bool mvPhysics::steady(const mvPhysObj& body, int32_t depth) {
    // A body at rest, or one that no active body carries, stands; an active one stands while it
    // rests on something and the centre of its load lies over its underside and over the top of
    // the body under it, down to the ground.
    mvStackLoad* load = stackLoad(body.handle());
    if (!load) return true;
    if (load->steady >= 0) return load->steady != 0;
    load->steady = 0;
    if (!resting(body) || depth >= STACK_DEPTH) return false;
    const mvVector3 down = gravity.normalized();
    const mvVector3 centre = load->moment * (1 / load->mass);
    if (!overFace(body, centre, down, false)) return false;
    mvStackLoad* below = stackLoad(body.restingOn);
    const bool stands = !below || (overFace(*below->body, centre, down, true) && steady(*below->body, depth + 1));
    load->steady = stands ? 1 : 0;
    return stands;
}
