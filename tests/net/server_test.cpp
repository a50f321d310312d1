// The server and its players against fake clients built on the codec, over real loopback
// datagrams with a fixed frame time: binding, admission, chat, commands, leave, acknowledgement,
// info queries, idle sweep, resends, overflow, state broadcast, control channels and the master
// advert; hostile datagrams handed straight to onPacket.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/mvBinary.h"
#include "engine/moduleTesting.h"
#include "net/mvServer.h"
#include "net/mvServerPlayer.h"
#include "netPeers.h"
#include "script/mvVObject.h"
#include "physics/mvPhysics.h"
#include "vehicles/mvController.h"
#include "vehicles/mvVehicle.h"

namespace {

// A networked object that writes `size` bytes of its id.
class SizedNetObject : public mvModule, public mvNetObject {
public:
    SizedNetObject(mvModule* owner, int32_t size) : mvModule(owner), size(size) {}
    void writeState(uint8_t* out, int32_t* length, int32_t) override {
        for (int32_t i = 0; i < size; ++i) out[i] = uint8_t(tag);
        *length += size;
    }
    void readState(const uint8_t*, int32_t, float) override {}
    // Only a client checks a state's form; this object lives on servers.
    mvStateForm stateForm() const override { return {}; }
    int32_t size;
    int32_t tag = 0;
};

// An object asking its controller for controls of one type, as a vehicle does in its update.
struct FakeDriven {
    uint32_t type;
    std::vector<uint8_t> buffer;
    void ask(mvController& controller) { controller.fillControls(nullptr, type, buffer.data(), int32_t(buffer.size()), 0.05f); }
};

std::vector<uint8_t> join(const std::string& name) { return datagram(33, [&](auto out) { return buildJoin(out, name); }); }
std::vector<uint8_t> chat(uint8_t scope, uint32_t from, uint32_t to, const std::string& text) {
    return datagram(text.size() + 12, [&](auto out) { return buildChat(out, scope, from, to, text); });
}
std::vector<uint8_t> command(const std::string& name, std::vector<std::string_view> args) {
    return datagram(1024, [&](auto out) { return buildCommand(out, name, args); });
}

class ServerTest : public TreeTest {
protected:
    ServerTest() {
        server = new mvServer(&root);
        server->attachToOwner();
        for (const char* event : {"player_add", "player_remove"}) {
            server->addEventHandler(event, handler([this, event](const mvArgList& args, mvVariant*) {
                auto* player = dynamic_cast<mvServerPlayer*>(objectFromValue(args[0]));
                std::string line = event;
                line += ' ';
                line += player ? player->name() : "?";
                events.push_back(line);
                return nullptr;
            }));
        }
    }
    // The handlers above use this fixture: the tree goes while it is whole.
    ~ServerTest() override { root.destroy(); }
    void start(int32_t maxPlayers = 16) {
        server->maxPlayers = maxPlayers;
        server->port = freeLoopbackPort(MV_SOCK_DGRAM);
        server->start();
    }
    mvTestPeer& peer() {
        peers.push_back(std::make_unique<mvTestPeer>());
        return *peers.back();
    }
    void step(int frames = 1, float dt = 0.05f) {
        for (int i = 0; i < frames; ++i) {
            server->update(dt);
            for (auto& p : peers) p->pump(1);
        }
    }
    void send(mvTestPeer& from, const std::vector<uint8_t>& bytes) { from.sendTo(uint16_t(server->port), bytes); }
    // Joins and lets the welcome and the announcements through.
    mvServerPlayer* joinAs(mvTestPeer& from, const std::string& name) {
        send(from, join(name));
        step(4);
        for (mvServerPlayer* p : server->players())
            if (p->connection() && p->connection()->address.port == from.port()) return p;
        return nullptr;
    }
    static uint32_t u32(const std::vector<uint8_t>& bytes, size_t offset) { return loadLittleEndian<uint32_t>(&bytes[offset]); }

