// The physics world's moving supports: static objects and bodies of mass 0 that scripts move
// carry what rests on them, and a body carries an active body resting on it.
#include <cmath>

#include "platform/mvMessageQueue.h"
#include "physics/mvContactRules.h"
#include "physics/mvPhysObj.h"
#include "physics/mvPhysics.h"

using namespace mvContactRules;

namespace {

// How long, in simulated seconds, what an active body last rested on carries it (two frames at
// least).
constexpr float CARRY_MEMORY = 1.0f / 15;
// An active body that last rested on a support and still lies this near its box is carried by
// its steps however long ago it touched it: a crate bouncing off a lift stepping down in big steps
// stayed off it past the memory, and every later step left it further behind.
constexpr float CARRY_REACH = 0.05f;

} // namespace

void mvPhysics::followSupports(float time) {
    // Static objects and bodies of mass 0 never move by themselves: a change of place since the
    // last frame is a script's move, which carries what rests on them.
    bool stepped = false;
    for (mvCollisionObject* object : m_collisionObjects) {
        const mvPhysObj* body = bodyOf(object);
        object->followMoves(time, !body || body->mass == 0);
        stepped = stepped || !object->carryStep.isZero();
    }
    ++m_frames;
    if (stepped) carrySteps(time);
}

void mvPhysics::carrySteps(float time) {
    // A step carries in place what rested on the support before it, then what rested on those,
    // the whole stack; each body goes once. Active bodies may stand on rays far above their box
    // (a player on its feet); a body at rest lies in the grid around the support's old box.
    m_carriedSteps.clear();
    for (const mvCollisionObject* object : m_collisionObjects) {
        if (object->carryStep.isZero()) continue;
        const mvBoundingBox& gate = object->candidateGate();
        m_carriedSteps.push_back({object->handle(), {gate.min - object->carryStep, gate.max - object->carryStep},
                                  object->carryStep});
    }
    // The frames an active body's resting record stays good for: a body resting on another may
    // touch it in no sub-step of a frame, and one that lands on a lift stepping down bounces off
    // it for a few hundredths of a second. At high frame rates two frames were too short for that
    // and the lift left it behind at every step.
    const float frames = CARRY_MEMORY / time;
    const uint32_t memory = frames > 2 ? (frames < 1000 ? uint32_t(frames + 0.5f) : 1000u) : 2u;
    const mvVector3 margin(WAKE_MARGIN, WAKE_MARGIN, WAKE_MARGIN);
    // Each carried body's step looks for what rests on it among every active body: a signal
    // ends the walk between steps, since a crowd on a lift takes long.
    for (size_t i = 0; i < m_carriedSteps.size() && !interruptRequested(); ++i) {
        const mvCarriedStep carried = m_carriedSteps[i];
        // Carried bodies at rest wake and join the active bodies: the walk goes by index.
        for (size_t b = 0; b < m_activeBodies.size(); ++b) carryStep(*m_activeBodies.items()[b], carried, memory);
        for (mvPhysObj* body : m_grid.queryGrid({carried.box.min - margin, carried.box.max + margin}))
            if (!body->active) carryStep(*body, carried, memory);
    }
}

void mvPhysics::carryStep(mvPhysObj& body, const mvCarriedStep& carried, uint32_t memory) {
    // An active body rested on it in the last `memory` frames or still lies at it; one at rest
    // rests on it still.
    if (body.restingOn != carried.support || body.carriedFrame == m_frames || !holds(&body)) return;
    const mvVector3 reach(CARRY_REACH, CARRY_REACH, CARRY_REACH);
    if (body.active && m_frames - body.restedFrame > memory &&
        !body.predictedBox.intersects({carried.box.min - reach, carried.box.max + reach}))
        return;
    body.carriedFrame = m_frames;
    const mvBoundingBox before = body.predictedBox;
    body.carryBy(carried.step);
    // As a script's move does: rays cast in the frame's first sub-step start at the new place (a
    // car's tyres missed its lift there, and a car that stopped then was left behind for good).
    body.updateWorldMatrix();
    m_carriedSteps.push_back({body.handle(), before, carried.step});
}

void mvPhysics::noteResting(mvPhysObj& body, const mvCollisionObject& support, const mvVector3& n) {
    body.restingOn = support.handle();
    body.restedFrame = m_frames;
    body.restedStep = m_steps;
    body.restNormal = n;
    body.restedOnFixed = !support.isBody() || static_cast<const mvPhysObj&>(support).mass == 0;
}

float mvPhysics::carryLeft(const mvCollisionObject& support, const mvVector3& n) const {
    return std::fmax(support.carryVelocity.dot(n), 0.0f) * m_frameLeft;
}

void mvPhysics::oweCarry(int32_t first, const mvCollisionObject& support) {
    for (int32_t i = first; i < m_contacts.count(); ++i) {
        mvContact& contact = m_contacts[i];
        contact.depth = std::fmax(contact.depth - carryLeft(support, contact.normal), 0.0f);
    }
}

bool mvPhysics::carry(mvPhysObj& mover, mvPhysObj& upper, const mvChosenContact& chosen, mvHold hold, float h) {
    const mvVector3 n = -chosen.contact.normal.normalized();
    const mvVector3 p = pushPoint(upper, chosen.contact, chosen.vn, h);
    const mvVector3 rA = p - mover.position;
    const mvVector3 rU = p - upper.position;
    const mvVector3 vrel = upper.pointVelocity(rU) - mover.pointVelocity(rA);
    noteResting(upper, mover, n);
    // A support that holds what rests on it by friction carries it without an impact's bounce (the
    // bias and the 10 % more that part an impact): layers of a stack landing on each other hopped,
    // and slid down a slope while they were off it.
    const mvPushGain gain = hold == mvHold::Friction ? mvPushGain{0, 1} : pushGain(&upper, chosen.contact, chosen.vn, h);
    const float load = frictionLoad(upper, n, hold);
    const mvContactImpulse impulse = contactImpulse(n, vrel, rU, impulseBody(upper), rA, nullptr, gain.bias, h,
                                                    mvImpulseForm::Mended, gain.gain, load);
    upper.addForceAtPoint(impulse.push, rU);
    const mvVector3 friction = impulse.push - impulse.normalPush;
    if (!friction.isZero()) {
        const float reach = frictionReach(upper, mover, chosen.contact.normal, p, -friction);
        addCouple(upper, friction, frictionLeverShift(impulse, n, rU, reach, load));
    }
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
