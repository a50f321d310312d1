// Strangers against a real server: blind acknowledgements, floods of joins from ports that never
// read (a spoofed sender address), and join / acknowledge / leave churn. Real clients join through
// the loopback proxy, 0.1 s away.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/moduleTesting.h"
#include "net/mvClient.h"
#include "net/mvClientPlayer.h"
#include "net/mvServer.h"
#include "net/mvServerPlayer.h"
#include "netPeers.h"
#include "support/mvLoopbackProxy.h"

namespace {

constexpr float FRAME = 0.05f;

std::vector<uint8_t> join(const std::string& name) { return datagram(33, [&](auto out) { return buildJoin(out, name); }); }

class StrangerTest : public TreeTest {
protected:
    StrangerTest() {
        server = new mvServer(&root);
        server->attachToOwner();
        server->port = freeLoopbackPort(MV_SOCK_DGRAM);
        server->start();
        server->addEventHandler("player_add", handler([this](const mvArgList&, mvVariant*) {
            ++admitted;
            return nullptr;
        }));
    }
    ~StrangerTest() override { root.destroy(); }

    uint16_t serverPort() const { return uint16_t(server->port); }
    mvTestPeer& peer() {
        peers.push_back(std::make_unique<mvTestPeer>());
        return *peers.back();
    }
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            server->update(FRAME);
            for (auto& p : peers) p->pump(1);
        }
    }

    // Three clients, Real0 to Real2, that join through the proxy, 0.1 s away; their events go
    // to clientEvents.
    void startRealClients() {
        mvLoopbackProxy::Faults faults;
        faults.minDelay = faults.maxDelay = 0.1f;
        proxy = std::make_unique<mvLoopbackProxy>(serverPort(), faults);
        for (int i = 0; i < 3; ++i) {
            auto* client = new mvClient(&root);
            client->attachToOwner();
            client->address = "127.0.0.1";
            client->port = proxy->port();
            client->name = "Real" + std::to_string(i);
            for (const char* event : {"joined", "connect_failed", "disconnected", "rejected"}) {
                client->addEventHandler(event, handler([this, client, event](const mvArgList&, mvVariant*) {
                    clientEvents.push_back(client->name + " " + event);
                    return nullptr;
                }));
            }
            clients.push_back(client);
        }
    }
    // Forged JOINs, from addresses in 127.1.0.0/16 so that no forged address is ever a real
    // client's.
    void forge(int count) {
        static const std::vector<uint8_t> forged = join("forged");
        for (int i = 0; i < count; ++i) forgers.send(serverPort(), forged);
    }
    // One frame of the server, the proxy and the real clients.
    void tick(float dt) {
        server->update(dt);
        proxy->pump(dt);
        for (mvClient* client : clients) client->update(dt);
        proxy->pump();
    }

    mvFakeNameServices names;
    mvServer* server;
    std::vector<std::unique_ptr<mvTestPeer>> peers;
    std::unique_ptr<mvLoopbackProxy> proxy;
    std::vector<mvClient*> clients;
    std::vector<std::string> clientEvents;
    mvForgedSources forgers;
    int admitted = 0;
};

// A stranger that reads nothing sends JOIN and, 0.1 s later, the acknowledgement a welcome used
// to carry. 256 tries, from 256 addresses: each is a guess of one in 256.
TEST_F(StrangerTest, ABlindAcknowledgementAdmitsAtMostOnceIn256Tries) {
    server->maxPlayers = 1000;
    for (int i = 0; i < 256; ++i) {
        mvTestPeer& stranger = peer();
        stranger.acknowledge = false;
        stranger.sendTo(serverPort(), join("ghost"));
    }
    step(2);
    for (auto& stranger : peers) stranger->sendTo(serverPort(), {PACKET_ACK, 1});
    step(2);
    // Expected 1; 9 or more happens once in a million runs.
    EXPECT_LE(admitted, 8);
    // The welcomes' sequences are drawn: 256 joins do not share one.
    std::set<uint8_t> sequences;
    for (auto& stranger : peers) sequences.insert(stranger->welcomeSequence());
    EXPECT_GT(sequences.size(), 100u);
}

// One guess per join: a wrong sequence ends the join, and the right one after it admits nothing.
// A new join is a new try, with a welcome of its own.
TEST_F(StrangerTest, AWrongAcknowledgementEndsTheJoin) {
    mvTestPeer& guesser = peer();
    guesser.acknowledge = false;
    guesser.sendTo(serverPort(), join("ghost"));
    step(2);
    const uint8_t sequence = guesser.welcomeSequence();
    guesser.sendTo(serverPort(), {PACKET_ACK, uint8_t(sequence + 1)});
    step(2);
    guesser.sendTo(serverPort(), {PACKET_ACK, sequence});
    step(2);
    EXPECT_EQ(admitted, 0);
    EXPECT_EQ(server->pendingCount(), 0u);
    guesser.clear();
    guesser.sendTo(serverPort(), join("ghost"));
    step(2);
    ASSERT_EQ(guesser.welcomes().size(), 1u);
    guesser.acknowledgeWelcome(serverPort());
    step(2);
    EXPECT_EQ(admitted, 1);
}

