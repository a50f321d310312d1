// A client that leaves and joins again while the network holds back datagrams of the session
// before: through the loopback proxy without loss, one kind of datagram delayed, duplicated, or
// every datagram delayed at random. Nothing of the earlier session reaches the new one at either
// end, and the client's player list is the server's.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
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

using Listed = std::pair<uint32_t, std::string>;

class SessionTest : public TreeTest {
protected:
    explicit SessionTest(const mvLoopbackProxy::Faults& faults = {}) {
        server = new mvServer(&root);
        server->attachToOwner();
        server->port = freeLoopbackPort(MV_SOCK_DGRAM);
        server->start();
        proxy = std::make_unique<mvLoopbackProxy>(uint16_t(server->port), faults);
        client = makeClient("Bob", proxy->port());
    }
    ~SessionTest() override { root.destroy(); }

    mvClient* makeClient(const std::string& name, int32_t port) {
        auto* made = new mvClient(&root);
        made->attachToOwner();
        made->address = "127.0.0.1";
        made->port = port;
        made->name = name;
        for (const char* event : {"message", "disconnected", "connect_failed"}) {
            made->addEventHandler(event, handler([this, made, event](const mvArgList&, mvVariant*) {
                events.push_back(made->name + " " + event);
                return nullptr;
            }));
        }
        clients.push_back(made);
        return made;
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            server->update(FRAME);
            proxy->pump(FRAME);
            for (mvClient* c : clients) c->update(FRAME);
            proxy->pump();
        }
    }
    void seconds(float s) { frames(int(s / FRAME)); }
    std::vector<Listed> serverList() const {
        std::vector<Listed> list;
        for (const mvServerPlayer* player : server->players()) list.emplace_back(player->id(), player->name());
        std::sort(list.begin(), list.end());
        return list;
    }
    static std::vector<Listed> clientList(const mvClient& c) {
        std::vector<Listed> list;
        for (const mvModule* child : c.children())
            if (auto* player = dynamic_cast<const mvClientPlayer*>(child)) list.emplace_back(player->id(), player->name());
        std::sort(list.begin(), list.end());
        return list;
    }
    // Every client plays the server's game: the same list, and its own player among it.
    void expectSameGame(const std::string& label) {
        for (mvClient* c : clients) {
            ASSERT_TRUE(c->gameRunning()) << label << ": " << c->name;
            EXPECT_EQ(clientList(*c), serverList()) << label << ": " << c->name;
            ASSERT_NE(c->self(), nullptr) << label << ": " << c->name;
            const uint32_t id = c->self()->id();
            EXPECT_TRUE(std::any_of(server->players().begin(), server->players().end(),
                                    [id](const mvServerPlayer* p) { return p->id() == id; }))
                << label << ": " << c->name;
        }
    }
    void rejoin() {
        client->leave();
        client->join();
    }

    mvFakeNameServices names;
    mvServer* server;
    std::unique_ptr<mvLoopbackProxy> proxy;
    mvClient* client;
    std::vector<mvClient*> clients;
    std::vector<std::string> events;
};

// A chat line of the earlier session, held back 0.4 s, arrives after the new welcome: not heard.
TEST_F(SessionTest, AnEarlierSessionsChatNeverReachesTheNewGame) {
    client->join();
    seconds(1);
    ASSERT_EQ(server->players().size(), 1u);
    proxy->setKind(PACKET_CHAT, {0.4f});
    server->sendChat(CHAT_ALL, nullptr, "old");
    frames(1);
    rejoin();
    seconds(2);
    EXPECT_TRUE(events.empty()) << events.front();
    expectSameGame("rejoined");
    // The new session's own lines arrive.
    proxy->setKind(PACKET_CHAT, {});
    server->sendChat(CHAT_ALL, nullptr, "new");
    seconds(1);
    EXPECT_EQ(events, std::vector<std::string>{"Bob message"});
}

// The earlier session's LEAVE, held back 0.5 s, is overtaken by the rejoin: it ends the earlier
// session only.
TEST_F(SessionTest, AnOvertakenLeaveEndsOnlyTheEarlierSession) {
    client->join();
    seconds(1);
    proxy->setKind(PACKET_LEAVE, {0.5f});
    rejoin();
    seconds(3);
    ASSERT_EQ(server->players().size(), 1u);
    expectSameGame("rejoined");
    EXPECT_TRUE(events.empty()) << events.front();
}

// The server starts a new game; its welcome to the earlier session, held back 0.6 s, arrives
// after the rejoin's: the client stays in the game it joined.
TEST_F(SessionTest, AnEarlierSessionsNewGameWelcomeNeverRestartsTheClient) {
    mvClient* ann = makeClient("Ann", server->port);
    ann->join();
    client->join();
    seconds(1);
    ASSERT_EQ(server->players().size(), 2u);
    proxy->setKind(PACKET_WELCOME, {0.6f});
    server->start();
    frames(1);
    proxy->setKind(PACKET_WELCOME, {});
    rejoin();
    seconds(3);
    ASSERT_EQ(server->players().size(), 2u);
    expectSameGame("rejoined after a restart");
    EXPECT_TRUE(events.empty()) << events.front();
}

// Bob's JOIN arrives twice, 0.3 s apart, while his acknowledgement is held back and Carol joins
// in between: the repeat brings Bob the same welcome, and once admitted he hears of Carol.
TEST_F(SessionTest, ADuplicatedJoinKeepsItsWelcome) {
    mvClient* ann = makeClient("Ann", server->port);
    ann->join();
    seconds(1);
    proxy->setKind(PACKET_JOIN, {0, true, 0.3f});
    proxy->setKind(PACKET_ACK, {0.5f});
    client->join();
    frames(2);
    mvClient* carol = makeClient("Carol", server->port);
    carol->join();
    seconds(3);
    ASSERT_EQ(server->players().size(), 3u);
    expectSameGame("joined with a duplicated join");
}

class RandomDelaySessionTest : public SessionTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    RandomDelaySessionTest() : SessionTest(faults(GetParam())) {}
    static mvLoopbackProxy::Faults faults(uint32_t seed) {
        mvLoopbackProxy::Faults f;
        f.seed = seed;
        f.duplicatePercent = 10;
        f.minDelay = 0.02f;
        f.maxDelay = 0.3f;
        return f;
    }
};

// Every datagram delayed 0.02 to 0.3 s, one in ten twice; chat lines flow while Bob leaves and
// joins again ten times: each time he plays the server's game and hears only its own lines.
TEST_P(RandomDelaySessionTest, RejoinsPlayTheServersGame) {
    mvClient* ann = makeClient("Ann", server->port);
    ann->join();
    client->join();
    seconds(2);
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 3; ++i) {
            server->sendChat(CHAT_ALL, nullptr, "line");
            frames(1);
        }
        events.clear();
        rejoin();
        seconds(3 + 0.25f * float(round % 4));
        ASSERT_EQ(server->players().size(), 2u) << round;
        expectSameGame("round " + std::to_string(round));
        EXPECT_EQ(std::count(events.begin(), events.end(), "Bob message"), 0) << round;
        EXPECT_EQ(std::count(events.begin(), events.end(), "Bob disconnected"), 0) << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomDelaySessionTest, ::testing::Values(1u, 2u, 3u));

} // namespace
