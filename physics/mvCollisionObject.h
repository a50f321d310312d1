// mvCollisionObject: a scene object that takes part in collisions. It carries the collision
// style, the collision mesh, a ray mesh (the collision mesh itself or a record of its own) and a
// triangle tree, the operations through which the physics world asks for its world shape and
// contacts, and the script event "damage".
#pragma once

#include <memory>

#include "physics/mvCollisionShapes.h"
#include "scene/mvObject.h"

class mvPhysRay;
class mvPhysics;

class mvCollisionObject : public mvObject {
public:
    explicit mvCollisionObject(mvModule* owner);
    ~mvCollisionObject() override;

    const char* className() const override { return "mvCollisionObject"; }
    static const mvMembers<mvCollisionObject>& members();
    const mvMemberTable* memberTable() const override { return &members(); }
    static const mvEventTable& declaredEvents();
    const mvEventTable* eventTable() const override { return &declaredEvents(); }

    // ---- mvObject ----
    // A None style becomes Box (Ellipsoid) before the mesh is built.
    void genMeshBox(const mvVector3& size) override;
    void genMeshEllipsoid(const mvVector3& size, int32_t segments) override;
    // The gate box is final once a model has loaded: the world hears of it, then "loaded".
    void onLoaded() override;
    // The resting bodies of the enclosing world that touched a collision object of the subtree
    // wake.
    void subtreeLeaving(mvModule& subtree) override;

    // ---- mvCollisionObject, in this order ----
    // The eight world corners of meshBounds under world (corner k: bit 0 max z, bit 1 max x,
    // bit 2 max y). Creates the collision mesh (also the ray mesh when there is none) on first use.
    virtual void updateWorldBox(const mvMatrix& world);
    // The world vertices of the collision mesh, then of a separate ray mesh, under world.
    virtual void updateWorldMesh(const mvMatrix& world);
    // Contacts of a mover of style Ellipsoid, Box or Mesh against this object; none here.
    virtual void collideEllipsoid(mvContactBuffer& contacts, mvPhysObj& mover);
    virtual void collideBox(mvContactBuffer& contacts, mvPhysObj& mover);
    virtual void collideMesh(mvContactBuffer& contacts, mvPhysObj& mover);
    // The nearest hit fraction of a ray bundle (filling hit), or -1; none here.
    virtual float rayTest(mvPhysRay& bundle, mvRayHit& hit);
    // Fires "damage" (the source or a null object, type, detail, amount); point is not used here.
    virtual void damage(mvScriptObject* source, const mvVector3* point, int32_t type, int32_t detail, float amount);
    // Stores the style; the shapes are not rebuilt.
    virtual void setCollStyle(int32_t style);
    // Whether the shape may hold bodies up where candidateGate says (the style is not None).
    virtual bool supports() const;

    mvCollStyle collStyle() const { return m_collStyle; }
    mvCollisionMesh* collisionMesh() const { return m_collisionMesh.get(); }
    mvCollisionMesh* rayMesh() const { return m_rayMesh ? m_rayMesh.get() : (m_rayIsCollision ? m_collisionMesh.get() : nullptr); }
    const mvPhysItem* treeRoot() const { return m_treeRoot; }
    // The box that gates this object's box query: nothing is collected for a box it misses.
    const mvBoundingBox& candidateGate() const { return *m_gate; }
    // True exactly for rigid bodies (mvPhysObj), whose gate is their predicted box.
    bool isBody() const { return m_gate != &bounds; }

    // This object's number in its world's candidate grid.
    int32_t candidateIndex = -1;
    // The velocity at which scripts keep moving a support (a static object, a body of mass 0)
    // from frame to frame: what rests on it is carried at it. Set by followMoves.
    mvVector3 carryVelocity;
    // The part of the support's last move that it did not keep moving at: a step (a timer's or a
    // key's move, a snap, the first frame of a motion). What rests on it is carried by that
    // distance, in place, and given no speed for it.
    mvVector3 carryStep;
    // Takes the move since the last call, over time seconds, as the support's velocity when
    // carries (zero otherwise, for the first call after forgetMoves and for a jump faster than
    // MAX_CARRY_SPEED, which is a teleport rather than a motion): as carryVelocity the part of it
    // that the last call's velocity had too (along it, no more than it), the rest as carryStep.
    void followMoves(float time, bool carries);
    void forgetMoves() { m_followed = false; }
    static constexpr float MAX_CARRY_SPEED = 20;
    // Called after candidateGate changed: the gate watcher, if any, refiles this object. Code
    // that writes bounds or a body's predictedBox itself calls it too.
    void gateChanged();
    // The world that refiles the gates that change while it runs hit responses, or null. One
    // thread: a world sets it around each response and puts the previous one back.
    static mvPhysics* gateWatcher;

protected:
    // Destroys the tree, if any.
    void destroyTree();
    // Wakes the resting bodies of the enclosing world that touch box (none outside a world).
    void wakeTouching(const mvBoundingBox& box);
    // The nearest physics world above this object, at any depth, or null.
    mvPhysics* enclosingWorld() const;
    // Installs a new collision mesh (the ray mesh too, when the object has none of its own).
    mvCollisionMesh& replaceCollisionMesh();
    // Installs a new separate ray mesh.
    mvCollisionMesh& replaceRayMesh();
    // The triangles and material bytes of a mesh record: indices 3t..3t+2 make triangle t,
    // surplus indices are ignored, a triangle that names a vertex outside the array is dropped,
    // and each material claims the triangles of its index range clipped to the triangle array
    // (a later material wins where ranges overlap).
    static void fillTriangles(mvCollisionMesh& shape, const mvMeshData& mesh);

    mvPhysItem* m_treeRoot = nullptr;
    mvCollStyle m_collStyle = COLLSTYLE_NONE;
    // bounds, or a body's predicted box.
    const mvBoundingBox* m_gate = &bounds;

private:
    // Where followMoves last saw the object, once it has, and the velocity of that last move.
    mvVector3 m_followedPosition;
    mvVector3 m_movedVelocity;
    bool m_followed = false;
    std::unique_ptr<mvCollisionMesh> m_collisionMesh;
    // A ray mesh of its own; otherwise the collision mesh serves rays when m_rayIsCollision.
    std::unique_ptr<mvCollisionMesh> m_rayMesh;
    bool m_rayIsCollision = false;
};
