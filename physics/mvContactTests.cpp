#include "physics/mvContactTests.h"

#include "core/mvConstants.h"
#include "core/mvGeometry.h"
#include "physics/mvCollisionObject.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float OFFSET_BOX_EDGE_THROUGH_OTHER_FACE = -5000;
constexpr float OFFSET_OTHER_EDGE_THROUGH_BOX_FACE = -4000;
constexpr float OFFSET_NEAREST = -3000;
constexpr float OFFSET_EDGE_THROUGH_BOX_FACE = -2000;
constexpr float OFFSET_MOVER_EDGE_THROUGH_TRIANGLE = -1000;
constexpr float OFFSET_OTHER_EDGE_THROUGH_MOVER = 0;

// The separating direction of a pair whose test gives no normal (coincident centres, a centre
// on a surface): up for the mover against a static object or a body created before it, down
// otherwise, so that the two bodies of a pair are pushed apart and never toward each other.
mvVector3 fixedSeparation(const mvContactSide& mover, const mvContactSide& other) {
    const bool upward = !other.body || !mover.object || other.object->handle() < mover.object->handle();
    return {0, upward ? 1.0f : -1.0f, 0};
}

void emit(mvContactBuffer& contacts, const mvContactSide& mover, const mvContactSide& other, const mvVector3& point,
          const mvVector3& normal, float offset, mvKeyTerm key, uint8_t* moverMaterial, uint8_t* otherMaterial,
          float depth = 0) {
    mvContact* contact = contacts.append();
    if (!contact) return;
    mvVector3 n = normal.normalized();
    if (n.isZero()) n = fixedSeparation(mover, other);
    float sortKey = offset;
    if (key != mvKeyTerm::None) {
        mvVector3 velocity = mover.pointVelocity(point - mover.position);
        if (key == mvKeyTerm::RelativeVelocity) velocity -= other.pointVelocity(point - other.position);
        sortKey = offset + n.dot(velocity);
    }
    *contact = {sortKey, point, n, mover.body, moverMaterial, other.object, otherMaterial, depth > 0 ? depth : 0};
}

// The world corners of a box side, or null while it has none.
const mvVector3* cornersOf(const mvContactSide& side) {
    return side.mesh && side.mesh->worldVertexCount() >= 8 ? side.mesh->worldVertices.data() : nullptr;
}

bool hasTriangles(const mvContactSide& side) { return side.mesh && side.mesh->trianglesReady(); }

// Calls fn for each triangle of a side: its candidates, else every triangle.
template <class Fn> void forEachTriangle(const mvContactSide& side, Fn fn) {
    if (side.candidates) {
        for (int32_t i = 0; i < side.candidates->count(); ++i) fn(*(*side.candidates)[i]);
    } else {
        for (const mvPhysTriangle& t : side.mesh->triangles) fn(t);
    }
}

struct Face {
    mvVector3 a, e0, e1;
    mvVector3 opposite() const { return a + e0 + e1; }
    mvVector3 inward() const { return e0.cross(e1); }
    mvVector3 outward() const { return e1.cross(e0); }
};

Face faceOf(const mvVector3* corners, int32_t f) {
    const mvVector3& a = corners[BOX_FACES[f][0]];
    return {a, corners[BOX_FACES[f][1]] - a, corners[BOX_FACES[f][2]] - a};
}

// The nearest points of a face's two triangles to q: (A, e0, e1), then (O, -e1, -e0).
template <class Fn> void forEachFaceTriangle(const mvVector3* corners, const mvVector3& q, Fn fn) {
    for (int32_t f = 0; f < 6; ++f) {
        const Face face = faceOf(corners, f);
        uint8_t clamped = 0;
        const mvVector3 first = closestPointOnTriangle(face.a - q, face.e0, face.e1, &clamped);
        fn(face, first, clamped);
        const mvVector3 second = closestPointOnTriangle(face.opposite() - q, -face.e1, -face.e0, &clamped);
        fn(face, second, clamped);
    }
}

