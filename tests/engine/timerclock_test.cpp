// Timer and clock modules: countdown, cancel and restart; clock arithmetic, fields and formats.
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

#include <gtest/gtest.h>

#include "engine/mvClock.h"
#include "engine/mvMain.h"
#include "engine/mvTimerClock.h"
#include "script/mvValueFactory.h"

namespace {

// Works on a bare root without a program or start script, and the tests call update() with chosen
// time steps, so no real time passes.
class TimerClockTest : public ::testing::Test {
protected:
    void SetUp() override { root = new mvMain(0, nullptr); }
    void TearDown() override {
        root->destroy();
        root->release();
    }

    // No owner is passed, yet the module ends up among the root's children. The returned pointer
    // does not own it: once a timer has run out it must not be used unless the test took a
    // reference.
    template <typename T, typename... Args> T* attach(Args... args) {
        T* module = new T(args...);
        module->attachToOwner();
        return module;
    }

    int childCount() const { return static_cast<int>(root->children().size()); }

    mvMain* root = nullptr;
};

// Sets TZ for the length of a test.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        // The old value is copied because setenv() may invalidate the text getenv() points to.
        if (const char* old = std::getenv("TZ")) saved = old, hadOld = true;
        setenv("TZ", zone, 1);
        // The C library picks up the changed TZ only after tzset().
        tzset();
    }
    ~ScopedTimeZone() {
        if (hadOld)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string saved;
    // Tells an unset TZ from an empty one, so the destructor can restore either state.
    bool hadOld = false;
};

} // namespace

TEST_F(TimerClockTest, TimerWithoutHandlerEndsInTheUpdateItRunsOut) {
    auto* timer = attach<mvTimerClock>(1.0f);
    // Nineteen steps of 0.05 s leave about 0.05 s of the second, so the twentieth ends the timer.
    // The tolerance below absorbs the float rounding that adds up on the way.
    for (int frame = 1; frame < 20; ++frame) ASSERT_TRUE(root->update(0.05f)) << frame;
    EXPECT_EQ(1, childCount());
    EXPECT_NEAR(0.05f, timer->getRemaining(), 1e-5f);
    EXPECT_TRUE(root->update(0.05f));
    EXPECT_EQ(0, childCount());
}

TEST_F(TimerClockTest, RestartAndCancel) {
    auto* timer = attach<mvTimerClock>(1.0f);
    root->update(0.05f);
    mvVariant* result = timer->callMethod("restart", nullptr, mvNoArgs);
    EXPECT_EQ(nullptr, result);
    EXPECT_EQ(1.0f, timer->getRemaining());
    // Cancelling takes the timer out of the tree and drops the tree's reference; this one keeps
    // the object usable for the repeated calls.
    timer->addRef();
    EXPECT_EQ(nullptr, timer->callMethod("cancel", nullptr, mvNoArgs));
    EXPECT_EQ(0, childCount());
    // A second cancel (or an update of the walk that still holds it) changes nothing.
    EXPECT_EQ(nullptr, timer->callMethod("cancel", nullptr, mvNoArgs));
    EXPECT_TRUE(timer->update(5.0f));
    // Only the test's own reference is left, so the second cancel and the late update did not
    // release the timer again.
    EXPECT_EQ(1, timer->refCount());
    timer->release();
}

TEST_F(TimerClockTest, BadIntervalsFireOncePerFrame) {
    // NaN is the delicate value: every ordered comparison with it is false, yet the timer must
    // still count as due.
    for (float interval : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        auto* timer = attach<mvTimerClock>(interval);
        EXPECT_TRUE(timer->update(0.05f));
        // Without a handler asking for more, the timer ended after one timeout.
        EXPECT_EQ(0, childCount()) << interval;
    }
}

TEST_F(TimerClockTest, ClockAtSpeed60GainsExactly30Seconds) {
    auto* clock = attach<mvClock>(1000);
    mvVariant* speed = makeVFloat(60);
    clock->setProperty("speed", speed);
    speed->release();
    // Ten steps of 0.05 s at speed 60 make 30 s. Since 0.05 has no exact float form, the zero
    // milliseconds also show that rounding loses nothing.
    for (int i = 0; i < 10; ++i) clock->update(0.05f);
    EXPECT_EQ(1030, clock->getTime());
    EXPECT_EQ(0, clock->getMseconds());
}

