// A real server and a real client over loopback, with strangers: peers that send a join and never
// acknowledge its welcome, as a spoofed sender address does. Rejoins after many reliable messages,
// strangers that would fill the server or its welcome, and the bytes one stranger's join costs.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/moduleTesting.h"
#include "net/mvClient.h"
#include "net/mvClientPlayer.h"
#include "net/mvServer.h"
#include "net/mvServerPlayer.h"
#include "netPeers.h"
#include "script/mvVObject.h"
#include "support/mvLoopbackProxy.h"

namespace {

constexpr float FRAME = 0.05f;
// A world-init text of 840 bytes: every welcome carries it.
const std::string WORLD_INIT = "$world = '" + std::string(828, 'w') + "';";

class JoinTest : public TreeTest {
protected:
    JoinTest() {
        server = new mvServer(&root);
        server->attachToOwner();
        server->worldInit = WORLD_INIT;
        server->port = freeLoopbackPort(MV_SOCK_DGRAM);
        server->start();
        client = new mvClient(&root);
        client->attachToOwner();
        client->address = "127.0.0.1";
        client->port = server->port;
        client->name = "Real";
        for (const char* event : {"joined", "rejected", "connect_failed", "player_add", "message"}) {
            client->addEventHandler(event, handler([this, event](const mvArgList& args, mvVariant*) {
                std::string line = event;
                if (auto* player = args.empty() ? nullptr : dynamic_cast<mvClientPlayer*>(objectFromValue(args[0])))
                    line += " " + player->name();
                events.push_back(line);
                return nullptr;
            }));
        }
    }
    ~JoinTest() override { root.destroy(); }

    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            server->update(FRAME);
            for (auto& stranger : strangers) stranger->pump(1);
            client->update(FRAME);
        }
    }
    // A peer (at `port`, 0 for one the system picks) that joins under `name` and never
    // acknowledges.
    mvTestPeer& stranger(const std::string& name, uint16_t port = 0) {
        strangers.push_back(std::make_unique<mvTestPeer>(port));
        mvTestPeer& peer = *strangers.back();
        peer.acknowledge = false;
        peer.sendTo(uint16_t(server->port), datagram(33, [&](auto out) { return buildJoin(out, name); }));
        return peer;
    }
    size_t seen(const std::string& line) const { return size_t(std::count(events.begin(), events.end(), line)); }
    // The client joins within a second; the server has read its acknowledgement two frames later.
    bool joins() {
        events.clear();
        client->join();
        for (int i = 0; i < 20 && !seen("joined"); ++i) frames(1);
        frames(2);
        return seen("joined") == 1;
    }
    // Server chat lines to the client, at most four queued at once, all taken.
    void sendLines(int count) {
        int sent = 0;
        for (int i = 0; i < 100 + 4 * count && int(seen("message")) < count; ++i) {
            mvConnection* connection = server->players().at(0)->connection();
            while (sent < count && (!connection->queue || connection->queue->queued() < 4)) {
                server->sendChat(CHAT_ALL, nullptr, "line");
                ++sent;
            }
            frames(1);
        }
    }

    mvFakeNameServices names;
    mvServer* server;
    mvClient* client;
    std::vector<std::unique_ptr<mvTestPeer>> strangers;
    std::vector<std::string> events;
};

class RejoinTest : public JoinTest, public ::testing::WithParamInterface<int> {};

