// The view-cone test of objects and splits: a pure function of the camera's view data and a
// bounding sphere, so it is tested without a video device.
#pragma once

#include "core/mvVector3.h"

struct mvViewCone {
    mvVector3 eye;         // eye position
    mvVector3 viewVector;  // from the eye to the far point: |viewVector| is the far distance
    float slope;           // tangent of the half angle of a cone around the view frustum
};

// Draw limits of an object; splits have none.
struct mvDrawLimits {
    float minDistance = 0;
    float maxDistance = 1e16f;
    bool apply = false;
};

// Whether a sphere (centre, radius) may be visible: the draw limits first (both inclusive), then
// the eye inside the sphere, then depth along the view and distance from the view axis against
// the widened cone. One square root per call, after the cheap tests. Inline: the draw walk asks
// it for every object of every frame.
inline bool isSphereVisible(const mvViewCone& cone, const mvVector3& centre, float radius, const mvDrawLimits& limits) {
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
    const float limit = radius + cone.slope * (depth + radius * cone.slope);
    return cone.viewVector.lineDistanceSquared(toEye) <= limit * limit;
}
