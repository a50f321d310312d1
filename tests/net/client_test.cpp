// The client and its players against a fake server built on the codec, over real loopback
// datagrams with a fixed frame time: the join and its countdown, the dispatch, state numbering
// and the clock estimate, controls, reliable carriers, channels, commands, leave and the sender
// filter (through onPacket with a fake sender).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/mvBinary.h"
#include "engine/moduleTesting.h"
#include "net/mvClient.h"
#include "net/mvClientPlayer.h"
#include "netPeers.h"
#include "script/mvScript.h"
#include "script/mvVObject.h"
#include "vehicles/mvController.h"

namespace {

// A networked object that records what it reads: states of a rotating object's 6 bytes.
class ReadingNetObject : public mvModule, public mvNetObject {
public:
    explicit ReadingNetObject(mvModule* owner) : mvModule(owner) {}
    void writeState(uint8_t*, int32_t*, int32_t) override {}
    mvStateForm stateForm() const override { return {mvStateKind::RotatingObject}; }
    void readState(const uint8_t* data, int32_t length, float interval) override {
        reads.emplace_back(data, data + length);
        intervals.push_back(interval);
    }
    std::vector<std::vector<uint8_t>> reads;
    std::vector<float> intervals;
};

// A controller module that writes `value` into every block it is given.
class FillingController : public mvModule, public mvController {
public:
    explicit FillingController(mvModule* owner) : mvModule(owner) {}
    void fillControls(mvModule*, uint32_t type, uint8_t* buffer, int32_t length, float) override {
        types.push_back(type);
        for (int32_t i = 0; i < length; ++i) buffer[i] = value;
    }
    uint8_t value = 0;
    std::vector<uint32_t> types;
};

std::vector<uint8_t> reliable(uint8_t sequence, const std::vector<uint8_t>& inner) {
    std::vector<uint8_t> carrier(inner.size() + 2);
    carrier[0] = PACKET_RELIABLE;
    carrier[1] = sequence;
    std::copy(inner.begin(), inner.end(), carrier.begin() + 2);
    return carrier;
}

std::vector<uint8_t> welcome(const std::string& name, uint32_t ownId, std::vector<mvPlayerImage> players,
                             const std::string& text) {
    return datagram(1024, [&](auto out) { return buildWelcome(out, name, ownId, players, text); });
}

std::vector<uint8_t> state(uint16_t sequence, float clock, std::vector<mvStateEntry> entries) {
    return datagram(1032, [&](auto out) { return buildStateUpdate(out, sequence, clock, entries); });
}

class ClientTest : public TreeTest {
protected:
    ClientTest() {
        client = new mvClient(&root);
        client->attachToOwner();
        client->address = "127.0.0.1";
        client->port = server.port();
        client->name = "Me";
        for (const char* event : {"connected", "rejected", "joined", "game_starting", "connect_failed", "player_add",
                                  "player_remove", "player_joined", "player_left", "message"}) {
            client->addEventHandler(event, handler([this, event](const mvArgList& args, mvVariant*) {
                std::string line = event;
                for (mvVariant* arg : args) {
                    auto* player = dynamic_cast<mvClientPlayer*>(objectFromValue(arg));
                    line += ' ';
                    line += player ? player->name() : arg->toText();
                }
                events.push_back(line);
                return nullptr;
            }));
        }
    }
    ~ClientTest() override { root.destroy(); }

    void step(int frames = 1, float dt = 0.05f) {
        for (int i = 0; i < frames; ++i) {
            server.pump(1);
            client->update(dt);
        }
        server.pump(1);
    }
    void toClient(const std::vector<uint8_t>& bytes) { server.sendTo(clientPort(), bytes); }
    // The port of the client's latest join: each join speaks from a port of its own.
    uint16_t clientPort() const { return server.senders.empty() ? 0 : server.senders.back().port; }
    // Joins and starts a game with the given players (the own one has id 7).
    void joinGame(std::vector<mvPlayerImage> players = {{0, 7, "Me"}}) {
        client->join();
        step();
        toClient(reliable(1, welcome("Me", 7, players, "")));
        step();
    }
    // A datagram handed to the client as if it came from (address, port).
    void fromSender(const std::vector<uint8_t>& bytes, const std::string& address, uint16_t port) {
        client->onPacket(bytes[0], bytes.data(), int32_t(bytes.size()), {ipOf(address), port});
    }

