#include "physics/mvPhysObj.h"

#include <cmath>
#include <typeinfo>

#include "physics/mvPhysRay.h"
#include "physics/mvPhysics.h"
#include "physics/mvRayTests.h"
#include "script/mvValueFactory.h"

namespace {

// The float nearest to 1/12.
constexpr float ONE_TWELFTH = 0.083333336f;
constexpr float LOCKED = 1e20f;
// The squared parting speed (about 7 cm/s) above which a body parted out of another is not at
// rest, however slow its velocity; below it are the small partings of resting contacts.
constexpr float RESTING_PARTING2 = 0.005f;

mvVector3 vectorArgs(const mvArgList& args) {
    const float x = floatArg(args, 0);
    const float y = floatArg(args, 1);
    const float z = floatArg(args, 2);
    return {x, y, z};
}

// A script gave the body a speed or a spin: a body given one wakes with it, even one never
// activated, and a moving one counts its slow time again.
void motionGiven(mvPhysObj& body, const mvVector3& given) {
    if (given.isZero()) return;
    if (body.active)
        body.disturb();
    else
        body.activate();
}

// A script's write of a velocity component, as setVelocity.
void velocityWritten(mvScriptObject& object) {
    if (auto* body = dynamic_cast<mvPhysObj*>(&object)) motionGiven(*body, body->velocity);
}

// A script's write of the mass in place ("mass *= 20"), as setMass: the old mass is gone, so the
// write counts as a change.
void massWritten(mvScriptObject& object) {
    if (auto* body = dynamic_cast<mvPhysObj*>(&object)) body->massSet(true);
}

// Whether some face of box lies more than distance from that face of start.
bool departed(const mvBoundingBox& box, const mvBoundingBox& start, float distance) {
    const mvVector3 low = box.min - start.min, high = box.max - start.max;
    return std::fabs(low.x) > distance || std::fabs(low.y) > distance || std::fabs(low.z) > distance ||
           std::fabs(high.x) > distance || std::fabs(high.y) > distance || std::fabs(high.z) > distance;
}

} // namespace

mvPhysObj::mvPhysObj(mvModule* owner) : mvCollisionObject(owner) { m_gate = &predictedBox; }

mvPhysObj::~mvPhysObj() = default;

