/*
 * Passes datagrams on to an mvReplayStore that first exists after enable; until then record drops
 * them.
 */
#include "net/mvReplayRecorder.h"

#include "net/mvProtocol.h"

void mvReplayRecorder::enable(const std::string& file, bool buffered) {
    if (!m_store) m_store = std::make_unique<mvReplayStore>();
    m_buffered = buffered;
    m_store->startRecording(file);
}

void mvReplayRecorder::record(std::span<const uint8_t> datagram, float time) {
    // The empty test must precede the read of byte 0.
    if (!m_store || datagram.empty() || datagram[0] == PACKET_RELIABLE) return;
    const bool added = m_store->add(datagram.data(), static_cast<uint32_t>(datagram.size()), 0, time);
    if (added && !m_buffered) m_store->flush();
}
