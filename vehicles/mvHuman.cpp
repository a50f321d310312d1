/*
 * Turns a body's motion into a character's animation and moves the character in and out of
 * vehicles. An update poses the look animations and eyes, then derives the horizontal speed and
 * the direction of motion relative to the look; these drive the body state machine and the playing
 * speed of walking animations before the base body updates. Jumps share jumpTimer and airborne
 * with the player class, which requests them and clears airborne on the ground. State changes and
 * vehicle events can run script handlers, so later steps test again what a handler may have taken
 * away.
 */
#include "vehicles/mvHuman.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/mvMathUtil.h"
#include "core/mvRandom.h"
#include "scene/mvSkeleton.h"
#include "script/mvVArray.h"
#include "script/mvValueFactory.h"
#include "vehicles/mvVehicle.h"

namespace {

constexpr float PI = std::numbers::pi_v<float>;
// The side-walking states cover the band from 67.5 to 112.5 degrees off the look.
// mvPlayer::turnTowardMotion turns the body by the same two limits, so a change here has to be
// made there too.
constexpr float SIDE_ANGLE = 3 * PI / 8;   // 1.1780972: beyond it motion counts as sideways
constexpr float BACK_ANGLE = 5 * PI / 8;   // 1.9634954: beyond it motion counts as backward
constexpr float START_SPEED = 0.1f;        // strictly above starts, strictly below stops
// Metres per second, downward. At a gravity of 9.8 a fall reaches it after about 0.46 m, so
// stepping off a kerb keeps the walking state.
constexpr float FALL_SPEED = -3.0f;
constexpr float BLINK_TIME = 0.1f;

void fireWithVehicle(mvModule& module, const char* name, mvVehicle* vehicle) {
    mvVariant* value = makeVObject(vehicle);
    const mvArgList args{value};
    if (mvVariant* result = module.fireEvent(name, &args)) result->release();
    // Released only after the event, since the argument list refers to the value while the
    // handlers run.
    value->release();
}

// The animation time that poses an angle: a of -range maps to the end, +range to the start.
float lookTime(float angle, float range, float length) { return (0.5f - angle / (2 * range)) * length * 0.999f; }

} // namespace

// ---- mvHumanRay ----

void mvHumanRay::updateWorld(float dt) {
    // onHit never writes -1, so without this reset a step that finds no walkable ground would keep
    // the contact of the step before.
    contact = -1;
    mvPhysRay::updateWorld(dt);
}

void mvHumanRay::onHit(float fraction, float, mvRayHit* hit) {
    // A steep nearest hit hides any flatter one farther along.
    if (!hit || hit->normal.y < WALKABLE_NORMAL_Y) return;
    // Rescales the fraction so that the lead is left out; lead must stay below 1. For the player's
    // rays (0.85 long, lead 0.05 / 0.85) ground level with the feet is hit at 0.45 / 0.85 = 0.529,
    // which gives contact 0.5. A hit at 0.03 would come out negative and is raised to 0.
    contact = std::max(0.0f, (fraction - lead) / (1 - lead));
    groundNormal = hit->normal;
    groundObject = mvWeak<mvCollisionObject>(hit->object);
}

// Ranks from 0 to 3. Holding the feet counts 2 and being stood on already counts 1, so a lift
// under the feet (2) beats the floor stood on until now (1) when that floor's box ends beside
// them.
int32_t mvHumanRay::tieRank(const mvCollisionObject& object) const {
    // A flush lift beside the floor carries one standing on it and no one beside it, whichever
    // of them was made first: the rays reach 0.15 m past the feet onto both.
    int32_t rank = groundObject.get() == &object ? 1 : 0;
    if (ownerModule) {
        const mvVector3 feet = ownerModule->matrix().transformPoint(mvVector3());
        const mvBoundingBox& box = object.candidateGate();
        // Height is left out: the body's origin marks the feet, and only their place across the
        // ground matters between equally near hits.
        if (feet.x >= box.min.x && feet.x <= box.max.x && feet.z >= box.min.z && feet.z <= box.max.z) rank += 2;
    }
    return rank;
}

