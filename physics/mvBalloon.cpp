#include "physics/mvBalloon.h"

#include <cmath>

#include "script/mvValueFactory.h"

namespace {

constexpr float CROSS_FACTOR = 1000;

} // namespace

mvVector3 balloonCrossForce(const mvVector3& v, const mvVector3& s, float mass, float h) {
    const float length = s.length();
    if (!(h > 0) || !(mass > 0) || length == 0) return {};
    // dv/dt = w k x v with k = -S / |S| and w = 1000 |S| / m, taken implicitly over h:
    // v' = v + t k x v' with t = w h, solved for v'.
    const mvVector3 k = s * (-1 / length);
    const float t = CROSS_FACTOR * length * h / mass;
    const mvVector3 turned = (v + k.cross(v) * t + k * (k.dot(v) * t * t)) * (1 / (1 + t * t));
    return (turned - v) * (mass / h);
}

mvBalloon::mvBalloon(mvModule* owner) : mvPhysObj(owner) {}

const mvMembers<mvBalloon>& mvBalloon::members() {
    using M = mvMember<mvBalloon>;
    static const mvMembers<mvBalloon> table(&mvPhysObj::members(), {
        M::method("setForce", 3, [](mvBalloon& b, const mvArgList& args) -> mvVariant* {
            const float x = floatArg(args, 0);
            const float y = floatArg(args, 1);
            const float z = floatArg(args, 2);
            b.constantForce = {x, y, z};
            return nullptr;
        }),
    });
    return table;
}

bool mvBalloon::update(float dt) {
    // The constant force lasts: one that a script sets on a balloon at rest wakes it.
    pullSteady(constantForce, mvVector3(), m_held);
    if (active) {
        const mvVector3 diagonal = orientation.rotate(bounds.size());
        force += balloonCrossForce(velocity, diagonal, mass, dt);
    }
    return mvPhysObj::update(dt);
}
