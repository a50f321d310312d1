#include "physics/mvPhysics.h"

#include <algorithm>

#include "platform/mvMessageQueue.h"
#include "platform/mvSystem.h"
#include "physics/mvContactRules.h"
#include "physics/mvPhysObj.h"
#include "physics/mvPhysRay.h"
#include "physics/mvTrigger.h"
#include "physics/mvSubSteps.h"
#include "script/mvValueFactory.h"
#include "script/mvWeak.h"

namespace {

constexpr int32_t DAMAGE_COLLISION = 2;

} // namespace

namespace {

// A script's write of the water level in place ("waterLevel += 5"): the old level is gone, so the
// write counts as a change.
void waterWritten(mvScriptObject& object) {
    if (auto* world = dynamic_cast<mvPhysics*>(&object)) world->disturbBodies();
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
            const mvVector3 given(x, y, z);
            const bool changed = !(given - w.gravity).isZero();
            w.gravity = given;
            if (changed) w.disturbBodies();
            return nullptr;
        }),
        M::method("trigger", 6, [](mvPhysics& w, const mvArgList& args) -> mvVariant* {
            float v[6];
            for (size_t i = 0; i < 6; ++i) v[i] = floatArg(args, i);
            auto* trigger = new mvTrigger(&w, {{v[0], v[2], v[4]}, {v[1], v[3], v[5]}});
            trigger->attachToOwner();
            return makeVObject(trigger);
        }),
        M::property("waterLevel", [](mvPhysics& w) { return makeVFloatPtr(&w.waterLevel, w, waterWritten); },
                    [](mvPhysics& w, mvVariant* v) {
                        const float level = v->toFloat();
                        const bool changed = level != w.waterLevel;
                        w.waterLevel = level;
                        if (changed) w.disturbBodies();
                    }),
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
    // A signal (SIGINT, SIGTERM) ends the step between sub-steps and between the work items of
    // each pass (ray bundles, pops of the queue, bodies, children), so that a frame of many
    // bodies cannot hold up the end of the run.
    for (int32_t i = 0; i < steps.count && result && !interruptRequested(); ++i) {
        m_frameLeft = float(steps.count - i) * steps.length;
        if (!castRays(steps.length) || interruptRequested() || !stepBodies(steps.length)) break;
        result = updateChildren(steps.length, [] { return !interruptRequested(); });
        if (!isDestroyed() && !m_askingToRest.empty()) restTiedGroups();
        if (isDestroyed()) break;
    }
    physicTime = float(stopTimer(timer) * 1000);
    return result;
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
        const mvOrderedSet<mvPhysRay>& rays = caster.rayObject->rays;
        for (size_t b = 0; b < rays.size() && !module->isDestroyed() && !isDestroyed() && !interruptRequested(); ++b)
            castBundle(*rays.items()[b], caster.own, h);
    }
    for (const mvRayCaster& caster : casters) caster.module->release();
    return !isDestroyed();
}

template <class Take> void mvPhysics::rayTestCandidates(mvPhysRay& bundle, const mvCollisionObject* own, Take&& take) {
    for (int32_t i = 0; i < m_candidates.count; ++i) {
        mvCollisionObject* candidate = collisionCandidate(m_candidates.objects[i]);
        if (!candidate || candidate == own) continue;
        mvRayHit hit;
        take(*candidate, candidate->rayTest(bundle, hit), hit);
    }
}