struct Triangle {
    mvVector3 p0, p1, p2;
    mvVector3 e0() const { return p1 - p0; }
    mvVector3 e1() const { return p2 - p0; }
    mvVector3 front() const { return e0().cross(e1()); }
    mvVector3 back() const { return e1().cross(e0()); }
    // Edge i as (origin, vector): (p0, e0), (p0, e1), (p1, p2 - p1).
    mvVector3 edgeOrigin(int32_t i) const { return i == 2 ? p1 : p0; }
    mvVector3 edgeVector(int32_t i) const { return i == 0 ? e0() : (i == 1 ? e1() : p2 - p1); }
};

Triangle triangleOf(const mvCollisionMesh& mesh, const mvPhysTriangle& t) {
    return {mesh.corner(t, 0), mesh.corner(t, 1), mesh.corner(t, 2)};
}

// A box whose corners all lie further than this from a triangle's plane, on one side of it,
// crosses the triangle nowhere (the margin keeps the crossing tests' rounding clear of it).
constexpr float PLANE_CLEARANCE = 0.001f;

// The side of the plane through p of unit normal n each box corner lies on: 1 in front, -1
// behind, 0 within PLANE_CLEARANCE of it.
void sidesOfPlane(const mvVector3* corners, const mvVector3& p, const mvVector3& n, int8_t* sides) {
    for (int32_t k = 0; k < 8; ++k) {
        const float d = (corners[k] - p).dot(n);
        sides[k] = d > PLANE_CLEARANCE ? 1 : (d < -PLANE_CLEARANCE ? -1 : 0);
    }
}

// Whether the box's corners all lie clear of the plane through p of unit normal n, on one side.
bool clearOfPlane(const mvVector3* corners, const mvVector3& p, const mvVector3& n) {
    int8_t sides[8];
    sidesOfPlane(corners, p, n, sides);
    return sides[0] != 0 && std::all_of(sides, sides + 8, [&](int8_t side) { return side == sides[0]; });
}

// How far a box's deepest corner lies behind a triangle's plane.
float depthBelow(const mvVector3* corners, const Triangle& t) {
    const mvVector3 n = t.front().normalized();
    float deepest = 0;
    for (int32_t k = 0; k < 8; ++k) deepest = std::fmin(deepest, (corners[k] - t.p0).dot(n));
    return -deepest;
}

bool accepted(float s) { return s >= 0 && s <= 1; }

// Deeper than this, two boxes are taken apart along their axis of least overlap instead of by
// their edge contacts.
constexpr float DEEP_OVERLAP = 0.1f;
// Overlaps on two axes closer than this count as alike.
constexpr float ALIKE_OVERLAP = 0.005f;
// Box contacts whose normal lies further than 60 degrees from the pair's parting axis are left out.
constexpr float ALONG_AXIS = 0.5f;
// A box parts from a triangle along one of its own face axes only when that overlap is below
// this (a resting contact's) and shallower than the triangle's by ALIKE_OVERLAP.
constexpr float SHALLOW_OVERLAP = 0.02f;
// Axes closer than this (cosine) are one.
constexpr float SAME_AXIS = 0.999f;
// A box rests this far inside its support; a triangle rising no more than this above its
// underside is climbed, not met as a wall.
constexpr float RESTING_RIM = 0.005f;
// What a rim may rise beyond RESTING_RIM and still be climbed: a seam of exactly 5 mm, measured
// from the box's predicted pose, came out a hair above it and was a wall.
constexpr float RIM_TOLERANCE = 0.0005f;
// A face within 45 degrees of up (cosine) is a floor.
constexpr float SUPPORT_FACING = 0.7f;

// The projection of a box's eight corners on an axis.
void project(const mvVector3* corners, const mvVector3& axis, float& low, float& high) {
    low = high = corners[0].dot(axis);
    for (int32_t k = 1; k < 8; ++k) {
        const float d = corners[k].dot(axis);
        low = std::fmin(low, d);
        high = std::fmax(high, d);
    }
}

} // namespace

