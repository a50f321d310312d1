#include "physics/mvRope.h"

#include <algorithm>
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

// A spring stiffer than this holds like this one: an infinite tightness gives finite forces.
constexpr double MAX_TIGHTNESS = 1e12;
// An antiBounce beyond this damps like this one.
constexpr double MAX_ANTI_BOUNCE = 1e6;

float springStiffness(float tightness) { return tightness > 0 ? float(std::min(double(tightness), MAX_TIGHTNESS)) : 0; }

// An end's body takes the rope's pull in this sub-step when the world integrates it; any other
// end stays as it is.
bool moves(const mvPhysObj* body) { return body && body->active && !body->netInterpolation && body->mass > 0; }

// An end's body that gives way to a rope's pull, at rest or moving alike.
bool yields(const mvPhysObj* body) { return body && !body->netInterpolation && body->mass > 0; }

// The inverse mass that a pull along direction at the lever meets: the body's share along the
// direction and the turn that the pull gives the lever's point.
double inverseMassAlong(const mvPhysObj& body, const mvVector3& lever, const mvVector3& direction) {
    const mvVector3 share = body.inverseAxisMass();
    const mvVector3 turn = body.integratedOrientation.conjugate().rotate(direction.cross(lever));
    const mvVector3 spin = divideByInertia(turn, body.inertia);
    return double(direction.x) * direction.x * share.x + double(direction.y) * direction.y * share.y +
           double(direction.z) * direction.z * share.z + double(turn.dot(spin));
}

// A script wrote a pull setting through a value tied to it.
void pullWritten(mvScriptObject& rope) { static_cast<mvBaseRope&>(rope).disturbEnds(); }

} // namespace

// ---- mvBaseRope ----

mvBaseRope::mvBaseRope(mvModule* owner) : mvModule(owner) { primitive.material.flags = 0; }

const mvMembers<mvBaseRope>& mvBaseRope::members() {
    using M = mvMember<mvBaseRope>;
    static const mvMembers<mvBaseRope> table(&mvModule::members(), {
        M::property("tightness", [](mvBaseRope& r) { return makeVFloatPtr(&r.tightness, r, pullWritten); },
                    [](mvBaseRope& r, mvVariant* v) {
                        r.tightness = v->toFloat();
                        r.disturbEnds();
                    }),
        M::property("strength", [](mvBaseRope& r) { return makeVFloatPtr(&r.strength, &r); },
                    [](mvBaseRope& r, mvVariant* v) { r.strength = v->toFloat(); }),
        M::property("antiBounce", [](mvBaseRope& r) { return makeVFloatPtr(&r.antiBounce, r, pullWritten); },
                    [](mvBaseRope& r, mvVariant* v) {
                        r.antiBounce = v->toFloat();
                        r.disturbEnds();
                    }),
    });
    return table;
}

void mvBaseRope::disturbEnds() {
    for (const mvWeak<mvObject>* end : {&objectA, &objectB})
        if (auto* body = dynamic_cast<mvPhysObj*>(end->get())) body->disturb();
}

void mvBaseRope::deleteVideoItems() {
    mvModule::deleteVideoItems();
    m_item = nullptr;
}

void mvBaseRope::setOwner(mvModule* newOwner) {
    if (newOwner != m_owner && !isDestroyed()) letGo();
    mvModule::setOwner(newOwner);
}

void mvBaseRope::destroy() {
    if (!isDestroyed()) letGo();
    mvModule::destroy();
}

void mvBaseRope::setEnabled(bool enabled) {
    if (!enabled && isEnabled()) letGo();
    const bool resuming = enabled && !isEnabled();
    mvModule::setEnabled(enabled);
    if (resuming && !isDestroyed()) letOutStretch();
}

void mvBaseRope::takeIn(float dt) {
    if (m_letOut.empty() || !(dt > 0)) return;
    double total = 0;
    for (const float length : m_letOut) total += length;
    const double left = total - double(REEL_SPEED) * dt;
    if (!(left > 0)) {
        m_letOut.clear();
        return;
    }
    const float kept = float(left / total);
    for (float& length : m_letOut) length *= kept;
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
        if (end.body != kept[i] && world && !world->isDestroyed() && !end.body->isDestroyed()) {
            end.body->pullSteady(mvVector3(), end.offset, *end.held);
            // An active body counts its slow time again: what it was slow under has gone, even
            // where it was about to rest with the bodies the rope tied it to.
            if (end.body->active) end.body->restartRest();
        }
    }
}

