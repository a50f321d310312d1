// mvStaticObj: immovable world geometry. The first mesh it receives becomes world-space
// triangles in a tree of boxes that moving bodies collide with; with style Ellipsoid it is a
// fixed sphere of its radius, and a generated box (style Box) is the twelve triangles of that
// box. It is never updated by the module walk (disabled at construction); a script that moves
// it carries a generated box or sphere along.
#pragma once

#include <cstdint>
#include <vector>

#include "physics/mvCollisionObject.h"
#include "physics/mvContactTests.h"

class mvStaticObj : public mvCollisionObject {
public:
    explicit mvStaticObj(mvModule* owner);

    const char* className() const override { return "mvStaticObj"; }

    // ---- mvModule ----
    // Always visible, or the view-cone test of the stored position (not carried through the
    // owner's matrix).
    bool prepareDraw() override;

    // The velocity at which scripts move it, then its owner's.
    mvVector3 pointVelocity(const mvVector3& lever) override;

    // ---- mvObject ----
    // The scene reader's child factory: a static object, always visible when type has bit 1.
    mvObject* createObject(int32_t type, mvModule* owner) override;
    // The first mesh while the style is None makes the collision geometry; then the mesh item.
    void meshLoaded(mvMeshData* mesh) override;
    // With style Box (set from None here) the box's triangles become the collision geometry.
    // Each reshaping (a generated box or sphere, a collision style) wakes the resting bodies that
    // the shape before touched, and those the new one touches.
    void genMeshBox(const mvVector3& size) override;
    void genMeshEllipsoid(const mvVector3& size, int32_t segments) override;
    // A sphere's radius is its shape: reshaped as above.
    void radiusWritten() override;
    // The collision shape (a generated box, a sphere, the triangles of a loaded mesh) moves with
    // the object, the containers above that held it hold it where it now stands, and the
    // resting bodies it touched or now touches wake.
    void setPosition(const mvVector3& position) override;
    void setOrientation(const mvQuaternion& orientation) override;

    // ---- mvCollisionObject ----
    void collideEllipsoid(mvContactBuffer& contacts, mvPhysObj& mover) override;
    void collideBox(mvContactBuffer& contacts, mvPhysObj& mover) override;
    void collideMesh(mvContactBuffer& contacts, mvPhysObj& mover) override;
    // Ellipsoid: the sphere at the position; Mesh: the triangles the tree finds in the
    // bundle's box. Otherwise -1.
    float rayTest(mvPhysRay& bundle, mvRayHit& hit) override;
    void setCollStyle(int32_t style) override;

    // ---- mvStaticObj ----
    // loadFromFile with the global scale.
    virtual void load(const std::string& path);

    // World triangles under the object's world matrix and their tree; a mesh with fewer than
    // three indices changes nothing.
    void buildCollisionMesh(const mvMeshData& mesh);
    // The subtree over triangles first..last (sorted in place along the longest axis of their
    // bounds, equal keys keeping their order); box grows by their bounds.
    mvPhysItem* buildTree(uint32_t first, uint32_t last, mvBoundingBox& box);

    bool alwaysVisible = false;

private:
    // The static side of a contact test, with the triangles the tree finds in box.
    mvContactSide contactSide(const mvBoundingBox& box);
    // The mover's side, with the up of its world.
    static mvContactSide moverSide(mvPhysObj& mover);
    // Whether the tree is this object's collision geometry: style Mesh, or a generated box.
    bool collidesAsTriangles() const;
    // The generated box's twelve outward triangles under the world matrix, rebuilt from
    // meshBounds; bounds become their box.
    void buildBoxShape();
    // The loaded mesh's triangles under the world matrix, from the vertices kept in the
    // object's frame.
    void moveTriangles();
    // The tree over the collision mesh's triangles anew; bounds become the triangles' box, or
    // grow by it when they held contained objects as well.
    void rebuildTree();
    // After a move from the gate box before: the shape follows, the containers above hold it,
    // and the resting bodies at both places wake.
    void shapeMoved(const mvBoundingBox& before);
    // After the shape changed from the gate box before (hadShape: it had a shape there): the
    // shape is built where it stands, the containers above hold it, and the resting bodies at
    // both places wake.
    void reshaped(bool hadShape, const mvBoundingBox& before);
    // Grows the bounds of each container above that held the shape's old box before.
    void holdInOwners(const mvBoundingBox& before);

    mvTriangleList m_found;
    // The collision geometry is a generated box.
    bool m_generatedBox = false;
    // The loaded collision mesh's vertices in the object's frame.
    std::vector<mvVector3> m_localVertices;
    // The box of the collision triangles alone.
    mvBoundingBox m_shapeBounds{};
};
