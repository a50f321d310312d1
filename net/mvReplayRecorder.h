// mvReplayRecorder: a client's recording of the game it plays into a replay file. Every datagram
// the client handles is recorded but reliable carriers, whose inner datagrams are recorded as
// they are handled; buffered recordings reach the file when recording stops (the next enable,
// or the client's deletion), immediate ones after every datagram.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "net/mvReplayStore.h"

class mvReplayRecorder {
public:
    // Makes the store on first use, then records into file from its start.
    void enable(const std::string& file, bool buffered);
    // One handled datagram (type byte first) at the time given.
    void record(std::span<const uint8_t> datagram, float time);

    const mvReplayStore* store() const { return m_store.get(); }
    bool buffered() const { return m_buffered; }

private:
    std::unique_ptr<mvReplayStore> m_store;
    bool m_buffered = true;
};