mvBaseRope::End mvBaseRope::endOf(mvWeak<mvObject>& object, mvVector3& point, mvVector3& lastSeen, mvVector3& held,
                                  bool stepPose) {
    End end;
    end.held = &held;
    if (object.isDead()) {
        object.reset();
        point = lastSeen;
    }
    if (mvObject* o = object.get()) {
        end.body = dynamic_cast<mvPhysObj*>(o);
        const bool stepped = stepPose && moves(end.body);
        end.offset = (stepped ? end.body->integratedOrientation : o->orientation).rotate(point);
        end.position = (stepped ? end.body->integratedPosition : o->position) + end.offset;
        end.velocity = o->pointVelocity(end.offset);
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
    // The new ends take a force they did not rest under: a body at rest wakes, one about to rest
    // (in a "stop" handler of its group) counts its slow time again.
    disturbEnds();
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
                    [](mvPhysRope& r, mvVariant* v) {
                        r.unitMass = v->toFloat();
                        r.disturbEnds();
                    }),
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
    m_letOut.clear();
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
    // The tension shortens every link. Beyond a link's length the links are of length zero: a
    // link shorter than nothing pulled its end through the node and back, and a crate pulled up
    // to its anchor shook there.
    restLength -= tension / tightness;
    if (restLength < 0) restLength = 0;
}

void mvPhysRope::pullStill(const End& a, const End& b, bool withA, bool withB) {
    const float stiffness = springStiffness(tightness);
    const auto spring = [&](const End& end, const mvRopeNode& node, float rest) {
        const mvVector3 d = node.position - end.position;
        const float len = d.length();
        if (!(len > rest) || len == 0 || !std::isfinite(len)) return mvVector3();
        return d * ((len - rest) * stiffness / len);
    };
    if (withA) pull(a, spring(a, nodes.front(), restLength + letOut(0)));
    if (withB) pull(b, spring(b, nodes.back(), restLength + letOut(nodes.size())));
}

void mvPhysRope::measure(mvRopeLink& link, const mvVector3& near, const mvVector3& far, const mvVector3& nearVelocity,
                         const mvVector3& farVelocity, float rest) const {
    const mvVector3 d = far - near;
    const float len = d.length();
    link.taut = len > rest && len != 0 && std::isfinite(len);
    link.direction = link.taut ? d * (1 / len) : mvVector3();
    link.stretch = double(len) - double(rest);
    link.speed = double((farVelocity - nearVelocity).dot(link.direction));
}

void mvPhysRope::yieldEnd(mvRopeLink& link, const End& end, bool near, float dt) {
    mvPhysObj* const body = end.body;
    if (!link.taut || !body || body->netInterpolation || !(body->mass > 0)) return;
    // What the pull moves the end by within the sub-step beyond what a link pulling it
    // explicitly takes out without overshooting (at most the whole stretching speed, with the
    // node's share) is taken implicitly: light bodies, and bodies pulled where they turn easily.
    const double whole = inverseMassAlong(*body, end.offset, link.direction);
    const double rate = (link.stiffness * dt + link.damping) * dt;
    const double carried = std::max(0.0, 1 / rate - (near ? link.farShare : link.nearShare));
    const double taken = whole > carried ? whole - carried : 0;
    if (!(taken > 0)) return;
    (near ? link.nearShare : link.farShare) = taken;
    // The body falls by that share too, so a body hanging on the rope hangs where the springs
    // balance its weight. Taken for a body at rest as for a moving one: the force it is held
    // with does not change when it stops.
    if (const mvPhysics* world = body->world(); world && end.position.y - end.offset.y > world->waterLevel) {
        const double fall = double(world->gravity.dot(link.direction)) * dt * (taken / whole);
        link.speed += near ? -fall : fall;
    }
}

