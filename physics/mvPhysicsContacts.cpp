// The physics world's contact resolution: gathering a moving body's contacts, choosing and
// pushing them through the sub-step's queue, and bounding how fast overlaps part.
#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/mvMessageQueue.h"
#include "physics/mvContactRules.h"
#include "physics/mvPhysObj.h"
#include "physics/mvPhysics.h"

using namespace mvContactRules;

namespace {

// Contact normals closer than this (cosine) are one face's.
constexpr float SAME_NORMAL = 0.999f;
// A body overlapping another deeper than this is inside it.
constexpr float DEEP_INSIDE = 0.1f;
// Contacts a pop of a body touching a body may resolve. A ball nested on four others, or a
// fallen domino wedged between its neighbours and the ground, needs all of them met together:
// two a pop used up the queue on such bodies at every sub-step, and their piles never rested.
constexpr int32_t RESOLUTIONS_PER_POP = 6;


// The squared speed below which a body counts as resting (its rest rule's).
constexpr float RESTING_SPEED2 = 0.02f;

bool wakes(const mvPhysObj& body, const mvContactImpulse& impulse, float h) {
    const float change = impulse.normalPush.length() * h / body.mass;
    return change * change > RESTING_SPEED2;
}

bool usable(const mvContact& contact) { return !contact.otherMaterial || *contact.otherMaterial == 1; }

// Whether a contact belongs to the patch of the face against other of normal n.
bool onPatch(const mvContact& contact, const mvCollisionObject* other, const mvVector3& n) {
    return contact.other == other && usable(contact) && contact.normal.dot(n) > SAME_NORMAL;
}

// A body resting on another (normal within 45 degrees of up against gravity, approaching slower
// than an impact) holds it like the ground: the push moves only the upper body. Weight then
// needs no round trips down a stack through the bounded queue, which is what made tall stacks
// sink, rock and lean.
constexpr float SUPPORT_COSINE = 0.7f;
constexpr float SUPPORT_APPROACH = 0.5f;

// Whether a contact of normal n (toward the mover) has the mover on top.
bool fromAbove(const mvVector3& n, const mvVector3& gravity) {
    const mvVector3 up = -gravity.normalized();
    return !up.isZero() && n.dot(up) > SUPPORT_COSINE;
}

bool restsOn(const mvVector3& n, float vn, const mvVector3& gravity) {
    return fromAbove(n, gravity) && vn > -SUPPORT_APPROACH;
}

// A support body whose point under the upper body moves faster than this (a domino still
// falling over) meets the upper body's weight: held like the ground, it threw what leaned on it
// up.
constexpr float STEADY_SUPPORT = 0.3f;
// A body with faces is held like the ground only by a face this near level (cosine, about 10
// degrees). Leaning on a tilted face (a fallen domino on the next), it pushes that body along;
// held like the ground, the lower body never felt that push, the upper one's push back met
// nothing that cancelled it, and a pile of leaning dominoes crept on for seconds. A ball rests
// in the hollow between the bodies under it, whose pushes cancel. A stack lying flush on tilted
// faces that friction holds is held like the ground too while it stands (holdsOnTilt).
constexpr float LEVEL_SUPPORT = 0.985f;
// A support this many times lighter than the body on it holds it like the ground on any face,
// by friction on its weight where the face is tilted: pushed as two bodies, each push drove the
// light one aside far more than it slowed the heavy one, and a heavy crate on a light slab on a
// slope sank into it and slid away.
constexpr float HEAVY_ON_LIGHT = 4;

// Whether a support's point under the upper body (moving at `support`) is still.
bool stillSupport(const mvVector3& support) { return support.lengthSquared() < STEADY_SUPPORT * STEADY_SUPPORT; }

// Whether a support's point (moving at `support`) slides along the face (normal n) with the
// upper body.
bool slidesWith(const mvPhysObj& upper, const mvVector3& n, const mvVector3& support) {
    const mvVector3 slide = upper.velocity - n * upper.velocity.dot(n);
    return (support - slide).lengthSquared() < STEADY_SUPPORT * STEADY_SUPPORT;
}

// A body overlapping a heavier one takes at most this many times its share of the parting: by
// the inverse masses, a light crate squeezed between two heavy ones took nearly all of both
// partings, which cancelled, while the heavy ones hardly moved, and it climbed out between them.
constexpr float LIGHT_PARTING = 4;

// A ball rolling on a support slows by this times gravity: it does not roll about a bowl for ever.
constexpr float ROLLING_RESISTANCE = 0.05f;

// Slows a ball resting on a support of normal n along the support by the rolling resistance
// over the sub-step h, its spin alike, so that it keeps rolling without slipping.
void rollingResistance(mvPhysObj& ball, const mvVector3& n, const mvVector3& gravity, float h) {
    const mvVector3 along = ball.velocity - n * ball.velocity.dot(n);
    const float speed = along.length();
    if (speed == 0) return;
    const float brake = ROLLING_RESISTANCE * gravity.length() * h;
    const float kept = speed > brake ? (speed - brake) / speed : 0.0f;
    ball.velocity -= along * (1 - kept);
    ball.angularVelocity *= kept;
}

} // namespace

