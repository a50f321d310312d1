#include "physics/mvPhysObj.h"

#include <cmath>

#include "physics/mvContactImpulse.h"
#include "physics/mvPhysics.h"
#include "script/mvValueFactory.h"

namespace {

// The float nearest to 1/12.
constexpr float ONE_TWELFTH = 0.083333336f;
constexpr float LOCKED = 1e20f;

mvVector3 vectorArgs(const mvArgList& args) {
    const float x = floatArg(args, 0);
    const float y = floatArg(args, 1);
    const float z = floatArg(args, 2);
    return {x, y, z};
}

} // namespace

mvPhysObj::mvPhysObj(mvModule* owner) : mvCollisionObject(owner) { m_gate = &predictedBox; }

const mvMembers<mvPhysObj>& mvPhysObj::members() {
    using M = mvMember<mvPhysObj>;
    static const mvMembers<mvPhysObj> table(&mvCollisionObject::members(), {
        M::method("setVelocity", 3, [](mvPhysObj& b, const mvArgList& args) -> mvVariant* {
            b.velocity = vectorArgs(args);
            if (!b.velocity.isZero()) b.activate();
            return nullptr;
        }),
        M::method("setRotation", 3, [](mvPhysObj& b, const mvArgList& args) -> mvVariant* {
            b.angularVelocity = vectorArgs(args);
            if (!b.angularVelocity.isZero()) b.activate();
            return nullptr;
        }),
        M::method("setWeightpoint", 3, [](mvPhysObj& b, const mvArgList& args) -> mvVariant* {
            b.weightPoint = vectorArgs(args);
            return nullptr;
        }),
        M::method("lock", 2, [](mvPhysObj& b, const mvArgList& args) -> mvVariant* {
            const int32_t translation = args[0]->toInt();
            const int32_t rotation = args[1]->toInt();
            b.translationLock = uint8_t(translation);
            b.rotationLock = uint8_t(rotation);
            b.computeInertia();
            return nullptr;
        }),
        M::method("activate", 0, [](mvPhysObj& b, const mvArgList&) -> mvVariant* {
            b.activate();
            return nullptr;
        }),
        M::method("stop", 0, [](mvPhysObj& b, const mvArgList&) -> mvVariant* {
            b.stop();
            return nullptr;
        }),
        M::property("mass", [](mvPhysObj& b) { return makeVFloatPtr(&b.mass, &b); },
                    [](mvPhysObj& b, mvVariant* v) { b.setMass(v->toFloat()); }),
        M::property("airResistance", [](mvPhysObj& b) { return makeVFloatPtr(&b.airResistance, &b); },
                    [](mvPhysObj& b, mvVariant* v) { b.airResistance = v->toFloat(); }),
        M::property("vx", [](mvPhysObj& b) { return makeVFloatPtr(&b.velocity.x, &b); },
                    [](mvPhysObj& b, mvVariant* v) { b.velocity.x = v->toFloat(); }),
        M::property("vy", [](mvPhysObj& b) { return makeVFloatPtr(&b.velocity.y, &b); },
                    [](mvPhysObj& b, mvVariant* v) { b.velocity.y = v->toFloat(); }),
        M::property("vz", [](mvPhysObj& b) { return makeVFloatPtr(&b.velocity.z, &b); },
                    [](mvPhysObj& b, mvVariant* v) { b.velocity.z = v->toFloat(); }),
        M::property("nonstaticCollisions", [](mvPhysObj& b) { return makeVBool(b.nonstaticCollisions != 0); },
                    [](mvPhysObj& b, mvVariant* v) { b.nonstaticCollisions = v->toBool() ? 1 : 0; }),
    });
    return table;
}

mvPhysics* mvPhysObj::world() const { return dynamic_cast<mvPhysics*>(m_owner); }

bool mvPhysObj::update(float dt) {
    mvPhysics* physics = world();
    if (active && physics) {
        position = integratedPosition;
        orientation = integratedOrientation;
        physics->moveInGrid(this, gridBox, predictedBox);
        gridBox = predictedBox;
        // 0.99^dt in double; the sub-step length rarely changes, so the last one is kept.
        static thread_local float lastDt = 0, lastDamping = 1;
        if (dt != lastDt) {
            lastDt = dt;
            lastDamping = float(std::pow(0.99, double(dt)));
        }
        const float damping = lastDamping;
        velocity *= damping;
        angularVelocity *= damping;
        if (velocity.lengthSquared() < 0.02f && angularVelocity.lengthSquared() < 0.005f) {
            restTime += dt;
            if (restTime > 2) {
                stop();
                // A "stop" handler may have deleted the body.
                if (isDestroyed()) return true;
            }
        }
        if (airResistance != 0) {
            force -= velocity * airResistance;
            torque -= angularVelocity * airResistance;
        }
    }
    return mvObject::update(dt);
}

