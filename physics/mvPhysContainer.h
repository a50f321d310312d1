// makePhysContainer: wraps a scene object in a new rigid body whose origin lies at the centre of
// the object's mesh box, leaving the object where it was in the world.
#pragma once

class mvModule;

// The body made around object (an mvObject) under the object's owner; null, creating nothing,
// for anything else.
mvModule* makePhysContainer(mvModule* object);
