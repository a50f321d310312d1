// Line, triangle and sphere queries of the collision code.
#include "core/mvGeometry.h"

#include <cmath>

namespace {

// Shared by the triangle and parallelogram tests: u and v are the crossing point's coordinates
// along e1 and e2.
float intersectPlanar(const mvVector3& e1, const mvVector3& e2, const mvVector3& s, const mvVector3& d,
                      bool triangle) {
    const float determinant = tripleProduct(d, e1, e2);
    if (determinant == 0) return -1;
    const float u = tripleProduct(d, s, e2) / determinant;
    if (u < 0 || u > 1) return -1;
    const float v = tripleProduct(d, e1, s) / determinant;
    if (v < 0 || v > 1 || (triangle && u + v > 1)) return -1;
    return -tripleProduct(s, e1, e2) / determinant;
}

// The point of the segment from p along e nearest to the origin (p itself when e is zero).
mvVector3 closestOnSegment(const mvVector3& p, const mvVector3& e) {
    const float ee = e.dot(e);
    if (!(ee > 0)) return p;
    const float g = -p.dot(e) / ee;
    if (g < 0) return p;
    if (g > 1) return p + e;
    return p + e * g;
}

// Keeps the candidate when it is strictly nearer; ties keep the earlier point.
void keepNearer(mvVector3& best, const mvVector3& candidate) {
    if (best.lengthSquared() > candidate.lengthSquared()) best = candidate;
}

} // namespace

float tripleProduct(const mvVector3& a, const mvVector3& b, const mvVector3& c) { return a.dot(b.cross(c)); }

float intersectTriangle(const mvVector3& e1, const mvVector3& e2, const mvVector3& s, const mvVector3& d) {
    return intersectPlanar(e1, e2, s, d, true);
}

float intersectParallelogram(const mvVector3& e1, const mvVector3& e2, const mvVector3& s, const mvVector3& d) {
    return intersectPlanar(e1, e2, s, d, false);
}

bool intersectSphere(const mvVector3& c, const mvVector3& d, float r, float& t1, float& t2) {
    const float a = d.dot(d);
    if (a == 0) return false;
    const float b = 2 * d.dot(c);
    const float k = c.dot(c) - r * r;
    const float discriminant = b * b - 4 * a * k;
    if (!(discriminant >= 0)) return false;
    const float q = std::sqrt(discriminant);
    t1 = (b + q) * (0.5f / a);
    t2 = (b - q) * (0.5f / a);
    return true;
}

mvVector3 closestPointOnTriangle(const mvVector3& a, const mvVector3& e0, const mvVector3& e1, uint8_t* clamped) {
    const float d0 = a.dot(e0), d1 = a.dot(e1);
    const float s00 = e0.dot(e0), s11 = e1.dot(e1), s01 = e0.dot(e1);
    const float denominator = s11 * s00 - s01 * s01;
    if (clamped) *clamped = 1;
    if (!(denominator > 0)) {
        // Degenerate (flat or zero edges): the nearest point of the three sides.
        mvVector3 best = closestOnSegment(a, e0);
        keepNearer(best, closestOnSegment(a, e1));
        keepNearer(best, closestOnSegment(a + e0, e1 - e0));
        return best;
    }
    const float u = (s01 * d1 - d0 * s11) / denominator;
    const float v = -(d1 + s01 * u) / s11;
    if (u >= 0 && v >= 0 && u + v <= 1) {
        if (clamped) *clamped = 0;
        return a + e0 * u + e1 * v;
    }
    mvVector3 best = a;
    if (u >= 0 || v >= 0) best = closestOnSegment(a + e0, e1 - e0);
    if (u < 0) keepNearer(best, closestOnSegment(a, e1));
    if (v < 0) keepNearer(best, closestOnSegment(a, e0));
    return best;
}
