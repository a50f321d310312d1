/*
 * Tests a bounding sphere against a view cone in steps: eye inside the sphere, then distance along
 * the view, then distance from the axis.
 */
#include "items/mvViewCone.h"

bool sphereInViewCone(const mvVector3& eye, const mvVector3& viewVector, float slope, const mvVector3& centre,
                      float radius) {
    const mvVector3 d = eye - centre;
    if (d.lengthSquared() < radius * radius) return true;
    const float viewDistance = viewVector.length();
    // Written as a negation so that a NaN length is refused along with zero.
    if (!(viewDistance > 0)) return false;
    const float ahead = -d.dot(viewVector) / viewDistance;
    if (ahead < -radius || ahead - radius > viewDistance) return false;
    // With radius 1, slope 1 and ahead 10 the limit is 1 + 1 * (10 + 1) = 12.
    const float coneRadius = radius + slope * (ahead + radius * slope);
    return !(viewVector.lineDistanceSquared(d) > coneRadius * coneRadius);
}
