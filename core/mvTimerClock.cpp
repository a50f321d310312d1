// The countdown module.
#include "core/mvTimerClock.h"

#include "core/mvMain.h"

mvTimerClock::mvTimerClock(float interval)
    : mvModule(mvMain::instance()), interval(interval), remaining(interval) {}

mvVariant* mvTimerClock::callMethod(const std::string& name, mvBlock* caller,
                                    const mvArgList& args) {
    if (args.empty()) {
        if (name == "cancel") {
            destroyAndRelease();
            return nullptr;
        }
        if (name == "restart") {
            remaining = interval;
            return nullptr;
        }
    }
    return mvModule::callMethod(name, caller, args);
}

bool mvTimerClock::update(float dt) {
    remaining -= dt;
    if (remaining > 0) return true;
    bool repeat = false;
    if (mvVariant* result = fireEvent("timeout", &mvNoArgs)) {
        repeat = result->toBool();
        result->release();
    }
    // A handler may have cancelled or deleted the timer already.
    if (isDestroyed()) return true;
    if (!repeat) {
        destroyAndRelease();
        return true;
    }
    // An interval of 0 or less (or NaN) fires every frame; restarting from 0 keeps the
    // countdown from drifting toward minus infinity.
    remaining = interval > 0 ? remaining + interval : 0;
    return true;
}
