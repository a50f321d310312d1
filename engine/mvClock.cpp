// The game clock module.
#include "engine/mvClock.h"

#include <cmath>
#include <ctime>

#include "core/mvMathUtil.h"
#include "engine/mvMain.h"
#include "script/mvValueFactory.h"

namespace {

// Bounds a 64-bit second count to the clock's 32-bit field.
int32_t saturateSeconds(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

} // namespace

mvClock::mvClock(int32_t startTime) : mvModule(mvMain::instance()), time(startTime) {}

const mvMembers<mvClock>& mvClock::members() {
    using M = mvMember<mvClock>;
    static const mvMembers<mvClock> table(&mvModule::members(), {
        M::property("speed", [](mvClock& c) { return makeVFloatPtr(&c.speed, &c); },
                    [](mvClock& c, mvVariant* v) { c.speed = v->toFloat(); }),
        M::get("mseconds", [](mvClock& c) { return makeVIntPtr(&c.mseconds, &c); }),
        M::get("seconds", [](mvClock& c) { return makeVIntPtr(&c.seconds, &c); }),
        M::get("minutes", [](mvClock& c) { return makeVIntPtr(&c.minutes, &c); }),
        M::get("hours", [](mvClock& c) { return makeVIntPtr(&c.hours, &c); }),
        M::property("time", [](mvClock& c) { return makeVIntPtr(&c.time, &c); },
                    [](mvClock& c, mvVariant* v) { c.time = v->toInt(); }),
        M::method("format", 1, [](mvClock& c, const mvArgList& args) { return makeVString(c.format(args[0]->toText())); }),
    });
    return table;
}

bool mvClock::update(float dt) {
    float advance = dt * speed + fraction;
    // Speeds such as 1e30 or NaN saturate (NaN stops the clock) instead of overflowing.
    int32_t ms = saturateToInt(static_cast<double>(advance) * 1000.0);
    // In double, so that 3 s at speed 60 leaves exactly no fraction behind.
    fraction = static_cast<float>(static_cast<double>(advance) - ms * 0.001);
    // What saturation could not count is dropped, so a NaN or huge fraction cannot stick.
    if (!(std::fabs(fraction) < 1.0f)) fraction = 0;
    int64_t total = int64_t{mseconds} + ms;
    if (total < -999 || total > 999) {
        time = saturateSeconds(int64_t{time} + total / 1000);
        total %= 1000;
    }
    mseconds = static_cast<int32_t>(total);
    seconds = time % 60;
    minutes = (time / 60) % 60;
    hours = (time / 3600) % 24;
    return true;
}

std::string mvClock::format(const std::string& pattern) const {
    std::time_t when = time;
    std::tm local{};
    if (!localtime_r(&when, &local)) return {};
    char text[256];
    size_t length = std::strftime(text, sizeof text, pattern.c_str(), &local);
    return std::string(text, length);
}
