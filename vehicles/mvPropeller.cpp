/*
 * Couples an engine to the owner body through a single number, the thrust worked out in update.
 * The engine's angular speed sets an air flow, the body's own motion at the propeller is set
 * against it, and the difference pushes the body while its backward part loads the engine. The
 * engine is held weakly and looked up again in each update, so deleting it ends both push and
 * spin.
 */
#include "vehicles/mvPropeller.h"

#include <cmath>

#include "core/mvMathUtil.h"
#include "physics/mvPhysObj.h"
#include "script/mvValueFactory.h"
#include "vehicles/mvEngine.h"
#include "vehicles/mvVehicleArgs.h"

mvPropeller::mvPropeller(mvModule* owner) : mvObject(owner) {}

const mvMembers<mvPropeller>& mvPropeller::members() {
    using M = mvMember<mvPropeller>;
    static const mvMembers<mvPropeller> table(&mvObject::members(), {
        M::method("setDirection", 3, [](mvPropeller& p, const mvArgList& args) -> mvVariant* {
            // Unit length matters: the direction enters the thrust twice, in v . n and in n * t,
            // so a longer one would push harder.
            p.direction = vectorArg(args, 0).normalized();
            return nullptr;
        }),
        M::property("engine", [](mvPropeller& p) { return makeVObject(p.engine()); },
                    [](mvPropeller& p, mvVariant* v) { p.m_engine = weakObjectArg<mvEngine>(v); }),
        M::property("thrust", [](mvPropeller& p) { return makeVFloatPtr(&p.thrust, &p); },
                    [](mvPropeller& p, mvVariant* v) { p.thrust = v->toFloat(); }),
        M::property("flowspeed", [](mvPropeller& p) { return makeVFloatPtr(&p.flowspeed, &p); },
                    [](mvPropeller& p, mvVariant* v) { p.flowspeed = v->toFloat(); }),
    });
    return table;
}

mvEngine* mvPropeller::engine() const { return m_engine.get(); }

void mvPropeller::setEngine(mvEngine* turning) { m_engine = mvWeak<mvEngine>(turning); }

bool mvPropeller::update(float dt) {
    mvEngine* turning = engine();
    if (!turning) {
        // Without an engine it pushes nothing, so a body its thrust held at rest wakes once the
        // engine is gone.
        if (auto* body = dynamic_cast<mvPhysObj*>(m_owner)) body->pullSteady(mvVector3(), mvVector3(), held);
    } else {
        const float w = turning->angularSpeed;
        if (auto* body = dynamic_cast<mvPhysObj*>(m_owner)) {
            const mvVector3 lever = body->orientation.rotate(position);
            const mvVector3 n = body->orientation.rotate(direction);
            const mvVector3 v = body->pointVelocity(lever);
            // With flowspeed 0.2, thrust 100 and w = 100, a body at rest gets t = -2000, a push
            // against n; moving at 20 against n it gets 0, and faster still t turns positive and
            // brakes.
            const float t = (-v.dot(n) - flowspeed * w) * thrust;
            body->pull(n * t, lever, held);
            // A positive t, where the body outruns the flow, adds no load and does not drive the
            // engine.
            turning->addLoad(maxValue(0.0f, -t));
        }
        // The remainder keeps the angle small, so adding dt * w does not lose float precision over
        // a long run; it takes the sign of w's turning.
        spinAngle = std::fmod(spinAngle + dt * w, MV_TWO_PI);
        setOrientation(mvQuaternion(spinAngle, mvVector3(0, 0, 1)));
    }
    return mvObject::update(dt);
}