mvOverlap leastOverlap(const mvContactSide& mover, const mvContactSide& other) {
    const mvVector3* m = cornersOf(mover);
    const mvVector3* b = cornersOf(other);
    mvOverlap best{0, fixedSeparation(mover, other)};
    if (!m || !b) return best;
    // The face axes of both boxes, y first, so that boxes overlapping alike on every axis (the
    // same place and size, or nearly: a later axis must be shallower by ALIKE_OVERLAP) part
    // vertically.
    const mvVector3 axes[6] = {b[4] - b[0], b[2] - b[0], b[1] - b[0], m[4] - m[0], m[2] - m[0], m[1] - m[0]};
    bool found = false;
    for (int32_t i = 0; i < 6; ++i) {
        const mvVector3 axis = axes[i].normalized();
        if (axis.isZero()) continue;
        float moverLow, moverHigh, otherLow, otherHigh;
        project(m, axis, moverLow, moverHigh);
        project(b, axis, otherLow, otherHigh);
        const float depth = std::fmin(moverHigh, otherHigh) - std::fmax(moverLow, otherLow);
        // The least overlap can be no more than this: the boxes are apart.
        if (depth <= 0) return {0, axis};
        if (found && !(depth < best.depth - ALIKE_OVERLAP)) continue;
        found = true;
        best.depth = depth;
        const float apart = (moverLow + moverHigh) - (otherLow + otherHigh);
        const float sign = apart != 0 ? (apart > 0 ? 1.0f : -1.0f) : fixedSeparation(mover, other).y;
        best.axis = axis * sign;
        best.moversAxis = i >= 3;
    }
    if (!(best.depth > 0)) best.depth = 0;
    return best;
}

void sphereAgainstSphere(mvContactBuffer& contacts, const mvContactSide& mover, const mvContactSide& other,
                         float offset, mvKeyTerm key) {
    const float reach = other.radius + mover.radius;
    if (!((mover.centre - other.position).lengthSquared() < reach * reach)) return;
    const mvVector3 n = (mover.position - other.position).normalized();
    emit(contacts, mover, other, other.position + n * other.radius, n, offset, key, nullptr, nullptr,
         reach - (mover.centre - other.position).length());
}

namespace {

// A point inside a box lies behind each of its faces; the face it is nearest to parts a sphere
// centred there from the box: its outward direction and how far the point lies behind it. A
// later axis wins only when nearer by ALIKE_OVERLAP (y first), and a point nearly as near to both
// faces of the axis parts by fixedSeparation, so a sphere made at a box's centre parts
// vertically, the later one upward. False for a point outside the box.
bool nearestFaceInside(const mvVector3* corners, const mvVector3& q, const mvContactSide& mover,
                       const mvContactSide& other, mvVector3& outward, float& behind) {
    const mvVector3 axes[3] = {corners[4] - corners[0], corners[2] - corners[0], corners[1] - corners[0]};
    bool found = false;
    for (const mvVector3& edge : axes) {
        const float length = edge.length();
        if (!(length > 0)) return false;
        const mvVector3 axis = edge * (1 / length);
        const float t = (q - corners[0]).dot(axis);
        if (!(t > 0 && t < length)) return false;
        const float nearest = std::fmin(t, length - t);
        if (found && !(nearest < behind - ALIKE_OVERLAP)) continue;
        found = true;
        behind = nearest;
        const float toHigh = length - t;
        const float side = std::fabs(toHigh - t) < ALIKE_OVERLAP ? fixedSeparation(mover, other).y
                                                                 : (toHigh < t ? 1.0f : -1.0f);
        outward = axis * side;
    }
    return found;
}

} // namespace

