// Countdown module: fires "timeout" when its interval has run out; a handler that returns true
// starts the next period (the overrun carried into it), otherwise the timer removes itself. A
// timer a game script's code made or changed fires with a game script's rights (mvScriptObject).
#pragma once

#include "engine/mvModule.h"

class mvTimerClock : public mvModule {
public:
    // Owner is the root; the creator calls attachToOwner.
    explicit mvTimerClock(float interval);

    const char* className() const override { return "mvTimerClock"; }
    static const mvMembers<mvTimerClock>& members();
    const mvMemberTable* memberTable() const override { return &members(); }
    static const mvEventTable& declaredEvents();
    const mvEventTable* eventTable() const override { return &declaredEvents(); }
    bool update(float dt) override;

    float getInterval() const { return interval; }
    float getRemaining() const { return remaining; }

private:
    float interval;
    float remaining;
};
