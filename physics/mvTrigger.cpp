#include "physics/mvTrigger.h"

#include <algorithm>

#include "physics/mvObjectArg.h"
#include "physics/mvPhysObj.h"
#include "physics/mvPhysics.h"
#include "script/mvValueFactory.h"

mvTrigger::mvTrigger(mvModule* owner, const mvBoundingBox& box) : mvModule(owner), box(box) {}

const mvMembers<mvTrigger>& mvTrigger::members() {
    using M = mvMember<mvTrigger>;
    static const mvMembers<mvTrigger> table(&mvModule::members(), {
        M::property("tracked", [](mvTrigger& t) { return makeVObject(t.tracked.get()); },
                    [](mvTrigger& t, mvVariant* v) { t.tracked = weakObjectArg<mvModule>(v); }),
    });
    return table;
}

const mvEventTable& mvTrigger::declaredEvents() {
    static const mvEventTable table(&mvModule::declaredEvents(), {
        {"enter", "body", "when a body comes into the box."},
        {"exit", "body", "when a body leaves the box."},
    });
    return table;
}

namespace {

// The live body a handle names, or null.
mvPhysObj* liveBody(int32_t handle) {
    mvPhysObj* body = mvWeak<mvPhysObj>::lookup(handle);
    return body && !body->isDestroyed() ? body : nullptr;
}

// Fires name on trigger with the body as its one argument.
void fireWithBody(mvTrigger& trigger, const char* name, mvPhysObj* body) {
    mvVariant* value = makeVObject(body);
    const mvArgList args{value};
    if (mvVariant* result = trigger.fireEvent(name, &args)) result->release();
    value->release();
}

} // namespace

bool mvTrigger::update(float dt) {
    std::vector<int32_t> now;
    mvModule* followed = tracked.get();
    if (auto* world = dynamic_cast<mvPhysics*>(m_owner)) {
        const mvBoundingBox query = followed ? box + followed->matrix().position() : box;
        for (mvPhysObj* body : world->queryGrid(query)) now.push_back(body->handle());
        std::sort(now.begin(), now.end());
    }
    const int32_t trackedHandle = followed ? tracked.handle() : 0;
    // Handlers may delete the trigger, the tracked object or any body: bodies are looked up by
    // handle before each event, and one that has gone is passed over silently.
    const mvHeldModule self(this);
    const std::vector<int32_t> before = std::move(inside);
    inside = now;
    for (const int32_t handle : before) {
        if (handle == trackedHandle || std::binary_search(now.begin(), now.end(), handle)) continue;
        if (mvPhysObj* body = liveBody(handle)) fireWithBody(*this, "exit", body);
        if (isDestroyed()) return true;
    }
    for (const int32_t handle : now) {
        if (handle == trackedHandle || std::binary_search(before.begin(), before.end(), handle)) continue;
        if (mvPhysObj* body = liveBody(handle)) fireWithBody(*this, "enter", body);
        if (isDestroyed()) return true;
    }
    return mvModule::update(dt);
}