    mvFakeNameServices names;
    mvServer* server;
    std::vector<std::unique_ptr<mvTestPeer>> peers;
    std::vector<std::string> events;
};

TEST_F(ServerTest, StartBindsTheNextFreePortOrReports) {
    mvHeldPorts held(12);
    server->port = held.first();
    held.release(1);
    server->start();
    ASSERT_TRUE(server->isActive());
    EXPECT_EQ(server->port, held.first() + 1);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_TRUE(infos[0].starts_with("Hosting game at "));
    EXPECT_TRUE(infos[0].ends_with(":" + std::to_string(held.first() + 1)));

    // A second start keeps its socket, replaces the game module and repeats the notice.
    mvModule* game = server->game();
    auto* object = new mvModule(game);
    object->attachToOwner();
    logDelete(*game, "old game");
    logDelete(*object, "old object");
    server->start();
    EXPECT_EQ(log, (std::vector<std::string>{"delete old game", "delete old object"}));
    ASSERT_NE(server->game(), nullptr);
    EXPECT_FALSE(server->game()->isDestroyed());
    EXPECT_EQ(server->port, held.first() + 1);
    EXPECT_EQ(infos.size(), 2u);
    EXPECT_TRUE(errors.empty());

    mvHeldPorts all(11);
    auto* other = new mvServer(&root);
    other->attachToOwner();
    other->port = all.first();
    other->start();
    EXPECT_FALSE(other->isActive());
    EXPECT_EQ(errors.back(), "Socket binding failed");
    EXPECT_NE(other->game(), nullptr);
}

TEST_F(ServerTest, StrangersAreAnsweredWithoutAConnection) {
    start(0);
    mvTestPeer& stranger = peer();
    send(stranger, {PACKET_PING, PING_CONNECT, 0, 0, 1, 2, 3});  // 7 bytes: no answer
    send(stranger, {PACKET_PING, PING_CLIENT, 0, 0, 9, 8, 7, 6});
    server->serverName = "Arena";
    server->gameType = 5;
    server->version = 0x0102;
    send(stranger, {PACKET_INFO_QUERY, 0xAA, 0xBB, 0xCC, 0xDD});
    std::vector<uint8_t> shortJoin = join("Zed");
    shortJoin.pop_back();  // 32 bytes: ignored
    send(stranger, shortJoin);
    send(stranger, join("Zed"));
    step();
    const std::vector<std::vector<uint8_t>> expected{
        {PACKET_PONG, PING_CLIENT, 9, 8, 7, 6},
        {PACKET_INFO_REPLY, 5, 0, 0, 2, 1, 0xAA, 0xBB, 0xCC, 0xDD, 5, 'A', 'r', 'e', 'n', 'a', 0},
    };
    ASSERT_EQ(stranger.messages.size(), 3u);
    EXPECT_EQ(stranger.messages[0], expected[0]);
    EXPECT_EQ(stranger.messages[1], expected[1]);
    std::vector<uint8_t> reject = stranger.messages[2];
    ASSERT_EQ(reject.size(), 65u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&reject[1])), "Server full");
    EXPECT_EQ(server->connectionCount(), 0u);
    EXPECT_TRUE(events.empty());
}

TEST_F(ServerTest, AStrangerThatNeverAcknowledgesItsWelcomeGetsNoStateAndIsNeverAnnounced) {
    start();
    auto* body = new SizedNetObject(server->game(), 3);
    body->attachToOwner();
    server->bindObjectWithId(1, body);
    mvTestPeer& real = peer();
    ASSERT_TRUE(joinAs(real, "Ann"));
    real.clear();
    // A spoofed join: its welcome goes out (and is resent), nothing else.
    mvTestPeer& stranger = peer();
    stranger.acknowledge = false;
    send(stranger, join("Zed"));
    step(40);
    EXPECT_EQ(stranger.count(PACKET_UPDATE), 0u);
    EXPECT_GE(stranger.datagrams.size(), 3u);
    EXPECT_GT(real.count(PACKET_UPDATE), 30u);
    EXPECT_EQ(real.count(PACKET_PLAYER_JOINED), 0u);
    // Its acknowledgement of the welcome lets both through.
    stranger.acknowledgeWelcome(uint16_t(server->port));
    step(4);
    EXPECT_GT(stranger.count(PACKET_UPDATE), 0u);
    EXPECT_EQ(real.count(PACKET_PLAYER_JOINED), 1u);
    EXPECT_EQ(stranger.count(PACKET_PLAYER_JOINED), 0u);  // its own, queued behind, not acknowledged yet
}

// A join whose welcome is unacknowledged when the server starts a new game gets the new game's
// welcome once admitted, as the players got it.
TEST_F(ServerTest, AJoinPendingAcrossARestartIsWelcomedToTheNewGame) {
    start();
    const auto carries = [](const std::vector<uint8_t>& bytes, const std::string& text) {
        return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
    };
    server->worldInit = "$round = 1;";
    mvTestPeer& late = peer();
    late.acknowledge = false;
    send(late, join("Zed"));
    step(2);
    ASSERT_FALSE(late.datagrams.empty());
    EXPECT_TRUE(carries(late.datagrams.front(), "$round = 1;"));
    server->worldInit = "$round = 2;";
    server->start();
    late.acknowledge = true;
    late.acknowledgeWelcome(uint16_t(server->port));
    step(4);
    ASSERT_EQ(server->players().size(), 1u);
    const auto welcomes = late.ofType(PACKET_WELCOME);
    ASSERT_FALSE(welcomes.empty());
    EXPECT_TRUE(carries(welcomes.back(), "$round = 2;"));
}

