// A client's player list across joins, leaves and rejoins: each player listed once whatever the
// order of welcomes and announcements, no ghost once a player leaves, a new game's welcome
// replacing the previous game's players, and nothing of an earlier session taken (or recorded)
// after a join. Against a fake server on the codec and against a real server, over loopback.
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
#include "script/mvScript.h"
#include "script/mvVObject.h"
#include "support/mvTempDirectory.h"

namespace {

using Bytes = std::vector<uint8_t>;
// A player as a list shows it.
using Listed = std::pair<uint32_t, std::string>;

Bytes reliable(uint8_t sequence, const Bytes& inner) {
    return datagram(inner.size() + 2, [&](auto out) { return buildReliable(out, sequence, inner); });
}
Bytes welcome(uint32_t ownId, const std::vector<mvPlayerImage>& players) {
    return datagram(1024, [&](auto out) { return buildWelcome(out, "Me", ownId, players, "$started = 'yes';"); });
}
Bytes joined(uint32_t id, const std::string& name) {
    return datagram(38, [&](auto out) { return buildPlayerJoined(out, {0, id, name}); });
}
Bytes left(uint32_t id) { return datagram(5, [&](auto out) { return buildPlayerLeft(out, id); }); }
Bytes chat(const std::string& text) {
    return datagram(text.size() + 12, [&](auto out) { return buildChat(out, CHAT_ALL, 0, 0, text); });
}
Bytes perform(const std::string& text) {
    return datagram(text.size() + 2, [&](auto out) { return buildPerform(out, text); });
}

// The client's players as its children and its map hold them, sorted; a player in one and not
// the other, or twice, shows as a difference.
std::vector<Listed> childrenOf(const mvClient& client) {
    std::vector<Listed> list;
    for (const mvModule* child : client.children())
        if (auto* player = dynamic_cast<const mvClientPlayer*>(child); player && !player->isDestroyed())
            list.emplace_back(player->id(), player->name());
    std::sort(list.begin(), list.end());
    return list;
}
std::vector<Listed> mappedBy(const mvClient& client, const std::vector<Listed>& expected) {
    std::vector<Listed> list;
    for (const auto& [id, name] : expected)
        if (const mvClientPlayer* player = client.getPlayer(id)) list.emplace_back(player->id(), player->name());
    return list;
}

// The client against a fake server that sends what a case tells it to.
class FakeServerListTest : public TreeTest {
protected:
    FakeServerListTest() {
        client = new mvClient(&root);
        client->attachToOwner();
        client->address = "127.0.0.1";
        client->port = server.port();
        client->name = "Me";
        for (const char* event : {"joined", "game_starting", "player_add", "player_remove", "player_joined",
                                  "player_left", "message"}) {
            client->addEventHandler(event, handler([this, event](const mvArgList& args, mvVariant*) {
                std::string line = event;
                if (auto* player = args.empty() ? nullptr : dynamic_cast<mvClientPlayer*>(objectFromValue(args[0])))
                    line += " " + player->name();
                else if (args.size() > 1)
                    line += " " + args[1]->toText();
                events.push_back(line);
                return nullptr;
            }));
        }
    }
    ~FakeServerListTest() override { root.destroy(); }

    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            server.pump(1);
            client->update(0.05f);
        }
        server.pump(1);
    }
    // Joins: the probe reaches the fake server, which now knows where the client is.
    void join() {
        client->join();
        step();
    }
    // Carriers numbered from 1, one frame each.
    void send(const std::vector<Bytes>& messages, uint8_t first = 1) {
        for (size_t i = 0; i < messages.size(); ++i) {
            server.sendTo(server.senders.back().port, reliable(uint8_t(first + i), messages[i]));
            step();
        }
    }
    void expectListed(const std::vector<Listed>& expected, const std::string& label) {
        EXPECT_EQ(childrenOf(*client), expected) << label;
        EXPECT_EQ(mappedBy(*client, expected), expected) << label;
    }

    mvFakeNameServices names;
    mvTestPeer server;
    mvClient* client;
    std::vector<std::string> events;
};

