// The game list: a client against a fake master server, fake game servers and a real server on
// loopback with a fixed frame time. The list request, empty and damaged lists, adverts and the
// info queries they cause, descriptions with their ping, the 10 s timer, adverts from strangers,
// and a real server's advert and withdrawal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/mvBinary.h"
#include "engine/moduleTesting.h"
#include "net/mvClient.h"
#include "net/mvProtocol.h"
#include "net/mvServer.h"
#include "support/mvDatagramPeer.h"
#include "support/mvSocketTesting.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes infoReply(uint8_t gameType, uint8_t players, uint8_t limit, uint16_t version, float stamp, const std::string& name) {
    std::array<uint8_t, 4> stampBytes;
    storeLittleEndian(stampBytes.data(), stamp);
    Bytes bytes(name.size() + 12);
    bytes.resize(buildInfoReply(bytes, gameType, players, limit, version, stampBytes, name));
    return bytes;
}

class GameListTest : public TreeTest {
protected:
    GameListTest() {
        names.hosts["testhost"].addresses = {ipOf("127.0.0.5")};
        client = new mvClient(&root);
        client->attachToOwner();
        client->masterHost = "127.0.0.1";
        client->masterPort = master.port();
        for (const char* event : {"no_servers", "advert_received", "description"}) {
            client->addEventHandler(event, handler([this, event](const mvArgList& args, mvVariant*) {
                std::string line = event;
                for (mvVariant* arg : args) {
                    line += ' ';
                    line += arg->toText();
                }
                events.push_back(line);
                return nullptr;
            }));
        }
    }
    ~GameListTest() override { root.destroy(); }

    void step(int frames = 1, float dt = 0.25f) {
        for (int i = 0; i < frames; ++i) {
            master.pump();
            game.pump();
            ASSERT_TRUE(root.update(dt));
        }
        master.pump();
        game.pump();
    }
    void listGames() { TreeTest::call(*client, "listGames"); }
    // Where the client's datagrams come from (the master's first request names it).
    uint16_t clientPort() const { return master.received.at(0).port; }
    std::string gameAddress() const { return "127.0.0.1:" + std::to_string(game.port()); }

    mvFakeNameServices names;
    mvFakeMasterServer master;
    mvDatagramPeer game;  // a game server that answers what the test tells it to
    mvDatagramPeer stranger;
    mvClient* client;
    std::vector<std::string> events;
};

TEST_F(GameListTest, EmptyListAndTheTenSecondTimer) {
    listGames();
    step();
    ASSERT_EQ(master.received.size(), 1u);
    EXPECT_EQ(master.received[0].bytes, Bytes{0x81});
    EXPECT_EQ(master.listRequests, 1u);
    step();
    EXPECT_EQ(events, std::vector<std::string>{"no_servers"});  // at once
    EXPECT_TRUE(client->gameList().listing);
    // No reply: "no_servers" at every update once 10 s have passed.
    events.clear();
    step(37);  // 9.75 s in all
    EXPECT_TRUE(events.empty());
    step(3);
    EXPECT_EQ(events, std::vector<std::string>(2, "no_servers"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(GameListTest, ALateReplyStopsTheTimerAndGetsItsPing) {
    master.adverts = {mvFakeMasterServer::advert(mvDatagramPeer::loopback(), game.port())};
    listGames();
    step(41);  // 10.25 s: the server named has not answered
    ASSERT_EQ(game.ofType(PACKET_INFO_QUERY).size(), 1u);
    EXPECT_EQ(events, (std::vector<std::string>{"advert_received", "no_servers"}));
    step(1);  // 10.5 s
    game.sendTo(clientPort(), infoReply(1, 2, 8, 3, 10.5f, "Late"));
    events.clear();
    step(2);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "description " + gameAddress() + " Late 1 2 8 3 250");
    EXPECT_EQ(client->gameList().infoReplies, 1u);
    EXPECT_TRUE(errors.empty());
}

TEST_F(GameListTest, AdvertsQueryTheServersTheyName) {
    master.adverts = {
        Bytes{0x80, 1, 2, 3},                                     // 4 bytes: nothing
        mvFakeMasterServer::advert(mvDatagramPeer::loopback(), game.port()),
        mvFakeMasterServer::advert(0, game.port()),               // address 0: no query
        mvFakeMasterServer::advert(mvDatagramPeer::loopback(), 0),  // port 0: no query
    };
    Bytes longer = mvFakeMasterServer::advert(mvDatagramPeer::loopback(), game.port());
    longer.push_back(99);  // bytes after the seventh are not read
    master.adverts.push_back(longer);
    listGames();
    step(2);
    EXPECT_EQ(events, std::vector<std::string>(2, "advert_received"));
    const auto queries = game.ofType(PACKET_INFO_QUERY);
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[0].bytes.size(), 5u);
    EXPECT_EQ(loadLittleEndian<float>(&queries[0].bytes[1]), 0.25f);  // the timer when the advert came
    EXPECT_EQ(queries[0].port, clientPort());

    // Replies: signed bytes, the version, the ping from the echoed stamp.
    step(5);  // listTimer 1.75 s
    events.clear();
    game.sendTo(clientPort(), infoReply(200, 3, 16, 513, 1.5f, "Arena"));
    game.sendTo(clientPort(), Bytes{PACKET_INFO_REPLY, 1, 2, 3, 4, 5, 6, 7, 8, 9, 5, 'a'});  // name cut off
    step(1, 0.0f);
    EXPECT_EQ(events, std::vector<std::string>{"description " + gameAddress() + " Arena -56 3 16 513 250"});
}

TEST_F(GameListTest, AStrangerCannotNameServers) {
    listGames();
    step(2);
    events.clear();
    // A stranger's adverts (even from the master's address, another port) are ignored.
    stranger.sendTo(clientPort(), mvFakeMasterServer::advert(mvDatagramPeer::loopback(), game.port()));
    stranger.sendTo(clientPort(), Bytes{0x80});
    // Nor does the client hear anything else carrying script while listing.
    stranger.sendTo(clientPort(), Bytes{PACKET_PERFORM, 'x', 0});
    step(2);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(game.received.empty());
    EXPECT_TRUE(errors.empty());
}

// Only servers the master named and the list asked are described, each once per query: a
// stranger's replies (from an address nobody asked, or a second one from an asked server) put
// nothing on the list.
TEST_F(GameListTest, OnlyAskedServersAreDescribedOncePerQuery) {
    master.adverts = {mvFakeMasterServer::advert(mvDatagramPeer::loopback(), game.port())};
    listGames();
    step(2);
    ASSERT_EQ(game.ofType(PACKET_INFO_QUERY).size(), 1u);
    events.clear();
    for (int i = 0; i < 3; ++i) stranger.sendTo(clientPort(), infoReply(1, 15, 16, 1, 0.25f, "FAKE-STRANGER"));
    step(1, 0.0f);
    EXPECT_TRUE(events.empty());
    game.sendTo(clientPort(), infoReply(1, 2, 16, 1, 0.25f, "Real"));
    game.sendTo(clientPort(), infoReply(1, 15, 16, 1, 0.25f, "Again"));
    step(1, 0.0f);
    EXPECT_EQ(events, std::vector<std::string>{"description " + gameAddress() + " Real 1 2 16 1 250"});
    EXPECT_EQ(client->gameList().infoReplies, 1u);
    // A new listing asks again, and the answer is described again.
    events.clear();
    listGames();
    step(2);
    game.sendTo(clientPort(), infoReply(1, 3, 16, 1, 0.0f, "Real"));
    step(1, 0.0f);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[1].starts_with("description " + gameAddress() + " Real 1 3 16 1 ")) << events[1];
    EXPECT_TRUE(errors.empty());
}

