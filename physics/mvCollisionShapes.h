// The records the physics step exchanges: collision styles, the collision mesh with its
// triangle leaves and tree nodes, contacts and their fixed buffer, and the nearest ray hit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/mvVector3.h"

class mvCollisionObject;
class mvPhysObj;

// The shape a collision object shows as a mover; stored as the script gives it (no range check).
using mvCollStyle = int32_t;
inline constexpr mvCollStyle COLLSTYLE_NONE = 0;
inline constexpr mvCollStyle COLLSTYLE_BOX = 1;
inline constexpr mvCollStyle COLLSTYLE_ELLIPSOID = 2;
inline constexpr mvCollStyle COLLSTYLE_MESH = 3;

// Fixed bound of the candidate, triangle and contact lists of one query.
inline constexpr int32_t MAX_COLLISION_ENTRIES = 256;

class mvTriangleList;

// Node of a triangle tree. Splits own their children through destroyNode; leaves live in their
// collision mesh's triangle array.
class mvPhysItem {
public:
    virtual ~mvPhysItem() = default;
    // Deletes this node and, for a split, the splits below it; a leaf does nothing.
    virtual void destroyNode() { delete this; }
    // Appends the leaves whose boxes meet box, first child first, at most 256.
    virtual void collect(mvTriangleList& list, const mvBoundingBox& box) const = 0;
};

// Leaf: a triangle of the mesh's world vertices, named by index (the world array may be
// reallocated when the shape changes, so the leaf keeps no pointer into it).
class mvPhysTriangle final : public mvPhysItem {
public:
    mvPhysTriangle() = default;
    mvPhysTriangle(uint32_t a, uint32_t b, uint32_t c, int32_t material) : vertex{a, b, c}, material(material) {}

    void destroyNode() override {}
    void collect(mvTriangleList& list, const mvBoundingBox& box) const override;

    uint32_t vertex[3] = {0, 0, 0};
    int32_t material = 0;
};

// Fixed list of at most 256 triangle leaves gathered by a tree query.
class mvTriangleList {
public:
    void clear() { m_count = 0; }
    void add(const mvPhysTriangle* triangle) {
        if (m_count < MAX_COLLISION_ENTRIES) m_items[m_count++] = triangle;
    }
    int32_t count() const { return m_count; }
    const mvPhysTriangle* operator[](int32_t i) const { return m_items[i]; }

private:
    const mvPhysTriangle* m_items[MAX_COLLISION_ENTRIES] = {};
    int32_t m_count = 0;
};

// Inner node: the exact boxes of its two subtrees, and the subtrees.
class mvPhysSplit final : public mvPhysItem {
public:
    mvPhysSplit(const mvBoundingBox& firstBox, const mvBoundingBox& secondBox, mvPhysItem* first, mvPhysItem* second);
    ~mvPhysSplit() override;
    void collect(mvTriangleList& list, const mvBoundingBox& box) const override;

    mvBoundingBox firstBox, secondBox;
    mvPhysItem* first;
    mvPhysItem* second;
};

// The collision shape of a collision object.
class mvCollisionMesh {
public:
    uint32_t vertexCount() const { return uint32_t(localVertices.size()); }
    uint32_t worldVertexCount() const { return uint32_t(worldVertices.size()); }
    uint32_t triangleCount() const { return uint32_t(triangles.size()); }
    uint32_t materialCount() const { return uint32_t(materialBytes.size()); }

    // Whether the triangles can be read now: the world array holds the vertices they name (a
    // box update shrinks it to the eight corners).
    bool trianglesReady() const { return worldVertices.size() >= triangleVertexCount; }
    const mvVector3& corner(const mvPhysTriangle& t, int32_t i) const { return worldVertices[t.vertex[i]]; }
    // The collide byte of a triangle's material, or null when it names none.
    uint8_t* materialByte(const mvPhysTriangle& t) {
        return t.material >= 0 && uint32_t(t.material) < materialBytes.size() ? &materialBytes[std::size_t(t.material)] : nullptr;
    }

    std::vector<mvVector3> localVertices;
    std::vector<mvVector3> worldVertices;
    std::vector<mvPhysTriangle> triangles;
    std::vector<uint8_t> materialBytes;
    // The world vertex count the triangles were built against.
    uint32_t triangleVertexCount = 0;
};

// One contact between a moving body and another collision object.
struct mvContact {
    float sortKey = 0;
    mvVector3 point;
    // From the other object toward the mover.
    mvVector3 normal;
    mvPhysObj* mover = nullptr;
    uint8_t* moverMaterial = nullptr;
    mvCollisionObject* other = nullptr;
    uint8_t* otherMaterial = nullptr;
    // How far the predicted shapes overlap along the normal, as far as the test can tell (0 when
    // it cannot); the resolution removes overlap at a speed that grows with it.
    float depth = 0;
};

// The world's contacts of the body being resolved: at most 256, later ones dropped.
class mvContactBuffer {
public:
    void clear() { m_count = 0; }
    int32_t count() const { return m_count; }
    bool full() const { return m_count >= MAX_COLLISION_ENTRIES; }
    // The next free record, or null when the buffer is full.
    mvContact* append() { return full() ? nullptr : &m_contacts[m_count++]; }
    mvContact& operator[](int32_t i) { return m_contacts[i]; }
    const mvContact& operator[](int32_t i) const { return m_contacts[i]; }
    // Ascending sort keys; equal keys keep their generation order. Allocates nothing.
    void sortByKey();

private:
    mvContact m_contacts[MAX_COLLISION_ENTRIES];
    int32_t m_count = 0;
};

// The nearest hit of a ray bundle.
struct mvRayHit {
    int32_t rayIndex = 0;
    mvCollisionObject* object = nullptr;
    mvVector3 normal;
    int32_t materialIndex = 0;
};
