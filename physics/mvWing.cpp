/*
 * Computes the air forces on a flat surface and applies them to the rigid body that owns it.
 * Setters and script methods only store the mounting, normal, hinge and deflection; the next
 * update() reads them, turns them into world axes and passes the velocity at the mounting point to
 * wingForces(). The same deflection also turns the linked object.
 */
#include "physics/mvWing.h"

#include <algorithm>
#include <cmath>

#include "physics/mvObjectArg.h"
#include "physics/mvPhysObj.h"
#include "script/mvValueFactory.h"

namespace {

constexpr float HALF_PI = 1.5707964f;
// The flow angle (from the normal) of the largest lift, and the induced drag factor.
constexpr float BEST_ANGLE = 1.33f;
constexpr float INDUCED_DRAG = 0.0225f;

mvVector3 vectorArgs(const mvArgList& args, size_t first) {
    const float x = floatArg(args, first);
    const float y = floatArg(args, first + 1);
    const float z = floatArg(args, first + 2);
    return {x, y, z};
}

} // namespace

mvWingForces wingForces(const mvVector3& v, const mvVector3& n, float area) {
    const float speed = v.length();
    const mvVector3 flow = v.normalized();
    const float vn = v.dot(n);
    const float sign = vn > 0 ? 1.0f : (vn < 0 ? -1.0f : 0.0f);
    const float x = std::fabs(flow.dot(n));
    // Rounding can lift the cosine of two unit vectors slightly above 1, where acos has no value.
    const float angle = x >= 1 ? 0.0f : (x <= 0 ? HALF_PI : std::acos(x));
    // The factor falls from 1 at BEST_ANGLE to 0 at 0.25 radians to either side. At the best
    // angle, speed 10 and area 2 give 100, and so an induced drag of 2.25.
    const float lift = std::max(0.0f, 1 - 4 * std::fabs(BEST_ANGLE - angle)) * speed * speed * area * 0.5f;
    // The double cross product is the part of -n across the flow, so sign makes lift oppose the
    // motion along the normal. vn * |vn| squares but keeps the sign: vn = -3 with area 2 gives a
    // plate force of +9 along n.
    return {flow.cross(flow.cross(n)) * (lift * sign), flow * (lift * -INDUCED_DRAG),
            n * (area * vn * std::fabs(vn) * -0.5f)};
}

mvWing::mvWing(mvModule* owner) : mvModule(owner) {}

const mvMembers<mvWing>& mvWing::members() {
    using M = mvMember<mvWing>;
    static const mvMembers<mvWing> table(&mvModule::members(), {
        M::method("setPosition", 3, [](mvWing& w, const mvArgList& args) -> mvVariant* {
            w.position = vectorArgs(args, 0);
            return nullptr;
        }),
        M::method("setDirection", 3, [](mvWing& w, const mvArgList& args) -> mvVariant* {
            w.normal = vectorArgs(args, 0).normalized();
            return nullptr;
        }),
        M::method("setAxis", 3, [](mvWing& w, const mvArgList& args) -> mvVariant* {
            w.axis = vectorArgs(args, 0).normalized();
            return nullptr;
        }),
        M::method("setLinked", 4, [](mvWing& w, const mvArgList& args) -> mvVariant* {
            w.linked = weakObjectArg<mvObject>(args[0]);
            w.linkPivot = vectorArgs(args, 1);
            return nullptr;
        }),
        M::property("area", [](mvWing& w) { return makeVFloatPtr(&w.area, &w); },
                    [](mvWing& w, mvVariant* v) { w.area = v->toFloat(); }),
    });
    return table;
}

bool mvWing::update(float dt) {
    if (auto* body = dynamic_cast<mvPhysObj*>(m_owner)) {
        const mvQuaternion& q = body->orientation;
        const mvVector3 lever = q.rotate(position);
        // The deflection acts in the body's axes, so it comes before the body's orientation.
        const mvVector3 n = q.rotate(rotation.rotate(normal));
        const mvWingForces forces = wingForces(body->pointVelocity(lever), n, area);
        const mvVector3 total = forces.lift + forces.inducedDrag + forces.plate;
        if (body->active) {
            // Added one by one, as the flight figures were measured.
            body->addForceAtPoint(forces.lift, lever);
            body->addForceAtPoint(forces.inducedDrag, lever);
            body->addForceAtPoint(forces.plate, lever);
            // Keeps the sum last applied, which pull() is given once the body is no longer active.
            held = total;
        } else {
            body->pull(total, lever, held);
        }
    }
    if (mvObject* object = linked.get()) object->setOrientationAbout(rotation, linkPivot);
    return mvModule::update(dt);
}

// Length matters: a normal of length 2 makes the plate force eight times as large.
void mvWing::setNormal(const mvVector3& n) { normal = n; }

void mvWing::setRotation(const mvQuaternion& q) { rotation = q; }

// Replaces the deflection instead of adding to it, using the axis as it is now; a later change of
// axis shows only after the next call.
void mvWing::setAngle(float angle) { rotation = mvQuaternion(angle, axis); }
