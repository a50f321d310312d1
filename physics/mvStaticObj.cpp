/*
 * Gives immovable geometry a collision shape in world space and answers contact and ray tests
 * against it. The shape is a sphere, a generated box or the triangles of a loaded mesh, the latter
 * two searched through a tree of boxes. Calls that move or reshape the object copy the old bounds
 * first, then pass them to reshaped(), which rebuilds the shape, widens the containers above and
 * wakes resting bodies at both places. Contact and ray queries share one candidate list, so a
 * result of contactSide() holds only until the next query.
 */
#include "physics/mvStaticObj.h"

#include <algorithm>

#include "core/mvConstants.h"
#include "physics/mvPhysObj.h"
#include "physics/mvPhysRay.h"
#include "physics/mvPhysics.h"
#include "physics/mvRayTests.h"
#include "render/mvVideo.h"
#include "scene/mvCulling.h"

mvStaticObj::mvStaticObj(mvModule* owner) : mvCollisionObject(owner) { m_enabled = 0; }

bool mvStaticObj::prepareDraw() {
    const mvVideo* const device = video();
    if (alwaysVisible || !device) return true;
    const mvViewCone cone{device->eye, device->viewVector, device->viewSlope};
    return isSphereVisible(cone, position, radius, mvDrawLimits{minDrawDistance, maxDrawDistance, true});
}

mvVector3 mvStaticObj::pointVelocity(const mvVector3& lever) {
    return carryVelocity + mvCollisionObject::pointVelocity(lever);
}

mvObject* mvStaticObj::createObject(int32_t type, mvModule* owner) {
    auto* object = new mvStaticObj(owner);
    object->attachToOwner();
    // Only the lowest bit counts: type 3 makes the object always visible, type 2 does not.
    object->alwaysVisible = (type & 1) != 0;
    return object;
}

void mvStaticObj::meshLoaded(mvMeshData* mesh) {
    if (m_collStyle == COLLSTYLE_NONE) {
        // The style is taken even when mesh is null, so a later mesh makes no collision geometry
        // unless the style has gone back to None.
        m_collStyle = COLLSTYLE_MESH;
        if (mesh) buildCollisionMesh(*mesh);
        gateChanged();  // the tree grew bounds
    }
    mvObject::meshLoaded(mesh);
}

void mvStaticObj::genMeshBox(const mvVector3& size) {
    // Both values are read before the base call, which may change the style; afterwards the old
    // state could not be told from the new.
    const bool hadShape = supports();
    const mvBoundingBox before = bounds;
    mvCollisionObject::genMeshBox(size);
    if (m_collStyle != COLLSTYLE_BOX) return;
    // Set before reshaped(), which looks at this flag to choose buildBoxShape().
    m_generatedBox = true;
    reshaped(hadShape, before);
}

void mvStaticObj::genMeshEllipsoid(const mvVector3& size, int32_t segments) {
    const bool hadShape = supports();
    const mvBoundingBox before = bounds;
    mvCollisionObject::genMeshEllipsoid(size, segments);
    reshaped(hadShape, before);
}

void mvStaticObj::radiusWritten() {
    if (m_collStyle != COLLSTYLE_ELLIPSOID) return;
    // The bounds are those of the radius before until the shape is built again.
    const mvBoundingBox before = bounds;
    reshaped(supports(), before);
}

void mvStaticObj::setCollStyle(int32_t style) {
    const bool hadShape = supports();
    const mvBoundingBox before = bounds;
    mvCollisionObject::setCollStyle(style);
    reshaped(hadShape, before);
}

