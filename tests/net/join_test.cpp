// A real server and a real client over loopback: rejoins after many reliable messages.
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
    // A peer that joins under `name` and never acknowledges.
    mvTestPeer& stranger(const std::string& name) {
        strangers.push_back(std::make_unique<mvTestPeer>());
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

} // namespace
