// The human: the body state machine, jump phases and impulse, walking-speed animations, look
// animations, eyes, blinking, status, vehicle events and the ground probe.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/mvRandom.h"
#include "script/mvVArray.h"
#include "support/mvMathTesting.h"
#include "vehicles/humanTesting.h"
#include "vehicles/mvVehicle.h"

namespace {

// Drives a human through hand-set inputs (velocity, ground contact, look angles and timers) and
// checks the body state, force, animation times and events that one or more updates make of them.
// The human hangs below root and not in a physics world, so velocity and force keep the values a
// test gives them until the test changes them. Tests of states, animations or eyes must call
// giveSkeleton first, since the state channels live in the skeleton. The rest run without one, to
// show what still works.
constexpr float PI = std::numbers::pi_v<float>;

class HumanTest : public HumanFixture {
protected:
    HumanTest() {
        human = new mvHuman(&root);
        human->attachToOwner();
        // The tests write contact and groundNormal into this ray by hand, so it stands in for real
        // ground. The mass of 80 below enters each expected jump force.
        human->groundRay = new mvHumanRay(3, human);
        human->mass = 80;
    }
    void setBody(int32_t state) { ASSERT_TRUE(human->skeleton->setState(HUMAN_BODY_CHANNEL, state, false)); }
    int32_t body() const { return human->bodyState(); }
    int32_t eyes() const { return human->skeleton->channelState(HUMAN_EYE_CHANNEL); }
    void logEvents(const std::vector<const char*>& names) {
        // Each event is logged as its name, followed by its first argument as a number if it has
        // one, so a vehicle event reads "enterVehicle " and the vehicle's handle. The handler
        // keeps the name's pointer, not a copy, so names must be literals.
        for (const char* name : names)
            human->addEventHandler(name, handler([this, name](const mvArgList& args, mvVariant*) {
                log.push_back(std::string(name) + (args.empty() ? "" : " " + std::to_string(args[0]->toInt())));
                return nullptr;
            }));
    }

