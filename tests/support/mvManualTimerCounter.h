// Drives the stopwatches by hand: while it lives, the timer counter moves only when advanced.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/mvSystem.h"

class mvManualTimerCounter {
public:
    static constexpr int64_t FREQUENCY = 1000000;

    mvManualTimerCounter() { setTimerCounter([this] { return count; }, FREQUENCY); }
    ~mvManualTimerCounter() { setTimerCounter({}, 0); }
    mvManualTimerCounter(const mvManualTimerCounter&) = delete;
    mvManualTimerCounter& operator=(const mvManualTimerCounter&) = delete;

    void advanceSeconds(double seconds) { count += std::llround(seconds * double(FREQUENCY)); }

    int64_t count = 0;
};