TEST_F(ServerTest, JoinAndLeaveChurnOfAStrangerLeavesAPlayersQueueAlone) {
    start();
    mvTestPeer& real = peer();
    mvServerPlayer* player = joinAs(real, "Ann");
    ASSERT_TRUE(player);
    real.clear();
    mvTestPeer& stranger = peer();
    stranger.acknowledge = false;
    // 100 JOIN and LEAVE pairs a second for three seconds.
    for (int frame = 0; frame < 60; ++frame) {
        for (int i = 0; i < 5; ++i) {
            send(stranger, join("Zed"));
            send(stranger, {PACKET_LEAVE});
        }
        step();
    }
    ASSERT_EQ(server->players().size(), 1u);
    EXPECT_EQ(server->players().front(), player);
    // Each join stayed pending until its leave: never a player, never reported.
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(real.count(PACKET_PLAYER_JOINED) + real.count(PACKET_PLAYER_LEFT), 0u);
    EXPECT_EQ(events, std::vector<std::string>{"player_add Ann"});
    EXPECT_EQ(server->connectionCount(), 1u);
}

TEST_F(ServerTest, AWelcomeNeverAcknowledgedGoesOutFourTimesAndTheSilentJoinIsForgotten) {
    start();
    mvTestPeer& stranger = peer();
    stranger.acknowledge = false;
    send(stranger, join("Zed"));
    std::vector<int> sentAt;  // frames of 1/16 s
    for (int frame = 1; frame <= 500; ++frame) {
        const size_t before = stranger.datagrams.size();
        step(1, 0.0625f);
        if (stranger.datagrams.size() > before) sentAt.push_back(frame);
        EXPECT_EQ(server->pendingCount(), frame <= 480 ? 1u : 0u) << frame;
        EXPECT_EQ(server->connectionCount(), 0u) << frame;
    }
    // Read and sent in frame 1, then after 0.5, 1 and 2 s; forgotten after 30 s of silence.
    EXPECT_EQ(sentAt, (std::vector<int>{1, 9, 25, 57}));
    EXPECT_TRUE(server->players().empty());
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(errors.empty());
    // An acknowledgement after the last send still admits the join, whose stream then works on.
    mvTestPeer& late = peer();
    late.acknowledge = false;
    send(late, join("Late"));
    step(200, 0.0625f);
    late.acknowledge = true;
    late.acknowledgeWelcome(uint16_t(server->port));
    step(2);
    EXPECT_EQ(events, std::vector<std::string>{"player_add Late"});
    server->callMethod("message", nullptr, {ValueRef(makeVString("in")).get()});
    step(4);
    EXPECT_EQ(late.count(PACKET_PLAYER_JOINED), 1u);
    EXPECT_EQ(late.count(PACKET_CHAT), 1u);
}

TEST_F(ServerTest, ALeftPlayersStreamEndsAndARejoinStartsANewStream) {
    start();
    mvTestPeer& a = peer();
    ASSERT_TRUE(joinAs(a, "Ann"));
    for (int i = 0; i < 3; ++i) {
        server->callMethod("message", nullptr, {ValueRef(makeVString("line")).get()});
        step(2);
    }
    a.acknowledge = false;
    server->callMethod("message", nullptr, {ValueRef(makeVString("unanswered")).get()});
    step(2);
    send(a, {PACKET_LEAVE});
    step(2);
    ASSERT_TRUE(server->players().empty());
    // Nothing more goes to the address: the unanswered line is not resent.
    a.clear();
    step(40);
    EXPECT_TRUE(a.datagrams.empty());
    a.acknowledge = true;
    send(a, join("Ann"));
    step(4);
    ASSERT_FALSE(a.datagrams.empty());
    EXPECT_EQ(a.datagrams[0][0], PACKET_RELIABLE);
    EXPECT_EQ(a.datagrams[0][2], PACKET_WELCOME);
    EXPECT_EQ(server->players().size(), 1u);
}