    mvHuman* human;
};

TEST_F(HumanTest, BodyMachine) {
    giveSkeleton(human);
    const mvVector3 ahead(0, 0, -1), right(1, 0, 0), left(-1, 0, 0), back(0, 0, 1);
    // Each row is one update from a state: the facing direction is -Z, contact above 0 means
    // ground below, and values lie on or just beside a threshold to pin down which side the limit
    // itself belongs to. With freeWalk off, sideways motion picks the left or right walk; with it
    // on, only speed counts.
    const struct {
        int32_t from;
        bool freeWalk;
        mvVector3 velocity;
        float contact;
        int32_t to;
    } cases[] = {
        {0, true, ahead * 3, 0.5f, 0},                  // state 0 never leaves
        {HUMAN_STAND, true, right * 3, 0.5f, HUMAN_ACCELERATE},
        {HUMAN_STAND, false, right * 3, 0.5f, HUMAN_WALK_RIGHT},
        {HUMAN_STAND, false, left * 3, 0.5f, HUMAN_WALK_LEFT},
        {HUMAN_STAND, false, back * 3, 0.5f, HUMAN_ACCELERATE},
        {HUMAN_STAND, false, ahead * 3, 0.5f, HUMAN_ACCELERATE},
        {HUMAN_STAND, true, ahead * 0.1f, 0.5f, HUMAN_STAND},           // exactly 0.1 starts nothing
        {HUMAN_ACCELERATE, true, ahead * 0.1f, 0.5f, HUMAN_ACCELERATE}, // and stops nothing
        {HUMAN_ACCELERATE, true, ahead * 0.09f, 0.5f, HUMAN_STAND},
        {HUMAN_ACCELERATE, true, ahead * 1.75f, 0.5f, HUMAN_ACCELERATE},
        {HUMAN_ACCELERATE, true, ahead * 1.76f, 0.5f, HUMAN_WALK},
        {HUMAN_WALK, true, ahead * 2.1f, 0.5f, HUMAN_WALK},
        {HUMAN_WALK, true, ahead * 2.11f, 0.5f, HUMAN_RUN},
        {HUMAN_WALK, true, ahead * 0.05f, 0.5f, HUMAN_STAND},
        {HUMAN_WALK, true, right * 2, 0.5f, HUMAN_WALK},
        {HUMAN_WALK, false, right * 2, 0.5f, HUMAN_WALK_RIGHT},
        {HUMAN_WALK, false, left * 2, 0.5f, HUMAN_WALK_LEFT},
        {HUMAN_WALK, false, back * 2, 0.5f, HUMAN_WALK},
        {HUMAN_RUN, true, ahead * 4, 0.5f, HUMAN_RUN},
        {HUMAN_RUN, true, ahead * 3.99f, 0.5f, HUMAN_WALK},
        {HUMAN_WALK_LEFT, false, left * 2, 0.5f, HUMAN_WALK_LEFT},
        {HUMAN_WALK_LEFT, false, ahead * 2, 0.5f, HUMAN_WALK},
        {HUMAN_WALK_LEFT, false, ahead * 0.05f, 0.5f, HUMAN_STAND},
        {HUMAN_WALK_RIGHT, false, right * 2, 0.5f, HUMAN_WALK_RIGHT},
        {HUMAN_WALK_RIGHT, false, back * 2, 0.5f, HUMAN_WALK},
        {HUMAN_STAND, true, mvVector3(0, -3.5f, 0), -1, HUMAN_STANDING_JUMP},   // falling
        {HUMAN_RUN, true, mvVector3(0, -3.5f, -4), 0, HUMAN_STANDING_JUMP},     // contact 0 counts as none
        {HUMAN_WALK, true, mvVector3(0, -3.5f, -2), 0.5f, HUMAN_WALK},         // ground below
        {HUMAN_WALK, true, mvVector3(0, -3, -2), -1, HUMAN_WALK},              // not faster than 3
        {HUMAN_MOVING_JUMP, true, ahead * 3, -1, HUMAN_MOVING_JUMP},
        {HUMAN_FALLDOWN, true, mvVector3(0, -5, 0), -1, HUMAN_FALLDOWN},
        {HUMAN_RAISEUP, true, ahead * 3, 0.5f, HUMAN_RAISEUP},
        {HUMAN_STANDING_JUMP, true, ahead * 3, 0.5f, HUMAN_END_STANDING_JUMP},  // airborne clear: lands
        {HUMAN_FORWARD_JUMP, true, ahead * 3, 0.5f, HUMAN_END_FORWARD_JUMP},
        {HUMAN_BEGIN_MOVING_JUMP, true, ahead * 3, 0.5f, HUMAN_END_MOVING_JUMP},
    };
    for (const auto& c : cases) {
        // The same human serves all rows, so every input of the state machine is set again, or a
        // timer or airborne flag left by one row would decide the next. Airborne and the timer at
        // 0 are also what let the jump rows land at once.
        setBody(c.from);
        human->freeWalk = c.freeWalk ? 1 : 0;
        human->velocity = c.velocity;
        human->groundRay->contact = c.contact;
        human->airborne = 0;
        human->jumpTimer = 0;
        human->update(0.01f);
        EXPECT_EQ(c.to, body()) << "from " << c.from << " at " << c.velocity.x << ", " << c.velocity.y << ", "
                                << c.velocity.z;
        // A fall sets airborne itself. Without it the next update would take the falling human for
        // one that has landed.
        if (c.to == HUMAN_STANDING_JUMP && c.from != HUMAN_STANDING_JUMP) {
            EXPECT_EQ(1, human->airborne);
        }
        // The range test relies on the landing states having neighbouring codes. Landing starts a
        // timer of 0.3 s, which holds the state until it runs out.
        if (c.to >= HUMAN_END_STANDING_JUMP && c.to <= HUMAN_END_MOVING_JUMP) {
            EXPECT_FLOAT_EQ(0.3f, human->jumpTimer);
        }
    }
}

TEST_F(HumanTest, LookDirectionTurnsTheSidewaysRules) {
    giveSkeleton(human);
    human->freeWalk = 0;
    // Moving ahead of the body while looking a quarter turn to the left is moving to the right
    // of the look.
    human->lookYaw = -PI / 2;
    // In the table the same motion without a look angle leads to HUMAN_ACCELERATE, so the sideways
    // walk can only come from lookYaw.
    setBody(HUMAN_STAND);
    human->velocity = {0, 0, -2};
    human->update(0.01f);
    EXPECT_EQ(HUMAN_WALK_RIGHT, body());
}

TEST_F(HumanTest, JumpPhasesAndImpulse) {
    giveSkeleton(human);
    const float dt = 0.25f;
    human->groundRay->groundNormal = {0, 1, 0};
    setBody(HUMAN_STAND);
    human->velocity = {1, 0, -2};
    // A jump is asked for by setting both the timer and airborne. The first update enters the
    // take-off state without pushing; the impulse comes with the update in which the timer runs
    // out.
    human->jumpTimer = human->jumpTime;
    human->airborne = 1;
    human->update(dt);
    EXPECT_EQ(HUMAN_BEGIN_STANDING_JUMP, body());
    EXPECT_TRUE(vectorNear(mvVector3(), human->force, 0));
    human->update(dt);
    EXPECT_EQ(HUMAN_STANDING_JUMP, body());
    // On flat ground the impulse keeps the horizontal velocity and makes vy = jumpSpeed.
    EXPECT_TRUE(vectorNear(mvVector3(0, 4.5f * 80 / dt, 0), human->force, 0.05f));
    // Nothing here uses up the force, so it is cleared by hand to let the second jump be compared
    // alone. The first was 4.5 x 80 / 0.25 = 1440 N, which over that one step gives 80 kg a speed
    // of 4.5 m/s.
    human->force.setZero();
    human->update(dt);
    EXPECT_EQ(HUMAN_STANDING_JUMP, body());  // still airborne
    human->airborne = 0;
    human->update(dt);
    EXPECT_EQ(HUMAN_END_STANDING_JUMP, body());
    // The landing timer goes from 0.3 to 0.05 here, so the state holds for one more update and
    // ends in the one after.
    human->update(dt);
    EXPECT_EQ(HUMAN_END_STANDING_JUMP, body());  // 0.3 s of landing
    human->update(dt);
    EXPECT_EQ(HUMAN_STAND, body());

    // Walking: a moving take-off, then the standing jump; a slope's normal shapes the impulse.
    human->velocity = mvVector3();
    human->groundRay->groundNormal = {0.6f, 0.8f, 0};
    setBody(HUMAN_WALK);
    human->jumpTimer = human->jumpTime;
    human->airborne = 1;
    human->update(dt);
    EXPECT_EQ(HUMAN_BEGIN_MOVING_JUMP, body());
    human->update(dt);
    EXPECT_EQ(HUMAN_STANDING_JUMP, body());
    // On this slope the take-off velocity is (1.62, 3.6, 0). Times 80 / 0.25 = 320 that makes a
    // force of (518.4, 1152, 0).
    EXPECT_TRUE(vectorNear(mvVector3(0.6f * 4.5f * 0.6f, 4.5f * 0.8f, 0) * (80 / dt), human->force, 0.05f));

    // A jump asked for while accelerating only holds the machine for jumpTime.
    human->force.setZero();
    setBody(HUMAN_ACCELERATE);
    human->jumpTimer = human->jumpTime;
    human->update(dt);
    human->update(dt);
    // The human is at rest, which by the table's rule would take it to HUMAN_STAND. That it stays
    // shows the machine being held.
    EXPECT_EQ(HUMAN_ACCELERATE, body());
    EXPECT_TRUE(vectorNear(mvVector3(), human->force, 0));
}

TEST_F(HumanTest, ForwardJumpAddsItsVelocityAndSubStepsOfZeroAddNothing) {
    giveSkeleton(human);
    human->groundRay->groundNormal = {0, 1, 0};
    setBody(HUMAN_BEGIN_FORWARD_JUMP);
    human->forwardJumpVelocity = {0, 0, -3};
    human->jumpTimer = 0.1f;
    // The impulse is divided by the step, so a step of 0 must not reach the take-off, however
    // little is left on the timer.
    human->update(0.0f);  // time speed 0: the phase waits, nothing is divided by 0
    EXPECT_EQ(HUMAN_BEGIN_FORWARD_JUMP, body());
    human->jumpTimer = 0;
    human->jumpTimer = 1e-9f;
    human->update(0.0f);
    EXPECT_TRUE(vectorNear(mvVector3(), human->force, 0));
    human->update(0.5f);
    EXPECT_EQ(HUMAN_FORWARD_JUMP, body());
    // The forward velocity is added to the upward 4.5 m/s before the division by the step: (0,
    // 720, -480) N.
    EXPECT_TRUE(vectorNear(mvVector3(0, 4.5f, -3) * (80 / 0.5f), human->force, 0.05f));
    EXPECT_TRUE(std::isfinite(human->velocity.y));
}

TEST_F(HumanTest, WalkingSpeedAnimationsRunBackwardWhenWalkingBackward) {
    giveSkeleton(human);
    ASSERT_TRUE(human->skeleton->setStateAnim(HUMAN_WALK, {&animation(human, "walk"), 1.5f, 1, TRACK_WALKSPEED}));
    ASSERT_TRUE(human->skeleton->setStateAnim(HUMAN_WALK, {&animation(human, "plain"), 2.0f, 1, 0}));
    setBody(HUMAN_WALK);
    human->velocity = {0, 0, -2};
    human->update(0.01f);
    // An animation flagged TRACK_WALKSPEED runs at its own speed times the walking speed, 1.5 x 2
    // = 3, while one without the flag keeps its 2. Moving along +Z, against the facing direction,
    // turns the sign.
    EXPECT_FLOAT_EQ(3.0f, animation(human, "walk").speed);
    EXPECT_FLOAT_EQ(2.0f, animation(human, "plain").speed);
    human->velocity = {0, 0, 2};
    human->update(0.01f);
    EXPECT_FLOAT_EQ(-3.0f, animation(human, "walk").speed);
}

TEST_F(HumanTest, LookAnimationsAndEyesFollowTheAngles) {
    giveSkeleton(human);
    set(*human, "lookHorzAnim", makeVString("look"));
    set(*human, "lookVertAnim", makeVString("pitch"));
    const mvAnimationInstance& look = animation(human, "look");
    const mvAnimationInstance& pitch = animation(human, "pitch");
    // Speed 0 keeps the clip from playing by itself; its time is set from the angle alone.
    EXPECT_EQ(0.0f, look.speed);
    EXPECT_FLOAT_EQ(0.999f, look.time);  // posed at once: the middle
    const struct {
        float headYaw, lookPitch, lookTime, pitchTime;
    } poses[] = {{-PI, -3 * PI / 8, 1.998f, 1.998f}, {PI, 3 * PI / 8, 0, 0}, {PI / 2, 0, 0.4995f, 0.999f}};
    for (const auto& pose : poses) {
        human->headYaw = pose.headYaw;
        human->lookPitch = pose.lookPitch;
        human->update(0.01f);
        EXPECT_NEAR(pose.lookTime, look.time, 1e-5f);
        EXPECT_NEAR(pose.pitchTime, pitch.time, 1e-5f);
    }
    // A name no animation has clears the look animation.
    set(*human, "lookHorzAnim", makeVString("none"));
    human->headYaw = 0;
    human->update(0.01f);
    // A yaw of 0 would pose the clip at 0.999. It stays where the last pose left it, so the
    // cleared animation is no longer driven.
    EXPECT_NEAR(0.4995f, look.time, 1e-5f);

    // Eye names that match no bone are left out; each eye turns from its rest pose.
    mvVariant* names = makeVArray();
    for (const char* name : {"eyeL", "nose", "eyeR"}) {
        mvVariant* text = makeVString(name);
        asArray(names)->append(text);
        text->release();
    }
    set(*human, "eyes", names);
    EXPECT_EQ(2, human->eyeCount());
    human->lookPitch = 0.5f;
    human->headYaw = 0.4f;
    human->update(0.01f);
    const mvQuaternion turn = mvQuaternion(0.2f, mvVector3(0, 0, -1)) * mvQuaternion(0.1f, mvVector3(0, 1, 0));
    const mvBone* left = human->skeleton->findBone("eyeL");
    const mvBone* right = human->skeleton->findBone("eyeR");
    // The turn is applied on top of the rest rotation. The left eye rests turned about x and would
    // show it if the rest pose were overwritten; the right eye has no rest turn, so the turn alone
    // is expected.
    EXPECT_TRUE(quaternionNear(turn * left->restRotation, left->rotation, 1e-6f));
    EXPECT_TRUE(quaternionNear(turn, right->rotation, 1e-6f));
}

TEST_F(HumanTest, SeededBlinking) {
    giveSkeleton(human);
    mvSrand(7);
    // This reads the draw the first blink will use, then the same seed puts the generator back so
    // that the human gets it.
    const int32_t r = mvRand();
    mvSrand(7);
    EXPECT_EQ(0, eyes());
    human->update(0.05f);
    EXPECT_EQ(0, eyes());  // state 0 counts as closed: the eyes open 0.1 s after the start
    human->update(0.05f);
    EXPECT_EQ(HUMAN_EYES_OPEN, eyes());
    // The eyes stay open between 0.1 and 10.1 s, so at most about 202 updates of 0.05 s are needed
    // and the loop's limit of 1000 only stops a test that fails.
    const float open = float(r) * 10 / 32767 + 0.1f;
    EXPECT_FLOAT_EQ(open, human->blinkTimer);
    int updates = 0;
    while (eyes() == HUMAN_EYES_OPEN && updates < 1000) {
        human->update(0.05f);
        ++updates;
    }
    EXPECT_EQ(HUMAN_EYES_CLOSED, eyes());
    // The small subtraction keeps rounding from adding an update when the open time is almost a
    // whole number of steps.
    EXPECT_EQ(int(std::ceil(open / 0.05f - 1e-4f)), updates);
    human->update(0.05f);
    EXPECT_EQ(HUMAN_EYES_CLOSED, eyes());
    human->update(0.05f);
    EXPECT_EQ(HUMAN_EYES_OPEN, eyes());
}

TEST_F(HumanTest, StatusRefiltersTheStatesOnce) {
    giveSkeleton(human);
    logEvents({"statusChange"});
    ASSERT_TRUE(human->skeleton->setStateAnim(HUMAN_STAND, {&animation(human, "happy"), 4, 1, STATUS_HAPPY}));
    ASSERT_TRUE(human->skeleton->setStateAnim(HUMAN_STAND, {&animation(human, "angry"), 8, 1, STATUS_ANGRY}));
    ASSERT_TRUE(human->skeleton->setStateAnim(HUMAN_STAND, {&animation(human, "plain"), 2, 1, 0}));
    // The status filter is applied as the state is entered, so the three animations have to be
    // registered before this.
    setBody(HUMAN_STAND);
    EXPECT_EQ(1.0f, animation(human, "happy").speed);  // filtered out: untouched
    EXPECT_EQ(2.0f, animation(human, "plain").speed);
    set(*human, "status", makeVInt(2));
    // 2 is STATUS_NORMAL, which the human already has, so setting it again raises no event.
    EXPECT_TRUE(log.empty());
    set(*human, "status", makeVInt(4));
    EXPECT_EQ((std::vector<std::string>{"statusChange"}), log);
    // The change reaches the state the human is already in: the happy animation gets its speed of
    // 4 without the state being entered again.
    EXPECT_EQ(4.0f, animation(human, "happy").speed);
    EXPECT_EQ(1.0f, animation(human, "angry").speed);
    EXPECT_EQ("4", call(*human, "status"));
}

TEST_F(HumanTest, WithoutSkeleton) {
    set(*human, "lookHorzAnim", makeVString("look"));
    set(*human, "status", makeVInt(8));
    EXPECT_EQ(8, human->status);
    human->lookPitch = 0.5f;
    human->jumpTimer = 0.5f;
    human->update(0.1f);
    EXPECT_FLOAT_EQ(0.5f, human->jumpTimer);  // no machine counts it down
    // The view comes from the look angles, not from a head bone, so it works without a skeleton.
    EXPECT_TRUE(quaternionNear(mvQuaternion(0.5f, mvVector3(1, 0, 0)), human->getViewOrientation(), 1e-6f));
}

TEST_F(HumanTest, VehicleEvents) {
    auto* vehicle = new mvVehicle(&root);
    vehicle->attachToOwner();
    logEvents({"exitVehicle", "enterVehicle", "endDriving", "startDriving"});
    const std::string id = std::to_string(vehicle->handle());
    // Setting the same vehicle again is not ignored: the human leaves it and enters it once more,
    // which gives the middle pair of events.
    human->setVehicle(vehicle);
    human->setVehicle(vehicle);
    human->setVehicle(nullptr);
    EXPECT_EQ((std::vector<std::string>{"enterVehicle " + id, "exitVehicle " + id, "enterVehicle " + id,
                                        "exitVehicle " + id}),
              log);
    log.clear();
    vehicle->setDriver(human);
    EXPECT_EQ((std::vector<std::string>{"startDriving " + id}), log);
    log.clear();
    human->deleteModule();  // leaves the vehicle while both are whole
    // Deleting a driver has to clear the vehicle's side too, or the vehicle would keep pointing to
    // a human that is gone.
    EXPECT_EQ((std::vector<std::string>{"endDriving " + id}), log);
    EXPECT_EQ(nullptr, vehicle->driver());
}

TEST_F(HumanTest, GroundProbeTakesOnlyWalkableHits) {
    mvHumanRay& ray = *human->groundRay;
    ray.updateWorld(0.01f);
    EXPECT_EQ(-1, ray.contact);
    mvRayHit steep;
    steep.normal = mvVector3(0.95f, 0.3f, 0).normalized();
    // The hit has an object, so it can only be refused for its slope: the normal's upward part is
    // about 0.30, against 1 for the flat hit below.
    steep.object = human;
    ray.onHit(0.2f, 0.01f, &steep);
    EXPECT_EQ(-1, ray.contact);
    mvRayHit flat;
    flat.normal = {0, 1, 0};
    flat.object = human;
    ray.onHit(0.5f, 0.01f, &flat);
    EXPECT_EQ(0.5f, ray.contact);
    EXPECT_EQ(human, ray.groundObject.get());
    // Each world update sets contact back to -1 before new hits arrive. The normal outlives it, so
    // contact, not groundNormal, tells whether there is ground.
    ray.updateWorld(0.01f);
    EXPECT_EQ(-1, ray.contact);
    EXPECT_TRUE(vectorNear(mvVector3(0, 1, 0), ray.groundNormal, 0));  // kept while nothing is hit
}

} // namespace