// A repeated JOIN from an address whose join is pending gets that join's welcome again, byte for
// byte, although a player joined in between.
TEST_F(StrangerTest, ARepeatedJoinGetsTheSameWelcome) {
    mvTestPeer& slow = peer();
    slow.acknowledge = false;
    slow.sendTo(serverPort(), join("Slow"));
    step(2);
    mvTestPeer& quick = peer();
    quick.sendTo(serverPort(), join("Quick"));
    step(4);
    ASSERT_EQ(server->players().size(), 1u);
    slow.sendTo(serverPort(), join("Slow"));
    step(2);
    std::vector<std::vector<uint8_t>> welcomes;
    for (const auto& d : slow.datagrams)
        if (d.size() > 2 && d[0] == PACKET_RELIABLE && d[2] == PACKET_WELCOME) welcomes.push_back(d);
    ASSERT_GE(welcomes.size(), 2u);
    EXPECT_EQ(welcomes.back(), welcomes.front());
    // Admitted, it hears of the player its welcome did not list.
    slow.acknowledge = true;
    slow.acknowledgeWelcome(serverPort());
    step(6);
    ASSERT_EQ(server->players().size(), 2u);
    EXPECT_EQ(slow.count(PACKET_PLAYER_JOINED), 2u);  // Quick's, then its own
    // A join of another name from a pending join's address is a new join, with a welcome of its
    // own: a join forged ahead of a client's address gives the client nothing of its own.
    mvTestPeer& taken = peer();
    taken.acknowledge = false;
    taken.sendTo(serverPort(), join("forged"));
    step(2);
    taken.sendTo(serverPort(), join("Mine"));
    step(2);
    ASSERT_EQ(taken.welcomes().size(), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&taken.welcomes()[1][1])), "Mine");
    taken.acknowledgeWelcome(serverPort());
    step(2);
    ASSERT_EQ(server->players().size(), 3u);
    EXPECT_EQ(server->players().back()->name(), "Mine");
}

// Strangers that read their welcome, acknowledge it and leave at once, 50 a second, while a
// player's reliable stream is stalled: a join gone before its announcement went out costs the
// player nothing, so its queue never overflows.
TEST_F(StrangerTest, ChurnCostsAStalledPlayerNoQueueRoom) {
    mvTestPeer& real = peer();
    real.sendTo(serverPort(), join("Real"));
    step(4);
    ASSERT_EQ(server->players().size(), 1u);
    mvServerPlayer* player = server->players().front();
    real.acknowledge = false;
    std::vector<mvTestPeer*> churners;
    for (int i = 0; i < 6; ++i) {
        churners.push_back(&peer());
        churners.back()->acknowledge = false;
    }
    size_t mostQueued = 0;
    for (int frame = 0; frame < 3 / FRAME; ++frame) {
        // Each churner joins in one frame and acknowledges and leaves in the next.
        for (size_t i = 0; i < churners.size(); ++i) {
            mvTestPeer& churner = *churners[i];
            if ((frame + int(i)) % 2 == 0) {
                churner.clear();
                churner.sendTo(serverPort(), join("churn"));
            } else if (!churner.welcomes().empty()) {
                churner.acknowledgeWelcome(serverPort());
                churner.sendTo(serverPort(), {PACKET_LEAVE});
            }
        }
        step();
        ASSERT_FALSE(player->isDestroyed()) << frame;
        mostQueued = std::max(mostQueued, player->connection()->queue->queued());
    }
    EXPECT_GT(admitted, 100);
    EXPECT_LE(mostQueued, 3u);
    EXPECT_TRUE(errors.empty());
}

// Forged JOINs at 100 a second; three real clients 0.1 s away join one after the other and each
// gets in on its first join.
TEST_F(StrangerTest, RealClientsGetInThroughAFloodOfForgedJoins) {
    server->worldInit = "$world = '" + std::string(400, 'w') + "';";
    startRealClients();
    for (int frame = 0; frame < int(12 / FRAME); ++frame) {
        forge(5);
        if (frame % int(4 / FRAME) == int(1 / FRAME)) clients[size_t(frame / int(4 / FRAME))]->join();
        tick(FRAME);
    }
    EXPECT_EQ(clientEvents, (std::vector<std::string>{"Real0 joined", "Real1 joined", "Real2 joined"}));
    ASSERT_EQ(server->players().size(), 3u);
    for (mvClient* client : clients) {
        ASSERT_TRUE(client->gameRunning());
        ASSERT_TRUE(client->self());
        EXPECT_TRUE(std::any_of(server->players().begin(), server->players().end(),
                                [client](const mvServerPlayer* p) { return p->id() == client->self()->id(); }));
    }
    EXPECT_GT(server->pendingCount(), 400u);
}

