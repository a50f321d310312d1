// A client's recording: what it records (every handled datagram, the inner datagrams of reliable
// carriers but never the carriers) with which times, in immediate and buffered mode; and a real
// client joining a replay server that plays a prepared file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/mvFileIndex.h"
#include "core/mvMemoryFile.h"
#include "engine/moduleTesting.h"
#include "net/mvClient.h"
#include "net/mvReplayServer.h"
#include "netPeers.h"
#include "support/mvTempDirectory.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes reliable(uint8_t sequence, const Bytes& inner) {
    return datagram(inner.size() + 2, [&](auto out) { return buildReliable(out, sequence, inner); });
}
Bytes welcome(uint32_t ownId) {
    const std::vector<mvPlayerImage> players{{0, ownId, "Me"}};
    return datagram(1024, [&](auto out) { return buildWelcome(out, "Me", ownId, players, ""); });
}
Bytes state(uint16_t sequence, float clock) {
    return datagram(8, [&](auto out) { return buildStateUpdate(out, sequence, clock, {}); });
}
Bytes chat(const std::string& text) {
    return datagram(text.size() + 12, [&](auto out) { return buildChat(out, CHAT_ALL, 0, 0, text); });
}

// The records of a replay file, read from its bytes.
std::vector<mvReplayRecord> recordsOf(const std::string& path) {
    const std::string bytes = readBytes(path);
    mvMemoryFile file(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    mvReplayStore store;
    store.load(file);
    return store.records();
}

class ClientReplayTest : public TreeTest {
protected:
    ClientReplayTest() {
        resetFileIndex();
        client = new mvClient(&root);
        client->attachToOwner();
        client->address = "127.0.0.1";
        client->port = server.port();
        client->name = "Me";
    }
    ~ClientReplayTest() override {
        root.destroy();
        resetFileIndex();
    }
    void enableReplay(const std::string& file, bool buffered) {
        ValueRef name(makeVString(file));
        ValueRef mode(makeVBool(buffered));
        ValueRef result(client->callMethod("enableReplay", nullptr, {name.get(), mode.get()}));
    }
    void step(int frames = 1, float dt = 0.05f) {
        for (int i = 0; i < frames; ++i) {
            server.pump(1);
            client->update(dt);
        }
        server.pump(1);
    }
    void toClient(const Bytes& bytes) { server.sendTo(server.senders.at(0).port, bytes); }
    mvReplayServer* preparedReplay();

    mvTempDirectory directory;
    mvFakeNameServices names;
    mvTestPeer server;
    mvClient* client;
};

TEST_F(ClientReplayTest, ImmediateRecordingOfAJoinAndAGame) {
    enableReplay("game.replay", false);
    client->join();
    step();
    toClient({PACKET_PONG, PING_CONNECT, 0, 0, 0, 0});
    step();
    // The first record of a fresh join: the probe's answer, at time 0, in the file at once.
    std::vector<mvReplayRecord> records = recordsOf("game.replay");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].data, (Bytes{PACKET_PONG, PING_CONNECT, 0, 0, 0, 0}));
    EXPECT_EQ(records[0].time, 0);
    EXPECT_EQ(records[0].value, 0u);

    toClient(reliable(1, welcome(7)));
    toClient(reliable(1, welcome(7)));  // a repeat: acknowledged, not handled, not recorded
    toClient({77});                     // unknown types are recorded too
    step();
    step(4);
    const float estimate = 4 * 0.05f;  // four frames of the game
    toClient(state(1, 0.3f));
    toClient(reliable(2, chat("hi")));
    step(1, 0.0f);
    records = recordsOf("game.replay");
    ASSERT_EQ(records.size(), 5u);
    const Bytes types{records[0].data[0], records[1].data[0], records[2].data[0], records[3].data[0], records[4].data[0]};
    EXPECT_EQ(types, (Bytes{PACKET_PONG, PACKET_WELCOME, 77, PACKET_UPDATE, PACKET_CHAT}));
    EXPECT_EQ(records[1].data, welcome(7));
    EXPECT_EQ(records[1].time, 0);  // up to the game start the estimate is 0
    EXPECT_EQ(records[2].time, 0);
    EXPECT_FLOAT_EQ(records[3].time, estimate);
    // The state packet moved the estimate before the chat arrived.
    EXPECT_FLOAT_EQ(records[4].time, 0.9f * estimate);
    EXPECT_EQ(records[4].data, chat("hi"));
    EXPECT_EQ(errors, std::vector<std::string>{"Unknown packet received: 77"});
}