void sphereAgainstBox(mvContactBuffer& contacts, const mvContactSide& mover, const mvContactSide& other) {
    const mvVector3* corners = cornersOf(other);
    if (!corners) return;
    // A centre inside the box parts through the nearest face: the faces' own contacts might be
    // none (a ball made at a crate's centre, no face nearer than its radius) or point every way.
    mvVector3 outward;
    float behind = 0;
    if (nearestFaceInside(corners, mover.centre, mover, other, outward, behind)) {
        emit(contacts, mover, other, mover.position - outward * mover.radius, outward, OFFSET_NEAREST,
             mvKeyTerm::MoverVelocity, nullptr, nullptr, mover.radius + behind);
        return;
    }
    const float r2 = mover.radius * mover.radius;
    forEachFaceTriangle(corners, mover.centre, [&](const Face& face, const mvVector3& d, uint8_t clamped) {
        if (!(d.lengthSquared() < r2)) return;
        const mvVector3 n = (clamped && !d.isZero() ? -d : face.outward()).normalized();
        emit(contacts, mover, other, mover.position - n * mover.radius, n, OFFSET_NEAREST, mvKeyTerm::MoverVelocity,
             nullptr, nullptr, mover.radius - d.length());
    });
}

void sphereAgainstTriangles(mvContactBuffer& contacts, const mvContactSide& mover, const mvContactSide& other) {
    if (!hasTriangles(other)) return;
    const float r2 = mover.radius * mover.radius;
    forEachTriangle(other, [&](const mvPhysTriangle& t) {
        const Triangle s = triangleOf(*other.mesh, t);
        uint8_t clamped = 0;
        const mvVector3 d = closestPointOnTriangle(s.p0 - mover.centre, s.e0(), s.e1(), &clamped);
        if (!(d.lengthSquared() < r2)) return;
        const mvVector3 n = (clamped && !d.isZero() ? -d : s.front()).normalized();
        emit(contacts, mover, other, mover.position - n * mover.radius, n, OFFSET_NEAREST, mvKeyTerm::MoverVelocity,
             nullptr, other.mesh->materialByte(t), mover.radius - d.length());
    });
}

void boxAgainstSphere(mvContactBuffer& contacts, const mvContactSide& mover, const mvContactSide& other) {
    const mvVector3* corners = cornersOf(mover);
    if (!corners) return;
    // The sphere's centre inside the box: the box parts from it so that it leaves through the
    // nearest face.
    mvVector3 outward;
    float behind = 0;
    if (nearestFaceInside(corners, other.position, other, mover, outward, behind)) {
        emit(contacts, mover, other, other.position - outward * other.radius, -outward, OFFSET_NEAREST,
             mvKeyTerm::MoverVelocity, nullptr, nullptr, other.radius + behind);
        return;
    }
    const float r2 = other.radius * other.radius;
    forEachFaceTriangle(corners, other.position, [&](const Face& face, const mvVector3& d, uint8_t clamped) {
        if (!(d.lengthSquared() < r2)) return;
        const mvVector3 n = (clamped && !d.isZero() ? d : face.inward()).normalized();
        emit(contacts, mover, other, other.position + n * other.radius, n, OFFSET_NEAREST, mvKeyTerm::MoverVelocity,
             nullptr, nullptr, other.radius - d.length());
    });
}

