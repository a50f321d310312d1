// Every route by which something outside a body's own integration pushes it, acting on a body at
// rest: the body moves. A rope's force, an engine's thrust, a balloon's force or a script's speed
// given to a body at rest was lost while it slept; the feet's first push on a body at rest was
// dropped by its waking.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "physics/mvBalloon.h"
#include "physics/mvRope.h"
#include "physics/physicsTesting.h"
#include "vehicles/mvEngine.h"
#include "vehicles/mvPlayer.h"

namespace {

class RestingRoutes : public PhysicsTest {
protected:
    // A 10 kg crate of 1 m made as a script makes it, of any body class, lying on the ground.
    template <class T = mvPhysObj> T* lying(mvPhysics* world, const mvVector3& p) {
        auto* body = new T(world);
        body->attachToOwner();
        callWith(*body, "genMeshBox", {1, 1, 1});
        set(*body, "mass", makeVFloat(10));
        callWith(*body, "setPosition", {p.x, p.y, p.z});
        activate(body);
        return body;
    }
    // Runs frames of 1/64 s until body has gone to rest, at most 8 s.
    static bool rests(mvPhysics* world, const mvPhysObj* body) {
        for (int frame = 0; frame < 8 * 64; ++frame) {
            world->update(1.0f / 64);
            if (!body->active) return true;
        }
        return false;
    }
};

// A route: the scene (made before the body comes to rest; returns the body), what acts on it at
// rest, and the sub-steps after which it must be awake and move at least at minSpeed.
struct Route {
    const char* name;
    std::function<mvPhysObj*(mvPhysics*)> scene;
    std::function<void(mvPhysics*, mvPhysObj*)> act;
    int subSteps;
    float minSpeed;
};

TEST_F(RestingRoutes, ABodyAtRestMovesWhenPushed) {
    mvStaticObj* anchor = nullptr;
    mvBaseRope* rope = nullptr;
    mvPhysObj* other = nullptr;
    mvRocketEngine* rocket = nullptr;
    mvPlayer* player = nullptr;
    const auto ground = [this](mvPhysics* world) { staticMesh(world, TestMesh::ground(100, 0)); };
    // A rope from an anchor 1 m over the crate's top to the top, made before the crate, which
    // hangs on it in the air and still goes to rest.
    const auto hung = [&](mvPhysics* world, mvBaseRope* made) {
        ground(world);
        anchor = staticBox(world, {0, 3, 0}, {0.2f, 0.2f, 0.2f});
        made->attachToOwner();
        rope = made;
        mvPhysObj* crate = lying(world, {0, 1.5f, 0});
        steps(world, 1);
        if (auto* straight = dynamic_cast<mvStraightRope*>(made))
            straight->attach(anchor, {0, -0.1f, 0}, crate, {0, 0.5f, 0}, 0);
        else
            static_cast<mvPhysRope*>(made)->attach(anchor, {0, -0.1f, 0}, crate, {0, 0.5f, 0}, 0.5f, 0);
        return crate;
    };
    const Route routes[] = {
        {"setVelocity", [&](mvPhysics* world) { ground(world); return lying(world, {0, 0.5f, 0}); },
         [](mvPhysics*, mvPhysObj* body) { callWith(*body, "setVelocity", {2, 0, 0}); }, 64, 0.5f},
        {"vx written", [&](mvPhysics* world) { ground(world); return lying(world, {0, 0.5f, 0}); },
         [](mvPhysics*, mvPhysObj* body) { set(*body, "vx", makeVFloat(2)); }, 64, 0.5f},
        {"a body running into it",
         [&](mvPhysics* world) {
             ground(world);
             other = lying(world, {-3, 0.5f, 0});
             return lying(world, {0, 0.5f, 0});
         },
         [&](mvPhysics*, mvPhysObj*) { callWith(*other, "setVelocity", {8, 0, 0}); }, 256, 0.5f},
        {"a balloon's force", [&](mvPhysics* world) { ground(world); return lying<mvBalloon>(world, {0, 0.5f, 0}); },
         [](mvPhysics*, mvPhysObj* body) { callWith(*body, "setForce", {0, 200, 0}); }, 64, 0.5f},
        {"a rocket engine switched on",
         [&](mvPhysics* world) {
             ground(world);
             mvPhysObj* crate = lying(world, {0, 0.5f, 0});
             rocket = new mvRocketEngine(crate);
             rocket->attachToOwner();
             rocket->direction = {0, 1, 0};
             rocket->power = 200;
             return crate;
         },
         [&](mvPhysics*, mvPhysObj*) { rocket->setThrottle(1); }, 64, 0.5f},
        {"a straight rope whose anchor moves", [&](mvPhysics* world) { return hung(world, new mvStraightRope(world)); },
         [&](mvPhysics*, mvPhysObj*) { callWith(*anchor, "setPosition", {0, 3.5f, 0}); }, 64, 0.5f},
        {"a straight rope shortened",
         [&](mvPhysics* world) { return hung(world, new mvStraightRope(world)); },
         [&](mvPhysics*, mvPhysObj* body) {
             static_cast<mvStraightRope*>(rope)->attach(anchor, {0, -0.1f, 0}, body, {0, 0.5f, 0}, 5000);
         },
         64, 0.5f},
        {"a straight rope whose other body moves",
         [&](mvPhysics* world) {
             ground(world);
             rope = new mvStraightRope(world);
             rope->attachToOwner();
             other = lying(world, {3, 0.5f, 0});
             mvPhysObj* crate = lying(world, {0, 0.5f, 0});
             steps(world, 1);
             static_cast<mvStraightRope*>(rope)->attach(other, {-0.5f, 0, 0}, crate, {0.5f, 0, 0}, 0);
             return crate;
         },
         [&](mvPhysics*, mvPhysObj*) { callWith(*other, "setVelocity", {5, 0, 0}); }, 256, 0.5f},
        {"a physics rope whose anchor moves", [&](mvPhysics* world) { return hung(world, new mvPhysRope(world)); },
         [&](mvPhysics*, mvPhysObj*) { callWith(*anchor, "setPosition", {0, 4, 0}); }, 256, 0.5f},
        // A 40 kg slab floating on water; the player comes to stand on it. Its first push moves
        // the slab at the next integration.
        {"the feet of a player landing on it",
         [&](mvPhysics* world) {
             world->waterLevel = 0;
             auto* slab = new mvPhysObj(world);
             slab->attachToOwner();
             callWith(*slab, "genMeshBox", {4, 0.2f, 4});
             set(*slab, "mass", makeVFloat(40));
             callWith(*slab, "setPosition", {0, -0.1f, 0});
             activate(slab);
             return slab;
         },
         [&](mvPhysics* world, mvPhysObj* slab) {
             player = new mvPlayer(world);
             player->attachToOwner();
             player->setMass(80);
             player->setPosition(slab->position + mvVector3(0, 0.3f, 0));
         },
         3, 0.005f},
    };
    for (const Route& route : routes) {
        mvPhysics* world = makeWorld();
        mvPhysObj* body = route.scene(world);
        ASSERT_TRUE(rests(world, body)) << route.name;
        route.act(world, body);
        steps(world, route.subSteps);
        EXPECT_TRUE(body->active) << route.name;
        EXPECT_GT(body->velocity.length(), route.minSpeed) << route.name;
        world->destroyAndRelease();
    }
}

// A balloon's force or a rocket's thrust set by the body's own "stop" handler: the body goes up
// at every frame rate. Taken as the force that held it at rest, it was lost.
TEST_F(RestingRoutes, AForceSetAsTheBodyStopsMovesIt) {
    for (const bool balloon : {true, false}) {
        for (int fps : {30, 60, 144}) {
            const std::string what = std::string(balloon ? "balloon, " : "rocket, ") + std::to_string(fps) + " frames/s";
            mvPhysics* world = makeWorld();
            world->stepTime = 0.002f;
            staticMesh(world, TestMesh::ground(100, 0));
            mvPhysObj* body = balloon ? lying<mvBalloon>(world, {0, 0.5f, 0}) : lying(world, {0, 0.5f, 0});
            mvRocketEngine* rocket = nullptr;
            if (!balloon) {
                rocket = new mvRocketEngine(body);
                rocket->attachToOwner();
                rocket->direction = {0, 1, 0};
                rocket->power = 200;
            }
            int stops = 0;
            body->addEventHandler("stop", handler([&](const mvArgList&, mvVariant*) -> mvVariant* {
                if (++stops > 1) return nullptr;
                if (rocket) rocket->setThrottle(1);
                else callWith(*body, "setForce", {0, 200, 0});
                return nullptr;
            }));
            for (int frame = 0; frame < 5 * fps; ++frame) world->update(1.0f / float(fps));
            EXPECT_EQ(1, stops) << what;
            EXPECT_GT(body->position.y, 2.0f) << what;
            world->destroyAndRelease();
        }
    }
}

} // namespace