void mvPhysics::castBundle(mvPhysRay& bundle, const mvCollisionObject* own, float h) {
    bundle.updateWorld(h);
    m_candidates.clear();
    collectCandidates(m_candidates, bundle.worldBox);
    float best = RAY_START_BEST;
    mvRayHit bestHit;
    if (!bundle.ranking) {
        rayTestCandidates(bundle, own, [&](const mvCollisionObject&, float f, const mvRayHit& hit) {
            if (f >= 0 && f < best) {
                best = f;
                bestHit = hit;
            }
        });
        if (best <= 1) onHit(bundle, best, h, bestHit);
        return;
    }
    // A ranking bundle keeps the nearest hit too, and the next nearest fraction: only a hit within
    // RAY_TIE of the nearest makes it list the hits and rank them (a lone hit is the common case).
    float next = RAY_START_BEST;
    rayTestCandidates(bundle, own, [&](const mvCollisionObject&, float f, const mvRayHit& hit) {
        // Fractions beyond the ray (and NaN) are no hits, however the bundle ranks their objects.
        if (!(f >= 0 && f <= 1)) return;
        if (f < best) {
            next = best;
            best = f;
            bestHit = hit;
        } else {
            next = std::min(next, f);
        }
    });
    if (best > 1) return;
    if (next <= best + RAY_TIE) chooseTie(*bundle.ranking, own, best, bestHit);
    onHit(bundle, best, h, bestHit);
}

void mvPhysics::chooseTie(mvRankingRay& bundle, const mvCollisionObject* own, float& fraction, mvRayHit& hit) {
    const float nearest = fraction;
    m_rayHits.clear();
    const float last = std::min(nearest + RAY_TIE, 1.0f);
    rayTestCandidates(bundle, own, [&](const mvCollisionObject& candidate, float f, const mvRayHit& at) {
        if (f >= nearest && f <= last) m_rayHits.push_back({f, &candidate, at});
    });
    // Of the hits about as near as the nearest, the bundle's choice wins, whatever the order the
    // objects were made in; of those it ranks alike the nearest, then the first.
    const mvRayHitAt* chosen = nullptr;
    int32_t chosenRank = 0;
    for (const mvRayHitAt& at : m_rayHits) {
        const int32_t rank = bundle.tieRank(*at.candidate);
        if (!chosen || rank > chosenRank || (rank == chosenRank && at.fraction < chosen->fraction)) {
            chosen = &at;
            chosenRank = rank;
        }
    }
    if (!chosen) return;
    fraction = chosen->fraction;
    hit = chosen->hit;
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
    ++m_steps;
    releaseQueue();
    // Scripts may have loaded or moved objects since the last sub-step.
    m_candidateGridStale = true;
    m_stacks = mvStacks::Stale;
    for (mvPhysObj* body : m_activeBodies.items()) enqueue(body);
    const size_t bound = 2 * m_queue.size() + 25;
    for (mvPhysObj* body : m_queue) {
        applyForces(*body);
        body->queued = 1;
        body->integrateVelocity(h);
    }
    bool alive = true;
    for (size_t pops = 0; alive && m_queueHead < m_queue.size() && pops < bound && !interruptRequested(); ++pops)
        alive = resolveNext(h);
    // The passes after the queue look at the interrupt too: settling thousands of bodies left in
    // the queue takes seconds.
    if (alive && !isDestroyed() && !interruptRequested()) alive = settleQueue(h);
    if (alive && !isDestroyed() && !interruptRequested()) boundParting(h);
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

void mvPhysics::disturbBodies() {
    // Handles first: a disturbance wakes the bodies tied to the body, and none may leave the
    // list meanwhile.
    std::vector<int32_t> bodies;
    for (mvModule* child : children())
        if (auto* body = dynamic_cast<mvPhysObj*>(child)) bodies.push_back(body->handle());
    for (const int32_t handle : bodies)
        if (mvPhysObj* body = mvWeak<mvPhysObj>::lookup(handle); body && holds(body)) body->disturb();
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
    // A full list takes nothing more: the walk ends there (a crowd's query met thousands more).
    if (!candidateGridEnabled) {
        for (size_t i = 0; i < m_collisionObjects.size() && !list.full(); ++i)
            m_collisionObjects[i]->collectOverlapping(&list, &box);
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
    for (size_t k = 0; k < m_candidateNumbers.size() && !list.full(); ++k)
        m_collisionObjects[size_t(m_candidateNumbers[k])]->collectOverlapping(&list, &box);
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
