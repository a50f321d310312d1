// Draining datagrams through the sockets layer against a bare poll + recvfrom loop on the same
// loopback socket: 1,000 rounds of 100 datagrams of 64 bytes each way. Each round sends its
// batch untimed, then times the drain; the counters give nanoseconds per datagram and the ratio.
#include <poll.h>
#include <sys/socket.h>

#include <chrono>

#include <benchmark/benchmark.h>

#include "sockets/SocketHandler.h"
#include "sockets/UdpSocket.h"

namespace {

constexpr int batch = 100;
constexpr int rounds = 1000;

class Counting : public UdpSocket {
public:
    using UdpSocket::UdpSocket;
    // Does nothing but count, so the engine's figure holds the cost of delivery and not of
    // handling the payload. The drain loop below uses the count to know when it is done.
    void OnRawData(const uint8_t*, int32_t, const mvSockAddr&, int32_t) override { ++received; }
    int received = 0;
};

void sendBatch(UdpSocket& sender, uint32_t address, uint16_t port)
{
    const char payload[64] = {};
    for (int i = 0; i < batch; ++i)
        sender.SendToBuf(address, port, payload, sizeof payload, 0);
}

void BM_DatagramDrain(benchmark::State& state)
{
    SocketHandler handler;
    Counting receiver(handler, 16384);
    // Port 0 leaves the choice to the system, so the real port is read back from the bound socket
    // and converted from network byte order before sending.
    uint16_t port = 0;
    receiver.Bind(port, 0);
    mvSockAddr bound;
    netGetSockName(receiver.GetSocket(), bound);
    port = netNtohs(bound.port);
    handler.Add(receiver);
    handler.Select(0, 0);
    UdpSocket sender(handler, 64);
    uint32_t loopback = 0;
    sender.u2ip("127.0.0.1", loopback);

    using Clock = std::chrono::steady_clock;
    Clock::duration engine{};
    Clock::duration bare{};
    for (auto _ : state) {
        sendBatch(sender, loopback, port);
        auto start = Clock::now();
        // The count is never reset, so the target is relative: 100 in the first round, 200 in the
        // second. The bare loop leaves the count alone, because it reads the descriptor directly.
        const int target = receiver.received + batch;
        // The zero timeout makes this a busy wait. The inner loop runs until Select reports
        // nothing ready, and the outer one starts it again while datagrams are outstanding.
        while (receiver.received < target)
            while (handler.Select(0, 0) > 0) {
            }
        engine += Clock::now() - start;

        // The second batch is sent only after the first is fully drained, so neither loop receives
        // the other's datagrams.
        sendBatch(sender, loopback, port);
        start = Clock::now();
        pollfd p{receiver.GetSocket(), POLLIN, 0};
        char buffer[16384];
        for (int got = 0; got < batch;) {
            // Also a zero timeout: an empty or failed poll simply tries again, matching the busy
            // wait of the engine's loop.
            if (poll(&p, 1, 0) <= 0)
                continue;
            sockaddr_storage from{};
            socklen_t length = sizeof from;
            if (recvfrom(p.fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length) >= 0)
                ++got;
        }
        bare += Clock::now() - start;
    }
    // Each side drains one batch per iteration, so 1000 rounds of 100 make 100,000 datagrams to
    // divide each total by.
    const double datagrams = static_cast<double>(state.iterations()) * batch;
    const double engineNs = std::chrono::duration<double, std::nano>(engine).count() / datagrams;
    const double bareNs = std::chrono::duration<double, std::nano>(bare).count() / datagrams;
    state.counters["engine_ns_per_datagram"] = engineNs;
    state.counters["poll_ns_per_datagram"] = bareNs;
    state.counters["ratio"] = engineNs / bareNs;
}

BENCHMARK(BM_DatagramDrain)->Iterations(rounds)->Unit(benchmark::kMillisecond);

} // namespace
