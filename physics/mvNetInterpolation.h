// mvNetInterpolation: how a network-driven body moves between two received states. Owned by the
// body, created by the first state it reads.
#pragma once

#include "core/mvQuaternion.h"
#include "core/mvVector3.h"

struct mvNetInterpolation {
    mvVector3 fromPosition;
    mvVector3 toPosition;
    mvQuaternion fromOrientation;
    mvQuaternion toOrientation;
    // The target before this one: past the target the body goes on as it moved from there to
    // the target, never along the correction from where it was shown (which would swing it
    // further at every late state).
    mvVector3 previousPosition;
    mvQuaternion previousOrientation;
    // 1 / interval of the last state, per second.
    float rate = 0;
    // 0 when a state arrives; 1 at the target; up to 3 extrapolates.
    float progress = 0;
};
