// The physics world's moving supports: static objects and bodies of mass 0 that scripts move
// carry what rests on them, and a body carries an active body resting on it.
#include <cmath>

#include "physics/mvContactRules.h"
#include "physics/mvPhysObj.h"
#include "physics/mvPhysics.h"

using namespace mvContactRules;

void mvPhysics::followSupports(float time) {
    // Static objects and bodies of mass 0 never move by themselves: a change of place since the
    // last frame is a script's move, which carries what rests on them.
    for (mvCollisionObject* object : m_collisionObjects) {
        const mvPhysObj* body = bodyOf(object);
        object->followMoves(time, !body || body->mass == 0);
    }
}

void mvPhysics::oweCarry(int32_t first, const mvCollisionObject& support) {
    for (int32_t i = first; i < m_contacts.count(); ++i) {
        mvContact& contact = m_contacts[i];
        const float owed = std::fmax(support.carryVelocity.dot(contact.normal), 0.0f) * m_frameLeft;
        contact.depth = std::fmax(contact.depth - owed, 0.0f);
    }
}

bool mvPhysics::carry(mvPhysObj& mover, mvPhysObj& upper, const mvChosenContact& chosen, float h) {
    const mvVector3 n = -chosen.contact.normal.normalized();
    const mvVector3 p = pushPoint(upper, chosen.contact, chosen.vn, h);
    const mvVector3 rA = p - mover.position;
    const mvVector3 rU = p - upper.position;
    const mvVector3 vrel = upper.pointVelocity(rU) - mover.pointVelocity(rA);
    const mvPushGain gain = pushGain(&upper, chosen.contact, chosen.vn, h);
    const mvContactImpulse impulse =
        contactImpulse(n, vrel, rU, impulseBody(upper), rA, nullptr, gain.bias, h, mvImpulseForm::Mended, gain.gain);
    upper.addForceAtPoint(impulse.push, rU);
    const float missing = chosen.separation - (chosen.parted + gain.gain * impulse.speed);
    const mvVector3 share = upper.inverseAxisMass();
    upper.partingVelocity += partingAlong(n, missing, share) * share;
    const float amount = 0.5f * impulse.approach * impulse.approach;
    if (amount > DAMAGE_THRESHOLD) {
        damageInStep(mover, rA, amount);
        if (isDestroyed()) return false;
        if (holds(&upper)) damageInStep(upper, rU, amount);
        if (isDestroyed()) return false;
    }
    if (holds(&upper) && upper.active) {
        if (!upper.queued) {
            upper.queued = 1;
            enqueue(&upper);
        }
        upper.integrateVelocity(h);
    }
    return true;
}
