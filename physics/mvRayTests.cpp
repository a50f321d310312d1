/*
 * Tests a bundle of rays against one box, sphere or triangle at a time and keeps the nearest
 * accepted hit. The running state is best and hit, which the caller passes from shape to shape.
 * Distances are multiples of each ray's direction vector, so best must start above 1 for rayResult
 * to recognise a miss.
 */
#include "physics/mvRayTests.h"

#include "core/mvConstants.h"
#include "core/mvGeometry.h"
#include "physics/mvPhysRay.h"

namespace {

bool facesRay(const mvPhysRay& bundle, const mvVector3& direction, const mvVector3& normal) {
    // A one-sided bundle takes a surface only from its front: direction (0,-1,0) on normal (0,1,0)
    // gives -1 and counts.
    return !bundle.oneSided || direction.dot(normal) < 0;
}

void accept(float s, int32_t ray, const mvVector3& normal, int32_t material, float& best, mvRayHit& hit) {
    best = s;
    hit.rayIndex = ray;
    hit.normal = normal;
    hit.materialIndex = material;
}

} // namespace

void rayAgainstBox(const mvPhysRay& bundle, const mvVector3* corners, float& best, mvRayHit& hit) {
    for (int32_t f = 0; f < 6; ++f) {
        const mvVector3& a = corners[BOX_FACES[f][0]];
        const mvVector3 e0 = corners[BOX_FACES[f][1]] - a;
        const mvVector3 e1 = corners[BOX_FACES[f][2]] - a;
        // The cross order is the reverse of the triangle test's and goes with the winding in
        // BOX_FACES; swapping it alone would flip which side one-sided rays hit.
        const mvVector3 n = e1.cross(e0).normalized();
        for (int32_t i = 0; i < bundle.count; ++i) {
            const mvVector3& start = bundle.worldStarts[size_t(i)];
            const mvVector3& d = bundle.worldDirections[size_t(i)];
            const float s = intersectParallelogram(e0, e1, start - a, d);
            if (s >= 0 && s < best && facesRay(bundle, d, n)) accept(s, i, n, 0, best, hit);
        }
    }
}

void rayAgainstSphere(const mvPhysRay& bundle, const mvVector3& centre, float radius, float& best, mvRayHit& hit) {
    for (int32_t i = 0; i < bundle.count; ++i) {
        const mvVector3& start = bundle.worldStarts[size_t(i)];
        const mvVector3& d = bundle.worldDirections[size_t(i)];
        float exit = 0, entry = 0;
        if (!intersectSphere(centre - start, d, radius, exit, entry)) continue;
        // Either order yields the nearer crossing: 1.0 is replaced by 0.5, while after 0.5 the 1.0
        // fails against best.
        for (const float s : {exit, entry}) {
            if (!(s >= 0 && s <= best)) continue;
            const mvVector3 n = (start + d * s - centre).normalized();
            if (facesRay(bundle, d, n)) accept(s, i, n, 0, best, hit);
        }
    }
}

void rayAgainstTriangle(const mvPhysRay& bundle, const mvCollisionMesh& mesh, const mvPhysTriangle& triangle,
                        float& best, mvRayHit& hit) {
    const mvVector3& p0 = mesh.corner(triangle, 0);
    const mvVector3 e0 = mesh.corner(triangle, 1) - p0;
    const mvVector3 e1 = mesh.corner(triangle, 2) - p0;
    const mvVector3 n = e0.cross(e1).normalized();
    for (int32_t i = 0; i < bundle.count; ++i) {
        const mvVector3& d = bundle.worldDirections[size_t(i)];
        const float s = intersectTriangle(e0, e1, bundle.worldStarts[size_t(i)] - p0, d);
        // The strict comparison keeps the earlier hit on a tie.
        if (s >= 0 && s < best && facesRay(bundle, d, n)) accept(s, i, n, triangle.material, best, hit);
    }
}

float rayResult(float best, mvRayHit& hit, mvCollisionObject* object) {
    // Hits past the ray's end count as misses; -1 cannot clash with a hit, whose s is at least 0.
    if (best > 1) return -1;
    hit.object = object;
    return best;
}