void boxAgainstBox(mvContactBuffer& contacts, const mvContactSide& mover, const mvContactSide& other) {
    const mvVector3* m = cornersOf(mover);
    const mvVector3* b = cornersOf(other);
    if (!m || !b) return;
    const mvOverlap overlap = leastOverlap(mover, other);
    if (!(overlap.depth > 0)) return;
    // Edges through faces point every way in a deep overlap, and flush faces (a box stacked
    // nearly square on another) may let no edge cross a face: then the boxes part along the
    // axis that needs the least travel, at the midpoint of their centres.
    const auto partAlongAxis = [&] {
        emit(contacts, mover, other, (mover.position + other.position) * 0.5f, overlap.axis,
             OFFSET_BOX_EDGE_THROUGH_OTHER_FACE, mvKeyTerm::RelativeVelocity, nullptr, nullptr, overlap.depth);
    };
    if (overlap.depth > DEEP_OVERLAP) return partAlongAxis();
    // A mover resting across the other's edge (tipping over the side of a platform) overlaps it
    // shallowly on one of its own face axes: every contact parts it along that axis, as across a
    // triangle's edge. Otherwise an edge of one box that grazes the other's side near a resting
    // face gives a normal across the axis that parts them; pushing along it would only shake the
    // pair, so such contacts take that axis.
    const bool acrossEdge = overlap.moversAxis && overlap.depth < SHALLOW_OVERLAP;
    const auto along = [&](const mvVector3& normal) {
        return !acrossEdge && normal.normalized().dot(overlap.axis) > ALONG_AXIS;
    };
    // Edge k of the box with corners c through face, as a contact of the given normal; an edge
    // whose ends lie clear of the face's plane on one side (side: its corners' sides) crosses none.
    const auto edgeThrough = [&](const mvVector3* c, int32_t k, const Face& face, const mvVector3& normal,
                                 float offset, const int8_t* side) {
        if (side[BOX_EDGES[k][0]] != 0 && side[BOX_EDGES[k][0]] == side[BOX_EDGES[k][1]]) return;
        const mvVector3& start = c[BOX_EDGES[k][0]];
        const mvVector3 edge = c[BOX_EDGES[k][1]] - start;
        const float s = intersectParallelogram(face.e0, face.e1, start - face.a, edge);
        if (accepted(s))
            emit(contacts, mover, other, start + edge * s, normal, offset, mvKeyTerm::RelativeVelocity, nullptr,
                 nullptr, overlap.depth);
    };
    const int32_t before = contacts.count();
    for (int32_t f = 0; f < 6; ++f) {
        const Face otherFace = faceOf(b, f);
        const Face moverFace = faceOf(m, f);
        const mvVector3 otherNormal = along(otherFace.outward()) ? otherFace.outward() : overlap.axis;
        const mvVector3 moverNormal = along(moverFace.inward()) ? moverFace.inward() : overlap.axis;
        int8_t moverSides[8], otherSides[8];
        sidesOfPlane(m, otherFace.a, otherFace.inward().normalized(), moverSides);
        sidesOfPlane(b, moverFace.a, moverFace.inward().normalized(), otherSides);
        for (int32_t k = 0; k < 12; ++k) {
            edgeThrough(m, k, otherFace, otherNormal, OFFSET_BOX_EDGE_THROUGH_OTHER_FACE, moverSides);
            edgeThrough(b, k, moverFace, moverNormal, OFFSET_OTHER_EDGE_THROUGH_BOX_FACE, otherSides);
        }
    }
    if (contacts.count() == before) partAlongAxis();
}