// ---- mvHuman ----

mvHuman::mvHuman(mvModule* owner) : mvPhysObj(owner) {}

// The table is built on the first call and chained to the base class's members. A script's write
// to status goes through setStatus, so it re-applies the skeleton's states and fires the event as
// a call from code does.
const mvMembers<mvHuman>& mvHuman::members() {
    using M = mvMember<mvHuman>;
    static const mvMembers<mvHuman> table(&mvPhysObj::members(), {
        M::property("walkSpeed", [](mvHuman& h) { return makeVFloatPtr(&h.walkSpeed, &h); },
                    [](mvHuman& h, mvVariant* v) { h.walkSpeed = v->toFloat(); }),
        M::property("runSpeed", [](mvHuman& h) { return makeVFloatPtr(&h.runSpeed, &h); },
                    [](mvHuman& h, mvVariant* v) { h.runSpeed = v->toFloat(); }),
        M::property("sideSpeed", [](mvHuman& h) { return makeVFloatPtr(&h.sideSpeed, &h); },
                    [](mvHuman& h, mvVariant* v) { h.sideSpeed = v->toFloat(); }),
        M::property("status", [](mvHuman& h) { return makeVInt(h.status); },
                    [](mvHuman& h, mvVariant* v) { h.setStatus(v->toInt()); }),
        M::property("freeWalk", [](mvHuman& h) { return makeVBool(h.freeWalk != 0); },
                    [](mvHuman& h, mvVariant* v) { h.freeWalk = v->toBool() ? 1 : 0; }),
        M::setter("lookHorzAnim", [](mvHuman& h, mvVariant* v) { h.setLookAnimation(true, v->toText()); }),
        M::setter("lookVertAnim", [](mvHuman& h, mvVariant* v) { h.setLookAnimation(false, v->toText()); }),
        M::setter("eyes", [](mvHuman& h, mvVariant* v) { h.setEyes(arrayTexts(v)); }),
    });
    return table;
}

const mvEventTable& mvHuman::declaredEvents() {
    static const mvEventTable table(&mvPhysObj::declaredEvents(), {
        {"statusChange", "", "when the character's `status` changes."},
        {"enterVehicle", "vehicle", "the character got into a vehicle as a passenger."},
        {"exitVehicle", "vehicle", "the character got out of the vehicle."},
        {"startDriving", "vehicle", "the character became the vehicle's driver."},
        {"endDriving", "vehicle", "the character stopped driving the vehicle."},
    });
    return table;
}

mvSkeleton* mvHuman::createSkeleton() { return new mvSkeleton(this, HUMAN_STATE_COUNT, 2); }

// Without a skeleton this is 0, a state runBodyMachine leaves alone.
int32_t mvHuman::bodyState() const { return skeleton ? skeleton->channelState(HUMAN_BODY_CHANNEL) : 0; }

void mvHuman::setBodyState(int32_t state) {
    if (skeleton) skeleton->setState(HUMAN_BODY_CHANNEL, state, false);
}

// Entries without a status bit pass. Each bit an entry carries must equal the status, so one
// flagged with two of them is refused whatever the status is.
mvStateAnim* mvHuman::filterStateAnim(mvStateAnim* entry) {
    for (const int32_t bit : {STATUS_NORMAL, STATUS_HAPPY, STATUS_ANGRY})
        if ((entry->flags & bit) && status != bit) return nullptr;
    return entry;
}

void mvHuman::setStatus(int32_t value) {
    if (value == status) return;
    // Stored before the refresh, because filterStateAnim compares the entries with the new value.
    status = value;
    if (skeleton) skeleton->refreshStates();
    if (mvVariant* result = fireEvent("statusChange", &mvNoArgs)) result->release();
}