void mvPhysObj::setOwner(mvModule* newOwner) {
    if (m_owner) {
        const mvVector3 lever = m_owner->matrix().transformDirection(position);
        velocity = m_owner->pointVelocity(lever);
    }
    mvObject::setOwner(newOwner);
}

mvVector3 mvPhysObj::pointVelocity(const mvVector3& lever) { return velocity + lever.cross(angularVelocity); }

bool mvPhysObj::collectOverlapping(mvCandidateList* list, const mvBoundingBox* box) {
    if (!predictedBox.intersects(*box)) return false;
    list->append(this);
    for (size_t i = m_children.size(); i-- > 0;) {
        if (i >= m_children.size()) continue;
        if (auto* container = dynamic_cast<mvObjectContainer*>(m_children[i])) container->collectOverlapping(list, box);
    }
    return true;
}

void mvPhysObj::meshLoaded(mvMeshData* mesh) {
    if (mesh) {
        if ((mesh->flags & MESH_COLLISION) && m_collStyle == COLLSTYLE_NONE) {
            m_collStyle = COLLSTYLE_MESH;
            buildCollisionMesh(*mesh, false);
        } else if (mesh->flags & MESH_RAY) {
            buildCollisionMesh(*mesh, true);
        }
    }
    mvObject::meshLoaded(mesh);
    if (!bounds.isPoint()) computeInertia();
}

void mvPhysObj::buildCollisionMesh(const mvMeshData& mesh, bool asRay) {
    if (mesh.indexCount < 3) return;
    destroyTree();
    mvCollisionMesh& shape = asRay ? replaceRayMesh() : replaceCollisionMesh();
    const uint32_t vertexCount = mesh.vertices ? mesh.vertexCount : 0;
    shape.localVertices.resize(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i)
        shape.localVertices[i] = mesh.vertices[i].position;
    shape.worldVertices.assign(vertexCount, mvVector3());
    fillTriangles(shape, mesh);
}

void mvPhysObj::setPosition(const mvVector3& p) {
    mvObject::setPosition(p);
    integratedPosition = p;
}

void mvPhysObj::setOrientation(const mvQuaternion& q) {
    mvObject::setOrientation(q);
    integratedOrientation = q;
}

void mvPhysObj::updateWorldBox(const mvMatrix& world) {
    mvCollisionObject::updateWorldBox(world);
    predictedBox.setEmpty();
    if (mvCollisionMesh* mesh = collisionMesh())
        for (const mvVector3& v : mesh->worldVertices) predictedBox.addPoint(v);
}

void mvPhysObj::updateWorldMesh(const mvMatrix& world) {
    mvCollisionObject::updateWorldMesh(world);
    predictedBox.setEmpty();
    if (mvCollisionMesh* mesh = collisionMesh())
        for (const mvVector3& v : mesh->worldVertices) predictedBox.addPoint(v);
}

bool mvPhysObj::collidesWith(const mvPhysObj& mover) const {
    return nonstaticCollisions && mover.nonstaticCollisions && m_collStyle != COLLSTYLE_NONE;
}

mvContactSide mvPhysObj::contactSide() {
    mvContactSide side;
    side.object = this;
    side.body = this;
    side.position = position;
    side.centre = integratedPosition;
    side.radius = radius;
    side.velocity = velocity;
    side.angularVelocity = angularVelocity;
    side.mesh = collisionMesh();
    return side;
}

void mvPhysObj::collideEllipsoid(mvContactBuffer& contacts, mvPhysObj& mover) {
    if (!collidesWith(mover)) return;
    const mvContactSide m = mover.contactSide(), b = contactSide();
    if (m_collStyle == COLLSTYLE_BOX)
        sphereAgainstBox(contacts, m, b);
    else if (m_collStyle == COLLSTYLE_ELLIPSOID)
        sphereAgainstSphere(contacts, m, b, 0, mvKeyTerm::None);
    else if (m_collStyle == COLLSTYLE_MESH)
        sphereAgainstTriangles(contacts, m, b);
}

