// Frame loop: step clamps, the frame-rate limit sleep, fixed steps, frame limits, quits and
// interrupts.
#include <vector>

#include <gtest/gtest.h>

#include "core/mvFrameLoop.h"
#include "core/mvRunOptions.h"
#include "platform/mvMessageQueue.h"

namespace {

// A clock whose time moves only when the test (or a sleep) moves it.
class FakeClock : public mvFrameClock {
public:
    // Time is in seconds, while sleep() takes whole milliseconds and divides by 1000 to move it.
    double now = 0;
    double lastLap = 0;
    bool running = false;
    int peeks = 0;
    std::vector<int32_t> sleeps;

    void start() override {
        running = true;
        lastLap = now;
    }
    // Returns the seconds since start() or the previous lap and makes this moment the new base, so
    // time between two laps is counted once.
    double lap() override {
        double s = now - lastLap;
        lastLap = now;
        return s;
    }
    // Reads the same span as lap() but leaves the base alone, so a look in the middle of a frame
    // does not shorten the next measured step.
    double peek() override {
        ++peeks;
        return now - lastLap;
    }
    void stop() override { running = false; }
    // Moves the clock by the requested time, so the next lap() includes the sleep as it would
    // after a real wait: 13 ms adds 0.013 s.
    void sleep(int32_t ms) override {
        sleeps.push_back(ms);
        now += ms / 1000.0;
    }
};

struct LoopRun {
    std::vector<float> steps;
    std::vector<int32_t> sleeps;
    int peeks = 0;
};

// Runs frames whose updates take the given seconds each; the last one ends the loop.
LoopRun runFrames(const std::vector<double>& updateSeconds, float minFrameTime,
                  mvFrameLoopSettings settings = {}) {
    FakeClock clock;
    LoopRun result;
    mvFrameLoop loop(clock, settings);
    size_t frame = 0;
    loop.run(
        [&](float dt) {
            // The step is stored before this update's time is added, so updateSeconds[i] shows up
            // in steps[i + 1] and the last entry in no step at all.
            result.steps.push_back(dt);
            clock.now += updateSeconds[frame];
            // True while another entry remains. The list needs at least one entry, because the
            // first update reads element 0 before this check.
            return ++frame < updateSeconds.size();
        },
        [&] { return minFrameTime; });
    EXPECT_FALSE(clock.running);
    result.sleeps = clock.sleeps;
    result.peeks = clock.peeks;
    return result;
}

} // namespace

// Steps are held between 0.0001 and 0.05 s. Zero, negative and NaN input must land on the lower
// bound, so that an update gets a positive, finite step.
TEST(FrameLoop, ClampsTheStep) {
    struct Case {
        double seconds;
        float dt;
    } cases[] = {
        {0.2, 0.05f},     {0.05, 0.05f},   {0.016, 0.016f},  {0.0001, 0.0001f},
        {0.00005, 0.0001f}, {0.0, 0.0001f}, {-1.0, 0.0001f}, {1e300, 0.05f},
        {std::numeric_limits<double>::quiet_NaN(), 0.0001f},
    };
    for (const Case& c : cases) EXPECT_EQ(c.dt, mvFrameLoop::clampFrameTime(c.seconds)) << c.seconds;
}

