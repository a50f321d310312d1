// CircularBuffer operation sequences against a reference queue: the same bytes come out in the
// same order, refused operations change nothing, and the contiguous run never overreaches.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "sockets/CircularBuffer.h"
#include "sockets/Socket.h"
#include "sockets/SocketHandler.h"

// Byte 0 picks the ring's capacity, and each later byte drives one write, read or remove on both
// the ring and a deque that models it. Results, length, free space and the contiguous run are
// compared after each step, so a mismatch traps at the operation that exposed it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    SocketHandler handler;
    Socket owner(handler);
    const uint32_t capacity = 1 + data[0] % 64;
    CircularBuffer ring(owner, capacity);
    std::deque<uint8_t> reference;
    uint8_t next = 0;
    for (size_t i = 1; i < size; ++i) {
        const uint8_t op = data[i];
        // The count may exceed the capacity, so refusals are reached: with capacity 8, op 0x3C
        // asks to write 15 % 16 = 15 bytes.
        const uint32_t n = (op >> 2) % (capacity + 8);
        if ((op & 3) == 0) {
            std::vector<uint8_t> bytes(n);
            for (uint8_t& b : bytes)
                b = next++;
            const bool fits = reference.size() + n <= capacity;
            if (ring.Write(bytes.data(), n) != fits)
                __builtin_trap();
            if (fits)
                reference.insert(reference.end(), bytes.begin(), bytes.end());
        } else {
            // The spare byte keeps the vector non-empty when n is 0.
            std::vector<uint8_t> out(n + 1);
            const bool enough = n <= reference.size();
            const bool taken = (op & 3) == 1 ? ring.Read(out.data(), n) : ring.Remove(n);
            if (taken != enough)
                __builtin_trap();
            for (uint32_t k = 0; enough && k < n; ++k) {
                if ((op & 3) == 1 && out[k] != reference.front())
                    __builtin_trap();
                reference.pop_front();
            }
        }
        if (ring.GetLength() != reference.size() || ring.Space() != capacity - reference.size())
            __builtin_trap();
        const uint32_t run = ring.ContiguousLength();
        if (run > ring.GetLength() || ring.ReadIndex() + run > capacity)
            __builtin_trap();
        // A positive run implies a non-empty deque, as the checks above tie it to the length;
        // front() needs that.
        if (run > 0 && *ring.GetStart() != reference.front())
            __builtin_trap();
    }
    return 0;
}
