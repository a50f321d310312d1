// The view-cone test of bounding spheres.
#include "scene/mvCulling.h"

// Rejects a sphere only when it is surely outside the view cone, so some spheres just outside
// still pass.
bool isSphereVisible(const mvViewCone& cone, const mvVector3& centre, float radius, const mvDrawLimits& limits) {
    const mvVector3 toEye = cone.eye - centre;
    const float distanceSquared = toEye.lengthSquared();
    if (limits.apply) {
        if (distanceSquared > limits.maxDistance * limits.maxDistance) return false;
        if (distanceSquared < limits.minDistance * limits.minDistance) return false;
    }
    if (distanceSquared < radius * radius) return true;
    const float far = cone.viewVector.length();
    const float depth = -toEye.dot(cone.viewVector) / far;
    if (depth < -radius || depth - radius > far) return false;
    // The exact margin would be radius * sqrt(1 + slope²); this one is never smaller: slope 1,
    // depth 10, radius 2 give 14, not 12.83.
    const float limit = radius + cone.slope * (depth + radius * cone.slope);
    return cone.viewVector.lineDistanceSquared(toEye) <= limit * limit;
}
