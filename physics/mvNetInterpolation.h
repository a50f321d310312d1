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
    // Where the body goes on from: past the target it goes on as it moved from here to the
    // target, never along the correction from where it was shown (which would swing it further
    // at every late state). The target before this one, moved toward the target where the body
    // moved faster than in the step before (a jump is no speed to go on with).
    mvVector3 previousPosition;
    mvQuaternion previousOrientation;
    // Speed and turning speed, per second, that the body may go on with past the target: the last
    // step's, grown from those allowed before by no more than a body could speed up; -1 before a
    // step (the first is taken as it comes).
    float stepSpeed = -1;
    float turnSpeed = -1;
    // 1 / interval of the last state, per second.
    float rate = 0;
    // 0 when a state arrives; 1 at the target; up to 3 extrapolates.
    float progress = 0;
};