TEST_P(RejoinTest, ARejoinAfterManyMessagesStartsAfresh) {
    const int taken = GetParam();
    ASSERT_TRUE(joins());
    events.clear();
    sendLines(taken);
    ASSERT_EQ(seen("message"), size_t(taken));
    client->leave();
    frames(4);
    ASSERT_TRUE(server->players().empty());
    ASSERT_TRUE(joins());
    frames(int(6 / FRAME));
    EXPECT_EQ(seen("connect_failed"), 0u);
    ASSERT_EQ(server->players().size(), 1u);
    // The new connection's stream works on: a line reaches the client.
    events.clear();
    sendLines(1);
    EXPECT_EQ(seen("message"), 1u);
    EXPECT_TRUE(errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Messages, RejoinTest, ::testing::Values(0, 1, 252, 253, 254, 300));

class StrangersTest : public JoinTest, public ::testing::WithParamInterface<int> {};

// Strangers join first (16 fill the server, 4 would overflow a welcome that listed them); the real
// client joins, sees only itself for 30 s, and each stranger hears nothing but a few welcomes.
TEST_P(StrangersTest, StrangersNeverShutARealPlayerOut) {
    const int count = GetParam();
    ASSERT_EQ(server->maxPlayers, 16);
    for (int i = 0; i < count; ++i) stranger("ghost" + std::to_string(i));
    frames(2);
    ASSERT_TRUE(joins());
    frames(int(30 / FRAME));
    EXPECT_EQ(events, (std::vector<std::string>{"joined", "player_add Real"}));
    ASSERT_EQ(server->players().size(), 1u);
    EXPECT_EQ(server->players()[0]->name(), "Real");
    EXPECT_TRUE(errors.empty());
    for (const auto& peer : strangers) {
        const auto welcomes = std::count_if(peer->datagrams.begin(), peer->datagrams.end(), [](const auto& d) {
            return d.size() > 2 && d[0] == PACKET_RELIABLE && d[2] == PACKET_WELCOME;
        });
        EXPECT_EQ(size_t(welcomes), peer->datagrams.size());
        EXPECT_LE(welcomes, mvNetTimers::WELCOME_SENDS);
    }
}

INSTANTIATE_TEST_SUITE_P(Strangers, StrangersTest, ::testing::Values(1, 4, 16, 40));

// A neighbouring test's server welcomes a forged source (127.1.0.1, at a port the system
// picked) whose socket closed at once; a stranger of this test then takes that port on 127.0.0.1.
// It hears its own server's welcomes alone: a peer bound to every address heard the neighbour's
// resends as well, a fifth welcome and more.
TEST_F(JoinTest, AStrangerOnAForgedSourcesPortHearsOnlyItsOwnServer) {
    auto* neighbour = new mvServer(&root);
    neighbour->attachToOwner();
    neighbour->port = freeLoopbackPort(MV_SOCK_DGRAM);
    neighbour->start();
    uint16_t port = 0;
    {
        mvCapturingLog log;
        SocketHandler handler(&log);
        UdpSocket forger(handler, 64);
        forger.EnsureSocket();
        netBind(forger.GetSocket(), makeSockAddr(ipOf("127.1.0.1"), 0));
        mvSockAddr bound;
        netGetSockName(forger.GetSocket(), bound);
        port = netNtohs(bound.port);
        const auto forged = datagram(33, [](auto out) { return buildJoin(out, "forged"); });
        forger.SendToBuf(ipOf("127.0.0.1"), uint16_t(neighbour->port), forged.data(), int32_t(forged.size()), 0);
    }
    mvTestPeer& peer = stranger("ghost", port);
    ASSERT_EQ(peer.port(), port);
    for (int i = 0; i < int(30 / FRAME); ++i) {
        neighbour->update(FRAME);
        frames(1);
    }
    EXPECT_EQ(peer.welcomes().size(), size_t(mvNetTimers::WELCOME_SENDS));
    EXPECT_EQ(peer.datagrams.size(), size_t(mvNetTimers::WELCOME_SENDS));
    for (const mvNetAddress& sender : peer.senders) EXPECT_EQ(sender.port, server->port);
}

TEST_F(JoinTest, OneSpoofedJoinCostsFourWelcomes) {
    mvTestPeer& spoofed = stranger("ghost");
    frames(int(120 / FRAME));
    size_t bytes = 0;
    for (const auto& d : spoofed.datagrams) bytes += d.size();
    // Welcome: 41 bytes, no player listed, the world-init text; 2 of the carrier.
    EXPECT_EQ(spoofed.datagrams.size(), 4u);
    EXPECT_EQ(bytes, 4 * (41 + WORLD_INIT.size() + 2));
    EXPECT_EQ(bytes, 3532u);
    EXPECT_TRUE(server->players().empty());
    EXPECT_EQ(server->connectionCount(), 0u);
    EXPECT_TRUE(errors.empty());
}

// The network copies the client's JOIN, and the copy arrives after the welcome was acknowledged:
// a JOIN from an admitted address restarts nothing on either side.
TEST_F(JoinTest, ACopiedJoinRestartsNothing) {
    mvLoopbackProxy::Faults faults;
    faults.minDelay = faults.maxDelay = 0.05f;
    mvLoopbackProxy proxy(uint16_t(server->port), faults);
    proxy.setKind(PACKET_JOIN, {0, true, 1.0f});
    client->port = proxy.port();
    for (const char* event : {"game_starting", "player_remove"})
        client->addEventHandler(event, handler([this, event](const mvArgList&, mvVariant*) {
            events.push_back(event);
            return nullptr;
        }));
    // Outlives the test's frame: the fixture's end removes the player.
    auto serverEvents = std::make_shared<std::vector<std::string>>();
    for (const char* event : {"player_add", "player_remove"})
        server->addEventHandler(event, handler([serverEvents, event](const mvArgList&, mvVariant*) {
            serverEvents->push_back(event);
            return nullptr;
        }));
    client->join();
    for (int i = 0; i < int(3 / FRAME); ++i) {
        server->update(FRAME);
        proxy.pump(FRAME);
        client->update(FRAME);
        proxy.pump();
    }
    EXPECT_EQ(events, (std::vector<std::string>{"joined", "game_starting", "player_add Real"}));
    EXPECT_EQ(*serverEvents, std::vector<std::string>{"player_add"});
    ASSERT_EQ(server->players().size(), 1u);
    EXPECT_TRUE(client->gameRunning());
    EXPECT_TRUE(errors.empty());
}

} // namespace
