// mvBodyForce: the mix-in of a module that gives its owner body a lasting force at every update.
#pragma once

#include "core/mvVector3.h"

// A module that gives its owner body a lasting force through mvPhysObj::pull or pullSteady at
// every update (a wing, a rocket engine, a propeller), with the record of the force it gave the
// body at rest. When it stops giving it (it leaves the body, deleted or moved away, or is
// switched off), the body lets go of that force (mvPhysObj::removeChild, childSwitched).
struct mvBodyForce {
    virtual ~mvBodyForce() = default;
    mvVector3 held;
};
