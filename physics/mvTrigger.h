// mvTrigger: an invisible box in the physics world that fires "enter" with a body first found
// inside it and "exit" with a body found before and no longer. The box is fixed in the world or
// follows a tracked object, whose own body is never reported. Made by the world's "trigger".
#pragma once

#include <cstdint>
#include <vector>

#include "engine/mvModule.h"
#include "script/mvWeak.h"

class mvPhysObj;

class mvTrigger : public mvModule {
public:
    mvTrigger(mvModule* owner, const mvBoundingBox& box);

    const char* className() const override { return "mvTrigger"; }
    static const mvMembers<mvTrigger>& members();
    const mvMemberTable* memberTable() const override { return &members(); }
    static const mvEventTable& declaredEvents();
    const mvEventTable* eventTable() const override { return &declaredEvents(); }

    // Once per physics sub-step: the bodies the world's grid finds in the box, then every "exit"
    // before every "enter", in handle order; then the trigger's children. A trigger not under a
    // physics world finds nothing.
    bool update(float dt) override;

    // The volume: world coordinates, or relative to the tracked object's world position.
    mvBoundingBox box;
    // The object whose position moves the box; none for a fixed box.
    mvWeak<mvModule> tracked;
    // The handles of the bodies found at the last update, ascending (the tracked one included).
    std::vector<int32_t> inside;
};