void mvStaticObj::buildBoxShape() {
    // Collision and drawing both follow position and orientation, also after writes to x, y, z.
    updateWorldMatrix();
    // The tree's leaves are addresses inside the mesh's triangle vector, so the tree goes before
    // the mesh is replaced.
    destroyTree();
    mvCollisionMesh& shape = replaceCollisionMesh();
    const mvMatrix& world = matrix();
    shape.worldVertices.resize(8);
    for (int32_t k = 0; k < 8; ++k) shape.worldVertices[size_t(k)] = world.transformPoint(meshBounds.corner(k));
    // Each face (c, t, u) spans t - c and u - c, whose cross product points inward: the
    // triangles (c, u, t) and (o, t, u), o the fourth corner, face outward.
    for (const auto& face : BOX_FACES) {
        const uint32_t c = uint32_t(face[0]), t = uint32_t(face[1]), u = uint32_t(face[2]);
        // With corners numbered by one bit per axis, t and u each differ from c in one bit, and
        // the exclusive or gives the corner differing in both: c = 0, t = 1, u = 2 give o = 3.
        const uint32_t o = c ^ t ^ u;
        shape.triangles.emplace_back(c, u, t, 0);
        shape.triangles.emplace_back(o, t, u, 0);
    }
    shape.materialBytes.assign(1, 1);
    shape.triangleVertexCount = 8;
    rebuildTree();
}

// Starts from the vertices in the object's frame each time, so rounding does not build up over
// many moves. Both vertex arrays were given the same length by buildCollisionMesh().
void mvStaticObj::moveTriangles() {
    updateWorldMatrix();
    mvCollisionMesh& shape = *collisionMesh();
    const mvMatrix& world = matrix();
    for (size_t i = 0; i < m_localVertices.size(); ++i) shape.worldVertices[i] = world.transformPoint(m_localVertices[i]);
    rebuildTree();
}

void mvStaticObj::rebuildTree() {
    // bounds beyond an old shape's box hold contained objects (or visual meshes): they keep
    // that room.
    const mvBoundingBox& old = m_shapeBounds;
    // The exact comparison works because a shape standing alone has its box copied into bounds
    // unchanged; a difference means that something else widened them. If the shape spans 0 to 2 in
    // x and bounds 0 to 5, a move of the shape to 6 to 8 leaves bounds at 0 to 8.
    const bool holdsOthers = m_treeRoot && (bounds.min.x != old.min.x || bounds.min.y != old.min.y || bounds.min.z != old.min.z ||
                                            bounds.max.x != old.max.x || bounds.max.y != old.max.y || bounds.max.z != old.max.z);
    destroyTree();
    m_shapeBounds.setEmpty();
    // Needs at least one triangle, since a count of 0 would wrap the last index around. A
    // generated box has twelve, and moveTriangles() is reached only when a tree already exists.
    m_treeRoot = buildTree(0, collisionMesh()->triangleCount() - 1, m_shapeBounds);
    if (holdsOthers)
        bounds.addBox(m_shapeBounds);
    else
        bounds = m_shapeBounds;
}

void mvStaticObj::holdInOwners(const mvBoundingBox& before) {
    // Each container above (below the world) that held the shape at its old place holds it at
    // the new one, so that the box query still reaches it.
    for (mvModule* module = m_owner; module; module = module->owner()) {
        auto* container = dynamic_cast<mvObjectContainer*>(module);
        // The climb ends at the first owner that is no container or did not hold the old box;
        // those farther up are left as they are.
        if (!container || !container->bounds.contains(before.min) || !container->bounds.contains(before.max)) return;
        container->bounds.addBox(bounds);
        if (auto* object = dynamic_cast<mvCollisionObject*>(container)) object->gateChanged();
    }
}

bool mvStaticObj::collidesAsTriangles() const {
    // Style Box alone is not enough: without a generated box there are no box triangles to test.
    return m_treeRoot && (m_collStyle == COLLSTYLE_MESH || (m_collStyle == COLLSTYLE_BOX && m_generatedBox));
}

void mvStaticObj::setPosition(const mvVector3& p) {
    const mvBoundingBox before = bounds;
    mvCollisionObject::setPosition(p);
    shapeMoved(before);
}