TEST_F(ServerTest, AdmissionWelcomeAndAnnouncement) {
    start(2);
    server->worldInit = "$world = 1;";
    mvTestPeer& a = peer();
    mvTestPeer& b = peer();
    mvTestPeer& c = peer();
    mvServerPlayer* pa = joinAs(a, "Ann");
    mvServerPlayer* pb = joinAs(b, "Bob");
    ASSERT_TRUE(pa && pb);
    EXPECT_NE(pa->id(), 0u);
    EXPECT_NE(pa->id(), pb->id());

    // Bob's welcome lists Ann, gives Bob's own id and carries the world-init text after the images.
    auto welcome = b.ofType(PACKET_WELCOME).at(0);
    EXPECT_EQ(welcome[35], 1);
    EXPECT_EQ(u32(welcome, 36), pb->id());
    EXPECT_EQ(u32(welcome, 42), pa->id());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&welcome[78])), "$world = 1;");
    EXPECT_EQ(loadLittleEndian<uint16_t>(&welcome[33]), 11);
    // Its own announcement follows the welcome on the same stream; Ann hears of Bob too.
    const auto firstOf = [&](uint8_t type) {
        return std::find_if(b.messages.begin(), b.messages.end(), [&](const auto& m) { return m[0] == type; });
    };
    EXPECT_LT(firstOf(PACKET_WELCOME), firstOf(PACKET_PLAYER_JOINED));
    EXPECT_EQ(a.count(PACKET_PLAYER_JOINED), 2u);
    EXPECT_EQ(events, (std::vector<std::string>{"player_add Ann", "player_add Bob"}));

    // Full: a third address is refused. A JOIN from an admitted address is a copy or a forgery:
    // it restarts nothing.
    send(c, join("Cid"));
    step(2);
    EXPECT_EQ(c.count(PACKET_REJECT), 1u);
    EXPECT_EQ(server->connectionCount(), 2u);
    a.clear();
    send(a, join("Ann2"));
    step(3);
    EXPECT_TRUE(a.welcomes().empty());
    EXPECT_EQ(pa->name(), "Ann");
    EXPECT_EQ(events, (std::vector<std::string>{"player_add Ann", "player_add Bob"}));
    EXPECT_EQ(server->players().size(), 2u);

    // "players" lists them under "0", "1" in admission order.
    ValueRef list = result(*server, "players");
    EXPECT_EQ(objectFromValue(ValueRef(list->getItem("0")).get()), pa);
    EXPECT_EQ(objectFromValue(ValueRef(list->getItem("1")).get()), pb);
}

// A world-init text of 788 bytes: a welcome listing six players (1057 bytes) does not fit a
// reliable message. Each further join is refused ("Server full") and the cause reported once.
TEST_F(ServerTest, AWelcomeThatCannotFitRefusesAndReportsOnce) {
    start();
    server->worldInit = "$world = '" + std::string(776, 'w') + "';";
    ASSERT_EQ(server->worldInit.size(), 788u);
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(joinAs(peer(), "P" + std::to_string(i)));
    ASSERT_TRUE(errors.empty());
    for (int i = 0; i < 3; ++i) {
        mvTestPeer& late = peer();
        send(late, join("Late"));
        step(2);
        ASSERT_EQ(late.count(PACKET_REJECT), 1u) << i;
        EXPECT_TRUE(late.welcomes().empty());
    }
    EXPECT_EQ(errors, std::vector<std::string>{"Welcome of 1057 bytes does not fit a reliable message: join refused"});
    EXPECT_EQ(server->players().size(), 6u);
    EXPECT_EQ(server->pendingCount(), 0u);
}

TEST_F(ServerTest, ChatScopesCommandsAndLeave) {
    start();
    mvTestPeer& a = peer();
    mvTestPeer& b = peer();
    mvTestPeer& c = peer();
    mvServerPlayer* pa = joinAs(a, "Ann");
    mvServerPlayer* pb = joinAs(b, "Bob");
    mvServerPlayer* pc = joinAs(c, "Cid");
    pc->info.team = 1;
    for (auto& p : peers) p->clear();

    send(a, chat(CHAT_PRIVATE, pa->id(), pb->id(), "psst"));
    send(a, chat(4, pa->id(), 0, "nobody"));
    send(a, chat(CHAT_ALL, pb->id(), 0, "forged"));
    send(a, chat(CHAT_TEAM, pa->id(), 0, "team"));
    std::vector<uint8_t> open = chat(CHAT_ALL, pa->id(), 0, "open");
    open.pop_back();  // no NUL inside the datagram
    send(a, open);
    send(a, chat(CHAT_ALL, pa->id(), 0, std::string(3000, 'x')));
    step(6);
    EXPECT_EQ(a.count(PACKET_CHAT), 2u);  // psst, team
    EXPECT_EQ(b.count(PACKET_CHAT), 2u);
    EXPECT_EQ(c.count(PACKET_CHAT), 0u);
    EXPECT_EQ(b.ofType(PACKET_CHAT)[0], chat(CHAT_PRIVATE, pa->id(), pb->id(), "psst"));

    // Commands: the player and each argument text; a cut-off argument drops the command.
    std::vector<std::string> heard;
    server->addEventHandler("command_kick", handler([&](const mvArgList& args, mvVariant*) {
        std::string line = dynamic_cast<mvServerPlayer*>(objectFromValue(args[0]))->name();
        for (size_t i = 1; i < args.size(); ++i) {
            line += ',';
            line += args[i]->toText();
        }
        heard.push_back(line);
        return nullptr;
    }));
    send(a, command("kick", {"Bob", "3"}));
    std::vector<uint8_t> cut = command("kick", {"x", "y"});
    cut.pop_back();
    send(b, cut);
    std::vector<uint8_t> many = command("kick", {});
    many[33] = 200;  // reads as none
    send(c, many);
    step();
    EXPECT_EQ(heard, (std::vector<std::string>{"Ann,Bob,3", "Cid"}));

    // Leave drops the player without a message and tells the others.
    send(b, {PACKET_LEAVE});
    step(3);
    EXPECT_EQ(events.back(), "player_remove Bob");
    EXPECT_EQ(server->players().size(), 2u);
    EXPECT_EQ(a.ofType(PACKET_PLAYER_LEFT).back(), (std::vector<uint8_t>{PACKET_PLAYER_LEFT, 2, 0, 0, 0}));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(server->connectionCount(), 3u);
}

