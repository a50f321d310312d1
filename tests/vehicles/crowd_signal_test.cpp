// A signal (SIGINT, SIGTERM) ends the physics step of any crowd made at one point at once,
// wherever in the step it comes: while the rays are cast, the queue is resolved, what it left is
// settled or the children update.
#include <gtest/gtest.h>

#include <functional>

#include "carTesting.h"
#include "physics/mvRope.h"
#include "vehicles/mvPlayer.h"

namespace {

constexpr int CROWD = 24;

class CrowdSignals : public CarTest {
protected:
    // A crowd member and what it needs, counting its meetings in meetings.
    using MakeMember = std::function<void(mvPhysics*, Meetings&)>;

    // A new world with a ground and a crowd of CROWD members, run warmUp sub-steps; meetings
    // then counts from 0 toward a signal at signalAt.
    mvPhysics* crowdWorld(const MakeMember& make, int warmUp, Meetings& meetings, int signalAt) {
        mvPhysics* crowd = makeWorld();
        staticMesh(crowd, TestMesh::ground(50));
        for (int i = 0; i < CROWD; ++i) make(crowd, meetings);
        steps(crowd, warmUp);
        meetings = {signalAt};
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

// Boxes, balls, cars, players or crates hanging from ropes, 24 made at one point on the ground;
// the signal comes at the first meeting of a sub-step, at a quarter, half and three quarters of
// them, or at its last: the first sub-step, or for cars and players the third, once the crowd
// has begun to part and the rays of those above meet those below. The step finishes at most the work item it was in (a ray
// bundle, a pop, a body or a child meets at most the rest of the crowd) and starts no other.
// Before, the rays of every car were cast after it, and every child of the world updated: 2,000
// cars at one point ended seconds after the signal.
TEST_F(CrowdSignals, ASignalEndsTheStepOfAnyCrowdAtOnce) {
    const struct {
        const char* name;
        int warmUp;
        MakeMember make;
    } crowds[] = {
        {"boxes", 0, [](mvPhysics* crowd, Meetings& m) { activate(crateAt(crowd, m, {0, 0.5f, 0})); }},
        {"balls", 0,
         [](mvPhysics* crowd, Meetings& m) {
             auto* ball = new SignalledBody<mvPhysObj>(crowd, m);
             ball->attachToOwner();
             callWith(*ball, "genMeshEllipsoid", {1, 1, 1, 8});
             set(*ball, "mass", makeVFloat(1));
             callWith(*ball, "setPosition", {0, 0.5f, 0});
             activate(ball);
         }},
        {"cars", 2,
         [](mvPhysics* crowd, Meetings& m) {
             auto* car = new SignalledBody<mvCar>(crowd, m);
             car->attachToOwner();
             equipCar(*car, {0, REST_HEIGHT, 0});
         }},
        {"players", 2,
         [](mvPhysics* crowd, Meetings& m) {
             auto* player = new SignalledBody<mvPlayer>(crowd, m);
             player->attachToOwner();
             player->setMass(80);
             activate(player);
         }},
        {"ropes' ends", 0,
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
        mvPhysics* crowd = crowdWorld(c.make, c.warmUp, counted, 0);
        crowd->update(H);
        crowd->destroyAndRelease();
        const int subStep = counted.met;
        ASSERT_GT(subStep, 4 * CROWD);
        for (const int signalAt : {1, subStep / 4, subStep / 2, 3 * subStep / 4, subStep}) {
            SCOPED_TRACE(signalAt);
            Meetings meetings{0};
            crowd = crowdWorld(c.make, c.warmUp, meetings, signalAt);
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