void mvStaticObj::setOrientation(const mvQuaternion& q) {
    const mvBoundingBox before = bounds;
    mvCollisionObject::setOrientation(q);
    shapeMoved(before);
}

// Passes hadShape as true because each case in the test already has a shape. An object without one
// moves without waking bodies or widening containers.
void mvStaticObj::shapeMoved(const mvBoundingBox& before) {
    if (m_generatedBox || m_collStyle == COLLSTYLE_ELLIPSOID || (collidesAsTriangles() && !m_localVertices.empty()))
        reshaped(true, before);
}

// The order matters: the shape is rebuilt first because the containers and the second wake need
// the new bounds. Bodies at the old place are woken because what they rested on may have gone.
void mvStaticObj::reshaped(bool hadShape, const mvBoundingBox& before) {
    if (m_generatedBox) {
        buildBoxShape();
    } else if (m_collStyle == COLLSTYLE_ELLIPSOID) {
        // The box is set outright: position (1, 2, 3) with radius 2 gives (-1, 0, 1) to (3, 4, 5).
        const mvVector3 r(radius, radius, radius);
        bounds = {position - r, position + r};
    } else if (collidesAsTriangles() && !m_localVertices.empty()) {
        moveTriangles();
    }
    gateChanged();
    if (hadShape) {
        holdInOwners(before);
        wakeTouching(before);
    }
    if (supports()) wakeTouching(bounds);
}

void mvStaticObj::load(const std::string& path) { loadFromFile(path, 0); }

void mvStaticObj::buildCollisionMesh(const mvMeshData& mesh) {
    if (mesh.indexCount <= 2) return;
    destroyTree();
    mvCollisionMesh& shape = replaceCollisionMesh();
    const uint32_t vertexCount = mesh.vertices ? mesh.vertexCount : 0;
    shape.worldVertices.resize(vertexCount);
    const mvMatrix& world = matrix();
    m_localVertices.resize(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        m_localVertices[i] = mesh.vertices[i].position;
        shape.worldVertices[i] = world.transformPoint(m_localVertices[i]);
    }
    fillTriangles(shape, mesh);
    m_shapeBounds.setEmpty();
    // Without triangles there is no tree, and collidesAsTriangles() then stays false.
    if (!shape.triangles.empty()) m_treeRoot = buildTree(0, shape.triangleCount() - 1, m_shapeBounds);
    bounds.addBox(m_shapeBounds);
}

// Needs first <= last. The range is sorted before either half is built, and each half then
// reorders only its own part, so a leaf's address keeps naming the same triangle. The triangle
// vector must not grow or be sorted again while the tree lives.
mvPhysItem* mvStaticObj::buildTree(uint32_t first, uint32_t last, mvBoundingBox& box) {
    mvCollisionMesh& shape = *collisionMesh();
    std::vector<mvPhysTriangle>& triangles = shape.triangles;
    if (first == last) {
        const mvPhysTriangle& t = triangles[first];
        for (int32_t i = 0; i < 3; ++i) box.addPoint(shape.corner(t, i));
        return &triangles[first];
    }
    mvBoundingBox range;
    range.setEmpty();
    for (uint32_t i = first; i <= last; ++i)
        for (int32_t k = 0; k < 3; ++k) range.addPoint(shape.corner(triangles[i], k));
    box.addBox(range);
    const mvVector3 extent = range.size();
    // Ties go to the later axis: extents (4, 4, 1) split along y, and a cube splits along z.
    const int32_t axis = extent.x > extent.y && extent.x > extent.z ? 0 : (extent.y > extent.z ? 1 : 2);
    const auto key = [&](const mvPhysTriangle& t) {
        const mvVector3& p = shape.corner(t, 0);
        return axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
    };
    std::stable_sort(triangles.begin() + first, triangles.begin() + last + 1,
                     [&](const mvPhysTriangle& a, const mvPhysTriangle& b) { return key(a) < key(b); });
    // Halving by count keeps both sides non-empty and the depth small wherever the triangles lie:
    // indices 0 to 11 split into 0 to 5 and 6 to 11, and twelve triangles need at most four levels
    // of splits.
    const uint32_t mid = first + (last - first) / 2;
    mvBoundingBox firstBox, secondBox;
    firstBox.setEmpty();
    secondBox.setEmpty();
    mvPhysItem* firstChild = buildTree(first, mid, firstBox);
    mvPhysItem* secondChild = buildTree(mid + 1, last, secondBox);
    return new mvPhysSplit(firstBox, secondBox, firstChild, secondChild);
}

