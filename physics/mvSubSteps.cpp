#include "physics/mvSubSteps.h"

#include <cmath>

mvSubSteps subStepsFor(float dt, float timeSpeed, float stepTime) {
    const float total = dt * timeSpeed;
    // Contacts cannot be undone: a negative sub-step sinks resting bodies into their ground.
    if (total < 0) return {};
    const double quotient = double(total) / double(stepTime);
    if (std::isnan(quotient) || quotient <= -1) return {};
    // A frame holds at most MAX_SUB_STEPS steps: a longer one, an infinite one included, loses
    // the rest of its time instead of stretching the steps until the world flies apart.
    if (quotient > MAX_SUB_STEPS) return {MAX_SUB_STEPS, stepTime};
    int32_t count = int32_t(quotient);
    if (count == 0) count = 1;
    return {count, total / float(count)};
}