// The sleep is the rest of the minimum frame time in whole milliseconds: 0.02 s less 0.0065 s
// leaves about 13.5 ms and gives 13. Huge and infinite limits stop at FRAME_SLEEP_MAX_MS; NaN,
// negative and used-up limits give 0.
TEST(FrameLoop, LimitSleep) {
    struct Case {
        float minFrameTime;
        double elapsed;
        int32_t ms;
    } cases[] = {
        {0.02f, 0.0065, 13},  // fpsLimit 50 after a 6.5 ms update
        {0.02f, 0.025, 0},    // the update took longer than the limit
        {0.02f, 0.02, 0},     {0.0f, 0.0, 0},  // no limit
        {1e30f, 0.0, FRAME_SLEEP_MAX_MS},      // fpsLimit 1e-30
        {std::numeric_limits<float>::infinity(), 0.0, FRAME_SLEEP_MAX_MS},
        {std::numeric_limits<float>::quiet_NaN(), 0.0, 0},
        {-1.0f, 0.0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.ms, mvFrameLoop::limitSleepMs(c.minFrameTime, c.elapsed)) << c.minFrameTime;
}

TEST(FrameLoop, MeasuredStepsAreClamped) {
    LoopRun run = runFrames({0.2, 0.00005, 0.01, 0.0}, 0);
    // The first lap follows start() with no time passed, so its 0 s is raised to 0.0001. Then 0.2
    // is cut to 0.05, 0.00005 is raised to 0.0001, and 0.01 passes unchanged.
    EXPECT_EQ((std::vector<float>{0.0001f, 0.05f, 0.0001f, 0.01f}), run.steps);
}

TEST(FrameLoop, SleepsWhatIsLeftOfTheLimit) {
    LoopRun run = runFrames({0.0065, 0.025, 0.0065, 0.0}, 0.02f);
    // No sleep after the long update, none after the update that ends the loop.
    EXPECT_EQ((std::vector<int32_t>{13, 13}), run.sleeps);
}

TEST(FrameLoop, NeverSleepsOrPeeksWithoutALimit) {
    // With a limit of 0 there is nothing to wait for, so the loop must not even read the clock in
    // the middle of a frame.
    LoopRun run = runFrames({0.0, 0.0, 0.0}, 0);
    EXPECT_TRUE(run.sleeps.empty());
    EXPECT_EQ(0, run.peeks);
}

TEST(FrameLoop, FixedStepIsClampedAndNeverSleeps) {
    // The settings are the frame limit, where 0 sets none, then the fixed step. The 0.02 s limit
    // that causes sleeps in measured mode has no effect here.
    LoopRun run = runFrames({0.0, 0.0, 0.0}, 0.02f, {0, 0.2f});
    EXPECT_EQ((std::vector<float>{0.05f, 0.05f, 0.05f}), run.steps);
    EXPECT_TRUE(run.sleeps.empty());
    // The first update takes 0.3 s of clock time, yet the second step is still 0.01: a fixed step
    // does not depend on the clock.
    run = runFrames({0.3, 0.0}, 0, {0, 0.01f});
    EXPECT_EQ((std::vector<float>{0.01f, 0.01f}), run.steps);
}

TEST(FrameLoop, FrameLimitEndsTheLoop) {
    FakeClock clock;
    mvFrameLoop loop(clock, {5, std::nullopt});
    int updates = 0;
    // The callback would go on to 100 updates, so only the limit of 5 can end this run. The return
    // value is the number of frames run.
    EXPECT_EQ(5, loop.run([&](float) { return ++updates < 100; }, [] { return 0.0f; }));
    EXPECT_EQ(5, updates);
}

TEST(FrameLoop, PostedQuitEndsAfterTheCurrentFrame) {
    FakeClock clock;
    mvFrameLoop loop(clock, {});
    int updates = 0;
    EXPECT_EQ(3, loop.run(
                     [&](float) {
                         // The quit is posted inside the third update, which still returns true,
                         // so the end must come from the queue. That frame is counted in the
                         // result.
                         if (++updates == 3) requestQuit();
                         return true;
                     },
                     [] { return 0.0f; }));
    // The message queue outlives this test's loop, so it is emptied here to keep the quit out of
    // later tests.
    clearMessages();
}

// An interrupt (what SIGINT and SIGTERM raise) starts no further update: one raised before the
// loop runs none, one raised in the frame-rate limit's sleep none after that sleep.
TEST(FrameLoop, InterruptStartsNoFurtherUpdate) {
    class InterruptingClock : public FakeClock {
    public:
        void sleep(int32_t ms) override {
            // Time moves first and the interrupt follows, as if the signal came just before the
            // wait ended.
            FakeClock::sleep(ms);
            requestInterrupt();
        }
    };
    struct Case {
        const char* name;
        bool before;
        int64_t frames;
    };
    // In the second case the update takes no time, so the 0.02 s limit forces a sleep after frame
    // one. The interrupt raised there must stop frame two.
    for (const Case c : {Case{"before the loop", true, 0}, Case{"in the sleep", false, 1}}) {
        InterruptingClock clock;
        mvFrameLoop loop(clock, {});
        if (c.before) requestInterrupt();
        int64_t updates = 0;
        EXPECT_EQ(c.frames, loop.run([&](float) { return ++updates < 100; }, [] { return 0.02f; }))
            << c.name;
        EXPECT_EQ(c.frames, updates) << c.name;
        EXPECT_FALSE(clock.running) << c.name;
        // An interrupt left over from the first case would make the second run 0 frames instead of
        // 1.
        clearMessages();
    }
}

TEST(RunOptions, ParsesTheEngineSwitches) {
    // The word after "-i" is taken as the script name even when it looks like a switch, so the
    // first "--frames" is a value and only the second one sets the limit to 7.
    const char* argv[] = {"mvengine", "--headless", "-i", "--frames", "--frames", "7",
                          "--step", "0.02", "--screenshot", "last.png"};
    mvRunOptions options;
    std::string error;
    ASSERT_TRUE(parseRunOptions(10, argv, options, error)) << error;
    EXPECT_TRUE(options.headless);
    EXPECT_EQ("--frames", options.startScript);
    EXPECT_EQ("last.png", options.screenshot);
    EXPECT_EQ(7, options.loop.frameLimit);
    // If no step was parsed, the fallback of -1 makes the comparison fail instead of reading an
    // empty optional.
    EXPECT_EQ(0.02f, options.loop.fixedStep.value_or(-1));
}

TEST(RunOptions, RefusesMalformedValues) {
    // Covers values that are missing, zero or negative, followed by stray characters ("5x"), not
    // finite, or empty.
    const std::vector<std::vector<const char*>> cases = {
        {"mvengine", "--frames"},         {"mvengine", "--frames", "0"},
        {"mvengine", "--frames", "-3"},   {"mvengine", "--frames", "5x"},
        {"mvengine", "--step"},           {"mvengine", "--step", "-0.1"},
        {"mvengine", "--step", "nan"},    {"mvengine", "--step", "inf"},
        {"mvengine", "--screenshot"},     {"mvengine", "--screenshot", ""},
    };
    for (const auto& argv : cases) {
        // Fresh objects for each case, so an error text from an earlier one cannot satisfy the
        // check below.
        mvRunOptions options;
        std::string error;
        EXPECT_FALSE(parseRunOptions(static_cast<int>(argv.size()), argv.data(), options, error))
            << argv.back();
        EXPECT_FALSE(error.empty());
    }
}