void mvPhysics::gatherContacts(mvPhysObj& mover) {
    m_contacts.clear();
    m_patches.clear();
    m_candidates.clear();
    const mvCollStyle style = mover.collStyle();
    if (style == COLLSTYLE_NONE) return;
    collectCandidates(m_candidates, mover.predictedBox, &mover);
    for (int32_t i = 0; i < m_candidates.count; ++i) {
        mvCollisionObject* other = collisionCandidate(m_candidates.objects[i]);
        if (!other || other == &mover) continue;
        const int32_t first = m_contacts.count();
        if (style == COLLSTYLE_BOX)
            other->collideBox(m_contacts, mover);
        else if (style == COLLSTYLE_ELLIPSOID)
            other->collideEllipsoid(m_contacts, mover);
        else if (style == COLLSTYLE_MESH)
            other->collideMesh(m_contacts, mover);
        if (!other->carryVelocity.isZero()) oweCarry(first, *other);
    }
}

void mvPhysics::predict(mvPhysObj& mover, float h) {
    mover.predictPose(h);
    refileCandidate(mover);
}

float mvPhysics::normalVelocity(mvPhysObj& mover, const mvContact& contact) {
    const mvVector3 vA = mover.pointVelocity(contact.point - mover.position);
    const mvVector3 vO = contact.other->pointVelocity(contact.point - contact.other->position);
    return (vA - vO).dot(contact.normal);
}

bool mvPhysics::resolveNext(float h) {
    mvPhysObj* mover = m_queue[m_queueHead++];
    // Deleted, moved out of the world or stopped by a handler since it was queued.
    if (!holds(mover) || !mover->active) return true;
    predict(*mover, h);
    gatherContacts(*mover);
    m_contacts.sortByKey();
    int32_t next = nextContact(*mover, h);
    if (next < 0) {
        mover->queued = 0;
        return true;
    }
    // A body touching another (in a stack or a pile) resolves up to RESOLUTIONS_PER_POP contacts
    // of the same list, each chosen with the velocities the last one left, while no handler ran
    // (one may have changed any object of the list); a lone body one.
    const int32_t rounds = touchesBody() ? RESOLUTIONS_PER_POP : 1;
    bool againstBody = false;
    for (int32_t round = 0; next >= 0 && round < rounds; ++round) {
        m_handlersRan = false;
        againstBody = m_contacts[next].other->isBody();
        const mvChosenContact chosen = sharedContact(*mover, next, h);
        if (!resolveContact(*mover, chosen, h)) return false;
        if (m_handlersRan || !holds(mover) || !mover->active) return requeue(mover);
        next = nextContact(*mover, h);
    }
    // The ground wins: a pop whose last push was against a body ends with the mover's static
    // contacts, so that no push or parting of bodies drives it into a static object.
    if (againstBody && !resolveStatic(*mover, h)) return false;
    return requeue(mover);
}

