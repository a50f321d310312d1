// The split of a frame into physics sub-steps.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "physics/mvSubSteps.h"

namespace {

struct SubStepCase {
    float dt, timeSpeed, stepTime;
    int32_t count;
    float length;
};

TEST(SubSteps, TableOfFrames) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const SubStepCase cases[] = {
        {0.05f, 1, 0.002f, 24, 0.05f / 24},          // 0.05 / 0.002 of the float values is just below 25
        {1.0f / 60, 1, 0.002f, 8, (1.0f / 60) / 8},
        {0.02f, 1, 0.002f, 9, 0.02f / 9},
        {0.0001f, 1, 0.002f, 1, 0.0001f},            // shorter than a step: one of that length
        {0.05f, 0, 0.002f, 1, 0},                    // time stands still: one of length 0
        {0.05f, -1, 0.002f, 0, 0},                   // a negative time runs none
        {0.05f, -0.01f, 0.002f, 0, 0},
        {0.05f, -inf, 0.002f, 0, 0},
        {0.05f, nan, 0.002f, 0, 0},
        {0.05f, 400, 0.002f, 9999, 20.0f / 9999},    // 20 / 0.002 of the float values is just below 10,000
        {0.05f, 1e5f, 0.002f, MAX_SUB_STEPS, 0.002f},  // past the cap: steps of the step, the rest dropped
        {0.05f, 1e9f, 0.002f, MAX_SUB_STEPS, 0.002f},
        {0.05f, inf, 0.002f, MAX_SUB_STEPS, 0.002f},
        {0.05f, 1, 1e-9f, MAX_SUB_STEPS, 1e-9f},     // "targetFPS" 1e9: slower, never stretched
        {0.05f, 1, -0.002f, 0, 0},                   // a negative step: a quotient of -1 or less
        {0.05f, 1, 0.01f, 5, 0.01f},                 // "targetFPS" 100
        {0.0f, 1, 0.0f, 0, 0},                       // 0 / 0
        {0.015625f, 1, 1.0f / 512, 8, 1.0f / 512},   // the script tests' fixed step
    };
    for (const SubStepCase& c : cases) {
        const mvSubSteps steps = subStepsFor(c.dt, c.timeSpeed, c.stepTime);
        EXPECT_EQ(steps.count, c.count) << c.dt << " x " << c.timeSpeed << " / " << c.stepTime;
        if (steps.count) {
            EXPECT_FLOAT_EQ(steps.length, c.length) << c.dt << " x " << c.timeSpeed;
        }
    }
}

} // namespace