void mvPhysObj::collideBox(mvContactBuffer& contacts, mvPhysObj& mover) {
    if (!collidesWith(mover)) return;
    const mvContactSide m = mover.contactSide(), b = contactSide();
    if (m_collStyle == COLLSTYLE_ELLIPSOID)
        boxAgainstSphere(contacts, m, b);
    else if (m_collStyle == COLLSTYLE_BOX)
        boxAgainstBox(contacts, m, b);
    else if (m_collStyle == COLLSTYLE_MESH)
        boxAgainstTriangles(contacts, m, b);
}

void mvPhysObj::collideMesh(mvContactBuffer& contacts, mvPhysObj& mover) {
    if (!collidesWith(mover)) return;
    const mvContactSide m = mover.contactSide(), b = contactSide();
    if (m_collStyle == COLLSTYLE_BOX)
        trianglesAgainstBox(contacts, m, b);
    else if (m_collStyle == COLLSTYLE_ELLIPSOID)
        trianglesAgainstSphere(contacts, m, b);
    else if (m_collStyle == COLLSTYLE_MESH)
        trianglesAgainstTriangles(contacts, m, b, true);
}

void mvPhysObj::activate() {
    mvPhysics* physics = world();
    if (active || mass == 0 || !physics) return;
    force.setZero();
    torque.setZero();
    computeInertia();
    physics->addBody(this);
    restTime = 0;
    active = 1;
}

void mvPhysObj::stop() {
    if (!active) return;
    velocity.setZero();
    angularVelocity.setZero();
    if (mvPhysics* physics = world()) physics->removeBody(this);
    active = 0;
    if (mvVariant* result = fireEvent("stop", &mvNoArgs)) result->release();
}

void mvPhysObj::writeState(uint8_t*, int32_t*, int32_t) {}

void mvPhysObj::readState(const uint8_t*, int32_t, float) {}

void mvPhysObj::setVelocity(const mvVector3& v) { velocity = v; }

void mvPhysObj::setMass(float m) {
    mass = m;
    computeInertia();
    if (mass == 0) stop();
}

void mvPhysObj::integrateVelocity(float dt) {
    velocity += force / axisMass * dt;
    const mvQuaternion& q = orientation;
    const mvVector3 local = q.conjugate().rotate(torque);
    angularVelocity += q.rotate(divideByInertia(local * dt, inertia));
    force.setZero();
    torque.setZero();
}

void mvPhysObj::predictPose(float dt) {
    const float h = angularVelocity.length() * dt * 0.5f;
    if (h != 0) {
        const mvVector3 n = angularVelocity.normalized();
        const float s = std::sin(h);
        const mvQuaternion turn(n.x * s, n.y * s, n.z * s, std::cos(h));
        integratedOrientation = (orientation * turn).normalized();
    } else {
        integratedOrientation = orientation;
    }
    integratedPosition = position + velocity * dt;
    if (m_collStyle == COLLSTYLE_BOX) {
        updateWorldBox(integratedOrientation.toMatrix(integratedPosition));
    } else if (m_collStyle == COLLSTYLE_MESH) {
        updateWorldMesh(integratedOrientation.toMatrix(integratedPosition));
    } else {
        const mvVector3 r(radius, radius, radius);
        predictedBox = {integratedPosition - r, integratedPosition + r};
    }
}

void mvPhysObj::addForceAtPoint(const mvVector3& f, const mvVector3& lever) {
    force += f;
    torque += f.cross(lever);
}

void mvPhysObj::computeInertia() {
    mvVector3 s = bounds.size();
    const float diameter = 2 * radius;
    if (s.x == 0) s.x = diameter;
    if (s.y == 0) s.y = diameter;
    if (s.z == 0) s.z = diameter;
    inertia = mvVector3(s.y * s.y + s.z * s.z, s.x * s.x + s.z * s.z, s.x * s.x + s.y * s.y) * (mass * ONE_TWELFTH);
    if (rotationLock & 1) inertia.x = LOCKED;
    if (rotationLock & 2) inertia.y = LOCKED;
    if (rotationLock & 4) inertia.z = LOCKED;
    axisMass = {mass, mass, mass};
    if (translationLock & 1) axisMass.x = LOCKED;
    if (translationLock & 2) axisMass.y = LOCKED;
    if (translationLock & 4) axisMass.z = LOCKED;
}
