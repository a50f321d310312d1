// The physics world's groups of bodies that ropes tie together: such a group goes to rest in one
// sub-step and wakes as a whole. Resting one by one, each body of a chain woke the next through
// their rope: the first to stop felt the others' last slow motion as a changed pull. Also the
// body's side of it: whether it is at rest, and how far it went over its last span.
#include <algorithm>

#include "physics/mvPhysObj.h"
#include "physics/mvPhysics.h"
#include "physics/mvRope.h"
#include "script/mvWeak.h"

namespace {

// A body that rests and wakes with the bodies tied to it: one the world may simulate (a body of
// mass 0 never wakes, a network-driven copy follows its states).
bool joinsGroup(const mvPhysObj* body) { return body && body->mass != 0 && !body->netInterpolation; }

// Whether every body of a tied group is at rest or ready to rest.
bool groupReady(const std::vector<mvPhysObj*>& group) {
    return std::all_of(group.begin(), group.end(), [](const mvPhysObj* p) { return !p->active || p->readyToRest(); });
}

bool contains(const std::vector<int32_t>& handles, int32_t handle) {
    return std::find(handles.begin(), handles.end(), handle) != handles.end();
}

} // namespace

void mvPhysics::addTie(const mvBaseRope& rope) {
    std::erase_if(m_ties, [](int32_t handle) { return !mvWeak<mvBaseRope>::lookup(handle); });
    if (!contains(m_ties, rope.handle())) m_ties.push_back(rope.handle());
}

bool mvPhysics::tiedBy(int32_t handle, mvPhysObj*& a, mvPhysObj*& b) const {
    const mvBaseRope* rope = mvWeak<mvBaseRope>::lookup(handle);
    // A rope switched off or disabled holds nothing.
    if (!rope || rope->isDestroyed() || !rope->isEnabled()) return false;
    a = dynamic_cast<mvPhysObj*>(rope->objectA.get());
    b = dynamic_cast<mvPhysObj*>(rope->objectB.get());
    return a != b && joinsGroup(a) && joinsGroup(b) && holds(a) && holds(b);
}

bool mvPhysics::tied(const mvPhysObj& body) const {
    mvPhysObj *a = nullptr, *b = nullptr;
    for (const int32_t rope : m_ties)
        if (tiedBy(rope, a, b) && (a == &body || b == &body)) return true;
    return false;
}

void mvPhysics::tiedGroup(mvPhysObj& body, std::vector<mvPhysObj*>& group) const {
    group.assign(1, &body);
    mvPhysObj *a = nullptr, *b = nullptr;
    const auto has = [&group](const mvPhysObj* p) { return std::find(group.begin(), group.end(), p) != group.end(); };
    for (size_t i = 0; i < group.size(); ++i) {
        for (const int32_t rope : m_ties) {
            if (!tiedBy(rope, a, b)) continue;
            if (a == group[i] && !has(b)) group.push_back(b);
            if (b == group[i] && !has(a)) group.push_back(a);
        }
    }
    // The order the ropes were tied in, or the walk met the bodies in, is no order of the group.
    std::sort(group.begin() + 1, group.end(),
              [](const mvPhysObj* x, const mvPhysObj* y) { return x->handle() < y->handle(); });
}

void mvPhysics::askToRest(const mvPhysObj& body) {
    if (!contains(m_askingToRest, body.handle())) m_askingToRest.push_back(body.handle());
}

void mvPhysics::restTiedGroups() {
    std::vector<int32_t> asking;
    asking.swap(m_askingToRest);
    std::sort(asking.begin(), asking.end());
    // The groups are found before any body stops: "stop" handlers run last.
    std::vector<int32_t> resting;
    std::vector<mvPhysObj*> group;
    for (const int32_t handle : asking) {
        mvPhysObj* body = mvWeak<mvPhysObj>::lookup(handle);
        if (!body || !holds(body) || !body->active || contains(resting, handle)) continue;
        tiedGroup(*body, group);
        if (!groupReady(group)) continue;
        for (const mvPhysObj* p : group)
            if (p->active) resting.push_back(p->handle());
    }
    for (const int32_t handle : resting) {
        // A "stop" handler may delete, move or push any body, or the world, and tie or let go of
        // a rope: each body is looked up again and stops only while its group, as the handlers
        // before left it, is still ready (a body whose slow time restarted keeps its group
        // awake, and woke those of it that stopped before).
        mvPhysObj* body = mvWeak<mvPhysObj>::lookup(handle);
        if (!body || !holds(body) || !body->readyToRest()) continue;
        tiedGroup(*body, group);
        if (groupReady(group)) body->stop();
        if (isDestroyed()) return;
    }
}

void mvPhysics::wakeTied(mvPhysObj& body) {
    if (m_wakingTied || m_ties.empty() || isDestroyed()) return;
    std::vector<mvPhysObj*> group;
    tiedGroup(body, group);
    std::vector<int32_t> waking;
    for (size_t i = 1; i < group.size(); ++i)
        if (group[i]->atRest()) waking.push_back(group[i]->handle());
    m_wakingTied = true;
    for (const int32_t handle : waking) {
        mvPhysObj* p = mvWeak<mvPhysObj>::lookup(handle);
        if (p && holds(p) && !p->active) p->activate();
    }
    m_wakingTied = false;
}

// ---- mvPhysObj: a tied body ----

bool mvPhysObj::atRest() const {
    const mvPhysics* physics = active || netInterpolation ? nullptr : world();
    return physics && physics->grid().isFiled(handle());
}

void mvPhysObj::measureSpan(float dt) {
    m_spanTime += dt;
    m_spanTurn += angularVelocity * dt;
    if (!(m_spanTime >= SPAN_TIME)) return;
    const float speed = (position - m_spanPosition).length() / m_spanTime;
    const float turn = m_spanTurn.length() / m_spanTime;
    m_spanSlow = speed * speed < SLOW_SPEED2 && turn * turn < SLOW_TURN2;
    m_spanPosition = position;
    m_spanTurn.setZero();
    m_spanTime = 0;
}
