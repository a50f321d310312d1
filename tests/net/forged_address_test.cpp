// Datagrams forged from a real client's own address and port (sent from its relay in the tests'
// proxy) while its join is pending: what ends the join tells the client at once, which leaves the
// game and may join again; a welcome of another name never becomes the client's. And what one
// forged from the server's address does to a client in a game.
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
#include "support/mvLoopbackProxy.h"

namespace {

constexpr float FRAME = 0.05f;

std::vector<uint8_t> join(const std::string& name) { return datagram(33, [&](auto out) { return buildJoin(out, name); }); }

class ForgedAddressTest : public TreeTest {
protected:
    ForgedAddressTest() {
        server = new mvServer(&root);
        server->attachToOwner();
        server->port = freeLoopbackPort(MV_SOCK_DGRAM);
        server->start();
        mvLoopbackProxy::Faults faults;
        faults.minDelay = faults.maxDelay = 0.05f;
        proxy = std::make_unique<mvLoopbackProxy>(uint16_t(server->port), faults);
        client = new mvClient(&root);
        client->attachToOwner();
        client->address = "127.0.0.1";
        client->port = proxy->port();
        client->name = "Ann";
        for (const char* event : {"connected", "joined", "disconnected", "connect_failed", "rejected"}) {
            client->addEventHandler(event, handler([this, event](const mvArgList&, mvVariant*) {
                events.push_back(client->name + " " + event);
                return nullptr;
            }));
        }
    }
    ~ForgedAddressTest() override { root.destroy(); }

    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            server->update(FRAME);
            proxy->pump(FRAME);
            client->update(FRAME);
            proxy->pump();
        }
    }
    void seconds(float s) { frames(int(s / FRAME)); }
    bool seen(const std::string& line) const { return std::find(events.begin(), events.end(), line) != events.end(); }
    // Frames until the client fired `event`, for at most 2 s.
    void until(const std::string& event) {
        for (int i = 0; i < int(2 / FRAME) && !seen(event); ++i) frames(1);
        ASSERT_TRUE(seen(event)) << event;
    }
    // The server's one player is the client's own, under the name it asked for.
    void expectAdmittedAsAnn() {
        ASSERT_EQ(server->players().size(), 1u);
        EXPECT_EQ(server->players()[0]->name(), "Ann");
        ASSERT_TRUE(client->gameRunning());
        EXPECT_EQ(client->name, "Ann");
        ASSERT_NE(client->self(), nullptr);
        EXPECT_EQ(client->self()->id(), server->players()[0]->id());
    }

    mvFakeNameServices names;
    mvServer* server;
    std::unique_ptr<mvLoopbackProxy> proxy;
    mvClient* client;
    std::vector<std::string> events;
};

struct Forgery {
    const char* label;
    std::vector<uint8_t> bytes;  // an ACK's sequence byte is the welcome's plus one
    bool endsTheJoin;
};

class PendingJoinForgeryTest : public ForgedAddressTest, public ::testing::WithParamInterface<Forgery> {};

// Ann's client has its welcome and plays; its acknowledgement is held back 0.5 s, so the join is
// still pending when one datagram forged from its address arrives.
TEST_P(PendingJoinForgeryTest, TheClientHearsAtOnceWhatEndsItsJoin) {
    const Forgery& forgery = GetParam();
    proxy->setKind(PACKET_ACK, {0.5f});
    client->join();
    until("Ann joined");
    ASSERT_TRUE(client->gameRunning());
    ASSERT_EQ(server->pendingCount(), 1u);
    std::vector<uint8_t> forged = forgery.bytes;
    if (forged[0] == PACKET_ACK) forged[1] = uint8_t(proxy->lastFromServer(PACKET_WELCOME).at(1) + 1);
    proxy->forgeFromClient(forged);
    // Before its own acknowledgement reaches the server.
    seconds(0.3f);
    if (!forgery.endsTheJoin) {
        seconds(2);
        EXPECT_EQ(events, (std::vector<std::string>{"Ann connected", "Ann joined"}));
        expectAdmittedAsAnn();
        return;
    }
    EXPECT_EQ(events, (std::vector<std::string>{"Ann connected", "Ann joined", "Ann disconnected"}));
    EXPECT_FALSE(client->isActive());
    // Its acknowledgement arrives after all and admits nobody.
    seconds(2);
    EXPECT_TRUE(server->players().empty());
    // It joins again, unharmed.
    proxy->setKind(PACKET_ACK, {});
    events.clear();
    client->join();
    seconds(2);
    EXPECT_EQ(events, (std::vector<std::string>{"Ann connected", "Ann joined"}));
    expectAdmittedAsAnn();
}

INSTANTIATE_TEST_SUITE_P(Forgeries, PendingJoinForgeryTest,
                         ::testing::Values(Forgery{"AnotherName", join("mallory"), true},
                                           Forgery{"WrongAcknowledgement", {PACKET_ACK, 0}, true},
                                           Forgery{"Leave", {PACKET_LEAVE}, true},
                                           Forgery{"SameName", join("Ann"), false},
                                           Forgery{"Controls", {PACKET_UPDATE, 0}, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// A JOIN of another name forged from Ann's address between her connect probe and her JOIN (held
// back 0.3 s): its welcome reaches Ann's client first and is neither taken nor acknowledged;
// her own JOIN then gets her in under her own name.
TEST_F(ForgedAddressTest, AWelcomeOfAnotherNameIsNeverTaken) {
    proxy->setKind(PACKET_JOIN, {0.3f});
    client->join();
    until("Ann connected");
    proxy->forgeFromClient(join("mallory"));
    seconds(2);
    EXPECT_EQ(events, (std::vector<std::string>{"Ann connected", "Ann joined"}));
    expectAdmittedAsAnn();
    EXPECT_EQ(server->pendingCount(), 0u);
}

// From the server's address (another port of it), one datagram reaches a client in a game: a
// REJECT fires "rejected" while the game runs on, and a welcome of its name, not in a carrier,
// starts a game of the stranger's.
TEST_F(ForgedAddressTest, AClientInAGameHearsTheServersAddressFromAnyPort) {
    client->join();
    until("Ann joined");
    seconds(0.5f);
    expectAdmittedAsAnn();
    events.clear();
    const auto forge = [&](const std::vector<uint8_t>& bytes) {
        client->onPacket(bytes[0], bytes.data(), int32_t(bytes.size()), {ipOf("127.0.0.1"), uint16_t(proxy->port() + 1)});
    };
    forge(datagram(65, [](auto out) { return buildReject(out, "Server full"); }));
    EXPECT_EQ(events, std::vector<std::string>{"Ann rejected"});
    EXPECT_TRUE(client->gameRunning());
    forge(datagram(1024, [](auto out) { return buildWelcome(out, "Ann", 99, {}, ""); }));
    EXPECT_EQ(events, (std::vector<std::string>{"Ann rejected", "Ann joined"}));
    EXPECT_EQ(client->self(), nullptr);
}

} // namespace
