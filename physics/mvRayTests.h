// The ray tests of the collision shapes: a bundle's rays against a box's faces, a sphere and
// triangles. Each keeps the nearest accepted fraction in best (which the caller starts at
// RAY_START_BEST) and fills hit for it; a one-sided bundle ignores surfaces facing away.
#pragma once

#include <cstdint>

#include "core/mvVector3.h"
#include "physics/mvCollisionShapes.h"

class mvPhysRay;

// The six faces of the box with these eight world corners; of equal fractions the first stays.
void rayAgainstBox(const mvPhysRay& bundle, const mvVector3* corners, float& best, mvRayHit& hit);
// The sphere, the exit root before the entry root; of equal fractions the last stays, so a
// two-sided ray that starts inside hits where it leaves.
void rayAgainstSphere(const mvPhysRay& bundle, const mvVector3& centre, float radius, float& best, mvRayHit& hit);
// One triangle of mesh; of equal fractions the first stays.
void rayAgainstTriangle(const mvPhysRay& bundle, const mvCollisionMesh& mesh, const mvPhysTriangle& triangle,
                        float& best, mvRayHit& hit);
// The answer of a ray test: -1 when nothing was accepted (best above 1), else best with hit's
// object set.
float rayResult(float best, mvRayHit& hit, mvCollisionObject* object);
