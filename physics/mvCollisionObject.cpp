/*
 * Keeps an object's collision shape, gate and support motion ready for the physics world to read.
 * The triangles come from a mesh record through fillTriangles; updateWorldBox and updateWorldMesh
 * then write world vertices into the same array, so the last call decides what it holds. Gate
 * changes go to the shared gateWatcher, while wake-ups go to the nearest world up the owner chain.
 * The contact and ray tests here find nothing and leave real ones to overrides.
 */
#include "physics/mvCollisionObject.h"

#include <algorithm>

#include "core/mvMathUtil.h"
#include "physics/mvPhysics.h"
#include "render/mvMeshBuffers.h"
#include "script/mvValueFactory.h"

mvCollisionObject::mvCollisionObject(mvModule* owner) : mvObject(owner) {}

// The tree goes first, while the collision mesh that holds its leaves still exists: destroying a
// split calls destroyNode on each leaf.
mvCollisionObject::~mvCollisionObject() { destroyTree(); }

const mvMembers<mvCollisionObject>& mvCollisionObject::members() {
    using M = mvMember<mvCollisionObject>;
    static const mvMembers<mvCollisionObject> table(&mvObject::members(), {
        M::property("collstyle", [](mvCollisionObject& o) { return makeVIntPtr(&o.m_collStyle, &o); },
                    [](mvCollisionObject& o, mvVariant* v) { o.setCollStyle(v->toInt()); }),
    });
    return table;
}

const mvEventTable& mvCollisionObject::declaredEvents() {
    static const mvEventTable table(&mvObject::declaredEvents(), {
        {"damage", "source, type, detail, amount", "on an impact harder than 25 (type 2, `DAMAGE_COLLISION`) or a hit by a bullet (type 1)."},
    });
    return table;
}

mvPhysics* mvCollisionObject::gateWatcher = nullptr;

void mvCollisionObject::gateChanged() {
    // Without a watcher nothing is refiled here; the grid's refresh later finds gates that left
    // their filed box.
    if (gateWatcher) gateWatcher->refileCandidate(*this);
}

// Example: a move of 0.5 in 0.1 s gives velocity 5. If the last one was 3 the same way, kept is 15
// / 25 = 0.6, so carryVelocity is 3 and carryStep is 0.5 - 0.3 = 0.2.
void mvCollisionObject::followMoves(float time, bool carries) {
    const mvVector3 moved = position - m_followedPosition;
    mvVector3 velocity = carries && m_followed && time > 0 ? moved * (1 / time) : mvVector3();
    // The negated test also catches NaN, which fails every comparison. A velocity zeroed here
    // leaves carryStep zero too, so a teleport carries nothing.
    if (!(velocity.lengthSquared() <= MAX_CARRY_SPEED * MAX_CARRY_SPEED)) velocity.setZero();
    carryVelocity.setZero();
    carryStep.setZero();
    if (!velocity.isZero()) {
        // A reversed move has a negative dot product and clamps to 0: all of it becomes carryStep.
        const float kept = clampValue(velocity.dot(m_movedVelocity) / velocity.lengthSquared(), 0.0f, 1.0f);
        carryVelocity = velocity * kept;
        carryStep = moved - carryVelocity * time;
    }
    // Stores the whole velocity, not the kept part, so a motion that starts and stays steady is
    // fully carryVelocity from its second move on.
    m_movedVelocity = velocity;
    m_followedPosition = position;
    m_followed = true;
}

void mvCollisionObject::genMeshBox(const mvVector3& size) {
    if (m_collStyle == COLLSTYLE_NONE) m_collStyle = COLLSTYLE_BOX;
    mvObject::genMeshBox(size);
    gateChanged();
}

void mvCollisionObject::genMeshEllipsoid(const mvVector3& size, int32_t segments) {
    // A refused mesh leaves the style as it is.
    if (m_collStyle == COLLSTYLE_NONE && ellipsoidVertexCount(segments) <= MAX_GENERATED_VERTICES)
        m_collStyle = COLLSTYLE_ELLIPSOID;
    mvObject::genMeshEllipsoid(size, segments);
    gateChanged();
}

void mvCollisionObject::onLoaded() {
    gateChanged();
    mvObject::onLoaded();
}

void mvCollisionObject::updateWorldBox(const mvMatrix& world) {
    if (!m_collisionMesh) replaceCollisionMesh();
    std::vector<mvVector3>& corners = m_collisionMesh->worldVertices;
    // Shrinking a larger array to eight makes trianglesReady false for triangles built against
    // more vertices, until updateWorldMesh restores the full size.
    if (corners.size() != 8) corners.assign(8, mvVector3());
    for (int32_t k = 0; k < 8; ++k) corners[size_t(k)] = world.transformPoint(meshBounds.corner(k));
}