// An unknown name clears the slot, which ends the posing. Without a skeleton the call changes
// nothing, so the skeleton has to be there first.
void mvHuman::setLookAnimation(bool horizontal, const std::string& animationName) {
    if (!skeleton) return;
    mvAnimationInstance* instance = skeleton->findAnimation(animationName);
    (horizontal ? m_lookHorzName : m_lookVertName) = instance ? animationName : std::string();
    poseLook();
}

// Replaces the whole list and drops names the skeleton does not hold; an empty list ends the eye
// movement. A name given twice does no harm, as poseEyes sets the rotation instead of adding to
// it.
void mvHuman::setEyes(const std::vector<std::string>& boneNames) {
    if (!skeleton) return;
    m_eyeNames.clear();
    for (const std::string& boneName : boneNames)
        if (skeleton->findBone(boneName)) m_eyeNames.push_back(boneName);
}

void mvHuman::poseLook() {
    if (!skeleton) return;
    const struct {
        const std::string& name;
        float angle;
        float range;
    } looks[] = {{m_lookHorzName, headYaw, PI}, {m_lookVertName, lookPitch, 3 * PI / 8}};
    for (const auto& look : looks) {
        if (look.name.empty()) continue;
        if (mvAnimationInstance* instance = skeleton->findAnimation(look.name)) {
            // The human poses it; it does not run by itself.
            instance->speed = 0;
            // The angle picks a moment of the animation: with a length of 2 s, headYaw 0 gives
            // 0.999 s and headYaw PI / 2 gives 0.4995 s. The factor 0.999 in lookTime keeps the
            // far end just short of the full length.
            instance->time = lookTime(look.angle, look.range, instance->length());
        }
    }
}

void mvHuman::poseEyes() {
    if (!skeleton || m_eyeNames.empty()) return;
    // The eyes follow only part of the look: a headYaw of 1 turns them by 0.25 rad. The turn is
    // applied to the rest rotation, so it does not build up from update to update.
    const mvQuaternion turn = mvQuaternion(0.4f * lookPitch, mvVector3(0, 0, -1)) * mvQuaternion(0.25f * headYaw, mvVector3(0, 1, 0));
    for (const std::string& boneName : m_eyeNames)
        if (mvBone* bone = skeleton->findBone(boneName)) bone->rotation = turn * bone->restRotation;
}

// The timer runs on below 0 while the eyes are closed: they close at 0 and open at -BLINK_TIME.
// With steps of 0.016 s, eyes closed at -0.006 open six updates later at -0.102. The next blink
// then comes after 0.1 to 10.1 s. The caller makes sure there is a skeleton.
void mvHuman::blink(float dt) {
    blinkTimer -= dt;
    if (blinkTimer > 0) return;
    if (skeleton->channelState(HUMAN_EYE_CHANNEL) == HUMAN_EYES_OPEN) {
        skeleton->setState(HUMAN_EYE_CHANNEL, HUMAN_EYES_CLOSED, false);
    } else if (blinkTimer <= -BLINK_TIME) {
        skeleton->setState(HUMAN_EYE_CHANNEL, HUMAN_EYES_OPEN, false);
        blinkTimer = float(mvRand()) * 10.0f / float(MV_RAND_MAX) + BLINK_TIME;
    }
}

bool mvHuman::update(float dt) {
    // The camera angles enter only here. The poses and the heading below use the look angles
    // alone, so swinging the camera does not change how the body is animated.
    viewOrientation = mvQuaternion(lookPitch + cameraPitch, mvVector3(1, 0, 0)) *
                      mvQuaternion(lookYaw + cameraYaw, mvVector3(0, 1, 0));
    poseLook();
    poseEyes();
    if (skeleton) {
        const float speed = std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z);
        const mvVector3 local = orientation.conjugate().rotate(velocity);
        // Taking PI off makes motion straight ahead of the body 0; adding lookYaw then measures it
        // against the look.
        const float heading = angleOf(local.z, local.x) - PI;
        const float relativeHeading = heading + lookYaw;
        blink(dt);
        // Event handlers of the state changes may take the skeleton away.
        if (skeleton) runBodyMachine(dt, speed, relativeHeading);
        if (skeleton) trackWalkSpeed(speed, relativeHeading);
    }
    return mvPhysObj::update(dt);
}

