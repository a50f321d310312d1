#include "physics/mvContactTests.h"

#include "core/mvConstants.h"
#include "core/mvGeometry.h"

namespace {

constexpr float OFFSET_BOX_EDGE_THROUGH_OTHER_FACE = -5000;
constexpr float OFFSET_OTHER_EDGE_THROUGH_BOX_FACE = -4000;
constexpr float OFFSET_NEAREST = -3000;
constexpr float OFFSET_EDGE_THROUGH_BOX_FACE = -2000;
constexpr float OFFSET_MOVER_EDGE_THROUGH_TRIANGLE = -1000;
constexpr float OFFSET_OTHER_EDGE_THROUGH_MOVER = 0;

void emit(mvContactBuffer& contacts, const mvContactSide& mover, const mvContactSide& other, const mvVector3& point,
          const mvVector3& normal, float offset, mvKeyTerm key, uint8_t* moverMaterial, uint8_t* otherMaterial) {
    mvContact* contact = contacts.append();
    if (!contact) return;
    const mvVector3 n = normal.normalized();
    float sortKey = offset;
    if (key != mvKeyTerm::None) {
        mvVector3 velocity = mover.pointVelocity(point - mover.position);
        if (key == mvKeyTerm::RelativeVelocity) velocity -= other.pointVelocity(point - other.position);
        sortKey = offset + n.dot(velocity);
    }
    *contact = {sortKey, point, n, mover.body, moverMaterial, other.object, otherMaterial};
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

bool accepted(float s) { return s >= 0 && s <= 1; }

} // namespace

void sphereAgainstSphere(mvContactBuffer& contacts, const mvContactSide& mover, const mvContactSide& other,
                         float offset, mvKeyTerm key) {
    const float reach = other.radius + mover.radius;
    if (!((mover.centre - other.position).lengthSquared() < reach * reach)) return;
    const mvVector3 n = (mover.position - other.position).normalized();
    emit(contacts, mover, other, other.position + n * other.radius, n, offset, key, nullptr, nullptr);
}

void sphereAgainstBox(mvContactBuffer& contacts, const mvContactSide& mover, const mvContactSide& other) {
    const mvVector3* corners = cornersOf(other);
    if (!corners) return;
    const float r2 = mover.radius * mover.radius;
    forEachFaceTriangle(corners, mover.centre, [&](const Face& face, const mvVector3& d, uint8_t clamped) {
        if (!(d.lengthSquared() < r2)) return;
        const mvVector3 n = (clamped ? -d : face.outward()).normalized();
        emit(contacts, mover, other, mover.position - n * mover.radius, n, OFFSET_NEAREST, mvKeyTerm::MoverVelocity,
             nullptr, nullptr);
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
        const mvVector3 n = (clamped ? -d : s.front()).normalized();
        emit(contacts, mover, other, mover.position - n * mover.radius, n, OFFSET_NEAREST, mvKeyTerm::MoverVelocity,
             nullptr, other.mesh->materialByte(t));
    });
}

void boxAgainstSphere(mvContactBuffer& contacts, const mvContactSide& mover, const mvContactSide& other) {
    const mvVector3* corners = cornersOf(mover);
    if (!corners) return;
    const float r2 = other.radius * other.radius;
    forEachFaceTriangle(corners, other.position, [&](const Face& face, const mvVector3& d, uint8_t clamped) {
        if (!(d.lengthSquared() < r2)) return;
        const mvVector3 n = (clamped ? d : face.inward()).normalized();
        emit(contacts, mover, other, other.position + n * other.radius, n, OFFSET_NEAREST, mvKeyTerm::MoverVelocity,
             nullptr, nullptr);
    });
}

void boxAgainstBox(mvContactBuffer& contacts, const mvContactSide& mover, const mvContactSide& other) {
    const mvVector3* m = cornersOf(mover);
    const mvVector3* b = cornersOf(other);
    if (!m || !b) return;
    for (int32_t f = 0; f < 6; ++f) {
        const Face otherFace = faceOf(b, f);
        const Face moverFace = faceOf(m, f);
        for (int32_t k = 0; k < 12; ++k) {
            const mvVector3& ms = m[BOX_EDGES[k][0]];
            const mvVector3 mv = m[BOX_EDGES[k][1]] - ms;
            const float s1 = intersectParallelogram(otherFace.e0, otherFace.e1, ms - otherFace.a, mv);
            if (accepted(s1))
                emit(contacts, mover, other, ms + mv * s1, otherFace.outward(), OFFSET_BOX_EDGE_THROUGH_OTHER_FACE,
                     mvKeyTerm::RelativeVelocity, nullptr, nullptr);
            const mvVector3& bs = b[BOX_EDGES[k][0]];
            const mvVector3 bv = b[BOX_EDGES[k][1]] - bs;
            const float s2 = intersectParallelogram(moverFace.e0, moverFace.e1, bs - moverFace.a, bv);
            if (accepted(s2))
                emit(contacts, mover, other, bs + bv * s2, moverFace.inward(), OFFSET_OTHER_EDGE_THROUGH_BOX_FACE,
                     mvKeyTerm::RelativeVelocity, nullptr, nullptr);
        }
    }
}

void boxAgainstTriangles(mvContactBuffer& contacts, const mvContactSide& mover, const mvContactSide& other) {
    const mvVector3* m = cornersOf(mover);
    if (!m || !hasTriangles(other)) return;
    forEachTriangle(other, [&](const mvPhysTriangle& t) {
        const Triangle s = triangleOf(*other.mesh, t);
        uint8_t* material = other.mesh->materialByte(t);
        for (int32_t k = 0; k < 12; ++k) {
            const mvVector3& a = m[BOX_EDGES[k][0]];
            const mvVector3 v = m[BOX_EDGES[k][1]] - a;
            const float at = intersectTriangle(s.e0(), s.e1(), a - s.p0, v);
            if (accepted(at))
                emit(contacts, mover, other, a + v * at, s.front(), OFFSET_NEAREST, mvKeyTerm::MoverVelocity, nullptr,
                     material);
        }
        for (int32_t f = 0; f < 6; ++f) {
            const Face face = faceOf(m, f);
            for (int32_t i = 0; i < 3; ++i) {
                const mvVector3 o = s.edgeOrigin(i);
                const mvVector3 d = s.edgeVector(i);
                const float at = intersectParallelogram(face.e0, face.e1, o - face.a, d);
                if (accepted(at))
                    emit(contacts, mover, other, o + d * at, face.inward(), OFFSET_EDGE_THROUGH_BOX_FACE,
                         mvKeyTerm::MoverVelocity, nullptr, material);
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
        const mvVector3 n = (clamped ? d : s.back()).normalized();
        emit(contacts, mover, other, other.position + n * other.radius, n, OFFSET_NEAREST, mvKeyTerm::MoverVelocity,
             mover.mesh->materialByte(t), nullptr);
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