bool mvPhysics::requeue(mvPhysObj* mover) {
    if (holds(mover) && mover->active) enqueue(mover);
    return true;
}

bool mvPhysics::resolveStatic(mvPhysObj& mover, float h) {
    const int32_t ground = nextContact(mover, h, true);
    if (ground < 0) return true;
    m_handlersRan = false;
    return resolveContact(mover, sharedContact(mover, ground, h), h);
}

int32_t mvPhysics::nextContact(mvPhysObj& mover, float h, bool staticOnly) {
    // The first usable contact that approaches, or that parts slower than its overlap asks
    // for; a contact that does neither gets no push, so that resolving converges. A body deep
    // inside another takes its approach to a static object first, so that it lands on its
    // ground while the overlap parts.
    int32_t first = -1, ground = -1;
    bool deep = false;
    for (int32_t i = 0; i < m_contacts.count(); ++i) {
        const mvContact& contact = m_contacts[i];
        const bool againstBody = contact.other->isBody();
        if (!usable(contact) || (staticOnly && againstBody)) continue;
        deep = deep || (againstBody && contact.depth > DEEP_INSIDE);
        const bool seekGround = ground < 0 && !againstBody;
        if (!seekGround && first >= 0) continue;
        const mvChosenContact chosen = chooseContact(mover, contact, h);
        if (seekGround && chosen.vn < 0) ground = i;
        if (first < 0 && chosen.needsPush()) first = i;
    }
    return deep && ground >= 0 ? ground : first;
}

float mvPhysics::partingNormal(const mvPhysObj& mover, const mvContact& contact) {
    mvVector3 parting = mover.partingVelocity;
    if (const mvPhysObj* body = bodyOf(contact.other)) parting -= body->partingVelocity;
    return parting.dot(contact.normal);
}

mvPhysics::mvChosenContact mvPhysics::chooseContact(mvPhysObj& mover, const mvContact& contact, float h) {
    const float vn = normalVelocity(mover, contact);
    const float parted = vn + partingNormal(mover, contact);
    return {contact, vn, parted, separationSpeed(contact.depth, parted, h), 0};
}

mvPhysics::mvChosenContact mvPhysics::sharedContact(mvPhysObj& mover, int32_t index, float h) {
    const mvChosenContact chosen = chooseContact(mover, m_contacts[index], h);
    if (!chosen.contact.other->isBody() && !touchesBody() && mover.collStyle() != COLLSTYLE_BOX) return chosen;
    // The patch depends only on the contact list, which a pop keeps while it meets its contacts in
    // turn, often the same one again: it is found once a list.
    if (m_patches.empty()) m_patches.resize(size_t(m_contacts.count()));
    mvPatch& patch = m_patches[size_t(index)];
    if (!patch.known) findPatch(mover, chosen.contact, patch);
    if (patch.size < 2) return chosen;
    // A face resting on a face touches at several points of one normal; pushing at one of them
    // alone would spin the body, and pushing at the middle of those that happen to cross would
    // rock it. The patch is pushed at one point: the point nearest below the mover's centre,
    // where a body whose weight lies over its patch is held without a turn.
    const mvVector3 n = chosen.contact.normal;
    const mvVector3 centre = mover.position - n * (mover.position - chosen.contact.point).dot(n);
    mvContact middle = chosen.contact;
    middle.point = nearestOnPatch(patch, centre, n);
    const mvChosenContact atMiddle = chooseContact(mover, middle, h);
    if (!atMiddle.needsPush()) return chosen;
    mvContact pressed = chosen.contact;
    pressed.point = centre;
    const float sinking = -normalVelocity(mover, pressed);
    if (sinking > 0 && fromAbove(n, gravity) && !pressed.other->isBody() && pressed.other->carryVelocity.isZero() &&
        faceReach(mover, *pressed.other, n, centre) > 0) {
        // A body that a load turns toward the face (a weight off its centre, a rope pulling at its
        // side) is stopped there by the face's pressure, which moves toward the side it turns to:
        // pushed below its centre alone, it kept that turn, which friction there took for a slide
        // and pushed it sideways at every sub-step, and the body walked on. It is pushed at the
        // point of the patch nearest to where the push stops the turn too, and friction meets
        // only the slip the turn leaves. A body whose turn needs a push farther beyond the patch
        // than the patch reaches from below its centre (one tipping over its edge, or falling
        // over) is pushed as before.
        const mvPhysObj* below = bodyOf(pressed.other);
        const mvVector3 target =
            centre + tiltLever(mover, n, tiltAgainst(mover, below, n), sinking, pushGain(below, pressed, -sinking, h));
        pressed.point = nearestOnPatch(patch, target, n);
        if ((target - pressed.point).lengthSquared() <= (pressed.point - centre).lengthSquared()) {
            mvChosenContact atPressure = chooseContact(mover, pressed, h);
            const float reach = (target - centre).lengthSquared();
            atPressure.untilts =
                reach > 0 ? std::clamp((pressed.point - centre).dot(target - centre) / reach, 0.0f, 1.0f) : 0.0f;
            if (atPressure.needsPush()) return atPressure;
        }
    }
    return atMiddle;
}

