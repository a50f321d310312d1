// The reliable layer against ENet 1.3.17: 500 reliable messages of 100 to 900 bytes (one seeded
// sequence) from a server to a client over loopback, each stack through its own seeded proxy with
// 20 % loss, 10 % duplication and reordering, both on one simulated clock of 10 ms ticks (ENet's
// through enet_time_set). Ours is the server's reliable queue (63 messages, one in flight,
// resent every 0.5 s) and the client's receiver, without state, ping and info traffic. Printed
// side by side: messages delivered in order, simulated seconds to deliver them, and datagrams and
// bytes on the wire in both directions (plus 28 header bytes per datagram).
//
// Then the rate our reliable stream sustains against loss: frames of 1/60 s, the proxy losing the
// same share of datagrams each way, the queue kept full for ten simulated minutes; and how long a
// steady 4.5 messages a second last before the 63-message queue overflows (the player's drop).
#include <enet/enet.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "net/mvProtocol.h"
#include "platform/mvNet.h"
#include "sockets/SocketHandler.h"
#include "sockets/UdpSocket.h"
#include "support/mvLoopbackProxy.h"

namespace {

constexpr int messageCount = 500;
constexpr float tick = 0.01f;
constexpr int tickLimit = 60000;  // 10 simulated minutes
constexpr uint32_t headerBytes = 28;
const mvLoopbackProxy::Faults faults{20260101, 20, 10, 10};

struct Result {
    int delivered = 0;
    bool inOrder = true;
    double seconds = 0;
    uint64_t datagrams = 0;
    uint64_t bytes = 0;
};

// Message i: a PACKET_PERFORM (carriers never hold carriers or acknowledgements), its number in
// bytes 1 to 4, then filler; 100 to 900 bytes in all.
std::vector<std::vector<uint8_t>> makeMessages() {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> size(100, 900);
    std::vector<std::vector<uint8_t>> messages;
    for (int i = 0; i < messageCount; ++i) {
        std::vector<uint8_t> message(size_t(size(random)), uint8_t(i));
        message[0] = PACKET_PERFORM;
        std::memcpy(message.data() + 1, &i, 4);
        messages.push_back(std::move(message));
    }
    return messages;
}

int numberOf(const uint8_t* message) {
    int number = 0;
    std::memcpy(&number, message + 1, 4);
    return number;
}

// A loopback endpoint that keeps what it receives and counts what it sends.
class Endpoint : public UdpSocket {
public:
    Endpoint(SocketHandler& handler, Result& result) : UdpSocket(handler, 16384), m_result(result) {
        uint16_t port = 0;
        Bind(port, 0);
        mvSockAddr bound;
        netGetSockName(GetSocket(), bound);
        m_port = netNtohs(bound.port);
        handler.Add(*this);
        handler.Select(0, 0);
    }
    void OnRawData(const uint8_t* data, int32_t length, const mvSockAddr&, int32_t) override {
        inbox.emplace_back(data, data + length);
    }
    void send(uint16_t port, std::span<const uint8_t> datagram) {
        ++m_result.datagrams;
        m_result.bytes += datagram.size() + headerBytes;
        SendToBuf(loopbackAddress(), port, datagram.data(), int32_t(datagram.size()), 0);
    }
    uint16_t port() const { return m_port; }
    static uint32_t loopbackAddress() {
        const uint8_t dotted[4] = {127, 0, 0, 1};
        uint32_t address = 0;
        std::memcpy(&address, dotted, 4);
        return address;
    }
    std::vector<std::vector<uint8_t>> inbox;

private:
    Result& m_result;
    uint16_t m_port = 0;
};

// One exchange over the proxy: the sender's due carrier goes out, the receiver acknowledges what
// arrives (handing each message's body to take), and the acknowledgements free the sender.
template <class Take>
void exchange(SocketHandler& handler, Endpoint& server, Endpoint& client, mvLoopbackProxy& proxy,
              mvReliableSender& sender, mvReliableReceiver& receiver, float elapsed, Take take) {
    const auto drain = [&] { while (handler.Select(0, 0) > 0) {} };
    if (auto carrier = sender.due(elapsed); !carrier.empty()) server.send(proxy.port(), carrier);
    drain();
    proxy.pump();
    drain();
    for (const auto& carrier : client.inbox) {
        const auto received = receiver.receive(carrier);
        if (!received.acknowledge) continue;
        std::array<uint8_t, 2> ack;
        buildAck(ack, received.sequence);
        client.send(proxy.port(), ack);
        take(received.inner);
    }
    client.inbox.clear();
    drain();
    proxy.pump();
    drain();
    for (const auto& ack : server.inbox) {
        uint8_t sequence = 0;
        if (readAck(ack, sequence) && sender.acknowledge(sequence))
            if (auto next = sender.due(0); !next.empty()) server.send(proxy.port(), next);
    }
    server.inbox.clear();
}

Result runOurs(const std::vector<std::vector<uint8_t>>& messages) {
    Result result;
    SocketHandler handler;
    Endpoint server(handler, result);
    Endpoint client(handler, result);
    mvLoopbackProxy proxy(server.port(), faults);
    proxy.setClient(Endpoint::loopbackAddress(), client.port());
    auto sender = std::make_unique<mvReliableSender>();
    mvReliableReceiver receiver;
    size_t queued = 0;
    for (int t = 0; t < tickLimit && result.delivered < messageCount; ++t) {
        while (queued < messages.size() && sender->queue(messages[queued]) == mvReliableSender::Queued::ok) ++queued;
        exchange(handler, server, client, proxy, *sender, receiver, tick,
                 [&](std::span<const uint8_t> inner) {
            if (inner.size() < 5) return;
            result.inOrder = result.inOrder && numberOf(inner.data()) == result.delivered;
            ++result.delivered;
        });
        result.seconds = (t + 1) * double(tick);
    }
    return result;
}

Result runEnet(const std::vector<std::vector<uint8_t>>& messages) {
    Result result;
    uint32_t now = 0;
    enet_time_set(now);
    ENetAddress serverAddress{};
    enet_address_set_host(&serverAddress, "127.0.0.1");
    serverAddress.port = 0;
    ENetHost* server = enet_host_create(&serverAddress, 1, 1, 0, 0);
    ENetAddress bound{};
    enet_socket_get_address(server->socket, &bound);
    mvLoopbackProxy proxy(bound.port, faults);
    ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
    ENetAddress via{};
    enet_address_set_host(&via, "127.0.0.1");
    via.port = proxy.port();
    enet_host_connect(client, &via, 1, 0);
    ENetPeer* serverPeer = nullptr;
    size_t sent = 0;
    for (int t = 0; t < tickLimit && result.delivered < messageCount; ++t) {
        now += uint32_t(tick * 1000);
        enet_time_set(now);
        ENetEvent event;
        while (enet_host_service(server, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) serverPeer = event.peer;
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        }
        for (; serverPeer && sent < messages.size(); ++sent) {
            ENetPacket* packet = enet_packet_create(messages[sent].data(), messages[sent].size(), ENET_PACKET_FLAG_RELIABLE);
            enet_peer_send(serverPeer, 0, packet);
        }
        enet_host_flush(server);
        proxy.pump();
        while (enet_host_service(client, &event, 0) > 0) {
            if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
            result.inOrder = result.inOrder && numberOf(event.packet->data) == result.delivered;
            ++result.delivered;
            enet_packet_destroy(event.packet);
        }
        enet_host_flush(client);
        proxy.pump();
        result.seconds = (t + 1) * double(tick);
    }
    result.datagrams = uint64_t(server->totalSentPackets) + client->totalSentPackets;
    result.bytes = uint64_t(server->totalSentData) + client->totalSentData + headerBytes * result.datagrams;
    enet_host_destroy(client);
    enet_host_destroy(server);
    return result;
}

void report(benchmark::State& state, const Result& ours, const Result& enet) {
    state.counters["ours_delivered"] = ours.delivered;
    state.counters["enet_delivered"] = enet.delivered;
    state.counters["ours_seconds"] = ours.seconds;
    state.counters["enet_seconds"] = enet.seconds;
    state.counters["ours_datagrams"] = double(ours.datagrams);
    state.counters["enet_datagrams"] = double(enet.datagrams);
    state.counters["ours_bytes"] = double(ours.bytes);
    state.counters["enet_bytes"] = double(enet.bytes);
    state.counters["bytes_ratio"] = enet.bytes ? double(ours.bytes) / double(enet.bytes) : 0;
    std::printf("%-6s %9s %8s %10s %10s %9s\n", "", "delivered", "in order", "seconds", "datagrams", "bytes");
    for (const auto& [name, r] : {std::pair{"ours", ours}, std::pair{"enet", enet}})
        std::printf("%-6s %9d %8s %10.2f %10llu %9llu\n", name, r.delivered, r.inOrder ? "yes" : "no", r.seconds,
                    static_cast<unsigned long long>(r.datagrams), static_cast<unsigned long long>(r.bytes));
}

void BM_ReliableAgainstEnet(benchmark::State& state) {
    enet_initialize();
    const auto messages = makeMessages();
    Result ours, enet;
    for (auto _ : state) {
        ours = runOurs(messages);
        enet = runEnet(messages);
    }
    report(state, ours, enet);
    enet_deinitialize();
}
BENCHMARK(BM_ReliableAgainstEnet)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr float frameTime = 1.0f / 60;
constexpr int rateFrames = 36000;  // 10 simulated minutes

struct Stream {
    int delivered = 0;
    double overflowAfter = 0;  // simulated seconds; 0: no overflow
};

// Server chat lines of 20 bytes through loss % each way. offered 0 keeps the queue full; else
// that many messages a second are queued until the queue would overflow.
Stream runStream(uint32_t loss, double offered) {
    Stream stream;
    Result ignored;
    SocketHandler handler;
    Endpoint server(handler, ignored);
    Endpoint client(handler, ignored);
    mvLoopbackProxy proxy(server.port(), {20260102 + loss, loss, 0, 0});
    proxy.setClient(Endpoint::loopbackAddress(), client.port());
    auto sender = std::make_unique<mvReliableSender>();
    mvReliableReceiver receiver;
    std::vector<uint8_t> line(20, 'x');
    line[0] = PACKET_CHAT;
    double owed = 0;
    for (int frame = 0; frame < rateFrames; ++frame) {
        if (offered == 0) {
            while (sender->queued() < mvReliableSender::SLOTS - 1) sender->queue(line);
        } else {
            for (owed += offered * frameTime; owed >= 1; owed -= 1) {
                if (sender->queued() == mvReliableSender::SLOTS - 1) {
                    stream.overflowAfter = frame * double(frameTime);
                    return stream;
                }
                sender->queue(line);
            }
        }
        exchange(handler, server, client, proxy, *sender, receiver, frameTime,
                 [&](std::span<const uint8_t> inner) {
            if (!inner.empty()) ++stream.delivered;
        });
    }
    return stream;
}

void BM_ReliableRateAgainstLoss(benchmark::State& state) {
    constexpr uint32_t losses[] = {0, 5, 10, 20, 30, 40, 50};
    std::vector<std::pair<double, double>> rows;
    for (auto _ : state) {
        rows.clear();
        for (uint32_t loss : losses)
            rows.emplace_back(runStream(loss, 0).delivered / (rateFrames * double(frameTime)),
                              runStream(loss, 4.5).overflowAfter);
    }
    std::printf("%-6s %18s %24s\n", "loss", "messages a second", "4.5 a second overflow");
    for (size_t i = 0; i < rows.size(); ++i) {
        state.counters["rate_loss_" + std::to_string(losses[i])] = rows[i].first;
        if (rows[i].second > 0)
            std::printf("%4u %% %18.2f %22.1f s\n", losses[i], rows[i].first, rows[i].second);
        else
            std::printf("%4u %% %18.2f %24s\n", losses[i], rows[i].first, "never (10 min)");
    }
}
BENCHMARK(BM_ReliableRateAgainstLoss)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
