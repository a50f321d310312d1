// The physics world's waking: the grid of bodies, bodies standing on their rays, and waking what
// rested on something that left or moved.
#include <algorithm>

#include "physics/mvPhysObj.h"
#include "physics/mvPhysics.h"
#include "script/mvWeak.h"

void mvPhysics::addBody(mvPhysObj* body) { m_activeBodies.add(body); }

void mvPhysics::removeBody(mvPhysObj* body) {
    m_activeBodies.remove(body);
}

void mvPhysics::wakeTouching(const mvBoundingBox& box, const mvCollisionObject* except, bool restart) {
    if (isDestroyed()) return;
    const mvVector3 margin(WAKE_MARGIN, WAKE_MARGIN, WAKE_MARGIN);
    // The grid holds every body that has been active; those not active now are at rest. A
    // network-driven copy follows its states instead. An active body about to complete its rest
    // count in this frame (a "stop" handler of its neighbour deleted their shelf) went to rest
    // where it was, in the air: its count starts again, and its move wakes what rests on it, as
    // a woken body's does. A woken body's own move restarts only what rests on it (the top of a
    // tower whose base went rested in the air while the box under it fell away).
    const mvBoundingBox near{box.min - margin, box.max + margin};
    for (mvPhysObj* body : m_grid.queryGrid(near)) {
        if (body == except || body->netInterpolation || !holds(body)) continue;
        if (!body->active)
            body->activate();
        else if (restart)
            body->restartRest();
    }
    // An active body whose resting record names the changed shape starts its count again
    // wherever its box lies: a car stands on its tyres' rays and a player on its feet, away from
    // what carries them (a car about to rest as a neighbour's "stop" handler deleted its shelf
    // rested in the air).
    if (except) {
        for (mvPhysObj* body : m_activeBodies.items())
            if (body != except && body->restingOn == except->handle() && !body->netInterpolation)
                body->restartRest();
    }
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

void mvPhysics::moveInGrid(mvPhysObj* body, const mvBoundingBox& oldBox, const mvBoundingBox& newBox) {
    m_grid.moveInGrid(body, body->handle(), &body->gridBox, oldBox, newBox);
}

void mvPhysics::removeFromGrid(mvPhysObj* body, const mvBoundingBox& box) {
    m_grid.removeFromGrid(body->handle(), box);
}
