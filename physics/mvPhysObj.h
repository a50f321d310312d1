// mvPhysObj: the rigid body. Mass, a diagonal box inertia, velocities, force and torque
// accumulators, translation and rotation locks and a rest rule; driven by its physics world in
// fixed sub-steps (forces, integration, predicted pose, contacts), after which its update
// publishes the predicted pose, files it in the world's grid, damps it and lets it come to rest.
// As an mvNetObject it writes its pose as 21 state bytes and follows received states by
// interpolation, going on as it last moved for up to two intervals more.
#pragma once

#include <cstdint>
#include <memory>

#include "core/mvNetObject.h"
#include "physics/mvBodyForce.h"
#include "physics/mvCollisionObject.h"
#include "physics/mvContactImpulse.h"
#include "physics/mvContactTests.h"
#include "physics/mvNetInterpolation.h"

class mvPhysics;

class mvPhysObj : public mvCollisionObject, public mvNetObject {
public:
    explicit mvPhysObj(mvModule* owner);
    ~mvPhysObj() override;

    // Bytes of the state that writeState produces, and the least that readState reads.
    static constexpr int32_t STATE_SIZE = 21;
    static constexpr int32_t MIN_STATE_SIZE = 15;
    // The kind byte's bit of the absolute form, the one form writeState writes.
    static constexpr uint8_t ABSOLUTE_STATE = 2;

    const char* className() const override { return "mvPhysObj"; }
    static const mvMembers<mvPhysObj>& members();
    const mvMemberTable* memberTable() const override { return &members(); }
    static const mvEventTable& declaredEvents();
    const mvEventTable* eventTable() const override { return &declaredEvents(); }

    // ---- mvModule ----
    // When active: publish the predicted pose, file it in the grid, damp, rest rule, air
    // resistance. Then the object's update.
    bool update(float dt) override;
    // Takes over the old owner's motion at the body's place, then keeps the world pose.
    void setOwner(mvModule* newOwner) override;
    // A child that gave the body a lasting force (an mvBodyForce) and leaves it, or is switched
    // off, gives it nothing from now on: the body lets go of that force. Switched on again, it
    // pulls at its next update.
    void removeChild(mvModule* child) override;
    void childSwitched(mvModule* child) override;
    // velocity + carryVelocity (that of a body of mass 0 that scripts move) + lever x
    // angularVelocity. Final, so that the step's calls through a body reference bind directly
    // and inline.
    mvVector3 pointVelocity(const mvVector3& lever) final {
        return velocity + carryVelocity + lever.cross(angularVelocity);
    }

    // ---- mvObject ----
    // Gated by predictedBox; appends itself when it has a shape, then the child containers from
    // the last.
    bool collectOverlapping(mvCandidateList* list, const mvBoundingBox* box) override;
    // The first collision mesh of a body without a style becomes its shape; a ray mesh its ray
    // mesh; then the mesh item; then the inertia unless bounds is a point.
    void meshLoaded(mvMeshData* mesh) override;
    // Both move a network-driven body at once, without interpolation from the old place. A
    // body that is not simulated takes its shape along; the resting bodies it touched, and
    // those it now touches, wake, and so does the body itself when it was at rest.
    void setPosition(const mvVector3& position) override;
    void setOrientation(const mvQuaternion& orientation) override;
    // A body that is not simulated shows its new shape where it stands.
    void genMeshBox(const mvVector3& size) override;
    void genMeshEllipsoid(const mvVector3& size, int32_t segments) override;
    // A sphere given another radius is reshaped: it wakes what it touched, its inertia follows,
    // and it is disturbed.
    void radiusWritten() override;

    // ---- mvCollisionObject ----
    void updateWorldBox(const mvMatrix& world) override;
    void updateWorldMesh(const mvMatrix& world) override;
    void collideEllipsoid(mvContactBuffer& contacts, mvPhysObj& mover) override;
    void collideBox(mvContactBuffer& contacts, mvPhysObj& mover) override;
    void collideMesh(mvContactBuffer& contacts, mvPhysObj& mover) override;
    // Box: the faces of the collision mesh's eight corners; Ellipsoid: the sphere at the
    // position; Mesh: the ray mesh's triangles. None, or no usable mesh: -1.
    float rayTest(mvPhysRay& bundle, mvRayHit& hit) override;
    void setCollStyle(int32_t style) override;
    // Once its shape has been posed somewhere.
    bool supports() const override;