namespace {

// The rise of a triangle that faces sideways (no floor) above the box's underside, along the
// box's face axis nearest to up, and that axis; a depth above RESTING_RIM when there is none.
mvOverlap rimOverlap(const mvVector3* corners, const Triangle& t, const mvVector3& front, const mvVector3& up) {
    mvOverlap none{2 * (RESTING_RIM + RIM_TOLERANCE), up};
    if (up.isZero() || front.dot(up) > SUPPORT_FACING) return none;
    const mvVector3 axes[3] = {corners[4] - corners[0], corners[2] - corners[0], corners[1] - corners[0]};
    for (const mvVector3& edge : axes) {
        mvVector3 axis = edge.normalized();
        const float facing = axis.dot(up);
        if (std::fabs(facing) < SUPPORT_FACING) continue;
        if (facing < 0) axis = -axis;
        float low, high;
        project(corners, axis, low, high);
        const float top = std::fmax(t.p0.dot(axis), std::fmax(t.p1.dot(axis), t.p2.dot(axis)));
        return {std::fmax(top - low, 0.0f), axis};
    }
    return none;
}

// The overlap of a box with a triangle and the axis that parts them: behind the triangle's
// plane along its front, or along a face axis of the box (away from the triangle) when that is
// a resting contact's overlap shallower than the plane's.
mvOverlap triangleOverlap(const mvVector3* corners, const Triangle& t, const mvVector3& up) {
    const mvVector3 front = t.front().normalized();
    mvOverlap best{depthBelow(corners, t), front};
    if (const mvOverlap rim = rimOverlap(corners, t, front, up); rim.depth <= RESTING_RIM + RIM_TOLERANCE) return rim;
    const mvVector3 axes[3] = {corners[4] - corners[0], corners[2] - corners[0], corners[1] - corners[0]};
    for (const mvVector3& edge : axes) {
        const mvVector3 axis = edge.normalized();
        if (axis.isZero()) continue;
        float low, high;
        project(corners, axis, low, high);
        const float a = t.p0.dot(axis), b = t.p1.dot(axis), c = t.p2.dot(axis);
        const float up = std::fmax(a, std::fmax(b, c)) - low;     // travel of the box along +axis
        const float down = high - std::fmin(a, std::fmin(b, c));  // and along -axis
        const float depth = std::fmax(std::fmin(up, down), 0.0f);
        const mvVector3 direction = up <= down ? axis : -axis;
        if (depth < SHALLOW_OVERLAP && depth < best.depth - ALIKE_OVERLAP && direction.dot(front) > -ALONG_AXIS)
            best = {depth, direction};
    }
    return best;
}

} // namespace

void boxAgainstTriangles(mvContactBuffer& contacts, const mvContactSide& mover, const mvContactSide& other) {
    const mvVector3* m = cornersOf(mover);
    if (!m || !hasTriangles(other)) return;
    forEachTriangle(other, [&](const mvPhysTriangle& t) {
        const Triangle s = triangleOf(*other.mesh, t);
        uint8_t* material = other.mesh->materialByte(t);
        const mvVector3 front = s.front().normalized();
        if (clearOfPlane(m, s.p0, front)) return;
        // A box resting across the triangle's edge (over the side of a platform) crosses the
        // triangle far behind its plane but lies on the triangle's edge: the contacts part the box
        // along its own face axis then, at that shallow depth.
        const mvOverlap overlap = triangleOverlap(m, s, mover.up);
        const bool acrossEdge = !(overlap.axis.dot(front) > SAME_AXIS);
        for (int32_t k = 0; k < 12; ++k) {
            const mvVector3& a = m[BOX_EDGES[k][0]];
            const mvVector3 v = m[BOX_EDGES[k][1]] - a;
            const float at = intersectTriangle(s.e0(), s.e1(), a - s.p0, v);
            if (accepted(at))
                emit(contacts, mover, other, a + v * at, overlap.axis, OFFSET_NEAREST, mvKeyTerm::MoverVelocity,
                     nullptr, material, overlap.depth);
        }
        // A triangle's edge through a side of a box that rests on the triangle points across the
        // triangle's normal: such contacts would only push the box about, and are left out; across
        // an edge they are points of the box's support.
        for (int32_t f = 0; f < 6; ++f) {
            const Face face = faceOf(m, f);
            const mvVector3 inward = face.inward().normalized();
            if (!acrossEdge && !(inward.dot(front) > ALONG_AXIS)) continue;
            for (int32_t i = 0; i < 3; ++i) {
                const mvVector3 o = s.edgeOrigin(i);
                const mvVector3 d = s.edgeVector(i);
                const float at = intersectParallelogram(face.e0, face.e1, o - face.a, d);
                if (accepted(at))
                    emit(contacts, mover, other, o + d * at, acrossEdge ? overlap.axis : inward,
                         OFFSET_EDGE_THROUGH_BOX_FACE, mvKeyTerm::MoverVelocity, nullptr, material, overlap.depth);
            }
        }
    });
}

