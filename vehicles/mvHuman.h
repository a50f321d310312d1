// mvHuman: a walking character. A rigid body whose skeleton it drives through a state machine
// chosen from its own motion (body on channel 0, eyes on channel 1); it looks around with head
// and eyes, blinks, runs the take-off and landing phases of jumps, and rides in and drives
// vehicles. The class built on it (the player) supplies walking forces, look angles, jump
// requests and the ground probe, mvHumanRay: downward rays that record the nearest walkable
// ground below the feet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "physics/mvPhysObj.h"
#include "physics/mvPhysRay.h"
#include "vehicles/mvController.h"

// Skeleton states of a human.
enum mvHumanState : int32_t {
    HUMAN_STAND = 1,
    HUMAN_ACCELERATE,
    HUMAN_WALK,
    HUMAN_RUN,
    HUMAN_BEGIN_STANDING_JUMP,
    HUMAN_BEGIN_FORWARD_JUMP,
    HUMAN_BEGIN_MOVING_JUMP,
    HUMAN_STANDING_JUMP,
    HUMAN_FORWARD_JUMP,
    HUMAN_MOVING_JUMP,
    HUMAN_END_STANDING_JUMP,
    HUMAN_END_FORWARD_JUMP,
    HUMAN_END_MOVING_JUMP,
    HUMAN_EYES_OPEN,
    HUMAN_EYES_CLOSED,
    HUMAN_WALK_LEFT,
    HUMAN_WALK_RIGHT,
    HUMAN_FALLDOWN,
    HUMAN_RAISEUP,
};
inline constexpr int32_t HUMAN_STATE_COUNT = 19;
inline constexpr int32_t HUMAN_BODY_CHANNEL = 0;
inline constexpr int32_t HUMAN_EYE_CHANNEL = 1;

// The ground probe. contact is the fraction of the nearest walkable hit of the current physics
// step (normal y >= 0.4), -1 while there is none; the normal and object of the last walkable hit
// stay until the next one. The rays may start a lead above where the fraction counts from: a
// hit within the lead counts as contact 0.
class mvHumanRay : public mvRankingRay {
public:
    static constexpr float WALKABLE_NORMAL_Y = 0.4f;

    mvHumanRay(int32_t count, mvRayObject* owner) : mvRankingRay(count, true, owner) {}

    void onHit(float fraction, float dt, mvRayHit* hit) override;
    // Of equally near grounds, one whose box holds the feet, then the one stood on already.
    int32_t tieRank(const mvCollisionObject& object) const override;
    // contact -1, then the world segments.
    void updateWorld(float dt) override;

    float contact = -1;
    // The share of the rays' length above contact 0.
    float lead = 0;
    mvVector3 groundNormal;
    mvWeak<mvCollisionObject> groundObject;
};

class mvHuman : public mvPhysObj, public mvRayObject, public mvPassenger, public mvDriver {
public:
    explicit mvHuman(mvModule* owner);

    const char* className() const override { return "mvHuman"; }
    static const mvMembers<mvHuman>& members();
    const mvMemberTable* memberTable() const override { return &members(); }
    static const mvEventTable& declaredEvents();
    const mvEventTable* eventTable() const override { return &declaredEvents(); }

    // View orientation, look animations, eyes; with a skeleton blinking, the body state machine
    // and the walking-speed animations; then the body's update.
    bool update(float dt) override;
    // Leaves the vehicle it drives while both are whole.
    void destroy() override;
    // A riding human is no collision candidate: its hull stays where it boarded.
    bool collectOverlapping(mvCandidateList* list, const mvBoundingBox* box) override;
    // 19 states, 2 channels.
    mvSkeleton* createSkeleton() override;
    // Entries flagged with status bits play only while status equals that bit.
    mvStateAnim* filterStateAnim(mvStateAnim* entry) override;
    // The body's, then the ground rays join (leave) the world's ray pass.
    void activate() override;
    void stop() override;

    // "exitVehicle" (old), store, "enterVehicle" (new). Entering stops the body and its rays:
    // the world has already let it go, and it wakes at its first update after leaving. The old
    // vehicle is forgotten before "exitVehicle"; a handler that moves or deletes the human ends
    // the call.
    void setVehicle(mvVehicle* vehicle) override;
    // "endDriving" (old), store, "startDriving" (new). The old vehicle is forgotten before
    // "endDriving"; a handler that seats the human elsewhere ends the call.
    void setDrivenVehicle(mvVehicle* vehicle) override;
    // A new value is stored, the skeleton's states re-applied, and "statusChange" fired.
    virtual void setStatus(int32_t value);

    // Look animations and eyes by name; resolved against the skeleton at each use, so an
    // animation or bone the skeleton no longer holds is never touched.
    void setLookAnimation(bool horizontal, const std::string& animationName);
    void setEyes(const std::vector<std::string>& boneNames);
    int32_t eyeCount() const { return int32_t(m_eyeNames.size()); }
    // The ground probe's contact, -1 without a probe.
    float groundContact() const { return groundRay ? groundRay->contact : -1; }
    int32_t bodyState() const;

    float walkSpeed = 2.0f;
    float runSpeed = 5.0f;
    float sideSpeed = 2.0f;
    float lookPitch = 0;
    float headYaw = 0;
    float cameraPitch = 0;
    float cameraYaw = 0;
    float lookYaw = 0;
    // The most the walking drive of the class built on it accelerates the human, m/s/s (the
    // player's: 12.5 per second of the speed it lacks, at most 0.5 m/s of it).
    static constexpr float WALK_ACCELERATION = 6.25f;

    float jumpSpeed = 4.5f;
    float jumpTime = 0.5f;
    float landTime = 0.3f;
    float jumpTimer = 0;
    mvHumanRay* groundRay = nullptr;  // owned by the ray list
    uint8_t airborne = 0;
    int32_t status = 2;
    mvVector3 forwardJumpVelocity;
    float blinkTimer = 0;
    uint8_t freeWalk = 1;

protected:
    void setBodyState(int32_t state);
    // Whether whatever steers the human asks it to walk now (the player: a walking key held).
    virtual bool walkAsked() const { return false; }

private:
    void poseLook();
    void poseEyes();
    void blink(float dt);
    void runBodyMachine(float dt, float speed, float relativeHeading);
    void runJumpPhase(float dt);
    void applyJumpImpulse(float dt, bool forward);
    // Boarding a vehicle ends a requested or running take-off: no jump fires, then or on
    // leaving; the body stands.
    void endTakeOff();
    void trackWalkSpeed(float speed, float relativeHeading);
    // A start (HUMAN_ACCELERATE) asked for longer than the walking drive takes to bring the human
    // from rest to walkSpeed is held below walking speed (a kerb met at an angle, a slope, a low
    // sideSpeed), a state nothing else would end: it takes off as from walking.
    bool startHeld() const { return m_walkTime > walkSpeed / WALK_ACCELERATION; }

    std::string m_lookHorzName;
    std::string m_lookVertName;
    std::vector<std::string> m_eyeNames;
    // How long the human has been asked to walk without a break in its walking states; it
    // starts again from standing, leaving the ground or letting the keys go.
    float m_walkTime = 0;
};