    // ---- mvPhysObj, in this order ----
    // Wakes the body: nothing when already active, of mass 0, or not under a physics world.
    // Once it has moved LEAVE_DISTANCE from where it was woken, the resting bodies that touched
    // it there wake too.
    virtual void activate();
    // At rest: it has been active (it is filed in its world's grid), is not now, and follows no
    // network states.
    bool atRest() const;
    // Active, slow at its last update and slow for its rest time: a tied body waits there for
    // the bodies tied to it.
    bool readyToRest() const { return active && m_slow && restTime > REST_TIME; }
    static constexpr float REST_TIME = 2;
    // The rest rule's squared speed and turning speed below which a body is slow.
    static constexpr float SLOW_SPEED2 = 0.02f;
    static constexpr float SLOW_TURN2 = 0.005f;
    // For an active body whose support changed: its rest count and the span of its motion start
    // again, the bodies tied to it that went to rest wake (their group rests only as a whole,
    // also while a "stop" handler of that group runs), and once it has moved away from where it
    // was (where it was first restarted, while it has not left that place yet), it wakes what
    // rests on it as a woken body does.
    void restartRest();
    // Something the rest rule goes by changed from outside the step: a script moved, turned,
    // pushed, spun, weighed or reshaped the body, or a rope was tied to it, tied again, let go
    // of it or set to pull differently. A body at rest wakes (one never activated waits for its activation), an active one
    // starts its rest count again (restartRest), from whatever handler, also while its group is
    // being put to rest. Every script setter of what the rule reads comes through here.
    void disturb();
    // What held or carried the body changed for good (a tyre added, deleted, switched off or on,
    // moved away): disturb, except while the body or its world is being torn down.
    void holdChanged();
    // A lasting source whose record is held gives the body nothing for good: a body at rest wakes
    // once held differs from nothing by the waking force (a rocket that held it up), an active
    // one counts its slow time again; nothing while the body or its world is being torn down.
    void letGo(mvVector3& held);
    // Puts an active body to sleep (velocities zero) and fires "stop". A body with cast rays
    // rests on what they reach as well (its world's standers).
    virtual void stop();
    // Writes the 21-byte absolute state (kind 2, packed orientation, position) at out and adds
    // 21 to *length; the counter is not used. Subclasses write their bytes in front.
    void writeState(uint8_t* out, int32_t* length, int32_t counter) override;
    // Follows a received state: at least 15 bytes; an absolute one (kind bit 2) of 21 bytes or
    // a relative one (position packed within the 128-unit cell). A state with a non-finite
    // value, a position or velocity beyond 1e9, or an interval that is not a positive finite
    // number, is ignored.
    void readState(const uint8_t* data, int32_t length, float interval) override;
    // A body's state: the 21 bytes above.
    mvStateForm stateForm() const override { return {mvStateKind::Body}; }
    // Stores the velocity; no activation.
    virtual void setVelocity(const mvVector3& velocity);
    // Stores the mass and recomputes the inertia; mass 0 stops an active body, another changed
    // mass disturbs it.
    virtual void setMass(float mass);
    // After the mass was stored (changed: it differs from the one before): the inertia, and the
    // stop or the disturbance as setMass.
    void massSet(bool changed);
    // Whether it meets other bodies; a change wakes what rested on it and disturbs it.
    void setNonstaticCollisions(bool on);
    // Moves the body by a support's step as setPosition does, except that a moving body's rest
    // count goes on: it is carried, not disturbed.
    void carryBy(const mvVector3& step);

    // ---- the physics step ----
    void integrateVelocity(float dt) {
        velocity += force / axisMass * dt;
        const mvQuaternion& q = orientation;
        const mvVector3 local = q.conjugate().rotate(torque);
        angularVelocity += q.rotate(divideByInertia(local * dt, inertia));
        force.setZero();
        torque.setZero();
        m_pushPending = false;
    }
    void predictPose(float dt);
    static constexpr float LEAVE_DISTANCE = 0.01f;
    void addForceAtPoint(const mvVector3& f, const mvVector3& lever) {
        force += f;
        torque += f.cross(lever);
    }
    // A push from outside the world's step (a take-off, a bullet, feet): it always takes effect.
    // It wakes a sleeping body first (waking drops what was added while it slept), and the body
    // does not go to rest before the next integration has taken it.
    void push(const mvVector3& f, const mvVector3& lever);
    // A force that lasts from outside the world's step and depends on the body's motion (a rope,
    // a propeller, a wing), given at every update: an active body takes it and held records it;
    // a body at rest wakes and takes it through push once it differs from the force it gives the
    // body at rest (held just after the stop) by more than WAKING_ACCELERATION times its mass. A
    // body that a steady force holds still rests.
    void pull(const mvVector3& f, const mvVector3& lever, mvVector3& held);
    // The same for a force that does not depend on the body's motion (a balloon's own force, a
    // rocket's thrust): what it gave the moving body is what it gives the body at rest, so held
    // is not taken again after the stop, and a change made as the body stops (by its "stop"
    // handler) wakes it.
    void pullSteady(const mvVector3& f, const mvVector3& lever, mvVector3& held);
    static constexpr float WAKING_ACCELERATION = 0.5f;
    void computeInertia();
    // The share of a push that each world axis takes: 1 / axisMass, 0 on a locked axis.
    mvVector3 inverseAxisMass() const;
    // The world this body is a child of, or null.
    mvPhysics* world() const;
    // The side of a contact test this body shows.
    mvContactSide contactSide();
    // Builds the collision mesh (or, asRay, a separate ray mesh) from a mesh: triangles that name
    // a vertex outside the array are dropped, material ranges clipped to the triangles.
    void buildCollisionMesh(const mvMeshData& mesh, bool asRay);

