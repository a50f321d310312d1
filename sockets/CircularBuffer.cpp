// The byte ring of stream sockets.
#include "sockets/CircularBuffer.h"

#include <cstring>

#include "sockets/SocketHandler.h"
#include "sockets/Socket.h"

// Keeps bytes in a fixed block that wraps from its end to its start, so the stored run may lie in
// two pieces. Write copies in at m_writeIndex and Read takes out at m_readIndex. The indexes are
// equal both when the ring is full and when it is empty, so m_length alone tells the two apart.
// Both calls check the whole size first and change nothing when they refuse.
CircularBuffer::CircularBuffer(Socket& owner, uint32_t capacity)
    : m_owner(owner), m_storage(std::make_unique<uint8_t[]>(capacity)), m_capacity(capacity)
{
}

bool CircularBuffer::Write(const void* data, uint32_t n)
{
    // The sum is made in 64 bits, since a large n could wrap a 32-bit sum and pass the test.
    if (uint64_t{m_length} + n > m_capacity) {
        m_owner.Handler().LogError(&m_owner, "CircularBuffer::Write", -1, "write buffer overflow", 0);
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint32_t toEnd = m_capacity - m_writeIndex;
    // With capacity 10, write index 8 and n 5, two bytes go to the end, three to the start, and
    // the index becomes 3.
    if (n > toEnd) {
        std::memcpy(m_storage.get() + m_writeIndex, bytes, toEnd);
        std::memcpy(m_storage.get(), bytes + toEnd, n - toEnd);
        m_writeIndex = n - toEnd;
    } else {
        if (n > 0)
            std::memcpy(m_storage.get() + m_writeIndex, bytes, n);
        m_writeIndex += n;
        if (m_writeIndex == m_capacity)
            m_writeIndex = 0;
    }
    m_length += n;
    return true;
}

bool CircularBuffer::Read(void* destination, uint32_t n)
{
    if (n > m_length) {
        m_owner.Handler().LogError(&m_owner,
                                   destination != nullptr ? "CircularBuffer::Read" : "CircularBuffer::Write",
                                   -1, "attempt to read beyond buffer", 0);
        return false;
    }
    auto* bytes = static_cast<uint8_t*>(destination);
    const uint32_t toEnd = m_capacity - m_readIndex;
    if (n > toEnd) {
        if (bytes != nullptr) {
            std::memcpy(bytes, m_storage.get() + m_readIndex, toEnd);
            std::memcpy(bytes + toEnd, m_storage.get(), n - toEnd);
        }
        m_readIndex = n - toEnd;
    } else {
        // Without a destination the bytes are dropped just by moving the index on.
        if (bytes != nullptr && n > 0)
            std::memcpy(bytes, m_storage.get() + m_readIndex, n);
        m_readIndex += n;
        if (m_readIndex == m_capacity)
            m_readIndex = 0;
    }
    m_length -= n;
    // An emptied ring starts over at 0, so the next write lies in one piece.
    if (m_length == 0) {
        m_readIndex = 0;
        m_writeIndex = 0;
    }
    return true;
}

uint32_t CircularBuffer::ContiguousLength() const
{
    // With capacity 10, read index 8 and length 5 this gives 2; the other 3 bytes start at index 0
    // and need a second pass.
    return m_readIndex + m_length > m_capacity ? m_capacity - m_readIndex : m_length;
}