TEST_F(ServerTest, IdleSweepDropsThenForgets) {
    start();
    mvTestPeer& a = peer();
    ASSERT_TRUE(joinAs(a, "Ann"));
    peers.clear();  // goes silent
    step(int(30 / 0.5f) + 1, 0.5f);
    EXPECT_EQ(errors, std::vector<std::string>{"player \"Ann\": ping timeout"});
    EXPECT_TRUE(server->players().empty());
    EXPECT_EQ(server->connectionCount(), 1u);
    step(int(90 / 0.5f) + 2, 0.5f);
    EXPECT_EQ(server->connectionCount(), 0u);
}

// A player the server lets go hears of it in one datagram of its own id, unless it left itself;
// the others hear of it on their reliable streams.
TEST_F(ServerTest, ARemovedPlayerIsToldOnceUnlessItLeft) {
    start();
    mvTestPeer& a = peer();
    mvTestPeer& b = peer();
    mvTestPeer& c = peer();
    mvServerPlayer* pa = joinAs(a, "Ann");
    mvServerPlayer* pb = joinAs(b, "Bob");
    mvServerPlayer* pc = joinAs(c, "Cid");
    ASSERT_TRUE(pa && pb && pc);
    const uint32_t ids[] = {pa->id(), pb->id(), pc->id()};
    const auto toldOwnId = [](const mvTestPeer& p, uint32_t id) {
        const std::vector<uint8_t> left = datagram(5, [&](auto out) { return buildPlayerLeft(out, id); });
        return std::count(p.datagrams.begin(), p.datagrams.end(), left);
    };
    pa->deleteModule();
    send(b, {PACKET_LEAVE});
    step(2);
    EXPECT_EQ(toldOwnId(a, ids[0]), 1);
    EXPECT_EQ(toldOwnId(b, ids[1]), 0);
    // Cid goes silent: a ping timeout.
    step(31 * 20);
    EXPECT_TRUE(server->players().empty());
    EXPECT_EQ(toldOwnId(c, ids[2]), 1);
    EXPECT_EQ(c.ofType(PACKET_PLAYER_LEFT).size(), 3u);  // Ann and Bob on its stream, then its own
    EXPECT_EQ(errors, std::vector<std::string>{"player \"Cid\": ping timeout"});
}

TEST_F(ServerTest, UnacknowledgedMessageIsSentSixtyTimes) {
    start();
    mvTestPeer& a = peer();
    ASSERT_TRUE(joinAs(a, "Ann"));
    a.acknowledge = false;
    server->callMethod("message", nullptr, {ValueRef(makeVString("hi")).get()});
    for (int i = 0; i < 70; ++i) {
        send(a, {PACKET_PONG});  // keeps the connection busy
        step(1, 0.5f);
    }
    size_t carriers = 0;
    for (const auto& d : a.datagrams) carriers += d[0] == PACKET_RELIABLE && d[2] == PACKET_CHAT;
    EXPECT_EQ(carriers, 60u);
    EXPECT_EQ(errors, std::vector<std::string>{"player \"Ann\": queued send failed"});
    EXPECT_TRUE(server->players().empty());
}

TEST_F(ServerTest, OverflowInsideSendToAllDropsEachPlayerAfterTheLoop) {
    start();
    for (const char* name : {"Ann", "Bob", "Cid"}) ASSERT_TRUE(joinAs(peer(), name));
    for (auto& p : peers) p->acknowledge = false;
    ASSERT_EQ(server->players().size(), 3u);
    for (int i = 0; i < 70 && !server->players().empty(); ++i) server->callMethod("message", nullptr, {ValueRef(makeVString("hi")).get()});
    EXPECT_TRUE(server->players().empty());
    EXPECT_EQ(errors, (std::vector<std::string>{"player \"Ann\": send queue exceeded",
                                                "player \"Bob\": send queue exceeded",
                                                "player \"Cid\": send queue exceeded"}));
    step(2);
}

