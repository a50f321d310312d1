// The --input file format over arbitrary text: a malformed line is named and nothing is kept;
// a file that parses is replayed frame by frame through the message queue, and every event
// comes out by its frame, none before it and none twice.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/mvInputReplay.h"
#include "platform/mvMessageQueue.h"

namespace {

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

constexpr uint32_t windowId = 7;
constexpr int64_t framesRun = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<mvReplayedInput> events;
    std::string error;
    if (!parseInputReplay(text, events, error)) {
        check(events.empty() && error.rfind("line ", 0) == 0);
        return 0;
    }
    check(error.empty());
    size_t dueMessages = 0;
    for (const mvReplayedInput& event : events) {
        check(event.frame >= 1);
        dueMessages += !event.motion && event.frame <= framesRun;
    }
    setInputReplay(events);
    size_t posted = 0;
    for (int64_t frame = 1; frame <= framesRun; ++frame) {
        beginReplayFrame();
        postReplayedInput(windowId);
        mvWindowMessage message;
        while (peekMessage(message)) {
            check(message.windowId == windowId);
            ++posted;
        }
        int32_t dx = 0, dy = 0;
        takeReplayedMotion(dx, dy);
    }
    clearInputReplay();
    clearMessages();
    check(posted == dueMessages);
    return 0;
}