bool mvPhysRope::update(float dt) {
    if (nodes.empty()) return mvModule::update(dt);
    const End a = endOf(objectA, pointA, m_lastA, m_heldA, true);
    const End b = endOf(objectB, pointB, m_lastB, m_heldB, true);
    const bool withA = objectA.get() != nullptr;
    const bool withB = objectB.get() != nullptr;
    const auto* world = dynamic_cast<mvPhysics*>(m_owner);
    const mvVector3 weight = world ? world->gravity * unitMass : mvVector3();
    // The nodes rest with the bodies the rope holds: once every body at its ends has come to rest
    // they keep still, so that the rope holds those bodies with a force that does not change.
    const bool resting = (a.body || b.body) && (!a.body || a.body->atRest()) && (!b.body || b.body->atRest());
    const bool settling = resting && !m_endsResting;
    m_endsResting = resting;
    m_still = resting && (m_still || settling);
    if (dt > 0) {
        // Nodes of no usable mass stay where they are: the springs hold the ends to them.
        const bool massive = std::isfinite(unitMass) && unitMass > 0;
        const float nodeShare = massive ? 1 / unitMass : 0;
        if (massive) {
            const float damping = float(std::pow(0.95, double(dt)));
            for (mvRopeNode& node : nodes)
                node.velocity = m_still ? mvVector3() : node.velocity * damping + node.force * (dt / unitMass);
        }
        // The damping of a link takes out a share of its stretching speed at each sub-step, by
        // the node's mass; it also holds part of the stretch, as much at rest as in motion.
        const double stiffness = springStiffness(tightness);
        const double share = antiBounce > 0 ? std::min(double(antiBounce), MAX_ANTI_BOUNCE) : 0;
        const double perStep = massive ? double(unitMass) / double(dt) : 0;
        const auto kind = [&](mvRopeLink& link, double held, double damped) {
            link.stiffness = massive ? stiffness * std::max(0.0, 1 - share * held) : stiffness;
            link.damping = share * damped * perStep;
        };
        const size_t count = nodes.size() + 1;
        m_links.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const bool first = i == 0, last = i + 1 == count;
            mvRopeLink& link = m_links[i];
            measure(link, first ? a.position : nodes[i - 1].position, last ? b.position : nodes[i].position,
                    first ? a.velocity : nodes[i - 1].velocity, last ? b.velocity : nodes[i].velocity,
                    restLength + letOut(i));
            if ((first && withA) || (last && withB))
                kind(link, 0.5, 0.5);
            else if (first || last)
                kind(link, 1, 1);
            else
                kind(link, 1, 0.5);
            link.nearShare = first ? 0 : nodeShare;
            link.farShare = last ? 0 : nodeShare;
            if (first) yieldEnd(link, a, true, dt);
            if (last) yieldEnd(link, b, false, dt);
        }
        m_tensions.solve(m_links, double(dt));
        if (massive) {
            // Nodes that came to rest in an update that moved nothing keep the forces of this one.
            const bool keeping = settling || m_stillForces.size() != nodes.size();
            if (keeping) m_stillForces.resize(nodes.size());
            bool stirred = false;
            for (size_t i = 0; i < nodes.size(); ++i) {
                const mvRopeLink& toward = m_links[i];
                const mvRopeLink& away = m_links[i + 1];
                const mvVector3 net = away.direction * float(away.tension) - toward.direction * float(toward.tension);
                if (m_still) {
                    stirred = stillNodeStirred(i, net + weight, keeping) || stirred;
                    continue;
                }
                nodes[i].velocity += net * (dt * nodeShare);
                nodes[i].position += nodes[i].velocity * dt;
            }
            if (stirred) m_still = false;
        }
        if (withA) pull(a, m_links.front().direction * float(m_links.front().tension));
        if (withB) pull(b, m_links.back().direction * -float(m_links.back().tension));
        takeIn(dt);
    } else {
        pullStill(a, b, withA, withB);
    }
    for (mvRopeNode& node : nodes) node.force = weight;
    if (primitive.count == int32_t(nodes.size() + 2)) {
        m_strip.clear();
        m_strip.push_back(a.position);
        for (const mvRopeNode& node : nodes) m_strip.push_back(node.position);
        m_strip.push_back(b.position);
        updateStrip(m_strip.data(), int32_t(m_strip.size()));
    }
    return mvModule::update(dt);
}

void mvPhysRope::letOutStretch() {
    m_letOut.clear();
    if (nodes.empty()) return;
    const End a = endOf(objectA, pointA, m_lastA, m_heldA, true);
    const End b = endOf(objectB, pointB, m_lastB, m_heldB, true);
    const size_t count = nodes.size() + 1;
    bool any = false;
    m_letOut.assign(count, 0);
    for (size_t i = 0; i < count; ++i) {
        const mvVector3& near = i == 0 ? a.position : nodes[i - 1].position;
        const mvVector3& far = i + 1 == count ? b.position : nodes[i].position;
        const float beyond = (far - near).length() - restLength;
        if (beyond > 0 && std::isfinite(beyond)) {
            m_letOut[i] = beyond;
            any = true;
        }
    }
    if (!any) m_letOut.clear();
}

bool mvPhysRope::stillNodeStirred(size_t index, const mvVector3& force, bool settling) {
    if (settling) {
        m_stillForces[index] = force;
        return false;
    }
    // What changed at an end (an anchor moved) moves the nodes again, and they pass it on.
    const float margin = mvPhysObj::WAKING_ACCELERATION * unitMass;
    return (force - m_stillForces[index]).lengthSquared() > margin * margin;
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
    m_letOut.clear();
    restLength = (worldA - worldB).length();
    makeStrip(2);
    restLength -= tension / tightness;
}