TEST_F(ServerTest, AcknowledgementsOfNothingChangeNothing) {
    start();
    mvTestPeer& a = peer();
    mvServerPlayer* pa = joinAs(a, "Ann");
    ASSERT_TRUE(pa);
    a.clear();
    for (int ack = 0; ack < 256; ++ack) send(a, {PACKET_ACK, uint8_t(ack)});
    step(3);
    EXPECT_EQ(a.count(PACKET_WELCOME), 0u);
    size_t carriers = 0;
    for (const auto& d : a.datagrams) carriers += d[0] == PACKET_RELIABLE;
    EXPECT_EQ(carriers, 0u);
    // The stream still works afterwards.
    server->callMethod("message", nullptr, {ValueRef(makeVString("still here")).get()});
    step(2);
    EXPECT_EQ(a.count(PACKET_CHAT), 1u);
}

TEST_F(ServerTest, TooLongReliableMessagesAreRefused) {
    start();
    mvTestPeer& a = peer();
    mvServerPlayer* pa = joinAs(a, "Ann");
    a.clear();
    pa->callMethod("perform", nullptr, {ValueRef(makeVString(std::string(1021, 'p'))).get()});
    EXPECT_EQ(errors, std::vector<std::string>{"Reliable message of 1023 bytes refused (at most 1022)"});
    // A script's chat text is cut so that it fits.
    server->callMethod("message", nullptr, {ValueRef(makeVString(std::string(3000, 'm'))).get()});
    step(2);
    ASSERT_EQ(a.count(PACKET_CHAT), 1u);
    EXPECT_EQ(a.ofType(PACKET_CHAT)[0].size(), 1022u);

    // A world-init text that does not fit a welcome refuses the join.
    server->worldInit = std::string(1000, 'w');
    mvTestPeer& b = peer();
    send(b, join("Bob"));
    step(2);
    EXPECT_EQ(server->players().size(), 1u);
    EXPECT_EQ(server->connectionCount(), 1u);
    EXPECT_EQ(errors.size(), 2u);
}

TEST_F(ServerTest, ConnectionTableStaysBounded) {
    start(2);
    // 10,000 senders: one port on distinct loopback addresses, all answers reach our own sink.
    mvTestPeer& sink = peer();
    const std::vector<uint8_t> joining = join("Many");
    const std::vector<uint8_t> leaving{PACKET_LEAVE};
    const std::vector<uint8_t> ping{PACKET_PING, 2, 0, 0, 0, 0, 0, 0};
    for (uint32_t i = 1; i <= 10000; ++i) {
        const uint8_t dotted[4] = {127, uint8_t(i >> 16), uint8_t(i >> 8), uint8_t(i)};
        mvNetAddress from{0, sink.port()};
        std::memcpy(&from.address, dotted, 4);
        server->onPacket(PACKET_JOIN, joining.data(), int32_t(joining.size()), from);
        server->onPacket(PACKET_LEAVE, leaving.data(), 1, from);
        server->onPacket(PACKET_PING, ping.data(), 8, from);
    }
    EXPECT_LE(server->connectionCount(), server->connectionLimit());
    EXPECT_EQ(server->connectionLimit(), 72u);
    // A good client is still served.
    peers.clear();
    mvTestPeer& a = peer();
    EXPECT_TRUE(joinAs(a, "Good"));
}

TEST_F(ServerTest, StateBroadcastSendsEveryObjectInTurn) {
    start();
    mvTestPeer& a = peer();
    mvServerPlayer* pa = joinAs(a, "Ann");
    ASSERT_TRUE(pa);
    std::vector<SizedNetObject*> bodies;
    for (int i = 0; i < 60; ++i) {
        auto* body = new SizedNetObject(server->game(), 21);
        body->attachToOwner();
        body->tag = i;
        EXPECT_EQ(server->bindObject(body), i);
        bodies.push_back(body);
    }
    a.clear();
    step(1, 0.05f);
    step(1, 0.05f);
    std::vector<bool> seen(60, false);
    std::vector<uint16_t> sequences;
    for (const auto& packet : a.ofType(PACKET_UPDATE)) {
        EXPECT_LE(packet.size(), 1032u);
        mvStateReader reader;
        mvStateHeader header;
        ASSERT_TRUE(reader.open(packet, header));
        sequences.push_back(header.sequence);
        mvStateEntry entry;
        while (reader.next(entry)) seen[entry.objectId] = true;
    }
    EXPECT_EQ(sequences.size(), 2u);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 60);
    EXPECT_EQ(errors, std::vector<std::string>{"Network state does not fit one packet: objects are sent in turn"});
    // A state packet with nothing bound is 8 bytes and still goes out.
    for (int i = 0; i < 60; ++i) server->unbindId(uint8_t(i));
    a.clear();
    step();
    ASSERT_EQ(a.count(PACKET_UPDATE), 1u);
    EXPECT_EQ(a.ofType(PACKET_UPDATE)[0].size(), 8u);
}

