#include "physics/mvRope.h"

#include <cmath>
#include <limits>

#include "core/mvConstants.h"
#include "engine/mvMain.h"
#include "physics/mvObjectArg.h"
#include "physics/mvPhysObj.h"
#include "physics/mvPhysics.h"
#include "render/mvVideo.h"
#include "script/mvTextConv.h"
#include "script/mvValueFactory.h"

namespace {

mvVector3 vectorArgs(const mvArgList& args, size_t first) {
    const float x = floatArg(args, first);
    const float y = floatArg(args, first + 1);
    const float z = floatArg(args, first + 2);
    return {x, y, z};
}

// The pull of a stretched link d (from the far point to the near one) of length len.
mvVector3 springForce(const mvVector3& d, float len, float restLength, float tightness) {
    return d * ((restLength - len) * tightness / len);
}

} // namespace

// ---- mvBaseRope ----

mvBaseRope::mvBaseRope(mvModule* owner) : mvModule(owner) { primitive.material.flags = 0; }

const mvMembers<mvBaseRope>& mvBaseRope::members() {
    using M = mvMember<mvBaseRope>;
    static const mvMembers<mvBaseRope> table(&mvModule::members(), {
        M::property("tightness", [](mvBaseRope& r) { return makeVFloatPtr(&r.tightness, &r); },
                    [](mvBaseRope& r, mvVariant* v) { r.tightness = v->toFloat(); }),
        M::property("strength", [](mvBaseRope& r) { return makeVFloatPtr(&r.strength, &r); },
                    [](mvBaseRope& r, mvVariant* v) { r.strength = v->toFloat(); }),
        M::property("antiBounce", [](mvBaseRope& r) { return makeVFloatPtr(&r.antiBounce, &r); },
                    [](mvBaseRope& r, mvVariant* v) { r.antiBounce = v->toFloat(); }),
    });
    return table;
}

void mvBaseRope::deleteVideoItems() {
    mvModule::deleteVideoItems();
    m_item = nullptr;
}

void mvBaseRope::destroy() {
    if (!isDestroyed()) letGo();
    mvModule::destroy();
}

void mvBaseRope::setEnabled(bool enabled) {
    if (!enabled && isEnabled()) letGo();
    mvModule::setEnabled(enabled);
}

void mvBaseRope::pull(const End& end, const mvVector3& force) {
    if (end.body) end.body->pull(force, end.offset, *end.held);
}

void mvBaseRope::letGo(const mvObject* keptA, const mvObject* keptB) {
    const End ends[] = {endOf(objectA, pointA, m_lastA, m_heldA), endOf(objectB, pointB, m_lastB, m_heldB)};
    const mvObject* kept[] = {keptA, keptB};
    for (int i = 0; i < 2; ++i) {
        const End& end = ends[i];
        const mvPhysics* world = end.body ? end.body->world() : nullptr;
        // Nothing for good is no force of the body's motion: a body just gone to rest wakes too.
        if (end.body != kept[i] && world && !world->isDestroyed() && !end.body->isDestroyed())
            end.body->pullSteady(mvVector3(), end.offset, *end.held);
    }
}

mvBaseRope::End mvBaseRope::endOf(mvWeak<mvObject>& object, mvVector3& point, mvVector3& lastSeen, mvVector3& held) {
    End end;
    end.held = &held;
    if (object.isDead()) {
        object.reset();
        point = lastSeen;
    }
    if (mvObject* o = object.get()) {
        end.offset = o->orientation.rotate(point);
        end.position = o->position + end.offset;
        end.velocity = o->pointVelocity(end.offset);
        end.body = dynamic_cast<mvPhysObj*>(o);
    } else {
        end.position = point;
    }
    lastSeen = end.position;
    return end;
}

void mvBaseRope::setEnds(mvObject* a, const mvVector3& pa, mvObject* b, const mvVector3& pb, mvVector3& worldA,
                         mvVector3& worldB) {
    // The bodies it held until now are let go, except one that stays at its end: the new ends
    // take the rope's force from the next update, a body that stays compares it with its record.
    letGo(a, b);
    objectA = mvWeak<mvObject>(a);
    pointA = pa;
    objectB = mvWeak<mvObject>(b);
    pointB = pb;
    // Two bodies tied together rest and wake together.
    auto* bodyA = dynamic_cast<mvPhysObj*>(a);
    auto* bodyB = dynamic_cast<mvPhysObj*>(b);
    if (bodyA && bodyB && bodyA != bodyB)
        for (mvPhysics* world : {bodyA->world(), bodyB->world()})
            if (world) world->addTie(*this);
    worldA = a ? a->matrix().transformPoint(pa) : pa;
    worldB = b ? b->matrix().transformPoint(pb) : pb;
    m_lastA = worldA;
    m_lastB = worldB;
}

