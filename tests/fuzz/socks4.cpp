// The SOCKS4 answer reader over arbitrary answers in arbitrary chunks, driven as the select loop
// drives it: it connects only on code 90, decides after exactly 8 bytes and never overreads.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "sockets/SocketHandler.h"
#include "sockets/TcpSocket.h"

namespace {

class Answered : public TcpSocket {
public:
    explicit Answered(SocketHandler& handler) : TcpSocket(handler) {}
    // What the select loop does after a read while the answer is awaited.
    void receive(const uint8_t* data, uint32_t n)
    {
        InputBuffer().Write(data, n);
        bool waiting = false;
        while (Socks4() && GetInput().GetLength() > 0 && !waiting && !CloseAndDelete())
            waiting = OnSocks4Read();
    }
    void OnConnect() override { ++connects; }
    int connects = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    SocketHandler handler;
    Answered socket(handler);
    socket.SetSocks4(true);
    uint32_t seed = data[0];
    size_t taken = 0;
    for (size_t at = 1; at < size;) {
        seed = seed * 1103515245u + 12345u;
        const size_t chunk = std::min<size_t>(size - at, 1 + (seed >> 16) % 5);
        const size_t before = socket.GetInput().GetLength();
        const bool was = socket.Socks4();
        socket.receive(data + at, static_cast<uint32_t>(chunk));
        if (was)
            taken += before + chunk - socket.GetInput().GetLength();
        at += chunk;
    }
    const size_t answer = size - 1;
    if (taken > 8 || (answer >= 8) == socket.Socks4())
        __builtin_trap();
    if (answer >= 8 && socket.connects != (data[2] == 90 ? 1 : 0))
        __builtin_trap();
    if (answer >= 8 && socket.CloseAndDelete() != (data[2] != 90))
        __builtin_trap();
    return 0;
}
