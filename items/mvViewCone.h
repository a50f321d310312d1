// Culling of a bounding sphere against the camera's view cone, as the video device's view data
// describe it.
#pragma once

#include "core/mvVector3.h"

// Whether a sphere can be seen from eye looking along viewVector (its length the view distance)
// in a cone of slope tangent: the eye lies inside the sphere, or the sphere lies between the eye
// and the view distance and within the cone widened by its radius.
bool sphereInViewCone(const mvVector3& eye, const mvVector3& viewVector, float slope, const mvVector3& centre,
                      float radius);
