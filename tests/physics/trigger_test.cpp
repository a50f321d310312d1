// Triggers in C++: bodies deleted or moved inside handlers.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "physics/mvTrigger.h"
#include "physicsTesting.h"

namespace {

TEST_F(PhysicsTest, TriggerFindsABodyInside) {
    mvPhysics* world = makeWorld();
    world->gravity = {0, 0, 0};
    auto* trigger = new mvTrigger(world, {{-1, -1, -1}, {1, 1, 1}});
    trigger->attachToOwner();
    // The ball spans 0.25 to 0.75 on x, wholly within the box, and with no gravity it stays there.
    RecordingBody* body = ball(world, {0.5f, 0, 0}, 0.25f);
    body->activate();
    steps(world, 2);
    EXPECT_EQ(world->queryGrid({{-1, -1, -1}, {1, 1, 1}}).size(), 1u);
    EXPECT_EQ(trigger->inside.size(), 1u);
}

// Both handlers write to `events` and then run `response`, so a test can delete or change things
// while the trigger is still in the middle of its update.
class TriggerTest : public PhysicsTest {
protected:
    void SetUp() override {
        world = makeWorld();
        world->gravity = {};
        trigger = new mvTrigger(world, {{-1, -1, -1}, {1, 1, 1}});
        trigger->attachToOwner();
        for (const char* event : {"enter", "exit"}) {
            // Captured by value, because the handler runs in later steps, after SetUp has
            // returned.
            const std::string name = event;
            trigger->addEventHandler(name, handler([this, name](const mvArgList& args, mvVariant*) {
                auto* body = dynamic_cast<RecordingBody*>(mvWeak<mvPhysObj>::fromValue(args[0]).get());
                // Logged before `response` runs, as that may delete the body whose name is read
                // here.
                events.push_back(name + " " + (body ? body->name : "?"));
                if (response) response(name, body);
                return nullptr;
            }));
        }
    }
    // Nothing checks x against the box: a ball at 50 starts far outside it.
    RecordingBody* inside(const std::string& name, float x) {
        RecordingBody* body = ball(world, {x, 0, 0}, 0.25f, 1, name);
        body->activate();
        return body;
    }

    mvPhysics* world = nullptr;
    mvTrigger* trigger = nullptr;
    std::function<void(const std::string&, RecordingBody*)> response;
    std::vector<std::string> events;
};

TEST_F(TriggerTest, ExitsComeBeforeEntersInHandleOrder) {
    RecordingBody* a = inside("a", 0.5f);
    inside("b", -0.5f);
    steps(world, 1);
    a->setPosition({5, 0, 0});
    inside("c", 0);
    // Drops the enters of a and b from the first step; b stays inside and must not be reported
    // again.
    events.clear();
    steps(world, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"exit a", "enter c"}));
}

TEST_F(TriggerTest, HandlersMayDeleteBodiesAndTheTrigger) {
    RecordingBody* a = inside("a", 0.5f);
    RecordingBody* b = inside("b", -0.5f);
    // The first "enter" deletes the other body: it is not reported.
    response = [&](const std::string&, RecordingBody* body) {
        // Runs while b's own "enter" is still due in the same update.
        if (body == a) b->destroyAndRelease();
    };
    steps(world, 2);
    EXPECT_EQ(events, (std::vector<std::string>{"enter a"}));
    // A body deleted while inside leaves silently.
    a->destroyAndRelease();
    steps(world, 1);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_TRUE(trigger->inside.empty());
    // An "enter" that deletes the trigger ends its update.
    inside("c", 0);
    inside("d", 0.1f);
    // From here on only `events` is read, since `trigger` is gone after the first call. The count
    // goes from 1 to 2: c is logged, d never is.
    response = [&](const std::string&, RecordingBody*) { trigger->destroyAndRelease(); };
    steps(world, 2);
    EXPECT_EQ(events.back(), "enter c");
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(TriggerTest, TracksAnObjectUntilItIsDeleted) {
    RecordingBody* leader = inside("leader", 50);
    inside("follower", 50.5f);
    inside("home", 0);
    // The box now goes with the leader, covering 49 to 51 on x: the follower is in it, home is
    // not, and the leader itself is not reported.
    trigger->tracked = mvWeak<mvModule>(leader);
    steps(world, 2);
    EXPECT_EQ(events, (std::vector<std::string>{"enter follower"}));
    // With nothing to track, the box is back around the origin, so one step gives both the
    // follower's exit and home's enter.
    leader->destroyAndRelease();
    steps(world, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"enter follower", "exit follower", "enter home"}));
}

} // namespace