struct OrderCase {
    const char* label;
    std::vector<Bytes> messages;
};

// Every order of a welcome and announcements lists Ann (3) and Me (7) once; once Ann has left,
// only Me.
TEST_F(FakeServerListTest, EachPlayerListedOnceWhateverTheOrder) {
    const std::vector<OrderCase> cases{
        {"welcome lists Ann, then Ann is announced", {welcome(7, {{0, 3, "Ann"}}), joined(3, "Ann"), joined(7, "Me")}},
        {"Ann announced twice", {welcome(7, {}), joined(7, "Me"), joined(3, "Ann"), joined(3, "Ann")}},
        {"welcome lists Ann twice", {welcome(7, {{0, 3, "Ann"}, {0, 3, "Ann"}, {0, 7, "Me"}})}},
        {"Me announced, then the welcome again", {welcome(7, {{0, 3, "Ann"}}), joined(7, "Me"),
                                                  welcome(7, {{0, 3, "Ann"}, {0, 7, "Me"}})}},
    };
    for (const OrderCase& c : cases) {
        join();
        send(c.messages);
        expectListed({{3, "Ann"}, {7, "Me"}}, c.label);
        ASSERT_NE(client->self(), nullptr) << c.label;
        EXPECT_EQ(client->self()->id(), 7u) << c.label;
        events.clear();
        send({left(3)}, uint8_t(c.messages.size() + 1));
        expectListed({{7, "Me"}}, c.label);
        EXPECT_EQ(events, (std::vector<std::string>{"player_remove Ann", "player_left Ann"})) << c.label;
        client->leave();
    }
    EXPECT_TRUE(errors.empty());
}

// leave keeps the players for scripts to read; the next game's welcome replaces them, the old
// ones going first ("player_remove", as when the server says they left), however often.
TEST_F(FakeServerListTest, ANewGameReplacesThePreviousGamesPlayers) {
    join();
    send({welcome(7, {{0, 3, "Carol"}}), joined(7, "Me")});
    client->leave();
    EXPECT_EQ(childrenOf(*client), (std::vector<Listed>{{3, "Carol"}, {7, "Me"}}));
    ASSERT_NE(client->self(), nullptr);
    EXPECT_EQ(client->self()->id(), 7u);

    events.clear();
    join();
    send({welcome(8, {{0, 3, "Carol"}, {0, 8, "Me"}})});
    std::vector<std::string> previous{events.begin(), events.begin() + 3};
    std::sort(previous.begin(), previous.end());
    EXPECT_EQ(previous, (std::vector<std::string>{"joined", "player_remove Carol", "player_remove Me"}));
    EXPECT_EQ(std::vector<std::string>(events.begin() + 3, events.end()),
              (std::vector<std::string>{"game_starting", "player_add Carol", "player_add Me"}));
    expectListed({{3, "Carol"}, {8, "Me"}}, "second game");
    // More games than a client mirrors players.
    for (uint32_t game = 0; game < 2 * mvClient::MAX_PLAYERS; ++game) {
        const uint32_t own = 100 + game;
        client->leave();
        join();
        send({welcome(own, {{0, 3, "Carol"}}), joined(own, "Me")});
        ASSERT_EQ(childrenOf(*client), (std::vector<Listed>{{3, "Carol"}, {own, "Me"}})) << game;
        ASSERT_NE(client->self(), nullptr);
        ASSERT_EQ(client->self()->id(), own);
    }
    EXPECT_TRUE(errors.empty());
}

