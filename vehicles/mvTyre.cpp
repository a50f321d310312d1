#include "vehicles/mvTyre.h"

#include <cmath>

#include "core/mvMathUtil.h"
#include "physics/mvContactImpulse.h"
#include "physics/mvContactRules.h"
#include "physics/mvPhysics.h"
#include "script/mvValueFactory.h"
#include "vehicles/mvTyreVehicle.h"

namespace {

constexpr float GRAVITY = 9.81f;
// The load a tyre carries grows slower than the force on it: 5000 (F / 5000)^0.85.
constexpr float LOAD_SCALE = 5000;
constexpr float LOAD_EXPONENT = 0.85f;
// The ray starts this share of the tyre's width outward from the wheel's centre.
constexpr float RAY_SIDE_OFFSET = 0.4f;
// The stop force cancels a little more than the sideways slide of one update.
constexpr float STOP_FACTOR = 1.1f;

// The compression at which the spring carries weight: the root of q c^2 + l c = weight. A spring
// without its quadratic term is linear; one that cannot carry the weight rests at 0.
float restCompression(float linear, float quadratic, float weight) {
    if (quadratic == 0) return linear != 0 ? weight / linear : 0.0f;
    const float m = std::sqrt(linear * linear + 4 * quadratic * weight);
    const float c = (m - linear) / (2 * quadratic);
    return std::isfinite(c) ? c : 0.0f;
}

// |sum of the components of s x (v . s)| and |k . d| with d = s sign(v . s), whose quotient is
// the sideways speed per unit of response. Both carry the component sum of s, which cancels in
// the quotient; they are formed in double so that it still cancels when s lies near 45 degrees
// between the axes. When the sum is exactly 0 the lengths stand in (|v . s| and k . d^2), so the
// tyre keeps its grip there.
struct SlideTerms {
    double lateral;
    double response;
};

SlideTerms slideTerms(const mvVector3& s, float vs, const mvVector3& d, const mvVector3& k) {
    const double sum = double(s.x) + double(s.y) + double(s.z);
    if (sum == 0) {
        const double along = double(k.x) * d.x * d.x + double(k.y) * d.y * d.y + double(k.z) * d.z * d.z;
        return {std::fabs(double(vs)) * double(s.length()), std::fabs(along)};
    }
    const double along = double(k.x) * d.x + double(k.y) * d.y + double(k.z) * d.z;
    return {std::fabs(double(vs) * sum), std::fabs(along)};
}

} // namespace

// ---- mvTyreRay ----

mvTyreRay::mvTyreRay(mvTyreVehicle* vehicle, mvTyre* tyre)
    : mvPhysRay(1, true, vehicle), vehicle(vehicle), m_tyre(tyre) {}

void mvTyreRay::updateWorld(float dt) {
    m_tyre->ensureRestPose();
    compression = 0;
    onBody = false;
    mvPhysRay::updateWorld(dt);
}

void mvTyreRay::onHit(float fraction, float, mvRayHit* hit) {
    if (hit->normal.dot(worldDirections[0]) >= 0) return;
    mvTyreVehicle* owner = vehicle.get();
    if (!owner) return;
    hitPoint = worldStarts[0] + worldDirections[0] * fraction;
    mvVector3 ground;
    if (mvCollisionObject* object = hit->object) {
        ground = object->pointVelocity(hitPoint - object->matrix().position());
        onBody = object->isBody() && static_cast<mvPhysObj*>(object)->mass != 0;
        // What the tyres stand on carries the vehicle when a script moves it in a step, as it
        // carries a crate resting on it: a parked car was left behind.
        mvPhysics* physics = owner->world();
        if (physics && hit->normal.dot(physics->gravity) < 0) physics->noteResting(*owner, *object, hit->normal);
    }
    relativeVelocity = ground - owner->pointVelocity(hitPoint - owner->position);
    normal = hit->normal;
    compression = (1 - fraction) * reachPerLength;
}

// ---- mvTyre ----

mvTyre::mvTyre(mvModule* owner) : mvPhysObj(owner) { joinVehicle(dynamic_cast<mvTyreVehicle*>(owner)); }

mvTyre::~mvTyre() {
    // Freed without destroy: a vehicle that is gone has deleted the ray with its own rays.
    if (m_vehicle.get()) delete m_ray;
}

const mvMembers<mvTyre>& mvTyre::members() {
    using M = mvMember<mvTyre>;
    static const mvMembers<mvTyre> table(&mvPhysObj::members(), {
        M::method("setSuspension", 5, [](mvTyre& t, const mvArgList& args) -> mvVariant* {
            t.springLinear = floatArg(args, 0);
            t.springQuadratic = floatArg(args, 1);
            t.damping = floatArg(args, 2);
            t.suspensionLength = floatArg(args, 3);
            t.minCompression = floatArg(args, 4);
            t.computeRestPose();
            t.disturbVehicle();
            return nullptr;
        }),
        M::method("setFriction", 3, [](mvTyre& t, const mvArgList& args) -> mvVariant* {
            t.grip = floatArg(args, 0);
            t.frictionB = floatArg(args, 1);
            t.frictionC = floatArg(args, 2);
            t.disturbVehicle();
            return nullptr;
        }),
        M::property("flags", [](mvTyre& t) { return makeVInt(t.flags); },
                    [](mvTyre& t, mvVariant* v) {
                        t.flags = v->toInt();
                        t.disturbVehicle();
                    }),
    });
    return table;
}

void mvTyre::disturbVehicle() {
    if (mvTyreVehicle* v = m_vehicle.get()) v->disturb();
}

