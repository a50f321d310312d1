// The resolver's line parser on arbitrary bytes, as client and as server: no crash, and a client
// hands at most one answer to its requester.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "mvFuzzNameServices.h"
#include "platform/mvNet.h"
#include "sockets/ResolvSocket.h"
#include "sockets/SocketHandler.h"

namespace {

// Requester counts the OnResolved calls it gets, and Resolver lets the fuzzer put bytes straight
// into the input buffer and parse them with ReadLine. Each chunk goes to a client built with the
// requester and to a server built without one, and more than one answer by the end traps.
class Requester : public Socket {
public:
    explicit Requester(SocketHandler& handler) : Socket(handler) {}
    void OnResolved(int32_t, uint32_t, uint16_t) override { ++answers; }
    int answers = 0;
};

class Resolver : public ResolvSocket {
public:
    Resolver(SocketHandler& handler, Socket* requester) : ResolvSocket(handler, requester) {}
    void receive(const uint8_t* data, uint32_t n)
    {
        InputBuffer().Write(data, n);
        ReadLine();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static mvFuzzNameServices names;
    setNameServices(&names);
    SocketHandler handler;
    Requester requester(handler);
    Resolver client(handler, &requester);
    Resolver server(handler, nullptr);
    server.OnAccept();
    for (size_t at = 1; at < size;) {
        // One chunk size serves the whole run: a first byte of 70 gives 1 + 70 % 64 = 7 bytes per
        // call, so lines can arrive in pieces.
        const size_t chunk = std::min<size_t>(size - at, 1 + data[0] % 64);
        client.receive(data + at, static_cast<uint32_t>(chunk));
        server.receive(data + at, static_cast<uint32_t>(chunk));
        at += chunk;
    }
    if (requester.answers > 1)
        __builtin_trap();
    return 0;
}