class ForgedJoinFloodTest : public StrangerTest, public ::testing::WithParamInterface<int> {};

// Forged JOINs fill the pending joins and keep coming, at 600, 2,000 and 20,000 a second; three
// real clients 0.1 s away, started together, each get in on their first join.
TEST_P(ForgedJoinFloodTest, RealClientsGetInWhileThePendingJoinsAreFull) {
    const int perSecond = GetParam();
    constexpr float TICK = 0.01f;
    startRealClients();
    // The pending joins fill at 20,000 a second.
    for (int i = 0; i < 1000 && server->pendingCount() < mvServer::MAX_PENDING; ++i) {
        forge(200);
        tick(TICK);
    }
    ASSERT_EQ(server->pendingCount(), mvServer::MAX_PENDING);
    for (mvClient* client : clients) client->join();
    const int perTick = int(float(perSecond) * TICK);
    for (int i = 0; i < int(1.0f / TICK); ++i) {
        forge(perTick);
        tick(TICK);
    }
    std::sort(clientEvents.begin(), clientEvents.end());
    EXPECT_EQ(clientEvents, (std::vector<std::string>{"Real0 joined", "Real1 joined", "Real2 joined"}));
    EXPECT_EQ(server->players().size(), 3u);
    EXPECT_EQ(admitted, 3);
}

INSTANTIATE_TEST_SUITE_P(PerSecond, ForgedJoinFloodTest, ::testing::Values(600, 2000, 20000));

// A late frame under a flood: 500 forged JOINs and then a real one arrive before the server reads
// any (the system's default room of 208 KB holds fewer). The real join is still read and
// welcomed.
TEST_F(StrangerTest, ARealJoinBehindABurstOfForgedJoinsIsRead) {
    std::ifstream limit("/proc/sys/net/core/rmem_max");
    int64_t most = 0;
    if (!(limit >> most) || most < mvServer::RECEIVE_BUFFER)
        GTEST_SKIP() << "the system holds at most " << most << " bytes a datagram socket";
    mvTestPeer& real = peer();
    forge(500);
    real.sendTo(serverPort(), join("Real"));
    step(2);
    EXPECT_EQ(real.welcomes().size(), 1u);
    EXPECT_EQ(server->pendingCount(), 500u);
}

// A join that gives way after its welcome went out is told so when it acknowledges: its client
// leaves the game at once instead of playing on in a game the server does not have.
TEST_F(StrangerTest, AJoinForgottenAfterItsWelcomeIsToldAtOnce) {
    server->maxPlayers = 1;
    mvTestPeer& first = peer();
    first.acknowledge = false;
    mvTestPeer& second = peer();
    second.acknowledge = false;
    first.sendTo(serverPort(), join("First"));
    second.sendTo(serverPort(), join("Second"));
    step(2);
    first.acknowledgeWelcome(serverPort());
    step(2);
    ASSERT_EQ(server->players().size(), 1u);
    // The server filled while Second's welcome was out: its acknowledgement is answered with its
    // own id as a player who left, after the reason.
    second.acknowledgeWelcome(serverPort());
    step(2);
    ASSERT_EQ(second.count(PACKET_PLAYER_LEFT), 1u);
    const auto welcome = second.welcomes();
    ASSERT_EQ(welcome.size(), 1u);
    EXPECT_EQ(second.ofType(PACKET_PLAYER_LEFT)[0],
              (std::vector<uint8_t>{PACKET_PLAYER_LEFT, welcome[0][36], welcome[0][37], welcome[0][38], welcome[0][39]}));
    EXPECT_EQ(second.count(PACKET_REJECT), 1u);
    EXPECT_EQ(admitted, 1);
}

// A join that never acknowledged its welcome but sends controls 5 s later plays a game the
// server never admitted it to: it is told so at once.
TEST_F(StrangerTest, ControlsFromAJoinNeverAcknowledgedAreAnsweredThatItIsOut) {
    mvTestPeer& deaf = peer();
    deaf.acknowledge = false;
    deaf.sendTo(serverPort(), join("Deaf"));
    step(2);
    deaf.sendTo(serverPort(), {PACKET_UPDATE, 0});
    step(2);
    EXPECT_EQ(deaf.count(PACKET_PLAYER_LEFT), 0u);  // its acknowledgement may be on its way
    step(int(mvServer::PENDING_GRACE / FRAME));
    deaf.sendTo(serverPort(), {PACKET_UPDATE, 0});
    step(2);
    ASSERT_EQ(deaf.count(PACKET_PLAYER_LEFT), 1u);
    const auto welcome = deaf.welcomes().at(0);
    const auto left = deaf.ofType(PACKET_PLAYER_LEFT).at(0);
    EXPECT_EQ(std::vector<uint8_t>(left.begin() + 1, left.end()), std::vector<uint8_t>(welcome.begin() + 36, welcome.begin() + 40));
    EXPECT_EQ(server->pendingCount(), 0u);
    EXPECT_EQ(admitted, 0);
}

} // namespace