void mvPhysics::findPatch(const mvPhysObj& mover, const mvContact& chosen, mvPatch& patch) const {
    patch.known = true;
    patch.size = 0;
    const mvVector3 n = chosen.normal;
    const mvVector3 plane = chosen.point;
    const auto onPlane = [&](const mvVector3& q) { return q - n * (q - plane).dot(n); };
    mvVector3 points[MAX_PATCH_POINTS];
    int32_t count = 0;
    for (int32_t i = 0; i < m_contacts.count() && count < MAX_PATCH_POINTS; ++i) {
        const mvContact& contact = m_contacts[i];
        if (!onPatch(contact, chosen.other, n)) continue;
        const mvVector3 q = onPlane(contact.point);
        if (std::none_of(points, points + count, [&](const mvVector3& o) { return (o - q).lengthSquared() < 1e-8f; }))
            points[count++] = q;
    }
    if (count < 2) return;
    const mvVector3 centre = onPlane(mover.position);
    const mvVector3 u = (std::fabs(n.x) < 0.6f ? mvVector3(1, 0, 0) : mvVector3(0, 1, 0)).cross(n).normalized();
    const mvVector3 v = n.cross(u);
    struct Flat {
        float x, y;
        int32_t index;
    };
    Flat flat[MAX_PATCH_POINTS];
    for (int32_t i = 0; i < count; ++i) {
        const mvVector3 d = points[i] - centre;
        flat[i] = {d.dot(u), d.dot(v), i};
    }
    std::sort(flat, flat + count, [](const Flat& a, const Flat& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    const auto turn = [](const Flat& o, const Flat& a, const Flat& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    // The hull counter-clockwise (monotone chain): the lower half, then the upper.
    Flat hull[2 * MAX_PATCH_POINTS];
    int32_t size = 0;
    for (int32_t pass = 0; pass < 2; ++pass) {
        const int32_t start = size;
        for (int32_t k = 0; k < count; ++k) {
            const Flat& q = flat[pass == 0 ? k : count - 1 - k];
            while (size >= start + 2 && turn(hull[size - 2], hull[size - 1], q) <= 0) --size;
            hull[size++] = q;
        }
        --size;
    }
    patch.size = std::min(size, MAX_PATCH_POINTS);
    for (int32_t i = 0; i < patch.size; ++i) patch.hull[i] = points[hull[i].index];
}

bool mvPhysics::onPatchHull(const mvPatch& patch, const mvVector3& target, const mvVector3& n) {
    const auto turn = [&](const mvVector3& o, const mvVector3& a, const mvVector3& b) {
        return (a - o).cross(b - o).dot(n);
    };
    bool inside = patch.size >= 3;
    for (int32_t i = 0; i < patch.size && inside; ++i)
        inside = turn(patch.hull[i], patch.hull[(i + 1) % patch.size], target) >= 0;
    return inside;
}

mvVector3 mvPhysics::nearestOnPatch(const mvPatch& patch, const mvVector3& target, const mvVector3& n) {
    if (onPatchHull(patch, target, n)) return target;
    // Else the nearest point of its edges (of the segment the points lie on, when they do).
    mvVector3 best = patch.hull[0];
    float nearest = (best - target).lengthSquared();
    for (int32_t i = 0; i < patch.size; ++i) {
        const mvVector3& a = patch.hull[i];
        const mvVector3 edge = patch.hull[(i + 1) % patch.size] - a;
        const float length2 = edge.lengthSquared();
        const float t = length2 > 0 ? std::clamp((target - a).dot(edge) / length2, 0.0f, 1.0f) : 0.0f;
        const mvVector3 q = a + edge * t;
        if ((q - target).lengthSquared() < nearest) {
            nearest = (q - target).lengthSquared();
            best = q;
        }
    }
    return best;
}

float mvPhysics::frictionReach(const mvPhysObj& body, const mvCollisionObject& support, const mvVector3& normal,
                               const mvVector3& p, const mvVector3& slip) const {
    const float faces = faceReach(body, support, normal, p);
    if (!(faces > 0) || support.isBody()) return faces;
    // A static object's face ends where its contacts do.
    const mvVector3 u = slip.normalized();
    float farthest = 0;
    for (int32_t i = 0; i < m_contacts.count(); ++i)
        if (onPatch(m_contacts[i], &support, normal)) farthest = std::fmax(farthest, (m_contacts[i].point - p).dot(u));
    return std::fmin(faces, farthest);
}

bool mvPhysics::touchesBody() const {
    for (int32_t i = 0; i < m_contacts.count(); ++i)
        if (m_contacts[i].other->isBody()) return true;
    return false;
}

void mvPhysics::boundParting(float h) {
    float fastest = 0;
    for (const mvPhysObj* body : m_activeBodies.items())
        fastest = std::max(fastest, body->partingVelocity.lengthSquared());
    if (fastest <= MAX_PARTING * MAX_PARTING) return;
    const float scale = MAX_PARTING / std::sqrt(fastest);
    for (size_t i = 0; i < m_activeBodies.size() && !interruptRequested(); ++i) {
        mvPhysObj* body = m_activeBodies.items()[i];
        if (body->partingVelocity.isZero()) continue;
        body->partingVelocity *= scale;
        predict(*body, h);
    }
}

bool mvPhysics::settleQueue(float h) {
    // Bodies still waiting when the pop bound ends the queue move as their velocity says, so that
    // pose and velocity agree; the next sub-step resolves what they run into.
    for (size_t i = m_queueHead; i < m_queue.size() && !interruptRequested(); ++i) {
        mvPhysObj* body = m_queue[i];
        if (!holds(body) || !body->active || !body->queued) continue;
        predict(*body, h);
        body->queued = 0;
        // The ground wins here too: what the bodies' pushes left of the body's approach to a
        // static object is stopped.
        gatherContacts(*body);
        m_contacts.sortByKey();
        if (!resolveStatic(*body, h)) return false;
        if (holds(body) && body->active) predict(*body, h);
    }
    return true;
}

mvPhysics::mvHold mvPhysics::holdsLikeGround(const mvPhysObj& upper, const mvPhysObj& lower, const mvVector3& n,
                                             const mvVector3& vrel, const mvVector3& support) {
    if (!restsOn(n, vrel.dot(n), gravity)) return mvHold::None;
    const bool ball = upper.collStyle() == COLLSTYLE_ELLIPSOID;
    const bool level = ball || n.dot(-gravity.normalized()) > LEVEL_SUPPORT;
    const bool still = stillSupport(support);
    if (!still && !slidesWith(upper, n, support)) return mvHold::None;
    if (still && level) return mvHold::Ground;
    // A support many times lighter than the body on it holds it like the ground while it is
    // still or slides with it, by friction on a tilted face; so does one sliding with a load many
    // times heavier than itself (the upper body and what rests on it, lying flush): pushed as two
    // bodies, the light one met the load's weight on its own support, whose friction stopped it
    // at every sub-step while the load's friction could not drag it along. Still, the load counts
    // only where the stack lies flush on one plane: held so, a pile of fallen dominoes lying on
    // each other crept. A box meets friction on its weight on level faces too: held on each push
    // alone, the layers of a stack pushed on level ground slipped on each other, an eighth one
    // 0.25 m beyond the first.
    const mvHold heavyHold = ball ? mvHold::Ground : mvHold::Friction;
    const float light = HEAVY_ON_LIGHT * lower.mass;
    if (upper.mass > light) return heavyHold;
    const bool flush = liesFlush(upper, lower, n);
    if (flush && (!still || restsFlushDown(lower, n)) && carriedMass(upper) > light) return heavyHold;
    if (ball) return mvHold::None;
    if (still) return holdsOnTilt(upper, lower, n) ? mvHold::Friction : mvHold::None;
    // A support sliding with the body on it, the stack flush on one plane down to something fixed,
    // holds it whatever the masses: each body then meets friction on its own weight, as it would
    // on the ground, and the stack slides as one. Pushed as two bodies at each face of like
    // masses, five 1 kg layers pushed at 3 m/s down 15 degrees ended 5.5 to 17.4 m on, where
    // friction says 7.65 m.
    return flush && restsFlushDown(lower, n) ? mvHold::Friction : mvHold::None;
}

float mvPhysics::frictionLoad(const mvPhysObj& body, const mvVector3& n, mvHold hold) const {
    // The pushes a body resting on a tilted face gets (several a sub-step, as the bodies of a
    // stack are met in turn) add up to its weight only on average, and static friction bounded by
    // each push alone let every slab of a stack slip on the next: ten slabs on 15 degrees crept
    // more than half a metre, and on 17 degrees slid off. Static friction on the body's weight
    // holds it; a body sliding there meets friction on each push alone (on its weight at every
    // push, a crate pushed across a slab stopped after a tenth of its slide).
    return hold == mvHold::Friction ? body.mass * gravity.length() * n.dot(-gravity.normalized()) : 0.0f;
}

bool mvPhysics::resolveContact(mvPhysObj& mover, const mvChosenContact& chosen, float h) {
    const mvContact& contact = chosen.contact;
    mvCollisionObject* other = contact.other;
    const mvHeldModule holdMover(&mover), holdOther(other);
    const mvVector3 n = contact.normal.normalized();
    mvPhysObj* body = bodyOf(other);
    const mvVector3 p = body ? pushPoint(mover, contact, chosen.vn, h) : contact.point;
    mover.integratedPosition = mover.position;
    mover.integratedOrientation = mover.orientation;
    const mvVector3 rA = p - mover.position;
    const mvVector3 rO = p - other->position;
    const mvVector3 vA = mover.pointVelocity(rA);
    const mvVector3 vO = other->pointVelocity(rO);
    // An active body resting on the mover is carried by it: the push moves only that body.
    if (body && body->active && holds(body)) {
        const mvHold carried = holdsLikeGround(*body, mover, -n, vA - vO, vA);
        if (carried != mvHold::None) return carry(mover, *body, chosen, carried, h);
    }
    // What the mover lands on is what it rests on, for a support that a script moves in steps:
    // one landing on a lift that steps down was left behind at every step.
    if (fromAbove(n, gravity)) noteResting(mover, *other, n);
    // A body of mass 0 (or outside this world), or one the mover rests on, does not move: it
    // stands like a static object.
    const bool solid = body && body->mass != 0 && holds(body);
    const mvHold held = solid ? holdsLikeGround(mover, *body, n, vA - vO, vO) : mvHold::None;
    bool movable = solid && held == mvHold::None;
    const mvPushGain gain = pushGain(body, contact, chosen.vn, h);
    const float load = frictionLoad(mover, n, held);
    const mvImpulseBody moverBody = impulseBody(mover);
    const mvImpulseBody otherBody = movable ? impulseBody(*body) : moverBody;
    // Pushed where the push stops the mover's tilt, friction meets the slip the tilt leaves.
    const mvVector3 slip = vA - vO - tiltSlip(tiltAgainst(mover, body, n), n, rA) * chosen.untilts;
    mvContactImpulse impulse = contactImpulse(n, slip, rA, moverBody, rO, movable ? &otherBody : nullptr,
                                              gain.bias, h, mvImpulseForm::Mended, gain.gain, load);
    // A resting body wakes only when the push would change its speed by more than a resting
    // body may move; otherwise it holds like a static object.
    if (movable && !body->active && !wakes(*body, impulse, h)) {
        movable = false;
        impulse = contactImpulse(n, slip, rA, moverBody, rO, nullptr, gain.bias, h, mvImpulseForm::Mended, gain.gain);
    }
    const mvVector3 friction = impulse.push - impulse.normalPush;
    const mvVector3 shift = friction.isZero() ? mvVector3() :
        frictionLeverShift(impulse, n, rA, frictionReach(mover, *other, contact.normal, p, -friction), load);
    mover.addForceAtPoint(impulse.push, rA);
    addCouple(mover, friction, shift);
    if (mover.collStyle() == COLLSTYLE_ELLIPSOID && restsOn(n, chosen.vn, gravity)) rollingResistance(mover, n, gravity, h);
    // The overlap is parted in position: what the pushed normal speed (gain times the impulse's
    // speed) leaves of the parting speed goes to the parting velocities, by the inverse masses,
    // the lighter body taking at most LIGHT_PARTING times the heavier one's share.
    const float missing = chosen.separation - (chosen.parted + gain.gain * impulse.speed);
    mvVector3 moverShare = mover.inverseAxisMass();
    mvVector3 otherShare = movable ? body->inverseAxisMass() : mvVector3();
    if (movable) {
        const mvVector3 moverBound = otherShare * LIGHT_PARTING, otherBound = moverShare * LIGHT_PARTING;
        moverShare = {std::fmin(moverShare.x, moverBound.x), std::fmin(moverShare.y, moverBound.y),
                      std::fmin(moverShare.z, moverBound.z)};
        otherShare = {std::fmin(otherShare.x, otherBound.x), std::fmin(otherShare.y, otherBound.y),
                      std::fmin(otherShare.z, otherBound.z)};
    }
    const mvVector3 parting = partingAlong(n, missing, moverShare + otherShare);
    mover.partingVelocity += parting * moverShare;
    const float a2 = impulse.approach * impulse.approach;
    if (body) {
        const float amount = 0.5f * a2;
        if (amount > DAMAGE_THRESHOLD) {
            damageInStep(mover, rA, amount);
            if (isDestroyed()) return false;
        }
        if (movable && holds(body)) {
            body->push(-impulse.push, rO);
            addCouple(*body, -friction, shift);
            if (body->active) {
                body->partingVelocity -= parting * otherShare;
                if (amount > DAMAGE_THRESHOLD) {
                    damageInStep(*body, rO, amount);
                    if (isDestroyed()) return false;
                }
                if (holds(body) && !body->queued) {
                    body->queued = 1;
                    enqueue(body);
                }
                body->integrateVelocity(h);
            }
        }
    } else {
        fireStepEvent(mover, "contact");
        if (isDestroyed()) return false;
        const float amount = a2;
        if (amount > DAMAGE_THRESHOLD) {
            damageInStep(mover, rA, amount);
            if (isDestroyed()) return false;
            if (!other->isDestroyed()) damageInStep(*other, rO, amount);
            if (isDestroyed()) return false;
        }
    }
    if (holds(&mover) && mover.active) mover.integrateVelocity(h);
    return true;
}
