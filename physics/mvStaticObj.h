// mvStaticObj: immovable world geometry. The first mesh it receives becomes world-space
// triangles in a tree of boxes that moving bodies collide with; with style Ellipsoid it is a
// fixed sphere of its radius. It is never updated by the module walk (disabled at construction).
#pragma once

#include <cstdint>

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

    // ---- mvObject ----
    // The scene reader's child factory: a static object, always visible when type has bit 1.
    mvObject* createObject(int32_t type, mvModule* owner) override;
    // The first mesh while the style is None makes the collision geometry; then the mesh item.
    void meshLoaded(mvMeshData* mesh) override;

    // ---- mvCollisionObject ----
    void collideEllipsoid(mvContactBuffer& contacts, mvPhysObj& mover) override;
    void collideBox(mvContactBuffer& contacts, mvPhysObj& mover) override;
    void collideMesh(mvContactBuffer& contacts, mvPhysObj& mover) override;
    // Ellipsoid: the sphere at the position; Mesh: the triangles the tree finds in the
    // bundle's box. Otherwise -1.
    float rayTest(mvPhysRay& bundle, mvRayHit& hit) override;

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

    mvTriangleList m_found;
};
