// Geometric queries of the collision code: lines against triangles, parallelograms and
// spheres, and the point of a triangle nearest to a point. All take coordinates relative to a
// reference point the caller has subtracted.
#pragma once

#include <cstdint>

#include "core/mvVector3.h"

// a . (b x c): the determinant with a, b, c as rows.
float tripleProduct(const mvVector3& a, const mvVector3& b, const mvVector3& c);

// The parameter t where the line s + t*d crosses the triangle spanned by edges e1, e2 from its
// first vertex (s relative to that vertex), or -1 when it misses or runs parallel. t itself is
// not limited to [0, 1].
float intersectTriangle(const mvVector3& e1, const mvVector3& e2, const mvVector3& s, const mvVector3& d);
// As intersectTriangle, for the parallelogram spanned by e1 and e2.
float intersectParallelogram(const mvVector3& e1, const mvVector3& e2, const mvVector3& s, const mvVector3& d);

// Where the line t*d meets the sphere of radius r around c (c relative to the line start):
// true with t1 >= t2 (t2 entry, t1 exit); false, outputs untouched, for a miss or a zero d.
bool intersectSphere(const mvVector3& c, const mvVector3& d, float r, float& t1, float& t2);

// The point of the triangle (a, a + e0, a + e1) nearest to the origin. clamped (may be null)
// becomes 0 when that point is inside the triangle, 1 when it is on an edge or a corner.
mvVector3 closestPointOnTriangle(const mvVector3& a, const mvVector3& e0, const mvVector3& e1, uint8_t* clamped);