// x is 0 for motion along the look and positive toward the left-walking side. Outside jump phases
// a call makes at most one state change, so a longer way through the states takes several updates.
void mvHuman::runBodyMachine(float dt, float speed, float x) {
    // A running take-off or landing has the body to itself. m_walkTime stands still meanwhile, so
    // startHeld keeps the answer it had when the jump was asked for.
    if (jumpTimer > 0) {
        runJumpPhase(dt);
        return;
    }
    const int32_t state = bodyState();
    const bool falling = velocity.y < FALL_SPEED && groundContact() <= 0;
    const bool moving = speed > START_SPEED;
    const bool stopped = speed < START_SPEED;
    const bool sideways = !freeWalk && std::fabs(x) <= BACK_ANGLE;
    // Counted in the walking states while asked for; off the ground, landing, or in a state a
    // script set, the next walk starts afresh.
    const bool walkingState = (state >= HUMAN_STAND && state <= HUMAN_RUN) || state == HUMAN_WALK_LEFT ||
                              state == HUMAN_WALK_RIGHT;
    m_walkTime = walkingState && walkAsked() ? m_walkTime + dt : 0;
    // Waits in the air state until airborne is cleared, which mvPlayer::walk does over ground once
    // the upward speed is below 1. The timer then hands the next updates to runJumpPhase, which
    // ends the landing.
    const auto land = [this](int32_t endState) {
        if (airborne) return;
        setBodyState(endState);
        jumpTimer = landTime;
    };
    // Falling and landing are settled first, so the second switch deals only with walking states
    // on a body that is not falling.
    switch (state) {
    case HUMAN_STAND:
    case HUMAN_ACCELERATE:
    case HUMAN_WALK:
    case HUMAN_RUN:
    case HUMAN_WALK_LEFT:
    case HUMAN_WALK_RIGHT:
        if (falling) {
            // A fall borrows the standing jump's air state. Without airborne set, the next update
            // would take it for landed.
            airborne = 1;
            setBodyState(HUMAN_STANDING_JUMP);
            return;
        }
        break;
    case HUMAN_STANDING_JUMP: land(HUMAN_END_STANDING_JUMP); return;
    case HUMAN_FORWARD_JUMP: land(HUMAN_END_FORWARD_JUMP); return;
    case HUMAN_BEGIN_MOVING_JUMP: land(HUMAN_END_MOVING_JUMP); return;
    default: return;  // state 0 and the states the engine never enters stay
    }
    switch (state) {
    case HUMAN_STAND:
        if (!moving) break;
        // With freeWalk on, sideways is false and a start in whatever direction goes through
        // HUMAN_ACCELERATE.
        if (!sideways) setBodyState(HUMAN_ACCELERATE);
        else if (x < -SIDE_ANGLE) setBodyState(HUMAN_WALK_RIGHT);
        else if (x > SIDE_ANGLE) setBodyState(HUMAN_WALK_LEFT);
        else setBodyState(HUMAN_ACCELERATE);
        break;
    case HUMAN_ACCELERATE:
        // With the default walkSpeed of 2 the start becomes a walk above 1.75 m/s.
        if (speed > walkSpeed - 0.25f) setBodyState(HUMAN_WALK);
        else if (stopped) setBodyState(HUMAN_STAND);
        break;
    case HUMAN_WALK:
        if (speed > walkSpeed + 0.1f) setBodyState(HUMAN_RUN);
        else if (stopped) setBodyState(HUMAN_STAND);
        else if (sideways && x < -SIDE_ANGLE) setBodyState(HUMAN_WALK_RIGHT);
        else if (sideways && x > SIDE_ANGLE) setBodyState(HUMAN_WALK_LEFT);
        break;
    case HUMAN_RUN:
        if (speed < runSpeed - 1) setBodyState(HUMAN_WALK);
        break;
    // Leaving the side band leads to HUMAN_WALK first, so a change from left to right passes
    // through it for one update.
    case HUMAN_WALK_LEFT:
        if (stopped) setBodyState(HUMAN_STAND);
        else if (x < SIDE_ANGLE || x > BACK_ANGLE) setBodyState(HUMAN_WALK);
        break;
    case HUMAN_WALK_RIGHT:
        if (stopped) setBodyState(HUMAN_STAND);
        else if (x > -SIDE_ANGLE || x < -BACK_ANGLE) setBodyState(HUMAN_WALK);
        break;
    default: break;
    }
}