void mvBaseRope::makeStrip(int32_t count) {
    mvVideo* const device = video();
    if (!device) return;
    deleteVideoItem(m_item);
    m_item = nullptr;
    m_vertices.assign(size_t(count), mvVertex({}, {}, BLACK, 0, 0));
    primitive.vertices = m_vertices.data();
    primitive.count = count;
    m_item = device->createPrimitiveItem(this, &primitive, ITEM_DYNAMIC | ITEM_LINE_STRIP);
}

void mvBaseRope::updateStrip(const mvVector3* positions, int32_t count) {
    if (m_vertices.size() != size_t(count)) return;
    for (size_t i = 0; i < m_vertices.size(); ++i) m_vertices[i].position = positions[i];
}

// ---- mvPhysRope ----

mvPhysRope::mvPhysRope(mvModule* owner) : mvBaseRope(owner) {}

const mvMembers<mvPhysRope>& mvPhysRope::members() {
    using M = mvMember<mvPhysRope>;
    static const mvMembers<mvPhysRope> table(&mvBaseRope::members(), {
        M::property("unitMass", [](mvPhysRope& r) { return makeVFloat(r.unitMass); },
                    [](mvPhysRope& r, mvVariant* v) { r.unitMass = v->toFloat(); }),
        M::method("attach", 10, [](mvPhysRope& r, const mvArgList& args) -> mvVariant* {
            mvObject* a = weakObjectArg<mvObject>(args[0]).get();
            const mvVector3 pa = vectorArgs(args, 1);
            mvObject* b = weakObjectArg<mvObject>(args[4]).get();
            const mvVector3 pb = vectorArgs(args, 5);
            const float segment = floatArg(args, 8);
            const float tension = floatArg(args, 9);
            r.attach(a, pa, b, pb, segment, tension);
            return nullptr;
        }),
    });
    return table;
}

void mvPhysRope::attach(mvObject* a, const mvVector3& pa, mvObject* b, const mvVector3& pb, float segmentLength,
                        float tension) {
    mvVector3 worldA, worldB;
    setEnds(a, pa, b, pb, worldA, worldB);
    const float dist = (worldA - worldB).length();
    const float quotient = dist / segmentLength;
    int32_t n = 1;
    if (quotient >= 1 && quotient < float(std::numeric_limits<int32_t>::max()))
        n = std::min(int32_t(quotient), MAX_NODES);
    else if (quotient >= 1)
        n = 1;
    restLength = dist / float(n + 1);
    nodes.assign(size_t(n), mvRopeNode{});
    // New nodes hang free until the bodies they hold come to rest again.
    m_still = false;
    m_endsResting = true;
    for (int32_t j = 0; j < n; ++j) nodes[size_t(j)].position = worldA.lerp(worldB, float(j + 1) / float(n + 1));
    makeStrip(n + 2);
    restLength -= tension / tightness;
}

void mvPhysRope::pullEnd(const End& end, bool withObject, mvRopeNode& node, float dt, bool damped) {
    const mvVector3 d = end.position - node.position;
    const float len = d.length();
    if (!(len > restLength) || len == 0) {
        // A slack link holds nothing: a body that goes to rest on it wakes when it tightens.
        if (withObject) pull(end, mvVector3());
        return;
    }
    mvVector3 f = springForce(d, len, restLength, tightness);
    if (damped) {
        const mvVector3 predicted = node.velocity - f * (dt / unitMass);
        if (withObject)
            f += (predicted - end.velocity).projectedOnto(d) * (unitMass / dt * antiBounce * 0.5f);
        else
            f += predicted.projectedOnto(d) * (unitMass / dt * antiBounce);
    }
    if (withObject) pull(end, f);
    node.force -= f;
}

