// Bodies tied by ropes, under every route by which something pushes them: a balloon's force, a
// wing, an engine turning a propeller, a propeller on an idling engine, a rocket engine and the
// water's lift. A 1 kg balloon lifting 15 N on a chain (or a straight rope) went to NaN within
// two seconds, whatever the tightness: its force across its motion turned its velocity by 3.5 rad
// in every sub-step, and the rope's spring, pulling on the turned velocity, fed the turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "physics/mvBalloon.h"
#include "physics/mvRope.h"
#include "physics/mvWing.h"
#include "physics/physicsTesting.h"
#include "physics/ropeTesting.h"
#include "vehicles/mvEngine.h"
#include "vehicles/mvPropeller.h"

namespace {

using Kind = RopeKind;

enum class Anchor { Post, Point, Body };
enum class Route { Balloon, Wing, Engine, Propeller, Rocket, Buoyancy };

// A table of ropes, anchors, routes, tightnesses and frame rates: every combination.
struct TiedTable {
    std::vector<Kind> kinds;
    std::vector<Anchor> anchors;
    std::vector<Route> routes;
    std::vector<float> tightnesses;
    std::vector<int> rates;
};

const std::vector<Anchor> EVERY_ANCHOR = {Anchor::Post, Anchor::Point, Anchor::Body};
const std::vector<Route> EVERY_ROUTE = {Route::Balloon, Route::Wing,   Route::Engine,
                                        Route::Propeller, Route::Rocket, Route::Buoyancy};

std::string nameOf(Kind kind, Anchor anchor, Route route, float tightness, int fps) {
    const char* routes[] = {"balloon", "wing", "engine", "propeller", "rocket", "buoyancy"};
    const char* anchors[] = {"a post's top", "a world point", "a 5 kg crate"};
    return std::string(routes[int(route)]) + " on a " + (kind == Kind::Chain ? "chain" : "straight rope") + " to " +
           anchors[int(anchor)] + ", tightness " + std::to_string(int(tightness)) + ", " + std::to_string(fps) +
           " frames/s";
}

class TiedBodies : public PhysicsTest {
protected:
    // A world at the default step with a wide ground, and a rope of the kind made in it first,
    // as content makes ropes.
    mvBaseRope* groundAndRope(Kind kind, mvPhysics*& world) {
        world = makeWorld();
        world->stepTime = 0.002f;
        staticBox(world, {0, -0.5f, 0}, {100, 1, 100});
        return makeRope(kind, world);
    }
    // One case of a table: the tied body stays finite and no faster than its route drives it.
    void noRouteDrivesAway(Kind kind, Anchor anchor, Route route, float tightness, int fps);
    void noRouteDrivesAway(const TiedTable& table) {
        everyCombination([&](Kind kind, Anchor anchor, Route route, float tightness,
                             int fps) { noRouteDrivesAway(kind, anchor, route, tightness, fps); },
                         table.kinds, table.anchors, table.routes, table.tightnesses, table.rates);
    }
};

// A 1 kg crate 4 m up, tied at its underside to the anchor, pushed by the route, watched for
// 3 s of frames at the default step: every state finite, no speed beyond what the route gives
// (the water's lift of 100 N per metre of depth and kilogram raises the fastest, to about 45 m/s).
void TiedBodies::noRouteDrivesAway(Kind kind, Anchor anchor, Route route, float tightness, int fps) {
    const std::string what = nameOf(kind, anchor, route, tightness, fps);
    mvPhysics* world = nullptr;
    mvBaseRope* rope = groundAndRope(kind, world);
    rope->tightness = tightness;
    mvObject* post = nullptr;
    mvVector3 end;
    if (anchor == Anchor::Post) {
        post = staticBox(world, {0, 1, 0}, {0.2f, 2, 0.2f});
        end = {0, 1, 0};
    } else if (anchor == Anchor::Body) {
        auto* crateBody = crate(world, {0, 0.5f, 0}, {1, 1, 1}, 5);
        activate(crateBody);
        post = crateBody;
        end = {0, 0.5f, 0};
    }
    mvPhysObj* body = route == Route::Balloon ? new mvBalloon(world) : new mvPhysObj(world);
    body->attachToOwner();
    callWith(*body, "genMeshBox", {1, 1, 1});
    set(*body, "mass", makeVFloat(1));
    callWith(*body, "setPosition", {0.5f, 4, 0.3f});
    mvEngine* engine = nullptr;
    if (route == Route::Balloon) callWith(*body, "setForce", {0, 15, 0});
    if (route == Route::Wing) {
        auto* wing = new mvWing(body);
        wing->attachToOwner();
        wing->area = 2;
        callWith(*wing, "setDirection", {0, 1, 0.3f});
    }
    if (route == Route::Engine || route == Route::Propeller) {
        engine = new mvEngine(body);
        engine->attachToOwner();
        auto* propeller = new mvPropeller(body);
        propeller->attachToOwner();
        propeller->setEngine(engine);
        // Lifting on a running engine; pushing sideways on an idling one.
        callWith(*propeller, "setDirection", {route == Route::Engine ? 0.0f : -1.0f,
                                              route == Route::Engine ? -1.0f : 0.0f, 0});
        propeller->thrust = route == Route::Engine ? 0.5f : 1.0f;
    }
    mvRocketEngine* rocket = nullptr;
    if (route == Route::Rocket) {
        rocket = new mvRocketEngine(body);
        rocket->attachToOwner();
        callWith(*rocket, "setDirection", {0, 1, 0});
        rocket->power = 15;
    }
    if (route == Route::Buoyancy) world->waterLevel = 3;
    world->update(1.0f / float(fps));
    tieRope(rope, post, end, body, {0, -0.5f, 0}, 0);
    activate(body);
    if (route == Route::Wing) callWith(*body, "setVelocity", {8, 0, 0});
    if (engine) engine->setThrottle(route == Route::Engine ? 1.0f : 0.0f);
    if (rocket) rocket->setThrottle(1);
    float fastest = 0;
    bool finite = true;
    for (int frame = 0; frame < 3 * fps && finite; ++frame) {
        world->update(1.0f / float(fps));
        const float speed = body->velocity.length() + body->angularVelocity.length();
        finite = std::isfinite(speed) && std::isfinite(body->position.length());
        fastest = std::max(fastest, speed);
    }
    EXPECT_TRUE(finite) << what;
    EXPECT_LT(fastest, 60.0f) << what;
    world->destroyAndRelease();
}

// The balloons that ran away on a chain, to each anchor, at a slack and the default tightness;
// within the sanitizer build's time. Every route at every tightness and rate runs in the Long test.
TEST_F(TiedBodies, NoRouteDrivesAChainedBodyAway) {
    noRouteDrivesAway({{Kind::Chain}, EVERY_ANCHOR, {Route::Balloon}, {100}, {60}});
    noRouteDrivesAway({{Kind::Chain}, EVERY_ANCHOR, {Route::Balloon}, {10000}, {30}});
}

TEST_F(TiedBodies, NoRouteDrivesABodyOnAStraightRopeAway) {
    noRouteDrivesAway({{Kind::Straight}, EVERY_ANCHOR, {Route::Balloon}, {100, 10000}, {60}});
}

class LongTiedBodies : public TiedBodies {};

TEST_F(LongTiedBodies, NoRouteDrivesATiedBodyAwayAtAnyTightnessOrRate) {
    noRouteDrivesAway({{Kind::Chain, Kind::Straight}, EVERY_ANCHOR, EVERY_ROUTE, {100, 10000}, {30, 60, 144}});
}

// A body that a rope holds, slack or taut, goes to rest once and stays there. A 1 kg box sitting
// on a post, tied to the post's top by a slack chain, fired "stop" every 2 s: the chain's damping
// on the box's last slow motion, held as its force at rest, changed by more than the waking force
// when the stop zeroed that motion, and woke it again at once.
TEST_F(TiedBodies, ABodyARopeHoldsRestsOnce) {
    for (Kind kind : {Kind::Chain, Kind::Straight}) {
        for (const bool slack : {true, false}) {
            for (int fps : {30, 60, 144}) {
                const std::string what = std::string(kind == Kind::Chain ? "chain" : "straight rope") +
                                         (slack ? ", slack to a box on a post, " : ", taut under a beam, ") +
                                         std::to_string(fps) + " frames/s";
                mvPhysics* world = nullptr;
                mvBaseRope* rope = groundAndRope(kind, world);
                // A 1 m post with its top at 2 m; a beam 5 m up.
                mvStaticObj* anchor =
                    slack ? staticBox(world, {0, 1, 0}, {1, 2, 1}) : staticBox(world, {3, 5, 0}, {0.2f, 0.2f, 0.2f});
                RecordingBody* body = box(world, slack ? mvVector3(0, 2.5f, 0) : mvVector3(3, 3.4f, 0), {1, 1, 1}, 1);
                world->update(1.0f / float(fps));
                // Slack: from the post's top to the box's underside, 0.1 m longer than the way.
                const mvVector3 at = slack ? mvVector3(0, 1, 0) : mvVector3(0, -0.1f, 0);
                const mvVector3 on = slack ? mvVector3(0, -0.5f, 0) : mvVector3(0, 0.5f, 0);
                const float tension = slack ? -0.1f * rope->tightness : 0;
                tieRope(rope, anchor, at, body, on, tension);
                activate(body);
                log.clear();
                for (int frame = 0; frame < 30 * fps; ++frame) world->update(1.0f / float(fps));
                EXPECT_EQ(1, std::count(log.begin(), log.end(), "stop box")) << what;
                EXPECT_FALSE(body->active) << what;
                world->destroyAndRelease();
            }
        }
    }
}

// A crate hanging at rest from a beam, and the rope then stops holding it: deleted (later, or by
// the crate's "stop" handler), disabled, switched off by a strength below the crate's weight, or
// tied elsewhere. The crate falls to the
// ground and rests there, "stop" firing once for each rest. It hung in the air for good: a
// rope that stopped pulling never told the body it held.
TEST_F(TiedBodies, ABodyFallsWhenItsRopeLetsGo) {
    enum class Way { Deleted, DeletedAsItStops, Disabled, SwitchedOff, TiedElsewhere };
    const char* ways[] = {"deleted", "deleted by the crate's stop handler", "disabled", "switched off",
                          "tied elsewhere"};
    for (Kind kind : {Kind::Chain, Kind::Straight}) {
        for (Way way : {Way::Deleted, Way::DeletedAsItStops, Way::Disabled, Way::SwitchedOff, Way::TiedElsewhere}) {
            if (way == Way::SwitchedOff && kind == Kind::Chain) continue;
            const std::string what =
                std::string(kind == Kind::Chain ? "chain " : "straight rope ") + ways[int(way)];
            mvPhysics* world = nullptr;
            mvBaseRope* rope = groundAndRope(kind, world);
            mvStaticObj* beam = staticBox(world, {3, 5, 0}, {0.2f, 0.2f, 0.2f});
            RecordingBody* body = box(world, {3, 3.4f, 0}, {1, 1, 1}, 1);
            world->update(1.0f / 60);
            tieRope(rope, beam, {0, -0.1f, 0}, body, {0, 0.5f, 0}, 0);
            // "stop" as a script sees it; the handler of one row deletes the rope.
            int stops = 0;
            body->addEventHandler("stop", handler([&, held = mvWeak<mvBaseRope>(rope)](const mvArgList&,
                                                                                     mvVariant*) -> mvVariant* {
                mvBaseRope* still = held.get();
                if (++stops == 1 && way == Way::DeletedAsItStops && still) still->destroyAndRelease();
                return nullptr;
            }));
            activate(body);
            for (int frame = 0; frame < 10 * 60 && stops == 0; ++frame) world->update(1.0f / 60);
            ASSERT_EQ(1, stops) << what;
            if (way != Way::DeletedAsItStops) {
                ASSERT_FALSE(body->active) << what;
                EXPECT_GT(body->position.y, 3.0f) << what;
            }
            if (way == Way::Deleted) rope->destroyAndRelease();
            if (way == Way::Disabled) rope->setEnabled(false);
            if (way == Way::SwitchedOff) rope->strength = 1;
            if (way == Way::TiedElsewhere) tieRope(rope, beam, {0, -0.1f, 0}, nullptr, {10, 3, 0}, 0);
            for (int frame = 0; frame < 4 * 60; ++frame) world->update(1.0f / 60);
            EXPECT_LT(body->position.y, 0.6f) << what;
            EXPECT_FALSE(body->active) << what;
            EXPECT_EQ(2, stops) << what;
            world->destroyAndRelease();
        }
    }
}

} // namespace
