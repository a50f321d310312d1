#include "physics/mvPhysics.h"

#include <algorithm>

#include "core/mvGeometry.h"
#include "platform/mvMessageQueue.h"
#include "platform/mvSystem.h"
#include "physics/mvContactImpulse.h"
#include "physics/mvPhysObj.h"
#include "physics/mvPhysRay.h"
#include "physics/mvTrigger.h"
#include "physics/mvSubSteps.h"
#include "script/mvValueFactory.h"

namespace {

constexpr int32_t DAMAGE_COLLISION = 2;
// Contact normals closer than this (cosine) are one face's.
constexpr float SAME_NORMAL = 0.999f;
// The contact points of one face that place its push.
constexpr int32_t MAX_PATCH_POINTS = 12;
// A body overlapping another deeper than this is inside it.
constexpr float DEEP_INSIDE = 0.1f;
// A body overlapping another deeper than this at the start of the sub-step is inside it: the
// push goes through its centre and it keeps no spin, since pushes at the points of such an
// overlap turn it about while the overlap is parted.
constexpr float INSIDE = 0.01f;
// The fastest a body is parted in position. Overlaps of many bodies ask more of the ones parted
// from several others (each from every body it overlaps); every body's parting is then scaled
// down alike, which keeps their order and parts the overlap over more sub-steps.
constexpr float MAX_PARTING = 0.8f;
// Contacts a pop may resolve.
constexpr int32_t RESOLUTIONS_PER_POP = 2;

// The squared speed below which a body counts as resting (its rest rule's).
constexpr float RESTING_SPEED2 = 0.02f;

bool wakes(const mvPhysObj& body, const mvContactImpulse& impulse, float h) {
    const float change = impulse.normalPush.length() * h / body.mass;
    return change * change > RESTING_SPEED2;
}

bool usable(const mvContact& contact) { return !contact.otherMaterial || *contact.otherMaterial == 1; }

// An impact above this amount damages both sides.
constexpr float DAMAGE_THRESHOLD = 25;

mvImpulseBody impulseBody(const mvPhysObj& body) { return {body.orientation, body.inertia, body.axisMass}; }

// The rigid body a collision object is, or null; cheaper than a dynamic_cast in the step's loops.
mvPhysObj* bodyOf(mvCollisionObject* object) { return object->isBody() ? static_cast<mvPhysObj*>(object) : nullptr; }

// A body resting on another (normal within 45 degrees of up against gravity, approaching slower
// than an impact) holds it like the ground: the push moves only the upper body. Weight then
// needs no round trips down a stack through the bounded queue, which is what made tall stacks
// sink, rock and lean.
constexpr float SUPPORT_COSINE = 0.7f;
constexpr float SUPPORT_APPROACH = 0.5f;

bool restsOn(const mvVector3& n, float vn, const mvVector3& gravity) {
    const mvVector3 up = -gravity.normalized();
    return !up.isZero() && n.dot(up) > SUPPORT_COSINE && vn > -SUPPORT_APPROACH;
}

// Where a contact with a body pushes the body it moves: at the contact's point or, when the
// overlap left puts that body inside the other, through its centre, its spin cleared.
mvVector3 pushPoint(mvPhysObj& pushed, const mvContact& contact, float vn, float h) {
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

mvPushGain pushGain(const mvPhysObj* body, const mvContact& contact, float vn, float h) {
    if ((body && overlapLeft(contact.depth, vn, h) > INSIDE) || !contact.other->carryVelocity.isZero()) return {0, 1};
    return {body ? 0.04f : 0.02f, 1.1f};
}

// A ball rolling on a support slows by this times gravity: it does not roll about a bowl for ever.
constexpr float ROLLING_RESISTANCE = 0.05f;

// Slows a ball resting on a support of normal n along the support by the rolling resistance
// over the sub-step h, its spin alike, so that it keeps rolling without slipping.
void rollingResistance(mvPhysObj& ball, const mvVector3& n, const mvVector3& gravity, float h) {
    const mvVector3 along = ball.velocity - n * ball.velocity.dot(n);
    const float speed = along.length();
    if (speed == 0) return;
    const float brake = ROLLING_RESISTANCE * gravity.length() * h;
    const float kept = speed > brake ? (speed - brake) / speed : 0.0f;
    ball.velocity -= along * (1 - kept);
    ball.angularVelocity *= kept;
}

// The parting velocity along n that makes up the normal speed `missing` between bodies taking
// `shares` of it (the sum of their inverse axis masses); zero when nothing is missing.
mvVector3 partingAlong(const mvVector3& n, float missing, const mvVector3& shares) {
    const float k = (n * n).dot(shares);
    return missing > 0 && k > 0 ? n * (missing / k) : mvVector3();
}

} // namespace

mvPhysics::mvPhysics(mvModule* owner) : mvModule(owner) {}

mvPhysics::~mvPhysics() { releaseQueue(); }

const mvMembers<mvPhysics>& mvPhysics::members() {
    using M = mvMember<mvPhysics>;
    static const mvMembers<mvPhysics> table(&mvModule::members(), {
        M::get("physicTime", [](mvPhysics& w) { return makeVFloatPtr(&w.physicTime, &w); }),
        M::property("timeSpeed", [](mvPhysics& w) { return makeVFloatPtr(&w.timeSpeed, &w); },
                    [](mvPhysics& w, mvVariant* v) { w.timeSpeed = v->toFloat(); }),
        M::property("targetFPS", [](mvPhysics& w) { return makeVFloat(1 / w.stepTime); },
                    [](mvPhysics& w, mvVariant* v) { w.stepTime = 1 / v->toFloat(); }),
        M::method("setGravitation", 3, [](mvPhysics& w, const mvArgList& args) -> mvVariant* {
            const float x = floatArg(args, 0);
            const float y = floatArg(args, 1);
            const float z = floatArg(args, 2);
            w.gravity = {x, y, z};
            return nullptr;
        }),
        M::method("trigger", 6, [](mvPhysics& w, const mvArgList& args) -> mvVariant* {
            float v[6];
            for (size_t i = 0; i < 6; ++i) v[i] = floatArg(args, i);
            auto* trigger = new mvTrigger(&w, {{v[0], v[2], v[4]}, {v[1], v[3], v[5]}});
            trigger->attachToOwner();
            return makeVObject(trigger);
        }),
        M::property("waterLevel", [](mvPhysics& w) { return makeVFloatPtr(&w.waterLevel, &w); },
                    [](mvPhysics& w, mvVariant* v) { w.waterLevel = v->toFloat(); }),
    });
    return table;
}

bool mvPhysics::update(float dt) {
    // Event handlers inside the step may delete the world; it lives until the step returns.
    const mvHeldModule self(this);
    mvTimer timer = startTimer();
    const mvSubSteps steps = subStepsFor(dt, timeSpeed, stepTime);
    if (steps.count > 0) followSupports(float(steps.count) * steps.length);
    bool result = true;
    // A signal (SIGINT, SIGTERM) ends the step between sub-steps and between pops of the queue,
    // so that a frame of many bodies cannot hold up the end of the run.
    for (int32_t i = 0; i < steps.count && result && !interruptRequested(); ++i) {
        m_frameLeft = float(steps.count - i) * steps.length;
        if (!castRays(steps.length) || !stepBodies(steps.length)) break;
        result = mvModule::update(steps.length);
        if (isDestroyed()) break;
    }
    physicTime = float(stopTimer(timer) * 1000);
    return result;
}

void mvPhysics::followSupports(float time) {
    // Static objects and bodies of mass 0 never move by themselves: a change of place since the
    // last frame is a script's move, which carries what rests on them.
    for (mvCollisionObject* object : m_collisionObjects) {
        const mvPhysObj* body = bodyOf(object);
        object->followMoves(time, !body || body->mass == 0);
    }
}

bool mvPhysics::castRays(float h) {
    if (m_rayObjects.empty()) return true;
    // Scripts and the children update may have moved objects since the last query.
    m_candidateGridStale = true;
    // Hit responses may register, unregister or delete ray objects: the walk holds each module
    // of a copy of the list and skips those that have gone.
    const std::vector<mvRayCaster> casters = m_rayCasters;
    for (const mvRayCaster& caster : casters) caster.module->addRef();
    for (const mvRayCaster& caster : casters) {
        mvModule* module = caster.module;
        const std::vector<mvPhysRay*>& rays = caster.rayObject->rays;
        for (size_t b = 0; b < rays.size() && !module->isDestroyed() && !isDestroyed(); ++b) castBundle(*rays[b], caster.own, h);
    }
    for (const mvRayCaster& caster : casters) caster.module->release();
    return !isDestroyed();
}

void mvPhysics::castBundle(mvPhysRay& bundle, const mvCollisionObject* own, float h) {
    bundle.updateWorld(h);
    float best = RAY_START_BEST;
    mvRayHit bestHit;
    m_candidates.clear();
    collectCandidates(m_candidates, bundle.worldBox);
    for (int32_t i = 0; i < m_candidates.count; ++i) {
        mvCollisionObject* candidate = collisionCandidate(m_candidates.objects[i]);
        if (!candidate || candidate == own) continue;
        mvRayHit hit;
        const float f = candidate->rayTest(bundle, hit);
        if (f >= 0 && f < best) {
            best = f;
            bestHit = hit;
        }
    }
    if (best <= 1) onHit(bundle, best, h, bestHit);
}

mvCollisionObject* mvPhysics::collisionCandidate(mvObject* object) const {
    // The world asks only its collision objects, and each appends itself and objects below
    // it: a candidate owned by the world is one of them, without a dynamic_cast.
    if (object->owner() == this) return static_cast<mvCollisionObject*>(object);
    return dynamic_cast<mvCollisionObject*>(object);
}

void mvPhysics::onHit(mvPhysRay& bundle, float fraction, float h, mvRayHit& hit) {
    // A response may move, create or delete collision objects: each such change refiles just
    // that object, so the grid stays valid for the next bundle without a rebuild.
    mvPhysics* const outer = mvCollisionObject::gateWatcher;
    mvCollisionObject::gateWatcher = this;
    bundle.onHit(fraction, h, &hit);
    mvCollisionObject::gateWatcher = outer;
}

int32_t mvPhysics::candidateNumber(const mvCollisionObject& object) const {
    const int32_t i = object.candidateIndex;
    return i >= 0 && size_t(i) < m_collisionObjects.size() && m_collisionObjects[size_t(i)] == &object ? i : -1;
}

void mvPhysics::refileCandidate(mvCollisionObject& object) {
    const int32_t i = candidateNumber(object);
    if (i >= 0 && m_candidateGrid.holds(m_collisionObjects)) m_candidateGrid.update(i);
}

bool mvPhysics::stepBodies(float h) {
    releaseQueue();
    // Scripts may have loaded or moved objects since the last sub-step.
    m_candidateGridStale = true;
    for (mvPhysObj* body : m_activeBodies) enqueue(body);
    const size_t bound = 2 * m_queue.size() + 25;
    for (mvPhysObj* body : m_queue) {
        applyForces(*body);
        body->queued = 1;
        body->integrateVelocity(h);
    }
    bool alive = true;
    for (size_t pops = 0; alive && m_queueHead < m_queue.size() && pops < bound && !interruptRequested(); ++pops)
        alive = resolveNext(h);
    if (alive && !isDestroyed()) {
        settleQueue(h);
        boundParting(h);
    }
    releaseQueue();
    return alive && !isDestroyed();
}

void mvPhysics::applyForces(mvPhysObj& body) {
    if (body.position.y > waterLevel) {
        body.addForceAtPoint(gravity * body.mass, body.orientation.rotate(body.weightPoint));
        return;
    }
    const float depth = waterLevel - body.position.y;
    body.addForceAtPoint(mvVector3(0, depth * 100 * body.mass, 0), body.orientation.rotate(mvVector3(0, 1, 0)));
    body.addForceAtPoint(body.velocity * (body.mass * -5), mvVector3());
}

bool mvPhysics::holds(const mvModule* module) const {
    return module && !module->isDestroyed() && module->owner() == this;
}

void mvPhysics::enqueue(mvPhysObj* body) {
    body->addRef();
    m_queue.push_back(body);
}

void mvPhysics::releaseQueue() {
    // Releasing may free bodies deleted meanwhile; the list is emptied first.
    std::vector<mvPhysObj*> held;
    held.swap(m_queue);
    m_queueHead = 0;
    for (mvPhysObj* body : held) body->release();
    held.clear();
    m_queue.swap(held);  // keeps the capacity for the next sub-step
}

void mvPhysics::collectCandidates(mvCandidateList& list, const mvBoundingBox& box, const mvCollisionObject* mover) {
    if (!candidateGridEnabled) {
        for (mvCollisionObject* object : m_collisionObjects) object->collectOverlapping(&list, &box);
        return;
    }
    if (m_candidateGridStale || !m_candidateGrid.holds(m_collisionObjects)) {
        m_candidateGrid.refresh(m_collisionObjects);
        m_candidateGridStale = false;
    }
    const int32_t number = mover ? candidateNumber(*mover) : -1;
    if (number >= 0)
        m_candidateGrid.queryNear(number, box, m_candidateNumbers);
    else
        m_candidateGrid.query(box, m_candidateNumbers);
    for (const int32_t i : m_candidateNumbers) m_collisionObjects[size_t(i)]->collectOverlapping(&list, &box);
}

void mvPhysics::fireStepEvent(mvCollisionObject& object, const char* name) {
    if (!object.hasEventHandler(name)) return;
    m_candidateGridStale = true;
    m_handlersRan = true;
    if (mvVariant* result = object.fireEvent(name, &mvNoArgs)) result->release();
}

void mvPhysics::damageInStep(mvCollisionObject& object, const mvVector3& lever, float amount) {
    // Damage may run handlers or a subclass's own response.
    m_candidateGridStale = true;
    m_handlersRan = true;
    object.damage(nullptr, &lever, DAMAGE_COLLISION, 0, amount);
}

void mvPhysics::gatherContacts(mvPhysObj& mover) {
    m_contacts.clear();
    m_candidates.clear();
    const mvCollStyle style = mover.collStyle();
    if (style == COLLSTYLE_NONE) return;
    collectCandidates(m_candidates, mover.predictedBox, &mover);
    for (int32_t i = 0; i < m_candidates.count; ++i) {
        mvCollisionObject* other = collisionCandidate(m_candidates.objects[i]);
        if (!other || other == &mover) continue;
        const int32_t first = m_contacts.count();
        if (style == COLLSTYLE_BOX)
            other->collideBox(m_contacts, mover);
        else if (style == COLLSTYLE_ELLIPSOID)
            other->collideEllipsoid(m_contacts, mover);
        else if (style == COLLSTYLE_MESH)
            other->collideMesh(m_contacts, mover);
        if (!other->carryVelocity.isZero()) oweCarry(first, *other);
    }
}

void mvPhysics::oweCarry(int32_t first, const mvCollisionObject& support) {
    for (int32_t i = first; i < m_contacts.count(); ++i) {
        mvContact& contact = m_contacts[i];
        const float owed = std::fmax(support.carryVelocity.dot(contact.normal), 0.0f) * m_frameLeft;
        contact.depth = std::fmax(contact.depth - owed, 0.0f);
    }
}

void mvPhysics::predict(mvPhysObj& mover, float h) {
    mover.predictPose(h);
    refileCandidate(mover);
}

float mvPhysics::normalVelocity(mvPhysObj& mover, const mvContact& contact) {
    const mvVector3 vA = mover.pointVelocity(contact.point - mover.position);
    const mvVector3 vO = contact.other->pointVelocity(contact.point - contact.other->position);
    return (vA - vO).dot(contact.normal);
}

bool mvPhysics::resolveNext(float h) {
    mvPhysObj* mover = m_queue[m_queueHead++];
    // Deleted, moved out of the world or stopped by a handler since it was queued.
    if (!holds(mover) || !mover->active) return true;
    predict(*mover, h);
    gatherContacts(*mover);
    m_contacts.sortByKey();
    int32_t next = nextContact(*mover, h);
    if (next < 0) {
        mover->queued = 0;
        return true;
    }
    // A body touching another (in a stack or a pile) resolves up to RESOLUTIONS_PER_POP contacts
    // of the same list, each chosen with the velocities the last one left, while no handler ran
    // (one may have changed any object of the list); a lone body one.
    const int32_t rounds = touchesBody() ? RESOLUTIONS_PER_POP : 1;
    for (int32_t round = 0; next >= 0 && round < rounds; ++round) {
        m_handlersRan = false;
        const mvChosenContact chosen = sharedContact(*mover, chooseContact(*mover, m_contacts[next], h), h);
        if (!resolveContact(*mover, chosen, h)) return false;
        if (m_handlersRan || !holds(mover) || !mover->active) break;
        next = nextContact(*mover, h);
    }
    if (holds(mover) && mover->active) enqueue(mover);
    return true;
}

int32_t mvPhysics::nextContact(mvPhysObj& mover, float h) {
    // The first usable contact that approaches, or that parts slower than its overlap asks
    // for; a contact that does neither gets no push, so that resolving converges. A body deep
    // inside another takes its approach to a static object first, so that it lands on its
    // ground while the overlap parts.
    int32_t first = -1, ground = -1;
    bool deep = false;
    for (int32_t i = 0; i < m_contacts.count(); ++i) {
        const mvContact& contact = m_contacts[i];
        if (!usable(contact)) continue;
        const mvChosenContact chosen = chooseContact(mover, contact, h);
        if (ground < 0 && chosen.vn < 0 && !contact.other->isBody()) ground = i;
        if (first < 0 && chosen.needsPush()) first = i;
        deep = deep || (contact.other->isBody() && contact.depth > DEEP_INSIDE);
    }
    return deep && ground >= 0 ? ground : first;
}

float mvPhysics::partingNormal(const mvPhysObj& mover, const mvContact& contact) {
    mvVector3 parting = mover.partingVelocity;
    if (const mvPhysObj* body = bodyOf(contact.other)) parting -= body->partingVelocity;
    return parting.dot(contact.normal);
}

mvPhysics::mvChosenContact mvPhysics::chooseContact(mvPhysObj& mover, const mvContact& contact, float h) {
    const float vn = normalVelocity(mover, contact);
    const float parted = vn + partingNormal(mover, contact);
    return {contact, vn, parted, separationSpeed(contact.depth, parted, h)};
}

mvPhysics::mvChosenContact mvPhysics::sharedContact(mvPhysObj& mover, const mvChosenContact& chosen, float h) {
    if (!chosen.contact.other->isBody() && !touchesBody() && mover.collStyle() != COLLSTYLE_BOX) return chosen;
    // A face resting on a face touches at several points of one normal; pushing at one of them
    // alone would spin the body, and pushing at the middle of those that happen to cross would
    // rock it. The patch they span is pushed at one point while that point needs a push.
    const mvVector3 n = chosen.contact.normal;
    const mvVector3 plane = chosen.contact.point;
    const auto onPlane = [&](const mvVector3& q) { return q - n * (q - plane).dot(n); };
    mvVector3 points[MAX_PATCH_POINTS];
    int32_t count = 0;
    for (int32_t i = 0; i < m_contacts.count() && count < MAX_PATCH_POINTS; ++i) {
        const mvContact& contact = m_contacts[i];
        if (contact.other != chosen.contact.other || !usable(contact) || !(contact.normal.dot(n) > SAME_NORMAL))
            continue;
        const mvVector3 q = onPlane(contact.point);
        if (std::none_of(points, points + count, [&](const mvVector3& o) { return (o - q).lengthSquared() < 1e-8f; }))
            points[count++] = q;
    }
    if (count < 2) return chosen;
    // The point of the patch (the hull of the points) nearest to below the mover's centre: a
    // body whose weight lies over its patch is held there without a turn.
    const mvVector3 centre = onPlane(mover.position);
    mvVector3 best = points[0];
    float nearest = (best - centre).lengthSquared();
    for (int32_t i = 0; i < count && nearest > 0; ++i)
        for (int32_t j = i; j < count && nearest > 0; ++j)
            for (int32_t k = j; k < count && nearest > 0; ++k) {
                const mvVector3 d =
                    closestPointOnTriangle(points[i] - centre, points[j] - points[i], points[k] - points[i], nullptr);
                if (d.lengthSquared() < nearest) {
                    nearest = d.lengthSquared();
                    best = centre + d;
                }
            }
    mvContact middle = chosen.contact;
    middle.point = best;
    const mvChosenContact atMiddle = chooseContact(mover, middle, h);
    return atMiddle.needsPush() ? atMiddle : chosen;
}

bool mvPhysics::touchesBody() const {
    for (int32_t i = 0; i < m_contacts.count(); ++i)
        if (m_contacts[i].other->isBody()) return true;
    return false;
}

void mvPhysics::boundParting(float h) {
    float fastest = 0;
    for (const mvPhysObj* body : m_activeBodies)
        fastest = std::max(fastest, body->partingVelocity.lengthSquared());
    if (fastest <= MAX_PARTING * MAX_PARTING) return;
    const float scale = MAX_PARTING / std::sqrt(fastest);
    for (mvPhysObj* body : m_activeBodies) {
        if (body->partingVelocity.isZero()) continue;
        body->partingVelocity *= scale;
        predict(*body, h);
    }
}

void mvPhysics::settleQueue(float h) {
    // Bodies still waiting when the pop bound ends the queue move as their velocity says, so that
    // pose and velocity agree; the next sub-step resolves what they run into.
    for (size_t i = m_queueHead; i < m_queue.size(); ++i) {
        mvPhysObj* body = m_queue[i];
        if (!holds(body) || !body->active || !body->queued) continue;
        predict(*body, h);
        body->queued = 0;
    }
}

bool mvPhysics::resolveContact(mvPhysObj& mover, const mvChosenContact& chosen, float h) {
    const mvContact& contact = chosen.contact;
    mvCollisionObject* other = contact.other;
    const mvHeldModule holdMover(&mover), holdOther(other);
    const mvVector3 n = contact.normal.normalized();
    mvPhysObj* body = bodyOf(other);
    const mvVector3 p = body ? pushPoint(mover, contact, chosen.vn, h) : contact.point;
    mover.integratedPosition = mover.position;
    mover.integratedOrientation = mover.orientation;
    const mvVector3 rA = p - mover.position;
    const mvVector3 rO = p - other->position;
    const mvVector3 vA = mover.pointVelocity(rA);
    const mvVector3 vO = other->pointVelocity(rO);
    // An active body resting on the mover is carried by it: the push moves only that body.
    if (body && body->active && holds(body) && restsOn(-n, (vA - vO).dot(n), gravity))
        return carry(mover, *body, chosen, h);
    // A body of mass 0 (or outside this world), or one the mover rests on, does not move: it
    // stands like a static object.
    bool movable = body && body->mass != 0 && holds(body) && !restsOn(n, (vA - vO).dot(n), gravity);
    const mvPushGain gain = pushGain(body, contact, chosen.vn, h);
    const mvImpulseBody moverBody = impulseBody(mover);
    const mvImpulseBody otherBody = movable ? impulseBody(*body) : moverBody;
    mvContactImpulse impulse = contactImpulse(n, vA - vO, rA, moverBody, rO, movable ? &otherBody : nullptr,
                                              gain.bias, h, mvImpulseForm::Mended, gain.gain);
    // A resting body wakes only when the push would change its speed by more than a resting
    // body may move; otherwise it holds like a static object.
    if (movable && !body->active && !wakes(*body, impulse, h)) {
        movable = false;
        impulse = contactImpulse(n, vA - vO, rA, moverBody, rO, nullptr, gain.bias, h, mvImpulseForm::Mended, gain.gain);
    }
    mover.addForceAtPoint(impulse.push, rA);
    if (mover.collStyle() == COLLSTYLE_ELLIPSOID && restsOn(n, chosen.vn, gravity)) rollingResistance(mover, n, gravity, h);
    // The overlap is parted in position: what the pushed normal speed (gain times the impulse's
    // speed) leaves of the parting speed goes to the parting velocities, by the inverse masses.
    const float missing = chosen.separation - (chosen.parted + gain.gain * impulse.speed);
    const mvVector3 moverShare = mover.inverseAxisMass();
    const mvVector3 otherShare = movable ? body->inverseAxisMass() : mvVector3();
    const mvVector3 parting = partingAlong(n, missing, moverShare + otherShare);
    mover.partingVelocity += parting * moverShare;
    const float a2 = impulse.approach * impulse.approach;
    if (body) {
        const float amount = 0.5f * a2;
        if (amount > DAMAGE_THRESHOLD) {
            damageInStep(mover, rA, amount);
            if (isDestroyed()) return false;
        }
        if (movable && holds(body)) {
            body->activate();
            if (body->active) {
                body->addForceAtPoint(-impulse.push, rO);
                body->partingVelocity -= parting * otherShare;
                if (amount > DAMAGE_THRESHOLD) {
                    damageInStep(*body, rO, amount);
                    if (isDestroyed()) return false;
                }
                if (holds(body) && !body->queued) {
                    body->queued = 1;
                    enqueue(body);
                }
                body->integrateVelocity(h);
            }
        }
    } else {
        fireStepEvent(mover, "contact");
        if (isDestroyed()) return false;
        const float amount = a2;
        if (amount > DAMAGE_THRESHOLD) {
            damageInStep(mover, rA, amount);
            if (isDestroyed()) return false;
            if (!other->isDestroyed()) damageInStep(*other, rO, amount);
            if (isDestroyed()) return false;
        }
    }
    if (holds(&mover) && mover.active) mover.integrateVelocity(h);
    return true;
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

void mvPhysics::addChild(mvModule* child) {
    if (auto* object = dynamic_cast<mvCollisionObject*>(child)) {
        const bool filed = m_candidateGrid.holds(m_collisionObjects);
        m_collisionObjects.push_back(object);
        object->candidateIndex = int32_t(m_collisionObjects.size() - 1);
        object->forgetMoves();
        if (filed) m_candidateGrid.add(*object);
    }
    mvModule::addChild(child);
}

void mvPhysics::removeChild(mvModule* child) {
    if (auto* object = dynamic_cast<mvCollisionObject*>(child)) unfileCandidate(*object);
    wakeSubtree(*child);
    if (auto* body = dynamic_cast<mvPhysObj*>(child)) {
        removeFromGrid(body, body->gridBox);
        removeStander(*body);
        removeBody(body);
        body->active = 0;
    }
    if (auto* rayObject = dynamic_cast<mvRayObject*>(child)) removeRayObject(rayObject);
    mvModule::removeChild(child);
}

void mvPhysics::unfileCandidate(mvCollisionObject& object) {
    // The object's own number finds it at once; a search from the back is the fallback.
    int32_t i = candidateNumber(object);
    if (i < 0) {
        const auto found = std::find(m_collisionObjects.rbegin(), m_collisionObjects.rend(), &object);
        object.candidateIndex = -1;
        if (found == m_collisionObjects.rend()) return;
        i = int32_t(std::distance(m_collisionObjects.begin(), std::next(found).base()));
    }
    // A world being destroyed drops its grid at the first object that leaves: unfiling them one
    // by one costs the square of their number where they share cells, which held up the end of
    // a run.
    const bool filed = !isDestroyed() && m_candidateGrid.holds(m_collisionObjects);
    m_collisionObjects.erase(m_collisionObjects.begin() + i);
    if (filed) m_candidateGrid.remove(i);
    object.candidateIndex = -1;
    for (size_t j = size_t(i); j < m_collisionObjects.size(); ++j) m_collisionObjects[j]->candidateIndex = int32_t(j);
}

void mvPhysics::addBody(mvPhysObj* body) { m_activeBodies.push_back(body); }

void mvPhysics::removeBody(mvPhysObj* body) {
    // From the back: a cleared world's bodies leave it last first.
    const auto found = std::find(m_activeBodies.rbegin(), m_activeBodies.rend(), body);
    if (found != m_activeBodies.rend()) m_activeBodies.erase(std::next(found).base());
}

void mvPhysics::wakeTouching(const mvBoundingBox& box, const mvCollisionObject* except) {
    if (isDestroyed()) return;
    const mvVector3 margin(WAKE_MARGIN, WAKE_MARGIN, WAKE_MARGIN);
    // The grid holds every body that has been active; those not active now are at rest. A
    // network-driven copy follows its states instead.
    const mvBoundingBox near{box.min - margin, box.max + margin};
    for (mvPhysObj* body : m_grid.queryGrid(near))
        if (body != except && !body->active && !body->netInterpolation && holds(body)) body->activate();
    if (m_standers.empty()) return;
    // An activation takes its body off the list: the bodies are gathered first.
    std::vector<mvPhysObj*> standing;
    for (const mvStander& stander : m_standers)
        if (stander.box.intersects(near))
            if (mvPhysObj* body = mvWeak<mvPhysObj>::lookup(stander.handle); body && body != except && holds(body))
                standing.push_back(body);
    for (mvPhysObj* body : standing)
        if (!body->active && !body->netInterpolation && holds(body)) body->activate();
}

void mvPhysics::addStander(mvPhysObj& body, const mvBoundingBox& box) {
    removeStander(body);
    m_standers.push_back({body.handle(), box});
}

void mvPhysics::removeStander(const mvPhysObj& body) {
    if (m_standers.empty()) return;
    std::erase_if(m_standers, [&body](const mvStander& stander) { return stander.handle == body.handle(); });
}

void mvPhysics::wakeSubtree(mvModule& subtree) {
    if (isDestroyed()) return;
    if (auto* object = dynamic_cast<mvCollisionObject*>(&subtree); object && object->supports())
        wakeTouching(object->candidateGate(), object);
    for (size_t i = subtree.children().size(); i-- > 0;)
        if (i < subtree.children().size()) wakeSubtree(*subtree.children()[i]);
}

void mvPhysics::addRayObject(mvRayObject* rayObject) {
    auto* module = dynamic_cast<mvModule*>(rayObject);
    if (!module) return;
    m_rayObjects.push_back(rayObject);
    m_rayCasters.push_back({rayObject, module, dynamic_cast<mvCollisionObject*>(module)});
}

void mvPhysics::removeRayObject(mvRayObject* rayObject) {
    std::erase(m_rayObjects, rayObject);
    std::erase_if(m_rayCasters, [rayObject](const mvRayCaster& caster) { return caster.rayObject == rayObject; });
}

void mvPhysics::moveInGrid(mvPhysObj* body, const mvBoundingBox& oldBox, const mvBoundingBox& newBox) {
    m_grid.moveInGrid(body, body->handle(), &body->gridBox, oldBox, newBox);
}

void mvPhysics::removeFromGrid(mvPhysObj* body, const mvBoundingBox& box) {
    m_grid.removeFromGrid(body->handle(), box);
}