TEST_F(ServerTest, AStateLongerThanAnEntryIsLeftOutAndReportedOnce) {
    start();
    mvTestPeer& a = peer();
    ASSERT_TRUE(joinAs(a, "Ann"));
    auto* tooLong = new SizedNetObject(server->game(), 128);
    auto* fits = new SizedNetObject(server->game(), 127);
    for (SizedNetObject* object : {tooLong, fits}) object->attachToOwner();
    server->bindObjectWithId(2, tooLong);
    server->bindObjectWithId(3, fits);
    a.clear();
    step(3);
    ASSERT_EQ(a.count(PACKET_UPDATE), 3u);
    for (const auto& packet : a.ofType(PACKET_UPDATE)) {
        mvStateReader reader;
        mvStateHeader header;
        ASSERT_TRUE(reader.open(packet, header));
        std::vector<uint8_t> ids;
        mvStateEntry entry;
        while (reader.next(entry)) ids.push_back(entry.objectId);
        EXPECT_EQ(ids, std::vector<uint8_t>{3});
    }
    EXPECT_EQ(errors, std::vector<std::string>{"State of object 2 is 128 bytes, more than 127: it is not sent"});
}

TEST_F(ServerTest, PlayerPingsInfoAndControlChannels) {
    start();
    mvTestPeer& a = peer();
    send(a, join("Ann"));
    step(2, 0.25f);  // read and welcomed, acknowledged: created at the end of the second frame
    mvServerPlayer* pa = server->players().at(0);
    EXPECT_EQ(a.count(PACKET_PING), 0u);
    // The first update pings at once; the records follow 0.5 s after creation.
    step(1, 0.25f);
    EXPECT_EQ(a.count(PACKET_PING), 1u);
    EXPECT_EQ(a.count(PACKET_PLAYER_INFO), 0u);
    step(1, 0.25f);
    EXPECT_EQ(a.count(PACKET_PLAYER_INFO), 1u);
    EXPECT_EQ(pa->info.ping, 9999);
    send(a, {PACKET_PONG, PING_SERVER, 0, 0, 0, 0});
    step(1, 0.25f);
    EXPECT_EQ(pa->info.ping, 500);  // counted in frame time since the ping was built

    // Channels: opened by the first request (buffer untouched), then copied. Driven objects ask
    // once per frame, as vehicles do in their update.
    FakeDriven car{mvControlType::Car, std::vector<uint8_t>(20, 7)};
    FakeDriven turret{mvControlType::Turret, std::vector<uint8_t>(12, 7)};
    auto frames = [&](std::vector<FakeDriven*> driven, int count) {
        for (int i = 0; i < count; ++i) {
            for (FakeDriven* d : driven) d->ask(*pa);
            step(1, 0.01f);
        }
    };
    frames({&car, &turret}, 1);
    EXPECT_EQ(car.buffer, std::vector<uint8_t>(20, 7));
    frames({&car, &turret}, 3);
    const std::vector<uint8_t> openCar{PACKET_OPEN_CHANNEL, 20, 0x00, 0x01, 0x01, 0x00};
    ASSERT_EQ(a.count(PACKET_OPEN_CHANNEL), 2u);
    EXPECT_EQ(a.ofType(PACKET_OPEN_CHANNEL)[0], openCar);

    std::vector<uint8_t> controls{PACKET_UPDATE, 2, 20, 0x00, 0x01, 0x01, 0x00};
    for (int i = 0; i < 20; ++i) controls.push_back(uint8_t(i));
    controls.insert(controls.end(), {3, 0x00, 0x01, 0x03, 0x00, 1, 2, 3});  // wrong length: ignored
    send(a, controls);
    frames({&car, &turret}, 1);
    frames({&car, &turret}, 1);
    EXPECT_EQ(car.buffer[19], 19);
    EXPECT_EQ(turret.buffer, std::vector<uint8_t>(12, 0));

    // Nothing reads them: one closes per frame, the lower type first.
    a.clear();
    frames({}, 8);
    auto closes = a.ofType(PACKET_CLOSE_CHANNEL);
    ASSERT_EQ(closes.size(), 2u);
    EXPECT_EQ(u32(closes[0], 2), mvControlType::Car);
    EXPECT_EQ(u32(closes[1], 2), mvControlType::Turret);
    EXPECT_TRUE(pa->channels().empty());

    // A copy of the join opens nothing again.
    frames({&car}, 3);
    a.clear();
    send(a, join("Ann"));
    frames({&car}, 4);
    EXPECT_TRUE(a.ofType(PACKET_OPEN_CHANNEL).empty());

    // Custom values and team reach the next record.
    pa->callMethod("customLong", nullptr, {ValueRef(makeVInt(1)).get(), ValueRef(makeVInt(700)).get()});
    EXPECT_EQ(ValueRef(pa->callMethod("customLong", nullptr, {ValueRef(makeVInt(1)).get()}))->toInt(), 700);
    EXPECT_EQ(pa->callMethod("customChar", nullptr, {ValueRef(makeVInt(9)).get()}), nullptr);
    set(*pa, "team", makeVInt(300));
    EXPECT_EQ(pa->info.team, 44);
}