TEST_F(TimerClockTest, ClockCarriesMillisecondsBothWays) {
    struct Case {
        float speed;
        int updates;
        float dt;
        int32_t time;
        int32_t mseconds;
    } cases[] = {
        {1, 30, 0.05f, 101, 500},      // 1.5 s
        {-1, 10, 0.05f, 100, -500},    // backwards: mseconds goes negative first
        {-1, 30, 0.05f, 99, -500},     // then time is lowered
        {0, 10, 0.05f, 100, 0},        // stopped
        {1, 1, 0.0004f, 100, 0},       // less than a millisecond stays in the fraction
        {1, 3, 0.0004f, 100, 1},
    };
    for (const Case& c : cases) {
        auto* clock = attach<mvClock>(100);
        mvVariant* speed = makeVFloat(c.speed);
        clock->setProperty("speed", speed);
        speed->release();
        for (int i = 0; i < c.updates; ++i) clock->update(c.dt);
        EXPECT_EQ(c.time, clock->getTime()) << c.speed << " x" << c.updates;
        EXPECT_EQ(c.mseconds, clock->getMseconds()) << c.speed << " x" << c.updates;
        clock->destroy();
        clock->release();
    }
}

TEST_F(TimerClockTest, ClockSpeedExtremesStayDefined) {
    for (float s : {1e30f, -1e30f, std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()}) {
        auto* clock = attach<mvClock>(0);
        mvVariant* speed = makeVFloat(s);
        clock->setProperty("speed", speed);
        speed->release();
        for (int i = 0; i < 1000; ++i) clock->update(0.05f);
        // Back to normal speed, the clock runs normally again.
        speed = makeVFloat(1);
        clock->setProperty("speed", speed);
        speed->release();
        int32_t before = clock->getTime();
        int32_t msBefore = clock->getMseconds();
        for (int i = 0; i < 20; ++i) clock->update(0.05f);
        // A clock already at the largest second cannot gain another, so the check is skipped
        // there. Otherwise twenty steps of 0.05 s must add exactly 1000 ms to the total.
        if (before < INT32_MAX) {
            // The sum is formed in 64 bits because extreme seconds times 1000 do not fit in 32.
            EXPECT_EQ(int64_t{before} * 1000 + msBefore + 1000,
                      int64_t{clock->getTime()} * 1000 + clock->getMseconds())
                << s;
        }
        clock->destroy();
        clock->release();
    }
}

TEST_F(TimerClockTest, ClockFieldsAreTheUtcDay) {
    // POSIX zone strings count westward, so the minus sign means east.
    ScopedTimeZone zone("XYZ-2"); // two hours east of UTC
    auto* clock = attach<mvClock>(5 * 3600 + 7 * 60 + 9);
    // The fields stay 0 until the first update fills them in. The tiny step below does that
    // without moving the time.
    EXPECT_EQ(0, clock->getHours());
    clock->update(0.0001f);
    EXPECT_EQ(5, clock->getHours());
    EXPECT_EQ(7, clock->getMinutes());
    EXPECT_EQ(9, clock->getSeconds());
    // Formatting uses local time while the fields use UTC: 05:07 UTC is hour 07 in this zone.
    EXPECT_EQ("07", clock->format("%H"));
    EXPECT_EQ("1970-01-01", clock->format("%Y-%m-%d"));
}

TEST_F(TimerClockTest, FormatThatDoesNotFitIsEmpty) {
    auto* clock = attach<mvClock>(0);
    EXPECT_EQ(std::string(255, 'x'), clock->format(std::string(255, 'x')));
    // One character more than fits gives an empty text, not a shortened one. An empty format gives
    // the same result, so a caller cannot tell the two apart.
    EXPECT_EQ("", clock->format(std::string(256, 'x')));
    EXPECT_EQ("", clock->format(""));
}
