// The frame loop of the program entry: measures each frame, clamps the step, updates the tree
// and keeps the frame-rate limit. Time and sleep come from an mvFrameClock so tests can fake them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/mvSystem.h"

// Bounds of the step handed to the root's update, in seconds.
inline constexpr float FRAME_TIME_MIN = 0.0001f;
inline constexpr float FRAME_TIME_MAX = 0.05f;
// Longest single sleep of the frame-rate limit, in milliseconds.
inline constexpr int32_t FRAME_SLEEP_MAX_MS = 1000;

// Stopwatch and sleeper of the frame loop.
class mvFrameClock {
public:
    virtual ~mvFrameClock() = default;
    virtual void start() = 0;
    // Seconds since the start or the previous lap; the stopwatch restarts.
    virtual double lap() = 0;
    // Seconds since the start or the previous lap; nothing changes.
    virtual double peek() = 0;
    virtual void stop() = 0;
    virtual void sleep(int32_t milliseconds) = 0;
};

// The engine's frame clock: the platform's high-resolution stopwatch and sleepMs.
class mvSystemFrameClock : public mvFrameClock {
public:
    void start() override;
    double lap() override;
    double peek() override;
    void stop() override;
    void sleep(int32_t milliseconds) override;

private:
    mvTimer timer;
};

// How a run is driven, from the switches beside "-i".
struct mvFrameLoopSettings {
    int64_t frameLimit = 0;           // frames to run before the loop ends; 0 = no limit
    std::optional<float> fixedStep;   // every frame gets this step instead of the measured one
};

class mvFrameLoop {
public:
    using UpdateFn = std::function<bool(float dt)>;
    using MinFrameTimeFn = std::function<float()>;

    mvFrameLoop(mvFrameClock& clock, mvFrameLoopSettings settings);

    // Runs frames until update returns false, a quit is requested (requestQuit: the `quit`
    // builtin, SIGINT, SIGTERM) or the frame limit is reached; a quit ends the loop after the
    // current frame, and an interrupt (SIGINT, SIGTERM) is also looked at before each update,
    // so that no update starts after one. Returns the number of frames run.
    int64_t run(const UpdateFn& update, const MinFrameTimeFn& minFrameTime);

    // The measured step clamped to FRAME_TIME_MIN..FRAME_TIME_MAX (NaN gives the minimum).
    static float clampFrameTime(double seconds);
    // Milliseconds to sleep after a frame that took elapsed seconds under a limit of
    // minFrameTime seconds per frame: truncated, 0 without a limit, at most FRAME_SLEEP_MAX_MS.
    static int32_t limitSleepMs(float minFrameTime, double elapsed);

private:
    mvFrameClock& clock;
    mvFrameLoopSettings settings;
};