// Between a join and its welcome the client is in no game: messages of a game (what a server
// still had queued for the address, or delayed) belong to an earlier session. They are
// acknowledged, neither handled nor recorded, and their sequences do not shadow the new
// session's messages. The new stream starts at 1 (the address had lost its player) or numbers on
// after them (the server still held the player, whose leave was lost).
TEST_F(FakeServerListTest, WhatComesBeforeTheWelcomeBelongsToAnEarlierSession) {
    mvTempDirectory directory;
    for (const uint8_t first : {1, 8}) {
        const std::string label = "new stream from " + std::to_string(first);
        const std::string file = "session" + std::to_string(first) + ".replay";
        ValueRef name(makeVString(file));
        ValueRef immediate(makeVBool(false));
        ValueRef enabled(client->callMethod("enableReplay", nullptr, {name.get(), immediate.get()}));
        join();
        send({welcome(7, {}), joined(7, "Me")});
        client->leave();
        events.clear();
        server.clear();
        join();
        const uint16_t to = server.senders.back().port;
        const std::vector<Bytes> earlier{chat("old line"), joined(4, "Old"), perform("$old = 'yes';"), left(7),
                                         datagram(6, [](auto out) { return buildOpenChannel(out, 20, 0x10100); })};
        for (size_t i = 0; i < earlier.size(); ++i) server.sendTo(to, reliable(uint8_t(3 + i), earlier[i]));
        server.sendTo(to, datagram(64, [](auto out) { return buildStateUpdate(out, 9, 1.0f, {}); }));
        step();
        EXPECT_TRUE(events.empty()) << label;
        EXPECT_EQ(server.count(PACKET_ACK), earlier.size()) << label;
        send({welcome(7, {}), joined(7, "Me"), chat("new a"), chat("new b"), chat("new c"), chat("new d"),
              chat("new e")},
             first);
        // A late repeat of the earlier session's last messages.
        server.sendTo(to, reliable(6, earlier[3]));
        server.sendTo(to, reliable(7, earlier[4]));
        step();
        EXPECT_EQ(events, (std::vector<std::string>{"joined", "player_remove Me", "game_starting", "player_add Me",
                                                    "player_joined Me", "message new a", "message new b",
                                                    "message new c", "message new d", "message new e"}))
            << label;
        EXPECT_TRUE(client->controlChannels().empty()) << label;
        ASSERT_NE(client->script(), nullptr);
        EXPECT_NE(ValueRef(client->script()->getVariable("started")).get(), nullptr) << label;
        EXPECT_EQ(ValueRef(client->script()->getVariable("old")).get(), nullptr) << label;
        const std::string recorded = readBytes(file);
        EXPECT_EQ(recorded.find("old line"), std::string::npos) << label;
        EXPECT_EQ(recorded.find("$old"), std::string::npos) << label;
        EXPECT_NE(recorded.find("new e"), std::string::npos) << label;
        client->leave();
    }
    EXPECT_TRUE(errors.empty());
}

constexpr float FRAME = 0.05f;

// A real server and several real clients in one tree.
class RealServerListTest : public TreeTest {
protected:
    RealServerListTest() {
        server = new mvServer(&root);
        server->attachToOwner();
        server->port = freeLoopbackPort(MV_SOCK_DGRAM);
        server->start();
    }
    ~RealServerListTest() override { root.destroy(); }

    mvClient* client(const std::string& name) {
        auto* made = new mvClient(&root);
        made->attachToOwner();
        made->address = "127.0.0.1";
        made->port = server->port;
        made->name = name;
        clients.push_back(made);
        return made;
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            server->update(FRAME);
            for (mvClient* c : clients) c->update(FRAME);
        }
    }
    // Five seconds of frames: joins, leaves and their announcements are through.
    void settle() {
        for (int i = 0; i < 100; ++i) frames(1);
    }
    std::vector<Listed> serverList() const {
        std::vector<Listed> list;
        for (const mvServerPlayer* player : server->players()) list.emplace_back(player->id(), player->name());
        std::sort(list.begin(), list.end());
        return list;
    }
    void expectEveryClientListsTheServersPlayers(const std::string& label) {
        const std::vector<Listed> expected = serverList();
        for (mvClient* c : clients) {
            if (!c->gameRunning()) continue;
            EXPECT_EQ(childrenOf(*c), expected) << label << ": " << c->name;
            EXPECT_EQ(mappedBy(*c, expected), expected) << label << ": " << c->name;
            ASSERT_NE(c->self(), nullptr) << label << ": " << c->name;
            EXPECT_EQ(c->self()->name(), c->name) << label;
        }
    }

    mvFakeNameServices names;
    mvServer* server;
    std::vector<mvClient*> clients;
};

