// The replay server over loopback with test peers standing in for clients: probes and pings,
// playback timing (the frame after the probe, records due together, quiet stretches cut short),
// retargeting, the audience time-out, a second start, a missing file and a taken port range.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/mvFileIndex.h"
#include "engine/moduleTesting.h"
#include "net/mvProtocol.h"
#include "net/mvReplayServer.h"
#include "support/mvDatagramPeer.h"
#include "support/mvSocketTesting.h"
#include "support/mvTempDirectory.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ping(uint8_t kind, uint8_t stamp) { return {PACKET_PING, kind, 0x85, 0x1a, stamp, 0, 0, 0}; }
Bytes pong(uint8_t kind, uint8_t stamp) { return {PACKET_PONG, kind, stamp, 0, 0, 0}; }
// A recorded datagram: a chat-like packet whose second byte names it.
Bytes datagram(uint8_t name) { return {PACKET_CHAT, name}; }

class ReplayServerTest : public TreeTest {
protected:
    ReplayServerTest() {
        names.hosts["testhost"].addresses = {ipOf("127.0.0.5")};
        resetFileIndex();
        // a, b at 0; c 1/8 s later; d after a quiet stretch of 3 s; e, f due together after it.
        // Times and frames are binary fractions, so the clock meets them exactly.
        mvReplayStore store;
        store.startRecording("game.replay");
        auto add = [&](uint8_t name, float time) {
            Bytes bytes = datagram(name);
            store.add(bytes.data(), uint32_t(bytes.size()), 0, time);
        };
        add('a', 0);
        add('b', 0);
        add('c', 0.125f);
        add('d', 3.125f);
        add('e', 3.25f);
        add('f', 3.25f);
        store.stop();
    }
    ~ReplayServerTest() override { resetFileIndex(); }

    mvReplayServer* startServer(const std::string& file = "game.replay") {
        auto* server = new mvReplayServer(&root);
        server->attachToOwner();
        server->port = freeLoopbackPort(MV_SOCK_DGRAM);
        ValueRef name(makeVString(file));
        ValueRef result(server->callMethod("start", nullptr, {name.get()}));
        return server;
    }
    // One frame of the engine, then what the peers received in it.
    void frame(float dt = 0.0625f) {
        ASSERT_TRUE(root.update(dt));
        client.pump();
        other.pump();
    }
    // The second bytes of the recorded datagrams a peer got (pongs left out), in order.
    static std::string played(mvDatagramPeer& peer) {
        std::string names;
        for (const auto& d : peer.ofType(PACKET_CHAT)) names += char(d.bytes[1]);
        return names;
    }

    mvFakeNameServices names;
    mvTempDirectory directory;
    mvDatagramPeer client;
    mvDatagramPeer other;
};

TEST_F(ReplayServerTest, ProbeStartsPlaybackOnTheRecordedTimes) {
    mvReplayServer* server = startServer();
    ASSERT_TRUE(server->isActive());
    ASSERT_EQ(server->replayStore()->records().size(), 6u);
    ASSERT_TRUE(errors.empty()) << errors[0];
    client.sendTo(uint16_t(server->port), ping(PING_CONNECT, 7));
    frame();
    // The probe is answered at once; playback starts the frame after it.
    ASSERT_EQ(client.received.size(), 1u);
    EXPECT_EQ(client.received[0].bytes, pong(PING_CONNECT, 7));
    EXPECT_EQ(client.received[0].port, server->port);
    frame();
    EXPECT_EQ(played(client), "ab");  // due together: one frame, file order
    frame();
    EXPECT_EQ(played(client), "abc");
    // The 3 s quiet stretch is cut to one frame; e and f follow 1/8 s later, together.
    frame();
    EXPECT_EQ(played(client), "abcd");
    frame();
    EXPECT_EQ(played(client), "abcd");
    frame();
    EXPECT_EQ(played(client), "abcdef");
    // Recorded datagrams go out unchanged.
    EXPECT_EQ(client.ofType(PACKET_CHAT)[3].bytes, datagram('d'));

    // After the last record pings are still answered; nothing else comes.
    for (int i = 0; i < 10; ++i) frame();
    client.sendTo(uint16_t(server->port), ping(PING_CLIENT, 9));
    frame();
    EXPECT_EQ(client.received.back().bytes, pong(PING_CLIENT, 9));
    EXPECT_EQ(played(client), "abcdef");
    EXPECT_TRUE(errors.empty());
}

TEST_F(ReplayServerTest, NothingIsAnsweredBeforeAProbe) {
    mvReplayServer* server = startServer();
    client.sendTo(uint16_t(server->port), ping(PING_CLIENT, 1));
    client.sendTo(uint16_t(server->port), Bytes{PACKET_PING, PING_CONNECT, 0, 0, 0, 0, 0});  // 7 bytes
    client.sendTo(uint16_t(server->port), Bytes{PACKET_JOIN, 'x'});
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_TRUE(client.received.empty());
    EXPECT_FALSE(server->clientKnown);
    EXPECT_EQ(server->playClock, 0);
}

