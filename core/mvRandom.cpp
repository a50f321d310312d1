// The engine-wide pseudo-random generator.
#include "core/mvRandom.h"

namespace {
uint32_t randomState = 1;
}

void mvSrand(uint32_t seed) { randomState = seed; }

int32_t mvRand() {
    // Unsigned arithmetic wraps modulo 2^32; from state 1, the first mvRand call returns 41.
    randomState = randomState * 214013u + 2531011u;
    return static_cast<int32_t>((randomState >> 16) & 0x7FFF);
}
