// A signal (SIGINT, SIGTERM) ends the physics step of any crowd made at one point at once,
// wherever in the step it comes: while the rays are cast, the queue is resolved, what it left is
// settled or the children update.
#include <gtest/gtest.h>

#include <functional>

#include "carTesting.h"
#include "physics/mvRope.h"
#include "vehicles/mvPlayer.h"

namespace {

constexpr int CROWD = 40;

class CrowdSignals : public CarTest {
protected:
    // A crowd member and what it needs, counting its meetings in meetings.
    using MakeMember = std::function<void(mvPhysics*, Meetings&)>;

    // A new world with a ground and a crowd of CROWD members.
    mvPhysics* crowdWorld(const MakeMember& make, Meetings& meetings) {
        mvPhysics* crowd = makeWorld();
        staticMesh(crowd, TestMesh::ground(50));
        for (int i = 0; i < CROWD; ++i) make(crowd, meetings);
        return crowd;
    }
    static SignalledBody<mvPhysObj>* crateAt(mvPhysics* crowd, Meetings& meetings, const mvVector3& p) {
        auto* crate = new SignalledBody<mvPhysObj>(crowd, meetings);
        crate->attachToOwner();
        callWith(*crate, "genMeshBox", {1, 1, 1});
        set(*crate, "mass", makeVFloat(1));
        callWith(*crate, "setPosition", {p.x, p.y, p.z});
        return crate;
    }
};

// Forty boxes, balls, cars, players or crates hanging from ropes, made at one point on the ground;
// the signal comes at the first meeting of the first sub-step, at a quarter, half and three
// quarters of them, or at its last. The step finishes at most the work item it was in (a ray
// bundle, a pop, a body or a child meets at most the rest of the crowd) and starts no other.
// Before, the rays of every car were cast after it, and every child of the world updated: 2,000
// cars at one point ended seconds after the signal.
TEST_F(CrowdSignals, ASignalEndsTheStepOfAnyCrowdAtOnce) {
    const struct {
        const char* name;
        MakeMember make;
    } crowds[] = {
        {"boxes", [](mvPhysics* crowd, Meetings& m) { activate(crateAt(crowd, m, {0, 0.5f, 0})); }},
        {"balls",
         [](mvPhysics* crowd, Meetings& m) {
             auto* ball = new SignalledBody<mvPhysObj>(crowd, m);
             ball->attachToOwner();
             callWith(*ball, "genMeshEllipsoid", {1, 1, 1, 8});
             set(*ball, "mass", makeVFloat(1));
             callWith(*ball, "setPosition", {0, 0.5f, 0});
             activate(ball);
         }},
        {"cars",
         [](mvPhysics* crowd, Meetings& m) {
             auto* car = new SignalledBody<mvCar>(crowd, m);
             car->attachToOwner();
             equipCar(*car, {0, REST_HEIGHT, 0});
         }},
        {"players",
         [](mvPhysics* crowd, Meetings& m) {
             auto* player = new SignalledBody<mvPlayer>(crowd, m);
             player->attachToOwner();
             player->setMass(80);
             activate(player);
         }},
        {"ropes' ends",
         [](mvPhysics* crowd, Meetings& m) {
             // The rope before its crate, so that it sees the crate's pose of the same sub-step.
             auto* rope = new SignalledModule<mvPhysRope>(crowd, m);
             rope->attachToOwner();
             mvPhysObj* crate = crateAt(crowd, m, {0, 2, 0});
             rope->attach(nullptr, {0, 4, 0}, crate, {0, 0, 0}, 0.5f, 0);
             activate(crate);
         }},
    };
    for (const auto& c : crowds) {
        SCOPED_TRACE(c.name);
        Meetings counted{0};
        mvPhysics* crowd = crowdWorld(c.make, counted);
        crowd->update(H);
        crowd->destroyAndRelease();
        const int firstStep = counted.met;
        ASSERT_GT(firstStep, 4 * CROWD);
        for (const int signalAt : {1, firstStep / 4, firstStep / 2, 3 * firstStep / 4, firstStep}) {
            SCOPED_TRACE(signalAt);
            Meetings meetings{signalAt};
            crowd = crowdWorld(c.make, meetings);
            crowd->update(1.0f / 64);
            EXPECT_TRUE(interruptRequested());
            EXPECT_EQ(meetings.met, signalAt);
            EXPECT_LT(meetings.afterSignal, CROWD);
            clearMessages();
            crowd->destroyAndRelease();
        }
    }
}

} // namespace
