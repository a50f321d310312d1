// The countdown module.
#include "engine/mvTimerClock.h"

#include "engine/mvMain.h"

mvTimerClock::mvTimerClock(float interval)
    : mvModule(mvMain::instance()), interval(interval), remaining(interval) {}

const mvMembers<mvTimerClock>& mvTimerClock::members() {
    using M = mvMember<mvTimerClock>;
    static const mvMembers<mvTimerClock> table(&mvModule::members(), {
        M::method("cancel", 0, [](mvTimerClock& t, const mvArgList&) -> mvVariant* {
            t.destroyAndRelease();
            return nullptr;
        }),
        M::method("restart", 0, [](mvTimerClock& t, const mvArgList&) -> mvVariant* {
            t.remaining = t.interval;
            return nullptr;
        }),
    });
    return table;
}

const mvEventTable& mvTimerClock::declaredEvents() {
    static const mvEventTable table(&mvModule::declaredEvents(), {
        {"timeout", "", "when the period has passed; the timer goes on while the (last) handler gives true, else it ends: a handler without `return` gives its last statement's value."},
    });
    return table;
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
