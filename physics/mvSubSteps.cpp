#include "physics/mvSubSteps.h"

#include <cmath>

mvSubSteps subStepsFor(float dt, float timeSpeed, float stepTime) {
    const float total = dt * timeSpeed;
    // An infinite time (an infinite time speed) has no length to split: it runs none, like NaN.
    if (std::isinf(total)) return {};
    double quotient = double(total) / double(stepTime);
    if (std::isnan(quotient) || quotient <= -1) return {};
    if (quotient > MAX_SUB_STEPS) quotient = MAX_SUB_STEPS;
    int32_t count = int32_t(quotient);
    if (count == 0) count = 1;
    return {count, total / float(count)};
}
