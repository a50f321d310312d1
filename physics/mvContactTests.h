// The contact tests of a moving body (the mover) against another collision object, on the
// shapes each side's last prediction left: a sphere, the eight world corners of a box, or world
// triangles. Rigid bodies and static meshes answer the physics world's questions through these;
// the generation order (which decides what a full buffer drops) is the loops' order below.
#pragma once

#include "core/mvVector3.h"
#include "physics/mvCollisionShapes.h"

// One side of a contact test.
struct mvContactSide {
    mvCollisionObject* object = nullptr;  // the object the contacts name (mover: its body)
    mvPhysObj* body = nullptr;            // the mover's body, for the contact record
    mvVector3 position;                   // published position
    mvVector3 centre;                     // predicted centre (the mover's integrated position)
    float radius = 0;
    mvVector3 velocity;                   // point velocity: velocity + lever x angularVelocity
    mvVector3 angularVelocity;
    mvCollisionMesh* mesh = nullptr;      // box corners or triangles, in world coordinates
    const mvTriangleList* candidates = nullptr;  // triangles to test; null: every triangle
    mvVector3 up;                         // unit, against the mover's gravity; zero when none

    mvVector3 pointVelocity(const mvVector3& lever) const { return velocity + lever.cross(angularVelocity); }
};

// How a contact's sort key is made from its kind's offset.
enum class mvKeyTerm {
    MoverVelocity,     // offset + n . mover's point velocity
    RelativeVelocity,  // offset + n . (mover's - other's point velocity)
    None,              // the offset alone
};

// The least overlap of two box sides over their six face axes, with that axis pointing from the
// other toward the mover. Boxes apart on some axis give depth 0 and the first such axis.
struct mvOverlap {
    float depth = 0;
    mvVector3 axis;
};
mvOverlap leastOverlap(const mvContactSide& mover, const mvContactSide& other);

// Sphere mover against a sphere: overlap of the mover's predicted centre; normal from the
// other's position to the mover's, point on the other's surface.
void sphereAgainstSphere(mvContactBuffer& contacts, const mvContactSide& mover, const mvContactSide& other,
                         float offset, mvKeyTerm key);
// Sphere mover against the twelve face triangles of the other's box.
void sphereAgainstBox(mvContactBuffer& contacts, const mvContactSide& mover, const mvContactSide& other);
// Sphere mover against the other's triangles.
void sphereAgainstTriangles(mvContactBuffer& contacts, const mvContactSide& mover, const mvContactSide& other);
// Box mover's face triangles against the other's sphere.
void boxAgainstSphere(mvContactBuffer& contacts, const mvContactSide& mover, const mvContactSide& other);
// Box against box: each face of the other and, inside, each edge: the mover's edge through the
// other's face (-5000), then the other's edge through the mover's face (-4000). Boxes that
// overlap deeply give one contact along their axis of least overlap instead (-5000).
void boxAgainstBox(mvContactBuffer& contacts, const mvContactSide& mover, const mvContactSide& other);
// Box mover against triangles: per triangle, the box edges through it (-3000), then its edges
// through the box faces (-2000). A triangle that rises no more than a resting overlap above the
// box's underside along the mover's up (the side of a floor tile level with the one it rests
// on) is no wall: the box rests across its top edge.
void boxAgainstTriangles(mvContactBuffer& contacts, const mvContactSide& mover, const mvContactSide& other);
// Mesh mover against a box: per mover triangle, the box edges through it (-3000), then its edges
// through the box faces (-2000).
void trianglesAgainstBox(mvContactBuffer& contacts, const mvContactSide& mover, const mvContactSide& other);
// Mesh mover's triangles against the other's sphere.
void trianglesAgainstSphere(mvContactBuffer& contacts, const mvContactSide& mover, const mvContactSide& other);
// Mesh against mesh: per other triangle and mover triangle, for each edge index, the other's
// edge through the mover's triangle (0), then the mover's edge through the other's (-1000).
// cornerFilter: skip pairs where no mover corner lies in the other triangle's box.
void trianglesAgainstTriangles(mvContactBuffer& contacts, const mvContactSide& mover, const mvContactSide& other,
                               bool cornerFilter);