mvContactSide mvStaticObj::moverSide(mvPhysObj& mover) {
    mvContactSide side = mover.contactSide();
    // Up is the direction against gravity; a mover without a world keeps what its own
    // contactSide() gave.
    if (const mvPhysics* physics = mover.world()) side.up = -physics->gravity.normalized();
    return side;
}

mvContactSide mvStaticObj::contactSide(const mvBoundingBox& box) {
    mvContactSide side;
    side.object = this;
    side.position = position;
    side.centre = position;
    side.radius = radius;
    side.mesh = collisionMesh();
    // The list is emptied and refilled here, and the returned side only points to it. Without a
    // tree it stays empty.
    m_found.clear();
    if (m_treeRoot) m_treeRoot->collect(m_found, box);
    side.candidates = &m_found;
    return side;
}

// Triangles are looked up in the mover's predictedBox, so those outside it are not tested. An
// object with neither a sphere nor triangles adds no contacts.
void mvStaticObj::collideEllipsoid(mvContactBuffer& contacts, mvPhysObj& mover) {
    if (m_collStyle == COLLSTYLE_ELLIPSOID)
        sphereAgainstSphere(contacts, mover.contactSide(), contactSide({}), -3000, mvKeyTerm::MoverVelocity);
    else if (collidesAsTriangles())
        sphereAgainstTriangles(contacts, mover.contactSide(), contactSide(mover.predictedBox));
}

void mvStaticObj::collideBox(mvContactBuffer& contacts, mvPhysObj& mover) {
    if (!mover.collisionMesh()) return;
    if (m_collStyle == COLLSTYLE_ELLIPSOID)
        boxAgainstSphere(contacts, mover.contactSide(), contactSide({}));
    else if (collidesAsTriangles())
        boxAgainstTriangles(contacts, moverSide(mover), contactSide(mover.predictedBox));
}

void mvStaticObj::collideMesh(mvContactBuffer& contacts, mvPhysObj& mover) {
    if (!mover.collisionMesh()) return;
    if (m_collStyle == COLLSTYLE_ELLIPSOID)
        trianglesAgainstSphere(contacts, mover.contactSide(), contactSide({}));
    else if (collidesAsTriangles())
        trianglesAgainstTriangles(contacts, mover.contactSide(), contactSide(mover.predictedBox), false);
}

float mvStaticObj::rayTest(mvPhysRay& bundle, mvRayHit& hit) {
    float best = RAY_START_BEST;
    if (m_collStyle == COLLSTYLE_ELLIPSOID) {
        rayAgainstSphere(bundle, position, radius, best, hit);
    } else if (collidesAsTriangles()) {
        const mvCollisionMesh* mesh = collisionMesh();
        if (!mesh || !mesh->trianglesReady()) return -1;
        m_found.clear();
        m_treeRoot->collect(m_found, bundle.worldBox);
        // best and hit pass from one triangle to the next, and rayResult() makes the answer from
        // what they hold after the last.
        for (int32_t i = 0; i < m_found.count(); ++i) rayAgainstTriangle(bundle, *mesh, *m_found[i], best, hit);
    } else {
        return -1;
    }
    return rayResult(best, hit, this);
}
