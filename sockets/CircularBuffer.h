// A fixed-capacity byte ring: the input and output buffers of a stream socket. Failures are
// logged through the owner socket's handler.
#pragma once

#include <cstdint>
#include <memory>

class Socket;

class CircularBuffer {
public:
    CircularBuffer(Socket& owner, uint32_t capacity);
    CircularBuffer(const CircularBuffer&) = delete;
    CircularBuffer& operator=(const CircularBuffer&) = delete;

    // Stores all n bytes or, when they do not fit, none (false, one level-0 line).
    bool Write(const void* data, uint32_t n);
    // Takes n bytes (into destination unless it is null) or, when fewer are stored, none.
    bool Read(void* destination, uint32_t n);
    bool Remove(uint32_t n) { return Read(nullptr, n); }
    uint32_t GetLength() const { return m_length; }
    uint32_t Space() const { return m_capacity - m_length; }
    uint32_t Capacity() const { return m_capacity; }
    const uint8_t* GetStart() const { return m_storage.get() + m_readIndex; }
    // Stored bytes from the read position up to the end of the storage or of the data.
    uint32_t ContiguousLength() const;
    uint32_t ReadIndex() const { return m_readIndex; }
    uint32_t WriteIndex() const { return m_writeIndex; }

private:
    Socket& m_owner;
    std::unique_ptr<uint8_t[]> m_storage;
    uint32_t m_capacity;
    uint32_t m_length = 0;
    uint32_t m_readIndex = 0;
    uint32_t m_writeIndex = 0;
};