void mvTyre::joinVehicle(mvTyreVehicle* newVehicle) {
    if (newVehicle && newVehicle == m_vehicle.get() && m_ray) return;
    dropRay();
    m_vehicle = mvWeak<mvTyreVehicle>(newVehicle);
    if (newVehicle) m_ray = new mvTyreRay(newVehicle, this);
    m_restPoseSet = 0;
    inContact = 0;
}

void mvTyre::dropRay() {
    if (m_vehicle.get()) delete m_ray;
    m_ray = nullptr;
    m_vehicle.reset();
}

void mvTyre::destroy() {
    if (isDestroyed()) return;
    dropRay();
    mvPhysObj::destroy();
}

void mvTyre::computeRestPose() {
    mvTyreVehicle* owner = m_vehicle.get();
    if (!owner || !m_ray) return;
    const float side = position.x < 0 ? -width : width;
    const float weight = owner->mass * GRAVITY / float(owner->weightShareCount());
    const float rest = restCompression(springLinear, springQuadratic, weight);
    restPosition = {position.x, (1 - rest) * suspensionLength + position.y - radius, position.z};
    const mvBoundingBox& body = owner->meshBounds;
    const float lift = body.min.y < body.max.y && suspensionLength > 0 ? body.min.y - restPosition.y : 0.0f;
    const float raised = std::isfinite(lift) && lift > 0 ? lift : 0.0f;
    m_ray->reachPerLength = raised > 0 ? (suspensionLength + raised) / suspensionLength : 1.0f;
    m_ray->setRay(0, {restPosition.x + RAY_SIDE_OFFSET * side, restPosition.y + raised, restPosition.z},
                  {0, -(suspensionLength + raised), 0});
    m_restPoseSet = 1;
}

void mvTyre::ensureRestPose() {
    if (!m_restPoseSet) computeRestPose();
}

void mvTyre::onLoaded() {
    baseOrientation = orientation;
    const mvVector3 low = orientation.rotate(meshBounds.min);
    const mvVector3 high = orientation.rotate(meshBounds.max);
    width = std::fabs(high.x - low.x);
    radius = std::fabs(low.y);
    computeRestPose();
    mvPhysObj::onLoaded();
}

bool mvTyre::update(float dt) {
    mvTyreVehicle* owner = m_vehicle.get();
    if (!owner || !m_ray) return mvPhysObj::update(dt);
    ensureRestPose();
    const float c = m_ray->compression;
    inContact = c > minCompression ? 1 : 0;
    const float steer = position.z > 0 ? -steerAngle : steerAngle;
    if (inContact && owner->hasUsableMass()) pushVehicle(*owner, steer, dt);
    position = {restPosition.x,
                restPosition.y + radius - (1 - maxValue(minCompression, c)) * suspensionLength, restPosition.z};
    orientation = baseOrientation * mvQuaternion(-steer, mvVector3(0, 1, 0));
    return mvPhysObj::update(dt);
}

void mvTyre::pushVehicle(mvTyreVehicle& owner, float steer, float dt) {
    const float c = m_ray->compression;
    const mvVector3& n = m_ray->normal;
    const mvVector3& v = m_ray->relativeVelocity;
    float spring = maxValue(c * springLinear + c * c * springQuadratic + v.dot(n) * damping, 0.0f);
    // On a body the springs part the vehicle from it no faster than the world parts bodies, nor
    // raise it faster than that or than the body rises: a car made inside another stood on its
    // roof deep in its springs, and cars made at one point were thrown at up to 90 m/s, each
    // rising on the one under it. A body rising faster (lifted, or a car driving into this one)
    // takes the vehicle along. Each tyre takes its share of what is left of that speed.
    if (m_ray->onBody && dt > 0) {
        const float up = owner.pointVelocity(m_ray->hitPoint - owner.position).dot(n);
        const float bodyUp = up + v.dot(n);
        const float allowed =
            minValue(bodyUp + mvContactRules::MAX_PARTING, maxValue(mvContactRules::MAX_PARTING, bodyUp));
        const float room = maxValue(allowed - up, 0.0f) * owner.mass / (dt * float(owner.weightShareCount()));
        spring = minValue(spring, room);
    }
    const mvVector3 F = n * spring;
    contactOffset = m_ray->hitPoint - owner.position;
    owner.addForceAtPoint(F, contactOffset);
    load = LOAD_SCALE * std::pow(F.length() / LOAD_SCALE, LOAD_EXPONENT);

    const mvVector3 w = owner.orientation.rotate(mvVector3(std::sin(steer), 0, std::cos(steer)));
    const mvVector3 s = w.cross(n);
    const float vs = s.dot(v);
    gripForce = s * (float(signOf(vs)) * load * grip);
    slipWeight = std::fabs(v.normalized().dot(s));

    const mvVector3 d = s * float(signOf(vs));
    const mvQuaternion& q = owner.orientation;
    const mvVector3 a = q.rotate(divideByInertia(q.conjugate().rotate(d.cross(contactOffset)), owner.inertia)) * dt;
    const mvVector3 u = contactOffset.cross(a);
    const mvVector3 k = mvVector3(dt, dt, dt) / owner.axisMass + mvVector3(1, 1, 1) * d.dot(u);
    const SlideTerms terms = slideTerms(s, vs, d, k);
    const double inv = terms.response == 0 ? 0.0 : 1.0 / terms.response;
    stopForce = d * float(terms.lateral * STOP_FACTOR * inv);
    if (stopForce.lengthSquared() < gripForce.lengthSquared()) gripForce = stopForce;
}
