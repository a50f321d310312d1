// The reliable layer end to end over loopback through the fault proxy: every message arrives,
// in order, once, although datagrams are lost, duplicated and reordered both ways; the codec's
// sender and receiver alone, and a server's chat lines to a joined client.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/moduleTesting.h"
#include "net/mvClient.h"
#include "net/mvProtocol.h"
#include "net/mvServer.h"
#include "net/mvServerPlayer.h"
#include "support/mvLoopbackProxy.h"
#include "support/mvSocketTesting.h"

namespace {

// The sending side: acknowledgements go to its reliable sender.
class SenderSocket : public UdpSocket {
public:
    // The sender is held by reference and must outlive the socket; the test declares it first for
    // that reason.
    SenderSocket(SocketHandler& handler, mvReliableSender& sender) : UdpSocket(handler, 2048), m_sender(sender) {}
    void OnRawData(const uint8_t* data, int32_t length, const mvSockAddr&, int32_t) override {
        uint8_t sequence;
        std::span<const uint8_t> bytes(data, size_t(length));
        // The sequence is used only after readAck has filled it. Acknowledgements that arrive
        // twice or late are passed on as well, and the sender ignores those that do not match its
        // message in flight.
        if (bytes[0] == PACKET_ACK && readAck(bytes, sequence)) m_sender.acknowledge(sequence);
    }

private:
    mvReliableSender& m_sender;
};

// The receiving side: acknowledges each carrier and keeps the inner datagrams it hands on.
class ReceiverSocket : public UdpSocket {
public:
    ReceiverSocket(SocketHandler& handler, uint32_t proxy, uint16_t proxyPort)
        : UdpSocket(handler, 2048), m_proxy(proxy), m_proxyPort(proxyPort) {}
    // Sends the acknowledgement back through the proxy, so it is exposed to the same faults as the
    // messages, and it does so for repeats too. Only a carrier with an inner datagram adds to the
    // list.
    void OnRawData(const uint8_t* data, int32_t length, const mvSockAddr&, int32_t) override {
        auto result = m_receiver.receive(std::span<const uint8_t>(data, size_t(length)));
        if (result.acknowledge) {
            uint8_t ack[2];
            buildAck(ack, result.sequence);
            SendToBuf(m_proxy, m_proxyPort, ack, 2, 0);
        }
        // Puts the message's number together from the bytes behind the type, low byte first: c7 00
        // is 199. It relies on the test's messages having at least three bytes.
        if (!result.inner.empty()) handled.push_back(result.inner[1] | result.inner[2] << 8);
    }
    std::vector<int> handled;

private:
    mvReliableReceiver m_receiver;
    uint32_t m_proxy;
    uint16_t m_proxyPort;
};

// Binding to port 0 lets the system pick a free port, which is then read back from the socket and
// converted to host order. Fixed ports could collide with other tests.
uint16_t bindLoopback(UdpSocket& socket) {
    socket.EnsureSocket();
    netBind(socket.GetSocket(), makeSockAddr(ipOf("127.0.0.1"), 0));
    mvSockAddr bound;
    netGetSockName(socket.GetSocket(), bound);
    return netNtohs(bound.port);
}

TEST(ReliableOverProxy, TwoHundredMessagesArriveAllInOrderOnce) {
    const uint32_t loopback = ipOf("127.0.0.1");
    mvCapturingLog log;
    SocketHandler serverHandler(&log);
    SocketHandler clientHandler(&log);
    mvReliableSender sender;
    SenderSocket server(serverHandler, sender);
    const uint16_t serverPort = bindLoopback(server);
    serverHandler.Add(server);
    // The numbers are the seed, then the percentages lost, duplicated and held back. The set-up
    // order is forced by the ports: the proxy needs the server's, the client needs the proxy's,
    // and only then can the proxy be told the client's.
    mvLoopbackProxy proxy(serverPort, {7, 20, 10, 10});
    ReceiverSocket client(clientHandler, loopback, proxy.port());
    proxy.setClient(loopback, bindLoopback(client));
    clientHandler.Add(client);
    serverHandler.Select(0, 0);
    clientHandler.Select(0, 0);

    int next = 0;
    // The frame limit turns a stalled exchange into a failed comparison instead of an endless
    // loop.
    for (int frame = 0; frame < 20000 && client.handled.size() < 200; ++frame) {
        // Tops up the queue to its capacity without overflowing it, so the sender has work waiting
        // whenever an acknowledgement arrives.
        while (next < 200 && sender.queued() < mvReliableSender::SLOTS - 1) {
            const uint8_t message[] = {PACKET_PERFORM, uint8_t(next & 0xFF), uint8_t(next >> 8), 0};
            ASSERT_EQ(sender.queue(message), mvReliableSender::Queued::ok);
            ++next;
        }
        // Each frame counts as 0.05 s whatever the real time, so a resend after half a second
        // comes about ten frames after the send. The first pump then carries messages to the
        // client, the second carries its acknowledgements back, and both handlers are drained so
        // that the next frame can already send the next message.
        auto carrier = sender.due(0.05f);
        if (!carrier.empty()) server.SendToBuf(loopback, proxy.port(), carrier.data(), int32_t(carrier.size()), 0);
        proxy.pump();
        while (clientHandler.Select(0, 0) > 0) {}
        proxy.pump();
        while (serverHandler.Select(0, 0) > 0) {}
        ASSERT_FALSE(sender.failed());
    }
    std::vector<int> expected(200);
    for (int i = 0; i < 200; ++i) expected[i] = i;
    // One comparison covers a missing, a repeated and a misplaced message. The check below it
    // makes sure the proxy really dropped something, without which the result would prove little.
    EXPECT_EQ(client.handled, expected);
    EXPECT_GT(proxy.dropped(), 0u);
}

class ReliableRolesOverProxy : public TreeTest {};

TEST_F(ReliableRolesOverProxy, DelayedDuplicatesAreHandledOnce) {
    mvFakeNameServices names;
    // Several seeds give different patterns of duplicates and delays. Server, proxy and client are
    // set up anew for each one.
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        auto* server = new mvServer(&root);
        server->attachToOwner();
        server->port = freeLoopbackPort(MV_SOCK_DGRAM);
        server->start();
        // No loss, 10 % duplicated, 20 % held back for up to three passes.
        mvLoopbackProxy proxy(uint16_t(server->port), {seed, 0, 10, 20, 3});
        auto* client = new mvClient(&root);
        client->attachToOwner();
        client->address = "127.0.0.1";
        // The client is pointed at the proxy and not at the server, so both directions pass
        // through the faults.
        client->port = proxy.port();
        std::vector<std::string> lines;
        // The handler writes to a local list by reference, so the client has to be destroyed
        // before the list goes out of scope at the end of the pass.
        client->addEventHandler("message", handler([&lines](const mvArgList& args, mvVariant*) {
            lines.push_back(args[1]->toText());
            return nullptr;
        }));
        auto frame = [&] {
            server->update(0.05f);
            proxy.pump();
            client->update(0.05f);
            proxy.pump();
        };
        client->join();
        // The lines are the numbers 0 to 99, queued four at a time.
        int sent = 0;
        for (int i = 0; i < 4000 && lines.size() < 100; ++i) {
            if (!server->players().empty()) {
                mvConnection* connection = server->players().front()->connection();
                // A connection without a queue counts as having nothing queued. Keeping at most
                // about four lines waiting spreads them over many frames, which gives delayed
                // copies the chance to arrive among newer lines.
                while (sent < 100 && connection && (!connection->queue || connection->queue->queued() < 4))
                    server->sendChat(CHAT_ALL, nullptr, std::to_string(sent++));
            }
            frame();
        }
        // Another second of frames lets copies that are still held back come out. A late duplicate
        // handled twice would then appear as an extra line.
        for (int i = 0; i < 20; ++i) frame();
        std::vector<std::string> expected;
        for (int i = 0; i < 100; ++i) expected.push_back(std::to_string(i));
        EXPECT_EQ(lines, expected) << "seed " << seed;
        client->destroyAndRelease();
        server->destroyAndRelease();
    }
}