    mvVector3 velocity;
    mvVector3 angularVelocity;
    // The sub-step's parting of overlaps, as a velocity: it moves the predicted pose like the
    // velocity does, and is dropped once the sub-step's pose is published, so a body pushed out
    // of another keeps none of that speed.
    mvVector3 partingVelocity;
    mvVector3 force;
    mvVector3 torque;
    mvVector3 axisMass;
    mvVector3 inertia;
    mvVector3 weightPoint;
    float mass = 0;
    uint8_t queued = 0;
    uint8_t active = 0;
    uint8_t rotationLock = 0;
    uint8_t translationLock = 0;
    float restTime = 0;
    mvVector3 integratedPosition;
    mvQuaternion integratedOrientation;
    mvBoundingBox gridBox{};
    mvBoundingBox predictedBox{};
    mvVector3 netCellBase;
    std::unique_ptr<mvNetInterpolation> netInterpolation;
    uint8_t nonstaticCollisions = 1;
    float airResistance = 0;
    // The handle of what the body last rested on (0: nothing), and the world's frame count then
    // (or at its activation): a support that a script moves in a step carries it by that step.
    // The record outlives the carry: a body carried and then stopped still rests there.
    int32_t restingOn = 0;
    uint32_t restedFrame = 0;
    // The world's sub-step count at that record.
    uint32_t restedStep = 0;
    // The normal of the face it last rested on, and whether that was fixed (no body, or one of
    // mass 0).
    mvVector3 restNormal;
    bool restedOnFixed = false;
    // The frame of its last carry by a step: a body goes once per frame.
    uint32_t carriedFrame = 0;

private:
    // Neither the body nor its world is being torn down.
    bool holdsOn() const;
    // Poses the shape of a body that is not simulated (inactive, not network-driven) where it
    // stands, refiling it in the grid when it is filed there.
    void placeShape();
    // After the body's shape moved or changed from the shape before (when it had one): the new
    // shape, and the resting bodies at both places wake.
    void shapeMoved(bool hadShape, const mvBoundingBox& before);
    // After a script reshaped the body (a generated mesh, a collision style): the shape moved,
    // and the body is disturbed.
    void reshaped(bool hadShape, const mvBoundingBox& before);
    // The pose setters' move, without the disturbance.
    void moveTo(const mvVector3& position);
    // The span over which a tied body's motion is measured starts at the present pose.
    void restartSpan();
    // A body with registered rays becomes a stander of physics with the box of their last cast.
    void standOnRays(mvPhysics& physics);
    // Wakes the resting bodies around the place of the last activation once the body left it.
    void watchLeaving(mvPhysics& physics);
    // Interpolation step of a network-driven body.
    void followNetState(float dt);
    // Contacts between two bodies need both flags and a shaped other body.
    bool collidesWith(const mvPhysObj& mover) const;

    // Set by the first prediction: predictedBox is a pose's shape, not the start value.
    bool m_posed = false;
    // After an activation, until the body left m_leaveBox (its box when woken).
    bool m_leaving = false;
    // A push waits for the next integration: the rest rule leaves the body awake.
    bool m_pushPending = false;
    // Slow at the last update (the rest rule counted it).
    bool m_slow = false;
    // The position at the start of the span over which a tied body's motion is measured, its
    // turn since (the angular velocity summed over the span's updates: a steady spin of whole
    // turns is no standstill), the time since, and whether it went no faster than the rest rule
    // allows over the last whole span.
    mvVector3 m_spanPosition;
    mvVector3 m_spanTurn;
    float m_spanTime = 0;
    bool m_spanSlow = false;
    // Measures the body's motion over spans of SPAN_TIME.
    void measureSpan(float dt);
    static constexpr float SPAN_TIME = 0.25f;
    // Updates after a stop in which pull takes what a lasting force gives the body at rest as its
    // held force instead of waking it: every source pulls once in that time, whether it updates
    // before or after the body. Held while the body still moved slowly, a force that depends on
    // the body's speed (a chain's damping: 250 N per m/s at the default step) differed by more
    // than the waking force once the stop zeroed that speed, and woke the body at once.
    uint8_t m_restPulls = 0;
    // pull and pullSteady; settling: held takes f (in the updates after a stop).
    void takeLasting(const mvVector3& f, const mvVector3& lever, mvVector3& held, bool settling);
    mvBoundingBox m_leaveBox{};
};
