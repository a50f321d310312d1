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
// taken in double, at most MAX_SUB_STEPS; 0 becomes one sub-step of length T. A quotient of -1 or
// less, or NaN, runs none, and so does an infinite T.
mvSubSteps subStepsFor(float dt, float timeSpeed, float stepTime);
