// Triggers in C++: bodies deleted or moved inside handlers.
#include <gtest/gtest.h>

#include "physics/mvTrigger.h"
#include "physicsTesting.h"

namespace {

TEST_F(PhysicsTest, TriggerFindsABodyInside) {
    mvPhysics* world = makeWorld();
    world->gravity = {0, 0, 0};
    auto* trigger = new mvTrigger(world, {{-1, -1, -1}, {1, 1, 1}});
    trigger->attachToOwner();
    RecordingBody* body = ball(world, {0.5f, 0, 0}, 0.25f);
    body->activate();
    steps(world, 2);
    EXPECT_EQ(world->queryGrid({{-1, -1, -1}, {1, 1, 1}}).size(), 1u);
    EXPECT_EQ(trigger->inside.size(), 1u);
}

} // namespace