void mvCollisionObject::updateWorldMesh(const mvMatrix& world) {
    // m_rayMesh is set only for a separate ray mesh, so a shared one is not transformed twice.
    for (mvCollisionMesh* mesh : {m_collisionMesh.get(), m_rayMesh.get()}) {
        if (!mesh) continue;
        if (mesh->worldVertices.size() != mesh->localVertices.size())
            mesh->worldVertices.assign(mesh->localVertices.size(), mvVector3());
        for (size_t i = 0; i < mesh->localVertices.size(); ++i)
            mesh->worldVertices[i] = world.transformPoint(mesh->localVertices[i]);
    }
}

void mvCollisionObject::collideEllipsoid(mvContactBuffer&, mvPhysObj&) {}
void mvCollisionObject::collideBox(mvContactBuffer&, mvPhysObj&) {}
void mvCollisionObject::collideMesh(mvContactBuffer&, mvPhysObj&) {}

float mvCollisionObject::rayTest(mvPhysRay&, mvRayHit&) { return -1; }

void mvCollisionObject::damage(mvScriptObject* source, const mvVector3*, int32_t type, int32_t detail, float amount) {
    mvVariant* sourceValue = makeVObject(source);
    mvVariant* typeValue = makeVInt(type);
    mvVariant* detailValue = makeVInt(detail);
    mvVariant* amountValue = makeVFloat(amount);
    const mvArgList args{sourceValue, typeValue, detailValue, amountValue};
    // The event may return no value; the arguments are released only after it has run.
    if (mvVariant* result = fireEvent("damage", &args)) result->release();
    for (mvVariant* value : args) value->release();
}

void mvCollisionObject::setCollStyle(int32_t style) { m_collStyle = style; }

bool mvCollisionObject::supports() const { return m_collStyle != COLLSTYLE_NONE; }

void mvCollisionObject::wakeTouching(const mvBoundingBox& box) {
    if (mvPhysics* world = enclosingWorld()) world->wakeTouching(box, this);
}

mvPhysics* mvCollisionObject::enclosingWorld() const {
    for (mvModule* module = m_owner; module; module = module->owner())
        if (auto* world = dynamic_cast<mvPhysics*>(module)) return world;
    return nullptr;
}

void mvCollisionObject::subtreeLeaving(mvModule& subtree) {
    if (mvPhysics* world = enclosingWorld()) world->wakeSubtree(subtree);
}

void mvCollisionObject::destroyTree() {
    if (m_treeRoot) m_treeRoot->destroyNode();
    // Cleared so that a second call does nothing.
    m_treeRoot = nullptr;
}

mvCollisionMesh& mvCollisionObject::replaceCollisionMesh() {
    m_rayIsCollision = false;
    m_collisionMesh = std::make_unique<mvCollisionMesh>();
    // Without a ray mesh of its own, the object lets rayMesh() hand out the new collision mesh.
    if (!m_rayMesh) m_rayIsCollision = true;
    return *m_collisionMesh;
}

mvCollisionMesh& mvCollisionObject::replaceRayMesh() {
    m_rayIsCollision = false;
    m_rayMesh = std::make_unique<mvCollisionMesh>();
    return *m_rayMesh;
}

void mvCollisionObject::fillTriangles(mvCollisionMesh& shape, const mvMeshData& mesh) {
    const uint32_t triangleCount = mesh.indices ? mesh.indexCount / 3 : 0;
    std::vector<mvPhysTriangle>& triangles = shape.triangles;
    triangles.assign(triangleCount, mvPhysTriangle());
    for (uint32_t t = 0; t < triangleCount; ++t)
        triangles[t] = mvPhysTriangle(mesh.indices[3 * t], mesh.indices[3 * t + 1], mesh.indices[3 * t + 2], 0);
    const uint32_t materialCount = mesh.materials ? mesh.materialCount : 0;
    shape.materialBytes.assign(materialCount, 0);
    for (uint32_t m = 0; m < materialCount; ++m) {
        const mvMeshMaterial& material = mesh.materials[m];
        shape.materialBytes[m] = material.collide;
        for (uint64_t k = 0; k < material.indexCount; k += 3) {
            // With firstIndex 6 and indexCount 6, k takes 0 and 3 and claims triangles 2 and 3.
            // The 64-bit sum cannot wrap round to a low triangle.
            const uint64_t t = (uint64_t(material.firstIndex) + k) / 3;
            if (t >= triangleCount) break;
            triangles[size_t(t)].material = int32_t(m);
        }
    }
    const uint32_t vertexCount = mesh.vertices ? mesh.vertexCount : 0;
    // Must follow the material loop: erasing shifts later triangles down, and the material ranges
    // count them by their original position.
    std::erase_if(triangles, [&](const mvPhysTriangle& t) {
        return t.vertex[0] >= vertexCount || t.vertex[1] >= vertexCount || t.vertex[2] >= vertexCount;
    });
    shape.triangleVertexCount = vertexCount;
}