// Enters the take-off state that fits the current one, counts the timer down and, when it runs
// out, launches or ends the landing. While it counts, mvPlayer::walk may turn a standing take-off
// into a forward one. A start not yet held for walkSpeed / WALK_ACCELERATION (0.32 s by default)
// has no take-off state, so its timer runs out without an impulse.
void mvHuman::runJumpPhase(float dt) {
    const int32_t state = bodyState();
    if (state == HUMAN_STAND) setBodyState(HUMAN_BEGIN_STANDING_JUMP);
    else if (state == HUMAN_WALK || state == HUMAN_RUN || (state == HUMAN_ACCELERATE && startHeld()))
        setBodyState(HUMAN_BEGIN_MOVING_JUMP);
    jumpTimer -= dt;
    if (jumpTimer > 0 || !skeleton) return;
    switch (bodyState()) {
    case HUMAN_BEGIN_STANDING_JUMP:
    case HUMAN_BEGIN_MOVING_JUMP:
        // The standing and moving take-offs share one impulse and one air state; only the forward
        // jump adds forwardJumpVelocity.
        applyJumpImpulse(dt, false);
        setBodyState(HUMAN_STANDING_JUMP);
        break;
    case HUMAN_BEGIN_FORWARD_JUMP:
        applyJumpImpulse(dt, true);
        setBodyState(HUMAN_FORWARD_JUMP);
        break;
    case HUMAN_END_STANDING_JUMP:
    case HUMAN_END_FORWARD_JUMP: setBodyState(HUMAN_STAND); break;
    case HUMAN_END_MOVING_JUMP: setBodyState(HUMAN_WALK); break;
    default: break;
    }
}

// Landings are spared because they give no impulse. If the jump was only requested and no take-off
// state entered yet, dropping the timer is enough and the state stays.
void mvHuman::endTakeOff() {
    if (jumpTimer <= 0) return;
    const int32_t state = bodyState();
    // A landing runs out as it would have.
    if (state == HUMAN_END_STANDING_JUMP || state == HUMAN_END_FORWARD_JUMP || state == HUMAN_END_MOVING_JUMP) return;
    // Cleared before the state change, whose handlers may move or delete the human.
    jumpTimer = 0;
    airborne = 0;
    forwardJumpVelocity.setZero();
    if (state == HUMAN_BEGIN_STANDING_JUMP || state == HUMAN_BEGIN_FORWARD_JUMP || state == HUMAN_BEGIN_MOVING_JUMP)
        setBodyState(HUMAN_STAND);
}

void mvHuman::applyJumpImpulse(float dt, bool forward) {
    // The force is divided by dt, so a step of zero or NaN gives no jump.
    if (!(dt > 0)) return;
    const mvVector3 n = groundRay ? groundRay->groundNormal : mvVector3();
    const mvVector3 jump(0.6f * jumpSpeed * n.x, jumpSpeed * n.y, 0.6f * jumpSpeed * n.z);
    // Replaces the speed along the ground normal with the jump and keeps the rest. On flat ground
    // with jumpSpeed 4.5, a velocity of (2, -1, 0) becomes (2, 4.5, 0). Slopes tilt the jump, with
    // its horizontal part cut to 0.6. The last walkable normal is used, even if the ground has
    // gone since.
    mvVector3 wanted = velocity - n * velocity.dot(n) + jump;
    if (forward) wanted += forwardJumpVelocity;
    push((wanted - velocity) * (mass / dt), mvVector3());
}