TEST_F(RealServerListTest, TwoJoinsInOneFrameListEachOther) {
    mvClient* ann = client("Ann");
    mvClient* bob = client("Bob");
    ann->join();
    bob->join();
    settle();
    ASSERT_EQ(server->players().size(), 2u);
    expectEveryClientListsTheServersPlayers("joined together");
    ann->leave();
    settle();
    ASSERT_EQ(server->players().size(), 1u);
    expectEveryClientListsTheServersPlayers("Ann left");
    EXPECT_TRUE(errors.empty());
}

TEST_F(RealServerListTest, APlayerWhoLeavesWhileAJoinIsPendingLeavesNoGhost) {
    mvClient* ann = client("Ann");
    ann->join();
    settle();
    mvClient* bob = client("Bob");
    bob->join();
    // The probe is answered, then the join held pending: its welcome went out, its
    // acknowledgement is not read yet.
    frames(2);
    ASSERT_EQ(server->pendingCount(), 1u);
    ASSERT_EQ(server->players().size(), 1u);
    ann->leave();
    settle();
    ASSERT_EQ(server->players().size(), 1u);
    ASSERT_TRUE(bob->gameRunning());
    expectEveryClientListsTheServersPlayers("Ann left while Bob joined");
    EXPECT_TRUE(errors.empty());
}

TEST_F(RealServerListTest, RejoinsListEachPlayerOnce) {
    mvClient* ann = client("Ann");
    mvClient* carol = client("Carol");
    ann->join();
    settle();
    for (int round = 0; round < 3; ++round) {
        carol->join();
        settle();
        ASSERT_EQ(server->players().size(), 2u) << round;
        expectEveryClientListsTheServersPlayers("round " + std::to_string(round));
        carol->leave();
        settle();
    }
    EXPECT_TRUE(errors.empty());
}

// A script that leaves and joins again at once: the server had a perform and a line on their way
// to the first session. The new session takes neither, records neither, and hears all its own.
TEST_F(RealServerListTest, ALeaveAndJoinAtOnceTakesNothingOfTheFirstSession) {
    mvTempDirectory directory;
    mvClient* ann = client("Ann");
    std::vector<std::string> events;
    for (const char* event : {"game_starting", "message"}) {
        ann->addEventHandler(event, handler([&events, event](const mvArgList& args, mvVariant*) {
            events.push_back(args.size() > 1 ? std::string(event) + " " + args[1]->toText() : event);
            return nullptr;
        }));
    }
    ValueRef file(makeVString("rejoin.replay"));
    ValueRef immediate(makeVBool(false));
    ValueRef enabled(ann->callMethod("enableReplay", nullptr, {file.get(), immediate.get()}));
    ann->join();
    settle();
    ASSERT_EQ(server->players().size(), 1u);
    server->sendPerform(nullptr, "$old = 'yes';");
    server->sendChat(CHAT_ALL, nullptr, "old line");
    server->update(FRAME);  // the perform goes out
    ann->leave();
    ann->join();
    settle();
    ASSERT_EQ(server->players().size(), 1u);
    for (int line = 0; line < 4; ++line) {
        server->sendChat(CHAT_ALL, nullptr, "new " + std::to_string(line));
        frames(4);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"game_starting", "game_starting", "message new 0", "message new 1",
                                                "message new 2", "message new 3"}));
    ASSERT_NE(ann->script(), nullptr);
    EXPECT_EQ(ValueRef(ann->script()->getVariable("old")).get(), nullptr);
    EXPECT_EQ(readBytes("rejoin.replay").find("$old"), std::string::npos);
    expectEveryClientListsTheServersPlayers("after the rejoin");
    EXPECT_TRUE(errors.empty());
}

} // namespace
