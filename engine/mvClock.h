// Game clock: calendar seconds plus milliseconds advanced by the frame time times a speed, with
// the second, minute and hour of the (UTC) day, and calendar text through strftime.
#pragma once

#include <cstdint>
#include <string>

#include "engine/mvModule.h"

class mvClock : public mvModule {
public:
    // Owner is the root; the creator calls attachToOwner. startTime: seconds since 1970 (UTC).
    explicit mvClock(int32_t startTime);

    const char* className() const override { return "mvClock"; }
    static const mvMembers<mvClock>& members();
    const mvMemberTable* memberTable() const override { return &members(); }
    bool update(float dt) override;

    // The local calendar time of `time` in strftime's format; empty when the text would need
    // more than 255 characters or the time has no local calendar form.
    std::string format(const std::string& pattern) const;

    float getSpeed() const { return speed; }
    int32_t getTime() const { return time; }
    int32_t getMseconds() const { return mseconds; }
    int32_t getSeconds() const { return seconds; }
    int32_t getMinutes() const { return minutes; }
    int32_t getHours() const { return hours; }

private:
    float speed = 1;
    float fraction = 0;
    int32_t time;
    int32_t mseconds = 0;
    int32_t seconds = 0;
    int32_t minutes = 0;
    int32_t hours = 0;
};
