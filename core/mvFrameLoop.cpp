// The frame loop of the program entry.
#include "core/mvFrameLoop.h"

#include <cmath>

#include "core/mvInputReplay.h"
#include "platform/mvMessageQueue.h"

void mvSystemFrameClock::start() { timer = startTimer(); }

double mvSystemFrameClock::lap() { return lapTimer(timer); }

double mvSystemFrameClock::peek() { return peekTimer(timer); }

void mvSystemFrameClock::stop() { stopTimer(timer); }

void mvSystemFrameClock::sleep(int32_t milliseconds) { sleepMs(milliseconds); }

mvFrameLoop::mvFrameLoop(mvFrameClock& clock, mvFrameLoopSettings settings)
    : clock(clock), settings(settings) {}

float mvFrameLoop::clampFrameTime(double seconds) {
    float dt = static_cast<float>(seconds);
    if (dt > FRAME_TIME_MAX) dt = FRAME_TIME_MAX;
    if (!(dt >= FRAME_TIME_MIN)) dt = FRAME_TIME_MIN;
    return dt;
}

int32_t mvFrameLoop::limitSleepMs(float minFrameTime, double elapsed) {
    if (!(minFrameTime > 0) || !(minFrameTime > elapsed)) return 0;
    // A tiny "fpsLimit" makes minFrameTime huge or infinite: saturate before converting.
    double ms = std::trunc((static_cast<double>(minFrameTime) - elapsed) * 1000.0);
    if (!(ms < FRAME_SLEEP_MAX_MS)) return FRAME_SLEEP_MAX_MS;
    return static_cast<int32_t>(ms);
}

int64_t mvFrameLoop::run(const UpdateFn& update, const MinFrameTimeFn& minFrameTime) {
    int64_t frames = 0;
    clock.start();
    // A signal ends the run before the next update, even one that came during the start or
    // during the sleep of the frame-rate limit.
    while (!interruptRequested()) {
        double measured = clock.lap();
        float dt = clampFrameTime(settings.fixedStep ? *settings.fixedStep : measured);
        beginReplayFrame();
        bool goOn = update(dt);
        ++frames;
        if (!goOn || quitRequested()) break;
        if (settings.frameLimit > 0 && frames >= settings.frameLimit) break;
        // A fixed step makes the run deterministic; waiting would only slow it down.
        if (settings.fixedStep) continue;
        float limit = minFrameTime();
        if (limit > 0) {
            int32_t ms = limitSleepMs(limit, clock.peek());
            if (ms > 0) clock.sleep(ms);
        }
    }
    clock.stop();
    return frames;
}
