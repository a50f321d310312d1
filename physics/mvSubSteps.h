// How a frame's time splits into physics sub-steps.
#pragma once

#include <cstdint>

struct mvSubSteps {
    int32_t count = 0;   // 0: no sub-step runs
    float length = 0;    // seconds per sub-step
};

// At most this many sub-steps run in one frame, whatever the time speed.
inline constexpr int32_t MAX_SUB_STEPS = 10000;

// T = dt * timeSpeed (float); n = trunc(T / stepTime) with the quotient of the two float values
// taken in double; 0 becomes one sub-step of length T, and each lasts T / n. Where the quotient
// exceeds MAX_SUB_STEPS the frame runs MAX_SUB_STEPS sub-steps of exactly stepTime and the rest
// of T is dropped, so no time speed stretches a sub-step. A negative T (time does not run
// backwards), a NaN quotient or one of -1 or less runs none.
mvSubSteps subStepsFor(float dt, float timeSpeed, float stepTime);