bool mvPhysRope::update(float dt) {
    if (nodes.empty()) return mvModule::update(dt);
    const End a = endOf(objectA, pointA, m_lastA, m_heldA);
    const End b = endOf(objectB, pointB, m_lastB, m_heldB);
    const bool damped = dt > 0 && unitMass > 0;
    // The nodes rest with the bodies the rope holds: once every body at its ends has come to rest
    // they keep still, so that the rope holds those bodies with a force that does not change.
    const bool resting = (a.body || b.body) && (!a.body || a.body->atRest()) && (!b.body || b.body->atRest());
    const bool settling = resting && !m_endsResting;
    m_endsResting = resting;
    m_still = resting && (m_still || settling);
    if (m_still)
        for (mvRopeNode& node : nodes) node.velocity.setZero();
    pullEnd(a, objectA.get() != nullptr, nodes.front(), dt, damped);
    pullEnd(b, objectB.get() != nullptr, nodes.back(), dt, damped);
    for (size_t u = 1; u < nodes.size(); ++u) {
        mvRopeNode& k = nodes[u - 1];
        mvRopeNode& l = nodes[u];
        const mvVector3 d = k.position - l.position;
        const float len = d.length();
        if (!(len > restLength) || len == 0) continue;
        mvVector3 f = springForce(d, len, restLength, tightness);
        if (damped) {
            const mvVector3 rel = (l.velocity - f * (2 * dt / unitMass)) - k.velocity;
            f += rel.projectedOnto(d) * (unitMass / dt * antiBounce * 0.5f);
        }
        k.force += f;
        l.force -= f;
    }
    const auto* world = dynamic_cast<mvPhysics*>(m_owner);
    const mvVector3 weight = world ? world->gravity * unitMass : mvVector3();
    if (m_still) keepStill(settling);
    if (damped && !m_still) {
        const float damping = float(std::pow(0.95, double(dt)));
        for (mvRopeNode& node : nodes) {
            node.velocity = node.velocity * damping + node.force * (dt / unitMass);
            node.position += node.velocity * dt;
        }
    }
    for (mvRopeNode& node : nodes) node.force = weight;
    if (primitive.count == int32_t(nodes.size() + 2)) {
        std::vector<mvVector3> positions;
        positions.reserve(nodes.size() + 2);
        positions.push_back(a.position);
        for (const mvRopeNode& node : nodes) positions.push_back(node.position);
        positions.push_back(b.position);
        updateStrip(positions.data(), int32_t(positions.size()));
    }
    return mvModule::update(dt);
}

void mvPhysRope::keepStill(bool settling) {
    if (settling) {
        m_stillForces.resize(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) m_stillForces[i] = nodes[i].force;
        return;
    }
    // What changed at an end (an anchor moved) moves the nodes again, and they pass it on.
    const float margin = mvPhysObj::WAKING_ACCELERATION * unitMass;
    for (size_t i = 0; i < nodes.size() && m_still; ++i)
        if ((nodes[i].force - m_stillForces[i]).lengthSquared() > margin * margin) m_still = false;
}

// ---- mvStraightRope ----

mvStraightRope::mvStraightRope(mvModule* owner) : mvBaseRope(owner) {}

const mvMembers<mvStraightRope>& mvStraightRope::members() {
    using M = mvMember<mvStraightRope>;
    static const mvMembers<mvStraightRope> table(&mvBaseRope::members(), {
        M::method("attach", 9, [](mvStraightRope& r, const mvArgList& args) -> mvVariant* {
            mvObject* a = weakObjectArg<mvObject>(args[0]).get();
            const mvVector3 pa = vectorArgs(args, 1);
            mvObject* b = weakObjectArg<mvObject>(args[4]).get();
            const mvVector3 pb = vectorArgs(args, 5);
            const float tension = floatArg(args, 8);
            r.attach(a, pa, b, pb, tension);
            return nullptr;
        }),
    });
    return table;
}

void mvStraightRope::attach(mvObject* a, const mvVector3& pa, mvObject* b, const mvVector3& pb, float tension) {
    mvVector3 worldA, worldB;
    setEnds(a, pa, b, pb, worldA, worldB);
    restLength = (worldA - worldB).length();
    makeStrip(2);
    restLength -= tension / tightness;
}

bool mvStraightRope::update(float dt) {
    End a = endOf(objectA, pointA, m_lastA, m_heldA);
    if (mvObject* o = objectA.get(); o && std::isnan(a.offset.x)) {
        const mvQuaternion& q = o->orientation;
        mvMain::errorMsg("[mvStraightRope] invalid p: orient: (" + floatToText(q.x) + ", " + floatToText(q.y) + ", " +
                         floatToText(q.z) + ", " + floatToText(q.w) + ")");
        // A handler of the report may delete this rope or either end: the end is taken again.
        if (isDestroyed()) return true;
        a = endOf(objectA, pointA, m_lastA, m_heldA);
        if (mvObject* still = objectA.get()) {
            a.offset = mvVector3();
            a.position = still->position;
            a.velocity = still->pointVelocity(a.offset);
        }
    }
    const End b = endOf(objectB, pointB, m_lastB, m_heldB);
    const mvVector3 d = a.position - b.position;
    const float len = d.length();
    mvVector3 f = (b.velocity - a.velocity) * antiBounce;
    if (len > restLength) f += d * ((restLength - len) * tightness);
    if (f.lengthSquared() > strength * strength) {
        setEnabled(false);
        setVisible(false);
        return mvModule::update(dt);
    }
    pull(a, f);
    pull(b, -f);
    const mvVector3 ends[2] = {a.position, b.position};
    updateStrip(ends, 2);
    return mvModule::update(dt);
}