    mvFakeNameServices names;
    mvTestPeer server;
    mvClient* client;
    std::vector<std::string> events;
};

// A connect answer that comes again once connected (a duplicate, or the recorded one a replay
// server plays after its own) is ignored: one "Connected", one "connected", one join.
TEST_F(ClientTest, RepeatedConnectAnswerIsIgnored) {
    client->join();
    step();
    toClient({PACKET_PONG, PING_CONNECT, 0, 0, 0, 0});
    step();
    toClient({PACKET_PONG, PING_CONNECT, 0, 0, 0, 0});
    step();
    EXPECT_EQ(std::count(infos.begin(), infos.end(), "Connected"), 1);
    EXPECT_EQ(events, std::vector<std::string>{"connected"});
    EXPECT_EQ(server.count(PACKET_JOIN), 1u);
    // A new join asks again and takes the next answer.
    client->join();
    step();
    toClient({PACKET_PONG, PING_CONNECT, 0, 0, 0, 0});
    step();
    EXPECT_EQ(std::count(infos.begin(), infos.end(), "Connected"), 2);
    EXPECT_EQ(server.count(PACKET_JOIN), 2u);
}

TEST_F(ClientTest, ProbeJoinWelcomeAndGameStart) {
    // The JOIN carries 31 bytes of the name, and the client takes the welcome of those 31 only.
    const std::string longName = "Ann" + std::string(37, 'e');
    const std::string asked = longName.substr(0, 31);
    client->name = longName;
    client->join();
    EXPECT_EQ(infos, std::vector<std::string>{"Connecting to 127.0.0.1:" + std::to_string(server.port()) + "..."});
    step();
    ASSERT_EQ(server.count(PACKET_PING), 1u);
    EXPECT_EQ(server.ofType(PACKET_PING)[0], (std::vector<uint8_t>{1, PING_CONNECT, 0x85, 0x1A, 0, 0, 0, 0}));
    toClient({PACKET_PONG, PING_CONNECT, 0, 0, 0, 0});
    step();
    EXPECT_EQ(infos.back(), "Connected");
    ASSERT_EQ(server.count(PACKET_JOIN), 1u);
    EXPECT_EQ(server.ofType(PACKET_JOIN)[0], datagram(33, [&](auto out) { return buildJoin(out, longName); }));

    // Another name's welcome answers someone else's join: neither acknowledged nor taken.
    toClient(reliable(1, welcome("Ann", 7, {{0, 7, "Ann"}}, "")));
    step();
    EXPECT_EQ(events, std::vector<std::string>{"connected"});
    EXPECT_EQ(server.count(PACKET_ACK), 0u);
    toClient(reliable(1, welcome(asked, 7, {{0, 3, "Bob"}, {2, 7, asked}}, "")));
    step();
    EXPECT_EQ(events, (std::vector<std::string>{"connected", "joined", "game_starting", "player_add Bob",
                                                "player_add " + asked}));
    EXPECT_EQ(server.ofType(PACKET_ACK).at(0), (std::vector<uint8_t>{PACKET_ACK, 1}));
    EXPECT_TRUE(client->gameRunning());
    EXPECT_EQ(client->name, asked);
    ASSERT_TRUE(client->self());
    EXPECT_EQ(client->self()->name(), asked);
    EXPECT_NE(client->game(), nullptr);
    ASSERT_NE(client->script(), nullptr);
    EXPECT_EQ(client->script()->getFileName(), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_TRUE(client->script()->isNetworkGame());
    // The first update of the game pings at once.
    step(1, 0.0f);
    EXPECT_EQ(server.count(PACKET_PING), 2u);
    EXPECT_EQ(server.ofType(PACKET_PING)[1][1], PING_CLIENT);

    // Players join, chat and leave.
    toClient(reliable(2, datagram(38, [](auto out) { return buildPlayerJoined(out, {1, 9, "Cid"}); })));
    toClient(reliable(2, datagram(38, [](auto out) { return buildPlayerJoined(out, {1, 10, "Dup"}); })));  // a repeat
    step();
    toClient(datagram(64, [](auto out) { return buildChat(out, CHAT_ALL, 9, 0, "hello"); }));
    toClient(datagram(64, [](auto out) { return buildChat(out, CHAT_ALL, 0, 0, "server says"); }));
    step();
    toClient(reliable(3, {PACKET_PLAYER_LEFT, 9, 0, 0, 0}));
    toClient(reliable(4, {PACKET_PLAYER_LEFT, 99, 0, 0, 0}));
    step();
    EXPECT_EQ(std::vector<std::string>(events.begin() + 5, events.end()),
              (std::vector<std::string>{"player_add Cid", "player_joined Cid", "message Cid hello 1",
                                        "message  server says 1", "player_remove Cid", "player_left Cid"}));
    EXPECT_EQ(std::vector<std::string>(infos.end() - 4, infos.end()),
              (std::vector<std::string>{"Cid entered the game", "<Cid> hello", "server says", "Cid left the game"}));
    EXPECT_EQ(client->getPlayer(9), nullptr);
    EXPECT_EQ(server.count(PACKET_ACK), 5u);  // the repeat is acknowledged again
    EXPECT_TRUE(errors.empty());
}

TEST_F(ClientTest, CountdownEndsAJoinWithoutWelcome) {
    struct Case {
        std::vector<uint8_t> answer;
        std::vector<std::string> events;
    };
    std::vector<uint8_t> reject(65, 0);
    reject[0] = PACKET_REJECT;
    std::memcpy(&reject[1], "Server full", 11);
    const std::vector<Case> cases{
        {reject, {"rejected Server full", "connect_failed"}},
        {{PACKET_PONG, PING_CONNECT, 0, 0, 0, 0}, {"connected", "connect_failed"}},
        {{}, {"connect_failed"}},
    };
    for (const Case& c : cases) {
        events.clear();
        client->join();
        step();
        if (!c.answer.empty()) toClient(c.answer);
        step(int(4.8f / 0.1f), 0.1f);
        EXPECT_TRUE(events.empty() || events.back() != "connect_failed");
        step(3, 0.1f);
        EXPECT_EQ(events, c.events);
        EXPECT_FALSE(client->isActive());
    }
    // A name that does not resolve is not connected to: nothing is sent, the countdown ends it.
    server.clear();
    events.clear();
    client->address = "no.such.host";
    client->join();
    step(60, 0.1f);
    EXPECT_EQ(events, std::vector<std::string>{"connect_failed"});
    EXPECT_TRUE(server.datagrams.empty());
}

TEST_F(ClientTest, WelcomeWithoutProbeAnswerConnectsFirst) {
    joinGame();
    EXPECT_EQ(events, (std::vector<std::string>{"connected", "joined", "game_starting", "player_add Me"}));
}

TEST_F(ClientTest, StateNumberingAndClockEstimate) {
    joinGame();
    auto* body = new ReadingNetObject(client->game());
    body->attachToOwner();
    client->bindObjectWithId(4, body);
    const std::vector<uint8_t> bytes{1, 2, 3, 4, 5, 6};
    const mvStateEntry entry{4, bytes};
    const mvStateEntry stranger{5, bytes};

    toClient(state(0, 0.5f, {entry}));  // 0 after a game start: a repeat
    step(1, 0.0f);
    EXPECT_TRUE(body->reads.empty());
    toClient(state(7, 3.0f, {entry, stranger}));
    step(1, 0.0f);
    toClient(state(10, 3.05f, {entry}));
    toClient(state(7, 3.1f, {entry}));
    step(1, 0.0f);
    EXPECT_EQ(client->down().lost, 6 + 2);
    ASSERT_EQ(body->intervals.size(), 2u);
    EXPECT_FLOAT_EQ(body->intervals[0], 1.0f);  // 3 s ahead: the most
    EXPECT_EQ(body->reads[0], bytes);
    // The estimate became the previous packet's clock (0), so 3.05 is again far ahead; the
    // object's own previous state came 0.05 s before, and that is its interval.
    EXPECT_NEAR(body->intervals[1], 0.05f, 1e-5);
    // Now estimate 3.0; 3.05 - 3.0 gives 0.05 and blends the estimate.
    toClient(state(11, 3.05f, {entry}));
    step(1, 0.0f);
    EXPECT_NEAR(body->intervals.back(), 0.05f, 1e-5);
    // A wrap: 100 after 400 is accepted.
    toClient(state(400, 4.0f, {entry}));
    step(1, 0.0f);
    toClient(state(100, 4.1f, {entry}));
    step(1, 0.0f);
    EXPECT_EQ(body->reads.size(), 5u);
    // A clock that is no number is dropped.
    toClient(state(101, std::numeric_limits<float>::quiet_NaN(), {entry}));
    step(1, 0.0f);
    EXPECT_EQ(body->reads.size(), 5u);
}

// "packetlossDown" is the share of the state packets of a second that went missing, whatever
// else arrived and however long the gap.
TEST_F(ClientTest, PacketlossDownIsAPercentOfTheStatePackets) {
    joinGame();
    const struct {
        std::vector<uint16_t> sequences;
        int32_t percent;
    } rows[] = {
        {{1, 62}, 60 * 100 / 62},
        {{63, 64, 65, 66}, 0},
        {{67, 70}, 50},
        {{}, 50},  // a second without state packets keeps the figure
        {{1070}, 99},
    };
    for (const auto& row : rows) {
        for (uint16_t sequence : row.sequences) toClient(state(sequence, 1.0f, {}));
        toClient({PACKET_PING, PING_SERVER, 0, 0, 0, 0, 0, 0});
        step(25);
        EXPECT_EQ(result(*client, "packetlossDown")->toInt(), row.percent) << row.sequences.size();
    }
}

TEST_F(ClientTest, ObjectsLeftOutOfPacketsGetTheIntervalSinceTheirOwnState) {
    joinGame();
    auto* every = new ReadingNetObject(client->game());
    auto* inTurn = new ReadingNetObject(client->game());
    every->attachToOwner();
    inTurn->attachToOwner();
    client->bindObjectWithId(4, every);
    client->bindObjectWithId(5, inTurn);
    const std::vector<uint8_t> bytes{1, 2, 3, 4, 5, 6};
    uint16_t sequence = 1;
    // Packets 0.05 s apart; the second object is in those where `carried` says so.
    auto send = [&](bool carried) {
        std::vector<mvStateEntry> entries{{4, bytes}};
        if (carried) entries.push_back({5, bytes});
        toClient(state(sequence, 1.0f + 0.05f * sequence, entries));
        ++sequence;
        step(1, 0.05f);
    };
    for (int i = 0; i < 10; ++i) send(true);
    // Both in every packet: both get the packet's interval; a lost packet changes nothing.
    EXPECT_FLOAT_EQ(inTurn->intervals.back(), every->intervals.back());
    ++sequence;
    send(true);
    EXPECT_FLOAT_EQ(inTurn->intervals.back(), every->intervals.back());
    // In every third packet: the two packets it missed are added to its interval.
    for (int i = 0; i < 6; ++i) send(i % 3 == 2);
    ASSERT_EQ(inTurn->intervals.size(), 13u);
    EXPECT_NEAR(inTurn->intervals.back(), every->intervals.back() + 0.1f, 1e-4);
    // However long that is: 40 packets, 2 s.
    for (int i = 0; i < 40; ++i) send(i == 39);
    EXPECT_NEAR(inTurn->intervals.back(), 2.0f, 1e-4);
    EXPECT_LT(every->intervals.back(), 0.2f);
}

TEST_F(ClientTest, ANewConnectionHandlesEveryMessageOfTheNextServer) {
    // A server's reliable messages: its welcome (sequence 1), then chat lines.
    auto messages = [](size_t count) {
        std::vector<std::vector<uint8_t>> all{reliable(1, welcome("Me", 7, {}, ""))};
        for (size_t i = 2; i <= count; ++i)
            all.push_back(reliable(uint8_t(i), datagram(64, [&](auto out) { return buildChat(out, CHAT_ALL, 0, 0, "m"); })));
        return all;
    };
    auto play = [&](mvTestPeer& from, size_t count) {
        client->port = from.port();
        client->join();
        from.pump(1);
        for (const auto& carrier : messages(count)) {
            from.sendTo(from.senders.front().port, carrier);
            from.pump(1);
            client->update(0.05f);
        }
        from.pump(1);
    };
    for (size_t taken : {1, 5}) {
        mvTestPeer first, second;
        play(first, taken);
        client->leave();
        events.clear();
        play(second, 6);
        EXPECT_EQ(std::count(events.begin(), events.end(), "game_starting"), 1) << taken;
        EXPECT_EQ(std::count(events.begin(), events.end(), "message  m 1"), 5) << taken;
        client->leave();
    }
}

TEST_F(ClientTest, ANewConnectionTakesItsFirstCarrierWhateverItsSequence) {
    // A server may number a new connection on from an earlier one of the same address.
    for (int first : {0, 1, 16, 255}) {
        mvTestPeer from;
        client->port = from.port();
        client->join();
        from.pump(1);
        events.clear();
        const uint16_t to = from.senders.at(0).port;
        from.sendTo(to, reliable(uint8_t(first), welcome("Me", 7, {}, "")));
        from.sendTo(to, reliable(uint8_t(first + 1), datagram(64, [](auto out) { return buildChat(out, CHAT_ALL, 0, 0, "m"); })));
        client->update(0.05f);
        from.pump(1);
        EXPECT_EQ(std::count(events.begin(), events.end(), "game_starting"), 1) << first;
        EXPECT_EQ(std::count(events.begin(), events.end(), "message  m 1"), 1) << first;
        ASSERT_EQ(from.ofType(PACKET_ACK).size(), 2u) << first;
        EXPECT_EQ(from.ofType(PACKET_ACK)[0][1], uint8_t(first));
        client->leave();
    }
}

TEST_F(ClientTest, AFloodOfJoinedPlayersStopsAtThePlayerLimit) {
    joinGame();  // its own player is the first
    auto players = [&] {
        return std::count_if(client->children().begin(), client->children().end(),
                             [](const mvModule* m) { return dynamic_cast<const mvClientPlayer*>(m) != nullptr; });
    };
    for (uint32_t id = 100; id < 400; ++id) {
        // Each id twice: a repeated id makes a player of its own too.
        const auto joined = datagram(38, [&](auto out) { return buildPlayerJoined(out, {0, id / 2, "Flood"}); });
        fromSender(joined, "127.0.0.1", server.port());
    }
    EXPECT_EQ(players(), 127);
    EXPECT_EQ(errors, std::vector<std::string>{mvClient::MSG_PLAYER_LIMIT});
    // One that leaves makes room for one more.
    fromSender({PACKET_PLAYER_LEFT, 50, 0, 0, 0}, "127.0.0.1", server.port());
    fromSender(datagram(38, [](auto out) { return buildPlayerJoined(out, {0, 500, "Late"}); }), "127.0.0.1", server.port());
    fromSender(datagram(38, [](auto out) { return buildPlayerJoined(out, {0, 501, "Later"}); }), "127.0.0.1", server.port());
    EXPECT_EQ(players(), 127);
    ASSERT_NE(client->getPlayer(500), nullptr);
    EXPECT_EQ(client->getPlayer(501), nullptr);
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(ClientTest, ControlsPacketTimingAndChannels) {
    joinGame();
    server.clear();
    // No channel: the two-byte packet every 0.2 s.
    step(3, 0.1f);
    ASSERT_EQ(server.count(PACKET_UPDATE), 1u);
    EXPECT_EQ(server.ofType(PACKET_UPDATE)[0], (std::vector<uint8_t>{PACKET_UPDATE, 0}));

    // Channels: a length-1 car channel and a too long one are refused; exact ones are taken.
    toClient(reliable(2, {PACKET_OPEN_CHANNEL, 1, 0x00, 0x01, 0x01, 0x00}));
    step(1, 0.0f);
    toClient(reliable(3, {PACKET_OPEN_CHANNEL, 200, 0x44, 0x33, 0x22, 0x11}));
    step(1, 0.0f);
    toClient(reliable(4, {PACKET_OPEN_CHANNEL, 20}));  // too short to name a channel
    step(1, 0.0f);
    EXPECT_TRUE(client->controlChannels().empty());
    toClient(reliable(5, {PACKET_OPEN_CHANNEL, 20, 0x00, 0x01, 0x01, 0x00}));
    step(1, 0.0f);
    toClient(reliable(6, {PACKET_OPEN_CHANNEL, 3, 0x44, 0x33, 0x22, 0x11}));
    step(1, 0.0f);
    ASSERT_EQ(client->controlChannels().size(), 2u);

    auto* controller = new FillingController(&root);
    controller->attachToOwner();
    client->setProperty("controller", ValueRef(makeVObject(controller)).get());
    EXPECT_EQ(objectFromValue(ValueRef(client->callMethod("controller", nullptr, mvNoArgs)).get()), controller);
    // A change sends as soon as 0.025 s have gathered; a send below 0.2 s leaves the timer at 0.
    controller->value = 1;
    step(1, 0.1f);
    server.clear();
    for (uint8_t value : {2, 3}) {
        controller->value = value;
        step(1, 0.01f);
    }
    EXPECT_EQ(server.count(PACKET_UPDATE), 0u);
    controller->value = 9;
    step(1, 0.01f);  // 0.03 s gathered
    ASSERT_EQ(server.count(PACKET_UPDATE), 1u);
    const auto packet = server.ofType(PACKET_UPDATE)[0];
    ASSERT_EQ(packet.size(), 2u + 5 + 20 + 5 + 3);
    EXPECT_EQ(packet[1], 2);
    EXPECT_EQ(packet[2], 20);
    EXPECT_EQ(loadLittleEndian<uint32_t>(&packet[3]), mvControlType::Car);
    EXPECT_EQ(packet[7], 9);
    EXPECT_EQ(controller->types.front(), mvControlType::Car);

    toClient(reliable(7, {PACKET_CLOSE_CHANNEL, 20, 0x00, 0x01, 0x01, 0x00}));
    step(1, 0.0f);
    EXPECT_EQ(client->controlChannels().size(), 1u);
}

TEST_F(ClientTest, CommandsAreCutAt1024Bytes) {
    joinGame();
    server.clear();
    std::vector<mvVariant*> values{makeVString("kick"), makeVString(std::string(900, 'a')), makeVString(std::string(80, 'b')),
                                   makeVString(std::string(10, 'c')), makeVString("d")};
    client->callMethod("command", nullptr, mvArgList(values.begin(), values.end()));
    for (mvVariant* v : values) v->release();
    step(1, 0.0f);
    ASSERT_EQ(server.count(PACKET_COMMAND), 1u);
    const auto packet = server.ofType(PACKET_COMMAND)[0];
    EXPECT_EQ(packet[33], 2);  // "cccccccccc" would end at byte 1025
    EXPECT_EQ(packet.size(), 34u + 901 + 81);
    mvCommand read;
    ASSERT_TRUE(readCommand(packet, read));
    EXPECT_EQ(read.name, "kick");
}

TEST_F(ClientTest, SenderFilterAndUnknownPackets) {
    const std::vector<uint8_t> perform{PACKET_PERFORM, '$', 'x', '=', '1', ';', 0};
    // Idle: nothing is heard, not even a welcome.
    fromSender(welcome("X", 1, {}, ""), "127.0.0.1", server.port());
    EXPECT_TRUE(events.empty());
    client->join();
    // Probing: only the server's address and port.
    fromSender(welcome("X", 1, {}, ""), "127.0.0.1", uint16_t(server.port() + 1));
    fromSender(welcome("X", 1, {}, ""), "127.0.0.2", server.port());
    EXPECT_TRUE(events.empty());
    fromSender(welcome("Me", 7, {{0, 7, "Me"}}, ""), "127.0.0.1", server.port());
    EXPECT_TRUE(client->gameRunning());
    events.clear();
    // In game: another address is dropped, another port of the server's address is heard.
    fromSender({PACKET_PLAYER_JOINED, 0, 8, 0, 0, 0, 'Z', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
               "127.0.0.2", server.port());
    EXPECT_TRUE(events.empty());
    fromSender({99}, "127.0.0.1", 4000);
    EXPECT_EQ(errors, std::vector<std::string>{"Unknown packet received: 99"});
    // A nested carrier is acknowledged but its inner carrier is not handled.
    fromSender({PACKET_RELIABLE, 9, PACKET_RELIABLE, 10, 99}, "127.0.0.1", server.port());
    EXPECT_EQ(errors.size(), 1u);
    // A carrier of two bytes is only acknowledged.
    server.pump();
    server.clear();
    fromSender({PACKET_RELIABLE, 11}, "127.0.0.1", server.port());
    server.pump();
    EXPECT_EQ(server.ofType(PACKET_ACK), (std::vector<std::vector<uint8_t>>{{PACKET_ACK, 11}}));

    // After leave there is no game script: a perform is dropped.
    client->leave();
    EXPECT_EQ(client->script(), nullptr);
    client->onPacket(PACKET_PERFORM, perform.data(), int32_t(perform.size()), {ipOf("127.0.0.1"), server.port()});
    EXPECT_TRUE(errors.size() == 1u);
}

TEST_F(ClientTest, LeaveKeepsPlayersAndDestroySendsLeave) {
    joinGame({{0, 3, "Bob"}, {0, 7, "Me"}});
    server.clear();
    client->leave();
    server.pump();
    EXPECT_EQ(server.count(PACKET_LEAVE), 1u);
    EXPECT_FALSE(client->isActive());
    EXPECT_EQ(client->game(), nullptr);
    EXPECT_NE(client->getPlayer(3), nullptr);
    EXPECT_NE(client->self(), nullptr);

    // The next game's welcome replaces them.
    client->join();
    server.pump();
    toClient(reliable(2, welcome("Me", 8, {{0, 11, "Eve"}, {0, 8, "Me"}}, "")));
    step(2);
    EXPECT_EQ(client->getPlayer(3), nullptr);
    EXPECT_EQ(client->getPlayer(7), nullptr);
    EXPECT_NE(client->getPlayer(11), nullptr);
    ASSERT_NE(client->self(), nullptr);
    EXPECT_EQ(client->self()->id(), 8u);
    server.clear();
    client->destroyAndRelease();
    server.pump();
    EXPECT_EQ(server.count(PACKET_LEAVE), 1u);
}

TEST_F(ClientTest, HostileDatagramsLeaveTheClientServing) {
    // While probing, then in game with a controller over an open car channel.
    client->join();
    step();
    for (const auto& bytes : malformedDatagrams())
        if (bytes[0] != PACKET_WELCOME && bytes[0] != PACKET_PONG) toClient(bytes);
    step(1, 0.0f);
    EXPECT_TRUE(client->connecting());
    joinGame();
    auto* controller = new FillingController(&root);
    controller->attachToOwner();
    controller->value = 5;
    client->setController(controller);
    toClient(reliable(2, {PACKET_OPEN_CHANNEL, 20, 0x00, 0x01, 0x01, 0x00}));
    step(1, 0.0f);
    for (const auto& bytes : malformedDatagrams()) {
        if (bytes[0] == PACKET_WELCOME || bytes[0] == PACKET_PERFORM) continue;
        toClient(bytes);
        step(1, 0.01f);
    }
    for (const auto& d : server.datagrams) EXPECT_LE(d.size(), 1024u);
    ASSERT_EQ(client->controlChannels().count(mvControlType::Car), 1u);
    EXPECT_EQ(client->controlChannels().at(mvControlType::Car).size(), 20u);
    // Still in the game and still hearing its server.
    toClient(reliable(3, datagram(38, [](auto out) { return buildPlayerJoined(out, {0, 30, "Late"}); })));
    step(2, 0.0f);
    EXPECT_NE(client->getPlayer(30), nullptr);
}

TEST_F(ClientTest, ClientPlayerRecordAndMembers) {
    joinGame({{0, 3, "Bob"}, {0, 7, "Me"}});
    mvClientPlayer* bob = client->getPlayer(3);
    ASSERT_TRUE(bob);
    EXPECT_EQ(result(*bob, "ping")->toInt(), 9999);
    mvPlayerInfo record;
    record.id = 3;
    record.team = 2;
    record.ping = 40000;
    record.customChar = {1, 2, 3, 200};
    toClient(datagram(64, [&](auto out) { return buildPlayerInfo(out, std::span<const mvPlayerInfo>(&record, 1)); }));
    step(1, 0.0f);
    EXPECT_EQ(result(*bob, "ping")->toInt(), -25536);
    EXPECT_EQ(result(*bob, "team")->toInt(), 2);
    EXPECT_EQ(call(*bob, "customChar", {3}), "-56");
    EXPECT_EQ(call(*bob, "customChar", {4}), "<none>");
    set(*bob, "team", makeVInt(300));
    EXPECT_EQ(result(*bob, "team")->toInt(), 44);
    EXPECT_EQ(call(*client, "getPlayer", {3}), call(*client, "getPlayer", {3}));

    // Private chat to a player names it as addressee.
    server.clear();
    bob->callMethod("say", nullptr, {ValueRef(makeVString("psst")).get()});
    server.pump();
    EXPECT_EQ(server.ofType(PACKET_CHAT).at(0), datagram(64, [](auto out) { return buildChat(out, CHAT_PRIVATE, 7, 3, "psst"); }));

    // Destroying the own player clears self before "player_remove" runs.
    bool selfWasClear = false;
    client->addEventHandler("player_remove", handler([&](const mvArgList&, mvVariant*) {
        selfWasClear = client->self() == nullptr;
        return nullptr;
    }));
    client->self()->destroyAndRelease();
    EXPECT_TRUE(selfWasClear);
    EXPECT_EQ(client->getPlayer(7), nullptr);

    // An announcement of an id already listed makes no second player.
    toClient(reliable(2, datagram(38, [](auto out) { return buildPlayerJoined(out, {0, 20, "First"}); })));
    step(1, 0.0f);
    toClient(reliable(3, datagram(38, [](auto out) { return buildPlayerJoined(out, {0, 20, "Second"}); })));
    step(1, 0.0f);
    ASSERT_EQ(client->getPlayer(20)->name(), "First");
    EXPECT_EQ(std::count_if(client->children().begin(), client->children().end(),
                            [](const mvModule* m) { return dynamic_cast<const mvClientPlayer*>(m) != nullptr; }),
              2);
    client->getPlayer(20)->destroyAndRelease();
    EXPECT_EQ(client->getPlayer(20), nullptr);
}

} // namespace