TEST_F(GameListTest, NoMasterSendsNothing) {
    client->masterHost = "";
    listGames();
    step(2);
    client->masterHost = "no.such.host";
    listGames();
    step(40);
    EXPECT_TRUE(master.received.empty());
    EXPECT_TRUE(events.empty());
    step(1);
    EXPECT_EQ(events, std::vector<std::string>{"no_servers"});
}

TEST_F(GameListTest, RealServerAdvertisesAnswersAndWithdraws) {
    auto* server = new mvServer(&root);
    server->attachToOwner();
    server->port = freeLoopbackPort(MV_SOCK_DGRAM);
    server->serverName = "Real";
    server->maxPlayers = 300;  // its low 8 bits travel: 44
    set(*server, "gameType", makeVInt(200));  // kept as its low 8 bits
    server->version = 7;
    server->useMaster = true;
    server->masterHost = "127.0.0.1";
    server->masterPort = master.port();
    server->start();
    step(7);  // 1.75 s
    EXPECT_TRUE(master.ofType(MASTER_ADVERT).empty());
    step(1);  // 2 s after the start
    const auto adverts = master.ofType(MASTER_ADVERT);
    ASSERT_EQ(adverts.size(), 1u);
    ASSERT_EQ(adverts[0].bytes.size(), 7u);
    EXPECT_EQ(loadLittleEndian<uint16_t>(&adverts[0].bytes[1]), server->port);
    EXPECT_EQ(adverts[0].port, server->port);

    master.adverts = {mvFakeMasterServer::advert(mvDatagramPeer::loopback(), uint16_t(server->port))};
    listGames();
    step(4);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "advert_received");
    EXPECT_TRUE(events[1].starts_with("description 127.0.0.1:" + std::to_string(server->port) + " Real -56 0 44 7 "))
        << events[1];

    server->destroyAndRelease();
    master.pump();
    ASSERT_EQ(master.ofType(MASTER_WITHDRAW).size(), 1u);
    EXPECT_EQ(master.ofType(MASTER_WITHDRAW)[0].bytes, Bytes{0x82});
}

TEST_F(GameListTest, JoinEndsTheListing) {
    listGames();
    step();
    client->address = "127.0.0.1";
    client->port = game.port();
    TreeTest::call(*client, "join");
    EXPECT_FALSE(client->gameList().listing);
    step(45);
    // Only the master's empty list spoke: the listing's timer stopped with the join.
    EXPECT_EQ(events, std::vector<std::string>{"no_servers"});
}

}  // namespace