TEST_F(ClientReplayTest, BufferedRecordingWritesAtTheNextEnableAndAtDeletion) {
    enableReplay("first.replay", true);
    client->join();
    step();
    toClient({PACKET_PONG, PING_CONNECT, 0, 0, 0, 0});
    step();
    EXPECT_EQ(readBytes("first.replay"), "");
    ASSERT_NE(client->recorder().store(), nullptr);
    const mvReplayStore* store = client->recorder().store();
    enableReplay("second.replay", true);
    EXPECT_EQ(client->recorder().store(), store);  // made once
    EXPECT_EQ(recordsOf("first.replay").size(), 1u);
    toClient(reliable(1, welcome(7)));
    step();
    EXPECT_EQ(readBytes("second.replay"), "");
    client->destroyAndRelease();
    client = nullptr;
    const std::vector<mvReplayRecord> records = recordsOf("second.replay");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].data, welcome(7));
}

TEST_F(ClientReplayTest, UnwritableReplayFileIsReported) {
    enableReplay("no/such/dir/game.replay", false);
    client->join();
    step();
    toClient({PACKET_PONG, PING_CONNECT, 0, 0, 0, 0});
    step();
    EXPECT_EQ(errors, std::vector<std::string>{"Cannot open replay file \"no/such/dir/game.replay\": No such file or directory"});
    EXPECT_EQ(infos.back(), "Connected");
}

// A replay server playing a recording made by a client named "Me": the probe's answer, the
// welcome, a chat line and another after a pause.
mvReplayServer* ClientReplayTest::preparedReplay() {
    {
        mvReplayStore recording;
        recording.startRecording("prepared.replay");
        auto add = [&](const Bytes& bytes, float time) { recording.add(bytes.data(), uint32_t(bytes.size()), 0, time); };
        add({PACKET_PONG, PING_CONNECT, 0, 0, 0, 0}, 0);
        add(welcome(7), 0);
        add(chat("first"), 0.125f);
        add(chat("after a pause"), 5.0f);
    }
    auto* replay = new mvReplayServer(&root);
    replay->attachToOwner();
    replay->port = freeLoopbackPort(MV_SOCK_DGRAM);
    replay->start("prepared.replay");
    client->port = replay->port;
    return replay;
}

TEST_F(ClientReplayTest, ClientJoinsAReplayServer) {
    preparedReplay();
    std::vector<std::string> events;
    for (const char* event : {"connected", "joined", "game_starting", "message"}) {
        client->addEventHandler(event, handler([&events, event](const mvArgList& args, mvVariant*) {
            std::string line = event;
            if (args.size() > 1) {
                line += ' ';
                line += args[1]->toText();
            }
            events.push_back(line);
            return nullptr;
        }));
    }
    client->join();
    auto frame = [&](int count) {
        for (int i = 0; i < count; ++i) ASSERT_TRUE(root.update(0.0625f));
    };
    frame(1);
    EXPECT_EQ(events, std::vector<std::string>{"connected"});  // the probe answered at once
    frame(1);
    // Playback starts the frame after the probe: the recorded answer finds the client connected
    // already and is ignored, the welcome starts the game.
    EXPECT_EQ(events, (std::vector<std::string>{"connected", "joined", "game_starting"}));
    EXPECT_TRUE(client->gameRunning());
    frame(1);
    EXPECT_EQ(events.back(), "message first");
    frame(1);  // the pause is cut to one frame
    EXPECT_EQ(events.back(), "message after a pause");
    EXPECT_TRUE(errors.empty());
}

// A client of another name than the recording's is told so as it joins (its client would drop
// the recorded welcome and wait for nothing), and the replay server reports it. The next viewer
// gets the game from its start.
TEST_F(ClientReplayTest, AReplayRefusesAnotherNameAndSaysWhoItIsFor) {
    mvReplayServer* replay = preparedReplay();
    EXPECT_EQ("Me", replay->recordedFor());
    std::vector<std::string> events;
    for (const char* event : {"rejected", "joined", "message"}) {
        client->addEventHandler(event, handler([&events, event](const mvArgList& args, mvVariant*) {
            const size_t text = std::string(event) == "message" ? 1 : 0;  // a line after its sender
            events.push_back(std::string(event) + (args.size() > text ? " " + args[text]->toText() : ""));
            return nullptr;
        }));
    }
    auto frame = [&](int count) {
        for (int i = 0; i < count; ++i) ASSERT_TRUE(root.update(0.0625f));
    };
    const std::string longName(35, 'M');
    for (const std::string& name : {std::string("me"), std::string("Other"), longName}) {
        SCOPED_TRACE(name);
        events.clear();
        errors.clear();
        client->name = name;
        client->join();
        frame(4);
        EXPECT_EQ(events, std::vector<std::string>{"rejected Replay recorded for \"Me\""});
        EXPECT_FALSE(client->gameRunning());
        EXPECT_EQ(errors, std::vector<std::string>{"Replay \"prepared.replay\" was recorded for \"Me\": \"" +
                                                   name.substr(0, 31) + "\" refused"});
    }
    events.clear();
    client->name = "Me";
    client->join();
    frame(3);
    EXPECT_EQ(events, (std::vector<std::string>{"joined", "message first"}));
    EXPECT_TRUE(client->gameRunning());
}

}  // namespace