TEST_F(ServerTest, OnlyChangedControlsWakeTheDrivenVehicle) {
    start();
    mvTestPeer& a = peer();
    mvServerPlayer* pa = joinAs(a, "Ann");
    ASSERT_TRUE(pa);
    auto* world = new mvPhysics(server->game());
    world->attachToOwner();
    auto* vehicle = new mvVehicle(world);
    vehicle->attachToOwner();
    vehicle->setMass(1);
    std::vector<uint8_t> buffer(20, 0);
    vehicle->controls = {mvControlType::Car, buffer.data(), 20};
    vehicle->setDriver(pa);
    vehicle->update(0.01f);  // opens the channel
    vehicle->stop();
    ASSERT_FALSE(vehicle->active);
    std::vector<uint8_t> controls{PACKET_UPDATE, 1, 20, 0x00, 0x01, 0x01, 0x00};
    controls.resize(controls.size() + 20, 0);
    pa->receiveControls(mvControlType::Car, std::span<const uint8_t>(controls).subspan(7));
    EXPECT_FALSE(vehicle->active);
    controls.back() = 1;
    pa->receiveControls(mvControlType::Car, std::span<const uint8_t>(controls).subspan(7));
    EXPECT_TRUE(vehicle->active);
    vehicle->update(0.01f);
    EXPECT_EQ(buffer[19], 1);
    vehicle->controls = {};
}

TEST_F(ServerTest, AdvertAndWithdrawReachTheMaster) {
    mvTestPeer& master = peer();
    set(*server, "masterAddress", makeVString("127.0.0.1:" + std::to_string(master.port())));
    set(*server, "useMaster", makeVBool(true));
    start();
    step(int(1.9f / 0.1f), 0.1f);
    EXPECT_EQ(master.count(MASTER_ADVERT), 0u);
    step(2, 0.1f);
    ASSERT_EQ(master.count(MASTER_ADVERT), 1u);
    auto advert = master.ofType(MASTER_ADVERT)[0];
    ASSERT_EQ(advert.size(), 7u);
    EXPECT_EQ(loadLittleEndian<uint16_t>(&advert[1]), server->port);
    server->destroyAndRelease();
    master.pump();
    EXPECT_EQ(master.count(MASTER_WITHDRAW), 1u);
}

TEST_F(ServerTest, HostileDatagramsLeaveTheServerServing) {
    start();
    mvTestPeer& hostile = peer();
    mvServerPlayer* player = joinAs(hostile, "Hostile");
    ASSERT_TRUE(player);
    FakeDriven car{mvControlType::Car, std::vector<uint8_t>(20, 0)};
    car.ask(*player);
    for (const auto& bytes : malformedDatagrams()) {
        if (bytes[0] == PACKET_LEAVE || bytes[0] == PACKET_JOIN) continue;  // would end or repeat the join
        send(hostile, bytes);
        car.ask(*player);
        step(1, 0.01f);
    }
    for (const auto& d : hostile.datagrams) EXPECT_LE(d.size(), 1032u);
    EXPECT_EQ(server->players().size(), 1u);
    mvTestPeer& good = peer();
    ASSERT_TRUE(joinAs(good, "Good"));
    send(good, chat(CHAT_ALL, server->players().back()->id(), 0, "fine"));
    step(3);
    EXPECT_EQ(good.count(PACKET_CHAT), 1u);
}

TEST_F(ServerTest, PacketFrequency) {
    set(*server, "packetFrequency", makeVInt(10));
    EXPECT_FLOAT_EQ(result(*server, "packetFrequency")->toFloat(), 10);
    set(*server, "packetFrequency", makeVInt(0));
    set(*server, "packetFrequency", makeVInt(-5));
    EXPECT_FLOAT_EQ(server->packetPeriod(), 0.1f);
}

} // namespace