void mvHuman::trackWalkSpeed(float speed, float x) {
    const mvSkeletonState* current = skeleton->state(bodyState());
    if (!current) return;
    // Backward motion plays the walk in reverse: at 2 m/s an entry speed of 0.5 gives -1 instead
    // of 1.
    const float s = std::fabs(x) > BACK_ANGLE ? -speed : speed;
    for (const mvStateAnim& entry : current->entries)
        if (entry.flags & TRACK_WALKSPEED) entry.instance->speed = s * entry.speed;
}

void mvHuman::destroy() {
    if (isDestroyed()) return;
    // Keeps this object alive to the end of the call, even if leaving the vehicle drops the last
    // other reference to it.
    const mvHeldModule self(this);
    leaveVehicle();
    mvPhysObj::destroy();
}

bool mvHuman::collectOverlapping(mvCandidateList* list, const mvBoundingBox* box) {
    if (vehicle()) return false;
    return mvPhysObj::collectOverlapping(list, box);
}

// mvPlayer::update calls this at each update on foot, so both steps have to bear being repeated.
void mvHuman::activate() {
    mvPhysObj::activate();
    registerRays();
}

void mvHuman::stop() {
    mvPhysObj::stop();
    // A "stop" handler that took away what it stood on (or activated it) woke it again: its rays
    // stay cast.
    if (!active) unregisterRays();
}

void mvHuman::setVehicle(mvVehicle* newVehicle) {
    const mvHeldModule self(this);
    // Tells whether a handler moved the human. If an "exitVehicle" handler puts it into another
    // vehicle, the count differs afterwards and this call ends without overwriting that choice.
    // Passing the current vehicle again still fires both events, and null only leaves.
    const uint32_t placement = placementCount();
    if (mvVehicle* old = vehicle()) {
        // Left before the handlers run: one that moves this human enters it elsewhere afresh.
        mvPassenger::setVehicle(nullptr);
        fireWithVehicle(*this, "exitVehicle", old);
        // A handler moved or deleted this human: that move has set its vehicle.
        if (placementCount() != placement) return;
    }
    mvPassenger::setVehicle(newVehicle);
    if (newVehicle) {
        // Its world has dropped it already (active cleared, rays off the list) and the vehicle
        // is no world: clear what would act on it when it comes back.
        active = 0;
        force.setZero();
        torque.setZero();
        unregisterRays();
        // With the rays off the list nothing resets the contact any more. A stale value of 0.4 or
        // more would let mvPlayer::keyDown accept a jump inside the vehicle.
        if (groundRay) groundRay->contact = -1;
        endTakeOff();
        // A handler of the state change may have moved or deleted this human.
        if (isDestroyed() || vehicle() != newVehicle) return;
        fireWithVehicle(*this, "enterVehicle", newVehicle);
    }
}

// Null only ends the driving. The hold is needed because the member calls after "endDriving" would
// otherwise touch freed memory if a handler let go of the human.
void mvHuman::setDrivenVehicle(mvVehicle* newVehicle) {
    const mvHeldModule self(this);
    if (mvVehicle* old = drivenVehicle()) {
        // Unseated before the handlers run: one that deletes this human finds nothing to leave.
        mvDriver::setDrivenVehicle(nullptr);
        fireWithVehicle(*this, "endDriving", old);
        // A handler seated this human elsewhere: that seat stands.
        if (drivenVehicle()) return;
    }
    mvDriver::setDrivenVehicle(newVehicle);
    if (newVehicle) fireWithVehicle(*this, "startDriving", newVehicle);
}
