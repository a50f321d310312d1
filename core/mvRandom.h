// The engine-wide pseudo-random generator (a linear congruential generator, 0 to 32767).
#pragma once

#include <cstdint>

inline constexpr int32_t MV_RAND_MAX = 32767;

void mvSrand(uint32_t seed);

// Next number in 0..MV_RAND_MAX.
int32_t mvRand();