const mvMembers<mvPhysObj>& mvPhysObj::members() {
    using M = mvMember<mvPhysObj>;
    static const mvMembers<mvPhysObj> table(&mvCollisionObject::members(), {
        M::method("setVelocity", 3, [](mvPhysObj& b, const mvArgList& args) -> mvVariant* {
            b.velocity = vectorArgs(args);
            motionGiven(b, b.velocity);
            return nullptr;
        }),
        M::method("setRotation", 3, [](mvPhysObj& b, const mvArgList& args) -> mvVariant* {
            b.angularVelocity = vectorArgs(args);
            motionGiven(b, b.angularVelocity);
            return nullptr;
        }),
        M::method("setWeightpoint", 3, [](mvPhysObj& b, const mvArgList& args) -> mvVariant* {
            const mvVector3 point = vectorArgs(args);
            const bool changed = !(point - b.weightPoint).isZero();
            b.weightPoint = point;
            if (changed) b.disturb();
            return nullptr;
        }),
        M::method("lock", 2, [](mvPhysObj& b, const mvArgList& args) -> mvVariant* {
            const int32_t translation = args[0]->toInt();
            const int32_t rotation = args[1]->toInt();
            const bool changed = b.translationLock != uint8_t(translation) || b.rotationLock != uint8_t(rotation);
            b.translationLock = uint8_t(translation);
            b.rotationLock = uint8_t(rotation);
            b.computeInertia();
            if (changed) b.disturb();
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
        M::property("mass", [](mvPhysObj& b) { return makeVFloatPtr(&b.mass, b, massWritten); },
                    [](mvPhysObj& b, mvVariant* v) { b.setMass(v->toFloat()); }),
        M::property("airResistance", [](mvPhysObj& b) { return makeVFloatPtr(&b.airResistance, &b); },
                    [](mvPhysObj& b, mvVariant* v) { b.airResistance = v->toFloat(); }),
        M::property("vx", [](mvPhysObj& b) { return makeVFloatPtr(&b.velocity.x, b, velocityWritten); },
                    [](mvPhysObj& b, mvVariant* v) { b.velocity.x = v->toFloat(); velocityWritten(b); }),
        M::property("vy", [](mvPhysObj& b) { return makeVFloatPtr(&b.velocity.y, b, velocityWritten); },
                    [](mvPhysObj& b, mvVariant* v) { b.velocity.y = v->toFloat(); velocityWritten(b); }),
        M::property("vz", [](mvPhysObj& b) { return makeVFloatPtr(&b.velocity.z, b, velocityWritten); },
                    [](mvPhysObj& b, mvVariant* v) { b.velocity.z = v->toFloat(); velocityWritten(b); }),
        M::property("nonstaticCollisions", [](mvPhysObj& b) { return makeVBool(b.nonstaticCollisions != 0); },
                    [](mvPhysObj& b, mvVariant* v) { b.setNonstaticCollisions(v->toBool()); }),
    });
    return table;
}

const mvEventTable& mvPhysObj::declaredEvents() {
    static const mvEventTable table(&mvCollisionObject::declaredEvents(), {
        {"contact", "",
         "each time the world resolves one of the body's contacts with a static object: in a "
         "sub-step it pushes the one point that needs it, so a box resting flat gets it in 21 or "
         "22 of every 25 sub-steps, and none once it has gone to rest."},
        {"stop", "", "when the body has been slow for two seconds (a body that ropes tie to others, together with them) and goes to rest."},
    });
    return table;
}

mvPhysics* mvPhysObj::world() const {
    // The exact class is checked first: it is the common case and far cheaper than the cast.
    if (m_owner && typeid(*m_owner) == typeid(mvPhysics)) return static_cast<mvPhysics*>(m_owner);
    return dynamic_cast<mvPhysics*>(m_owner);
}

bool mvPhysObj::update(float dt) {
    mvPhysics* physics = world();
    if (!active && m_restPulls > 0) --m_restPulls;
    if (active && physics) {
        position = integratedPosition;
        orientation = integratedOrientation;
        const bool parted = partingVelocity.lengthSquared() > RESTING_PARTING2;
        partingVelocity.setZero();
        physics->moveInGrid(this, gridBox, predictedBox);
        gridBox = predictedBox;
        if (m_leaving) watchLeaving(*physics);
        // 0.99^dt in double; the sub-step length rarely changes, so the last one is kept.
        static thread_local float lastDt = 0, lastDamping = 1;
        if (dt != lastDt) {
            lastDt = dt;
            lastDamping = float(std::pow(0.99, double(dt)));
        }
        const float damping = lastDamping;
        velocity *= damping;
        angularVelocity *= damping;
        measureSpan(dt);
        // A body that ropes tie to others shakes at the ropes' pace where it lies: it is slow too
        // when it went nowhere over the last span.
        m_slow = !parted && !m_pushPending &&
                 ((velocity.lengthSquared() < SLOW_SPEED2 && angularVelocity.lengthSquared() < SLOW_TURN2) ||
                  (m_spanSlow && physics->tied(*this)));
        if (m_slow) {
            restTime += dt;
            if (restTime > REST_TIME) {
                // A body tied to others rests with them, once all of them have been slow as long.
                if (physics->tied(*this)) {
                    physics->askToRest(*this);
                } else {
                    stop();
                    // A "stop" handler may have deleted the body.
                    if (isDestroyed()) return true;
                }
            }
        }
        if (airResistance != 0) {
            force -= velocity * airResistance;
            torque -= angularVelocity * airResistance;
        }
    }
    if (netInterpolation) followNetState(dt);
    return mvObject::update(dt);
}

void mvPhysObj::watchLeaving(mvPhysics& physics) {
    if (!departed(predictedBox, m_leaveBox, LEAVE_DISTANCE)) return;
    m_leaving = false;
    physics.wakeTouching(m_leaveBox, this, false);
}

void mvPhysObj::setOwner(mvModule* newOwner) {
    // The move's handlers may delete the body.
    const mvHeldModule self(this);
    if (m_owner) {
        const mvVector3 lever = m_owner->matrix().transformDirection(position);
        velocity = m_owner->pointVelocity(lever);
    }
    mvObject::setOwner(newOwner);
    if (!isDestroyed()) placeShape();
}

bool mvPhysObj::collectOverlapping(mvCandidateList* list, const mvBoundingBox* box) {
    if (!predictedBox.intersects(*box)) return false;
    // A body without a shape meets nothing and no ray: it would only take a place of the list (a
    // car's four tyres took four fifths of it in a crowd of cars).
    if (m_collStyle != COLLSTYLE_NONE) list->append(this);
    collectFromChildren(list, box);
    return true;
}

void mvPhysObj::meshLoaded(mvMeshData* mesh) {
    const bool hadShape = m_posed;
    const mvBoundingBox before = predictedBox;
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
    reshaped(hadShape, before);
}

void mvPhysObj::genMeshBox(const mvVector3& size) {
    const bool hadShape = m_posed;
    const mvBoundingBox before = predictedBox;
    mvCollisionObject::genMeshBox(size);
    reshaped(hadShape, before);
}

void mvPhysObj::genMeshEllipsoid(const mvVector3& size, int32_t segments) {
    const bool hadShape = m_posed;
    const mvBoundingBox before = predictedBox;
    mvCollisionObject::genMeshEllipsoid(size, segments);
    reshaped(hadShape, before);
}

void mvPhysObj::setCollStyle(int32_t style) {
    const bool hadShape = m_posed;
    const mvBoundingBox before = predictedBox;
    mvCollisionObject::setCollStyle(style);
    reshaped(hadShape, before);
}

void mvPhysObj::radiusWritten() {
    // Only a sphere's shape is its radius (a tyre's places its wheel, a box's is its mesh).
    if (m_collStyle != COLLSTYLE_ELLIPSOID) return;
    computeInertia();
    // The predicted box is that of the radius before until the shape is posed again.
    const mvBoundingBox before = predictedBox;
    reshaped(m_posed, before);
}

void mvPhysObj::reshaped(bool hadShape, const mvBoundingBox& before) {
    shapeMoved(hadShape, before);
    if (!isDestroyed()) disturb();
}

bool mvPhysObj::supports() const { return m_posed && mvCollisionObject::supports(); }

void mvPhysObj::placeShape() {
    if (active || netInterpolation) return;
    predictPose(0);
    mvPhysics* physics = world();
    if (physics && physics->grid().isFiled(handle())) {
        physics->moveInGrid(this, gridBox, predictedBox);
        gridBox = predictedBox;
    }
}

void mvPhysObj::shapeMoved(bool hadShape, const mvBoundingBox& before) {
    placeShape();
    // A body nested below the world (under a static) holds what rests on it like the world's own.
    mvPhysics* physics = world();
    mvPhysics* around = physics ? physics : enclosingWorld();
    if (around && mvCollisionObject::supports()) {
        if (hadShape) around->wakeTouching(before, this);
        if (!active) around->wakeTouching(predictedBox, this);
    }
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
    moveTo(p);
    // A body at rest wakes where it was put, so that it falls from there.
    if (!isDestroyed()) disturb();
}

void mvPhysObj::carryBy(const mvVector3& step) {
    moveTo(position + step);
    if (!active && !isDestroyed()) disturb();
}

void mvPhysObj::moveTo(const mvVector3& p) {
    const bool hadShape = m_posed;
    const mvBoundingBox before = predictedBox;
    mvObject::setPosition(p);
    integratedPosition = p;
    if (netInterpolation)
        netInterpolation->fromPosition = netInterpolation->toPosition = netInterpolation->previousPosition = p;
    shapeMoved(hadShape, before);
}

void mvPhysObj::setOrientation(const mvQuaternion& q) {
    const bool hadShape = m_posed;
    const mvBoundingBox before = predictedBox;
    mvObject::setOrientation(q);
    integratedOrientation = q;
    if (netInterpolation)
        netInterpolation->fromOrientation = netInterpolation->toOrientation = netInterpolation->previousOrientation = q;
    shapeMoved(hadShape, before);
    if (!isDestroyed()) disturb();
}

void mvPhysObj::updateWorldBox(const mvMatrix& world) {
    mvCollisionObject::updateWorldBox(world);
    predictedBox.setEmpty();
    if (mvCollisionMesh* mesh = collisionMesh())
        for (const mvVector3& v : mesh->worldVertices) predictedBox.addPoint(v);
    gateChanged();
}

void mvPhysObj::updateWorldMesh(const mvMatrix& world) {
    mvCollisionObject::updateWorldMesh(world);
    predictedBox.setEmpty();
    if (mvCollisionMesh* mesh = collisionMesh())
        for (const mvVector3& v : mesh->worldVertices) predictedBox.addPoint(v);
    gateChanged();
}

void mvPhysObj::setNonstaticCollisions(bool on) {
    if (on == (nonstaticCollisions != 0)) return;
    nonstaticCollisions = on ? 1 : 0;
    // What rested on it, or it on them, meets something else now. (A copy: posing the shape
    // again writes the predicted box.)
    const mvBoundingBox box = predictedBox;
    reshaped(m_posed, box);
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

float mvPhysObj::rayTest(mvPhysRay& bundle, mvRayHit& hit) {
    float best = RAY_START_BEST;
    if (m_collStyle == COLLSTYLE_BOX) {
        // The corners that the box update keeps, never those of a separate ray mesh.
        const mvCollisionMesh* mesh = collisionMesh();
        if (!mesh || mesh->worldVertexCount() < 8) return -1;
        rayAgainstBox(bundle, mesh->worldVertices.data(), best, hit);
    } else if (m_collStyle == COLLSTYLE_ELLIPSOID) {
        rayAgainstSphere(bundle, position, radius, best, hit);
    } else if (m_collStyle == COLLSTYLE_MESH) {
        const mvCollisionMesh* mesh = rayMesh();
        if (!mesh || !mesh->trianglesReady()) return -1;
        for (const mvPhysTriangle& triangle : mesh->triangles) rayAgainstTriangle(bundle, *mesh, triangle, best, hit);
    } else {
        return -1;
    }
    return rayResult(best, hit, this);
}

void mvPhysObj::restartRest() {
    restTime = 0;
    // Still on its way from an earlier place, it wakes what rested there once it has left it: a
    // slab whose speed a script sets at every sub-step moves less than the leaving distance in
    // each.
    if (!m_leaving) {
        m_leaving = m_posed;
        m_leaveBox = predictedBox;
    }
    restartSpan();
    if (mvPhysics* physics = world()) physics->wakeTied(*this);
}

void mvPhysObj::disturb() {
    if (netInterpolation || mass == 0) return;
    if (active)
        restartRest();
    else if (atRest())
        activate();
}

bool mvPhysObj::holdsOn() const {
    const mvPhysics* physics = world();
    return !isDestroyed() && physics && !physics->isDestroyed();
}

void mvPhysObj::holdChanged() {
    if (holdsOn()) disturb();
}

void mvPhysObj::letGo(mvVector3& held) {
    if (!holdsOn()) return;
    // Nothing for good is no force of the body's motion: a body just gone to rest wakes too.
    pullSteady(mvVector3(), mvVector3(), held);
    if (active) restartRest();
}

void mvPhysObj::removeChild(mvModule* child) {
    if (auto* source = dynamic_cast<mvBodyForce*>(child)) letGo(source->held);
    mvCollisionObject::removeChild(child);
}

void mvPhysObj::childSwitched(mvModule* child) {
    if (!child->isEnabled())
        if (auto* source = dynamic_cast<mvBodyForce*>(child)) letGo(source->held);
    mvCollisionObject::childSwitched(child);
}

void mvPhysObj::restartSpan() {
    m_spanPosition = position;
    m_spanTurn.setZero();
    m_spanTime = 0;
    m_spanSlow = false;
}

void mvPhysObj::activate() {
    if (active || mass == 0) return;
    mvPhysics* physics = world();
    if (!physics) return;
    force.setZero();
    torque.setZero();
    m_pushPending = false;
    partingVelocity.setZero();
    computeInertia();
    physics->addBody(this);
    physics->removeStander(*this);
    restTime = 0;
    m_restPulls = 0;
    // What it rested on until now it rests on as it wakes.
    restedFrame = physics->frameCount();
    restedStep = physics->stepCount();
    active = 1;
    m_slow = false;
    restartSpan();
    m_leaving = m_posed;
    m_leaveBox = predictedBox;
    // What ropes tie to it wakes with it.
    physics->wakeTied(*this);
}

void mvPhysObj::push(const mvVector3& f, const mvVector3& lever) {
    activate();
    addForceAtPoint(f, lever);
    if (active) m_pushPending = true;
}

void mvPhysObj::pull(const mvVector3& f, const mvVector3& lever, mvVector3& held) {
    takeLasting(f, lever, held, m_restPulls > 0);
}

void mvPhysObj::pullSteady(const mvVector3& f, const mvVector3& lever, mvVector3& held) {
    takeLasting(f, lever, held, false);
}

void mvPhysObj::takeLasting(const mvVector3& f, const mvVector3& lever, mvVector3& held, bool settling) {
    if (active) {
        addForceAtPoint(f, lever);
    } else if (settling) {
        held = f;
        return;
    } else {
        const float wakes = WAKING_ACCELERATION * mass;
        if (!(mass > 0) || !((f - held).lengthSquared() > wakes * wakes)) return;
        push(f, lever);
    }
    if (active) held = f;
}

void mvPhysObj::stop() {
    if (!active) return;
    velocity.setZero();
    angularVelocity.setZero();
    partingVelocity.setZero();
    if (mvPhysics* physics = world()) {
        physics->removeBody(this);
        standOnRays(*physics);
    }
    active = 0;
    m_restPulls = 2;
    if (mvVariant* result = fireEvent("stop", &mvNoArgs)) result->release();
}

void mvPhysObj::standOnRays(mvPhysics& physics) {
    const auto* rayObject = dynamic_cast<const mvRayObject*>(this);
    if (!rayObject || !rayObject->registered) return;
    mvBoundingBox box;
    box.setEmpty();
    for (const mvPhysRay* bundle : rayObject->rays.items()) box.addBox(bundle->worldBox);
    if (box.min.x <= box.max.x) physics.addStander(*this, box);
}

void mvPhysObj::setVelocity(const mvVector3& v) { velocity = v; }

void mvPhysObj::setMass(float m) {
    const bool changed = m != mass;
    mass = m;
    massSet(changed);
}

void mvPhysObj::massSet(bool changed) {
    computeInertia();
    if (mass == 0)
        stop();
    else if (changed)
        disturb();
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
    integratedPosition = position + (velocity + partingVelocity) * dt;
    m_posed = true;
    if (m_collStyle == COLLSTYLE_BOX) {
        updateWorldBox(integratedOrientation.toMatrix(integratedPosition));
    } else if (m_collStyle == COLLSTYLE_MESH) {
        updateWorldMesh(integratedOrientation.toMatrix(integratedPosition));
    } else {
        const mvVector3 r(radius, radius, radius);
        predictedBox = {integratedPosition - r, integratedPosition + r};
        gateChanged();
    }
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

mvVector3 mvPhysObj::inverseAxisMass() const {
    const auto share = [](float m) { return m > 0 && m < LOCKED ? 1 / m : 0.0f; };
    return {share(axisMass.x), share(axisMass.y), share(axisMass.z)};
}