TEST_F(ReplayServerTest, SecondProbeRetargetsWithoutRestarting) {
    mvReplayServer* server = startServer();
    client.sendTo(uint16_t(server->port), ping(PING_CONNECT, 1));
    frame();
    frame();
    EXPECT_EQ(played(client), "ab");
    // Another address probes (read after c went out): answers and the rest go there.
    other.sendTo(uint16_t(server->port), ping(PING_CONNECT, 2));
    frame();
    EXPECT_EQ(other.received.front().bytes, pong(PING_CONNECT, 2));
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(played(client), "abc");
    EXPECT_EQ(played(other), "def");
    // The old client's pings are answered to the new audience.
    client.sendTo(uint16_t(server->port), ping(PING_CLIENT, 3));
    frame();
    EXPECT_EQ(other.received.back().bytes, pong(PING_CLIENT, 3));
    EXPECT_EQ(client.ofType(PACKET_PONG).size(), 1u);
}

TEST_F(ReplayServerTest, SilentAudiencePausesPlaybackUntilANewProbe) {
    mvReplayStore recording;
    recording.startRecording("long.replay");
    for (int i = 0; i < 400; ++i) {  // one record every quarter second
        Bytes bytes = datagram(uint8_t('0' + i % 10));
        recording.add(bytes.data(), 2, 0, 0.25f * float(i));
    }
    recording.stop();
    resetFileIndex();
    mvReplayServer* server = startServer("long.replay");
    client.sendTo(uint16_t(server->port), ping(PING_CONNECT, 1));
    // An audience that keeps sending keeps playback going past 30 s.
    for (int i = 0; i < 40 * 4; ++i) {
        if (i % 20 == 0) client.sendTo(uint16_t(server->port), Bytes{PACKET_UPDATE, 0});
        frame(0.25f);
    }
    const size_t heard = played(client).size();
    EXPECT_GE(heard, 159u);
    // Silence: playback pauses 30 s after the last datagram; pings go unanswered.
    for (int i = 0; i < 35 * 4; ++i) frame(0.25f);
    const size_t paused = played(client).size();
    EXPECT_LE(paused, heard + 30 * 4);
    EXPECT_FALSE(server->clientKnown);
    for (int i = 0; i < 20; ++i) frame(0.25f);
    EXPECT_EQ(played(client).size(), paused);
    const size_t answers = client.ofType(PACKET_PONG).size();
    client.sendTo(uint16_t(server->port), ping(PING_CLIENT, 5));
    frame();
    EXPECT_EQ(client.ofType(PACKET_PONG).size(), answers);
    // A new probe resumes where it stopped.
    client.sendTo(uint16_t(server->port), ping(PING_CONNECT, 6));
    frame();
    EXPECT_EQ(client.ofType(PACKET_PONG).size(), answers + 1);
    frame(0.25f);
    EXPECT_EQ(played(client).size(), paused + 1);
}

TEST_F(ReplayServerTest, MissingFileIsReportedAndPingsAreStillAnswered) {
    mvReplayServer* server = startServer("missing.replay");
    EXPECT_EQ(errors, std::vector<std::string>{"File \"missing.replay\" not found!"});
    ASSERT_TRUE(server->isActive());
    client.sendTo(uint16_t(server->port), ping(PING_CONNECT, 1));
    frame();
    client.sendTo(uint16_t(server->port), ping(PING_CLIENT, 2));
    for (int i = 0; i < 5; ++i) frame();
    ASSERT_EQ(client.received.size(), 2u);
    EXPECT_EQ(client.received[1].bytes, pong(PING_CLIENT, 2));
}

TEST_F(ReplayServerTest, StartAgainKeepsTheSocketAndWaitsForANewProbe) {
    mvReplayServer* server = startServer();
    const int32_t port = server->port;
    client.sendTo(uint16_t(port), ping(PING_CONNECT, 1));
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(played(client), "abc");
    ValueRef name(makeVString("game.replay"));
    ValueRef result(server->callMethod("start", nullptr, {name.get()}));
    EXPECT_EQ(server->port, port);
    EXPECT_TRUE(server->isActive());
    EXPECT_FALSE(server->clientKnown);
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(played(client), "abc");
    client.sendTo(uint16_t(port), ping(PING_CONNECT, 2));
    frame();
    frame();
    EXPECT_EQ(played(client), "abcab");  // from the start again
    EXPECT_TRUE(errors.empty());
}

TEST_F(ReplayServerTest, TakenPortRangeReportsBindingFailure) {
    mvHeldPorts held(11);
    auto* server = new mvReplayServer(&root);
    server->attachToOwner();
    server->port = held.first();
    server->start("game.replay");
    EXPECT_FALSE(server->isActive());
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), mvReplayServer::MSG_BIND_FAILED);

    // With the last port of the range free, that one is bound.
    held.release(10);
    errors.clear();
    auto* second = new mvReplayServer(&root);
    second->attachToOwner();
    second->port = held.first();
    second->start("game.replay");
    EXPECT_TRUE(second->isActive());
    EXPECT_EQ(second->port, held.first() + 10);
    EXPECT_TRUE(errors.empty());
}

}  // namespace