void trianglesAgainstBox(mvContactBuffer& contacts, const mvContactSide& mover, const mvContactSide& other) {
    const mvVector3* b = cornersOf(other);
    if (!b || !hasTriangles(mover)) return;
    for (const mvPhysTriangle& t : mover.mesh->triangles) {
        const Triangle s = triangleOf(*mover.mesh, t);
        uint8_t* material = mover.mesh->materialByte(t);
        for (int32_t k = 0; k < 12; ++k) {
            const mvVector3& a = b[BOX_EDGES[k][0]];
            const mvVector3 v = b[BOX_EDGES[k][1]] - a;
            const float at = intersectTriangle(s.e0(), s.e1(), a - s.p0, v);
            if (accepted(at))
                emit(contacts, mover, other, a + v * at, s.back(), OFFSET_NEAREST, mvKeyTerm::MoverVelocity, material,
                     nullptr);
        }
        for (int32_t f = 0; f < 6; ++f) {
            const Face face = faceOf(b, f);
            for (int32_t i = 0; i < 3; ++i) {
                const mvVector3 o = s.edgeOrigin(i);
                const mvVector3 d = s.edgeVector(i);
                const float at = intersectParallelogram(face.e0, face.e1, o - face.a, d);
                if (accepted(at))
                    emit(contacts, mover, other, o + d * at, face.outward(), OFFSET_EDGE_THROUGH_BOX_FACE,
                         mvKeyTerm::MoverVelocity, material, nullptr);
            }
        }
    }
}

void trianglesAgainstSphere(mvContactBuffer& contacts, const mvContactSide& mover, const mvContactSide& other) {
    if (!hasTriangles(mover)) return;
    const float r2 = other.radius * other.radius;
    for (const mvPhysTriangle& t : mover.mesh->triangles) {
        const Triangle s = triangleOf(*mover.mesh, t);
        uint8_t clamped = 0;
        const mvVector3 d = closestPointOnTriangle(s.p0 - other.position, s.e0(), s.e1(), &clamped);
        if (!(d.lengthSquared() < r2)) continue;
        const mvVector3 n = (clamped && !d.isZero() ? d : s.back()).normalized();
        emit(contacts, mover, other, other.position + n * other.radius, n, OFFSET_NEAREST, mvKeyTerm::MoverVelocity,
             mover.mesh->materialByte(t), nullptr, other.radius - d.length());
    }
}

void trianglesAgainstTriangles(mvContactBuffer& contacts, const mvContactSide& mover, const mvContactSide& other,
                               bool cornerFilter) {
    if (!hasTriangles(mover) || !hasTriangles(other)) return;
    forEachTriangle(other, [&](const mvPhysTriangle& ot) {
        const Triangle s = triangleOf(*other.mesh, ot);
        mvBoundingBox box;
        box.set(s.p0, s.p1, s.p2);
        uint8_t* otherMaterial = other.mesh->materialByte(ot);
        for (const mvPhysTriangle& mt : mover.mesh->triangles) {
            const Triangle m = triangleOf(*mover.mesh, mt);
            if (cornerFilter && !box.contains(m.p0) && !box.contains(m.p1) && !box.contains(m.p2)) continue;
            uint8_t* moverMaterial = mover.mesh->materialByte(mt);
            for (int32_t i = 0; i < 3; ++i) {
                const mvVector3 o = s.edgeOrigin(i);
                const mvVector3 d = s.edgeVector(i);
                const float a = intersectTriangle(m.e0(), m.e1(), o - m.p0, d);
                if (accepted(a))
                    emit(contacts, mover, other, o + d * a, m.back(), OFFSET_OTHER_EDGE_THROUGH_MOVER,
                         mvKeyTerm::MoverVelocity, moverMaterial, otherMaterial);
                const mvVector3 mo = m.edgeOrigin(i);
                const mvVector3 md = m.edgeVector(i);
                const float b = intersectTriangle(s.e0(), s.e1(), mo - s.p0, md);
                if (accepted(b))
                    emit(contacts, mover, other, mo + md * b, s.front(), OFFSET_MOVER_EDGE_THROUGH_TRIANGLE,
                         mvKeyTerm::MoverVelocity, moverMaterial, otherMaterial);
            }
        }
    });
}