// The pull on end A: the spring along the rope and the damping of the ends' relative motion,
// as an explicit step takes them, except where that step would overshoot. Along the rope the
// spring's stiffness is k (2 len - rest) (its pull k (len - rest) len grows with the length
// too) and its damping c. Where the ends yield to the pull, at their levers, with an inverse
// mass w beyond 1 / ((k h + c) h), the share beyond is taken implicitly: the pull is that of the
// stretch and stretching speed at the end of the sub-step, with the ends' fall under gravity by
// that share (so a body hanging on the rope hangs where it did), and a slack rope that would
// pass its rest length within the sub-step already pulls. Across the rope the damping takes out
// at most the relative speed in the sub-step.
mvVector3 mvStraightRope::force(const End& a, const End& b, float dt) const {
    const double k = springStiffness(tightness);
    const double c = antiBounce > 0 ? std::min(double(antiBounce), MAX_ANTI_BOUNCE) : 0;
    const float rest = restLength + letOut(0);
    const mvVector3 d = a.position - b.position;
    const float len = d.length();
    const bool taut = len > rest;
    mvVector3 f = (b.velocity - a.velocity) * float(c);
    if (taut) f += d * float((double(rest) - len) * k);
    if (!(dt > 0)) return f;
    const double h = dt;
    const auto yielding = [&](const mvVector3& direction) {
        double w = 0;
        for (const End* end : {&a, &b})
            if (yields(end->body)) w += inverseMassAlong(*end->body, end->offset, direction);
        return w;
    };
    mvVector3 across = f;
    if (len > 0 && std::isfinite(len)) {
        const mvVector3 n = d * (1 / len);
        const double along = f.dot(n);
        across = f - n * float(along);
        const double w = yielding(n);
        const double stretch = double(len) - rest;
        const double speed = double((a.velocity - b.velocity).dot(n));
        const double stiffness = k * std::max(0.0, 2.0 * len - rest);
        const double rate = stiffness * h + c;
        // The ends' yield beyond the explicit share counts twice: another stiff rope on the
        // same body, which does not foresee this one, takes its own share of the body's
        // motion, and two of them together then still only take out what overshoots.
        const double taken = 2 * (w - 1 / (rate * h));
        double pull = -along;
        if (taken > 0 && (taut || stretch + h * speed > 0)) {
            double fall = 0;
            for (const End* end : {&a, &b}) {
                const mvPhysics* world = yields(end->body) ? end->body->world() : nullptr;
                if (world && end->position.y - end->offset.y > world->waterLevel)
                    fall += double(world->gravity.dot(n)) * (end == &a ? 1 : -1);
            }
            const double ahead = (taut ? 0 : stretch * stiffness) + h * (stiffness * speed + rate * fall);
            pull = (pull + ahead * (taken / w)) / (1 + rate * h * taken);
        } else if (const double damped = w - 1 / (c * h); !taut && damped > 0) {
            pull /= 1 + c * h * damped;
        }
        f = across - n * float(pull);
    }
    const float speed = across.length();
    if (speed > 0 && std::isfinite(speed)) {
        const double w = yielding(across * (1 / speed));
        if (h * c * w > 1) f -= across * float(1 - 1 / (h * c * w));
    }
    return f;
}

void mvStraightRope::letOutStretch() {
    m_letOut.clear();
    const End a = endOf(objectA, pointA, m_lastA, m_heldA, true);
    const End b = endOf(objectB, pointB, m_lastB, m_heldB, true);
    const float beyond = (a.position - b.position).length() - restLength;
    if (beyond > 0 && std::isfinite(beyond)) m_letOut.assign(1, beyond);
}

bool mvStraightRope::update(float dt) {
    End a = endOf(objectA, pointA, m_lastA, m_heldA, true);
    if (mvObject* o = objectA.get(); o && std::isnan(a.offset.x)) {
        const mvQuaternion& q = o->orientation;
        mvMain::errorMsg("[mvStraightRope] invalid p: orient: (" + floatToText(q.x) + ", " + floatToText(q.y) + ", " +
                         floatToText(q.z) + ", " + floatToText(q.w) + ")");
        // A handler of the report may delete this rope or either end: the end is taken again.
        if (isDestroyed()) return true;
        a = endOf(objectA, pointA, m_lastA, m_heldA, true);
        if (mvObject* still = objectA.get()) {
            a.offset = mvVector3();
            a.position = moves(a.body) ? a.body->integratedPosition : still->position;
            a.velocity = still->pointVelocity(a.offset);
        }
    }
    const End b = endOf(objectB, pointB, m_lastB, m_heldB, true);
    const mvVector3 f = force(a, b, dt);
    if (f.lengthSquared() > strength * strength) {
        setEnabled(false);
        setVisible(false);
        return mvModule::update(dt);
    }
    pull(a, f);
    pull(b, -f);
    takeIn(dt);
    const mvVector3 ends[2] = {a.position, b.position};
    updateStrip(ends, 2);
    return mvModule::update(dt);
}
