// mvPhysObj: the rigid body. Mass, a diagonal box inertia, velocities, force and torque
// accumulators, translation and rotation locks and a rest rule; driven by its physics world in
// fixed sub-steps (forces, integration, predicted pose, contacts), after which its update
// publishes the predicted pose, files it in the world's grid, damps it and lets it come to rest.
#pragma once

#include <cstdint>

#include "physics/mvCollisionObject.h"
#include "physics/mvContactTests.h"

class mvPhysics;

class mvPhysObj : public mvCollisionObject {
public:
    explicit mvPhysObj(mvModule* owner);

    const char* className() const override { return "mvPhysObj"; }
    static const mvMembers<mvPhysObj>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // ---- mvModule ----
    // When active: publish the predicted pose, file it in the grid, damp, rest rule, air
    // resistance. Then the object's update.
    bool update(float dt) override;
    // Takes over the old owner's motion at the body's place, then keeps the world pose.
    void setOwner(mvModule* newOwner) override;
    // velocity + lever x angularVelocity.
    mvVector3 pointVelocity(const mvVector3& lever) override;

    // ---- mvObject ----
    // Gated by predictedBox; appends itself, then the child containers from the last.
    bool collectOverlapping(mvCandidateList* list, const mvBoundingBox* box) override;
    // The first collision mesh of a body without a style becomes its shape; a ray mesh its ray
    // mesh; then the mesh item; then the inertia unless bounds is a point.
    void meshLoaded(mvMeshData* mesh) override;
    void setPosition(const mvVector3& position) override;
    void setOrientation(const mvQuaternion& orientation) override;

    // ---- mvCollisionObject ----
    void updateWorldBox(const mvMatrix& world) override;
    void updateWorldMesh(const mvMatrix& world) override;
    void collideEllipsoid(mvContactBuffer& contacts, mvPhysObj& mover) override;
    void collideBox(mvContactBuffer& contacts, mvPhysObj& mover) override;
    void collideMesh(mvContactBuffer& contacts, mvPhysObj& mover) override;

    // ---- mvPhysObj, in this order ----
    // Wakes the body: nothing when already active, of mass 0, or not under a physics world.
    virtual void activate();
    // Puts an active body to sleep (velocities zero) and fires "stop".
    virtual void stop();
    // The body's network state slots; the network game fills them.
    virtual void writeState(uint8_t* out, int32_t* length, int32_t counter);
    virtual void readState(const uint8_t* data, int32_t length, float interval);
    // Stores the velocity; no activation.
    virtual void setVelocity(const mvVector3& velocity);
    // Stores the mass and recomputes the inertia; mass 0 stops an active body.
    virtual void setMass(float mass);

    // ---- the physics step ----
    void integrateVelocity(float dt);
    void predictPose(float dt);
    void addForceAtPoint(const mvVector3& force, const mvVector3& lever);
    void computeInertia();
    // The world this body is a child of, or null.
    mvPhysics* world() const;
    // The side of a contact test this body shows.
    mvContactSide contactSide();
    // Builds the collision mesh (or, asRay, a separate ray mesh) from a mesh: triangles that name
    // a vertex outside the array are dropped, material ranges clipped to the triangles.
    void buildCollisionMesh(const mvMeshData& mesh, bool asRay);

    mvVector3 velocity;
    mvVector3 angularVelocity;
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
    uint8_t nonstaticCollisions = 1;
    float airResistance = 0;

private:
    // Contacts between two bodies need both flags and a shaped other body.
    bool collidesWith(const mvPhysObj& mover) const;
};