// Through 30 % loss each way the client's "packetlossDown" reads about 30 each second.
TEST_F(ReliableRolesOverProxy, PacketlossDownReadsTheLossOfStatePackets) {
    mvFakeNameServices names;
    auto* server = new mvServer(&root);
    server->attachToOwner();
    server->port = freeLoopbackPort(MV_SOCK_DGRAM);
    server->start();
    // The proxy starts without faults so that joining does not depend on luck; the loss is
    // switched on once the player is there.
    mvLoopbackProxy proxy(uint16_t(server->port), {11, 0, 0, 0});
    auto* client = new mvClient(&root);
    client->attachToOwner();
    client->address = "127.0.0.1";
    client->port = proxy.port();
    const auto frame = [&] {
        server->update(0.05f);
        proxy.pump();
        client->update(0.05f);
        proxy.pump();
    };
    client->join();
    for (int i = 0; i < 40 && server->players().empty(); ++i) frame();
    ASSERT_EQ(server->players().size(), 1u);
    proxy.setLossPercent(30);
    int32_t total = 0;
    const int seconds = 20;
    for (int second = 0; second < seconds; ++second) {
        // Twenty frames of 0.05 s make one second, so each reading covers a new second of state
        // packets.
        for (int i = 0; i < 20; ++i) frame();
        const int32_t percent = result(*client, "packetlossDown")->toInt();
        EXPECT_LE(percent, 100);
        total += percent;
    }
    // A single second has few packets and scatters widely, so the mean of twenty readings is
    // checked, to within 25 and 35.
    EXPECT_NEAR(total / seconds, 30, 5);
    client->destroyAndRelease();
    server->destroyAndRelease();
}

} // namespace
