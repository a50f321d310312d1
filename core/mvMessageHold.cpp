#include "core/mvMessageHold.h"

#include <cstdint>
#include <vector>

namespace {

struct HeldMessage {
    bool error;
    std::string text;
};

// Never destroyed: objects released during static destruction still open holds.
struct Holds {
    int32_t depth = 0;
    std::vector<HeldMessage> messages;  // in the order reported
    mvMessageHold::Sink sink = nullptr;
};
Holds& holds() {
    static Holds* instance = new Holds;
    return *instance;
}

}  // namespace

void mvMessageHold::setSink(Sink sink) {
    holds().sink = sink;
}

bool mvMessageHold::keep(bool error, const std::string& text) {
    Holds& h = holds();
    if (h.depth == 0) return false;
    h.messages.push_back({error, text});
    return true;
}

mvMessageHold::mvMessageHold() {
    ++holds().depth;
}

mvMessageHold::~mvMessageHold() {
    if (close()) holds().messages.clear();
}

bool mvMessageHold::close() {
    if (!m_open) return false;
    m_open = false;
    return --holds().depth == 0;
}

void mvMessageHold::deliver() {
    if (!close()) return;
    Holds& h = holds();
    // Taken first: a handler may report again, and that report fires at once.
    std::vector<HeldMessage> messages;
    messages.swap(h.messages);
    if (!h.sink) return;
    for (const HeldMessage& message : messages) h.sink(message.error, message.text);
}
