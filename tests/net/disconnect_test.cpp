// A client that is out of its game learns it: a real server and client over loopback through the
// fault proxy. The server tells a player it removes (a kick, its own deletion), and a client whose
// server has gone silent for 30 s of frame time leaves by itself; a restart of the server starts
// the new game on its players' clients.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/moduleTesting.h"
#include "net/mvClient.h"
#include "net/mvServer.h"
#include "net/mvServerPlayer.h"
#include "script/mvScript.h"
#include "script/mvWeak.h"
#include "support/mvLoopbackProxy.h"
#include "support/mvSocketTesting.h"

namespace {

constexpr float FRAME = 0.05f;

class DisconnectTest : public TreeTest {
protected:
    DisconnectTest() {
        server = new mvServer(&root);
        server->attachToOwner();
        server->worldInit = "$world = 'first';";
        server->port = freeLoopbackPort(MV_SOCK_DGRAM);
        server->start();
        proxy = std::make_unique<mvLoopbackProxy>(uint16_t(server->port), mvLoopbackProxy::Faults{});
        client = new mvClient(&root);
        client->attachToOwner();
        client->address = "127.0.0.1";
        client->port = proxy->port();
        client->name = "Ann";
        for (const char* event : {"joined", "game_starting", "connect_failed", "disconnected", "player_left"}) {
            client->addEventHandler(event, handler([this, event](const mvArgList& args, mvVariant*) {
                std::string line = event;
                if (std::string(event) == "disconnected" && args.size() == 1) line += " " + args[0]->toText();
                events.push_back(line);
                return nullptr;
            }));
        }
        server->addEventHandler("player_remove", handler([this](const mvArgList&, mvVariant*) {
            events.push_back("server player_remove");
            return nullptr;
        }));
        infos.clear();
    }
    ~DisconnectTest() override { root.destroy(); }

    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            if (server) server->update(FRAME);
            proxy->pump();
            client->update(FRAME);
            proxy->pump();
        }
    }
    // The client joins and the server admits it.
    bool joined() {
        client->join();
        for (int i = 0; i < 40 && server->players().empty(); ++i) frames(1);
        frames(2);
        events.clear();
        return server->players().size() == 1 && client->gameRunning();
    }
    std::string where() const { return "Connection to 127.0.0.1:" + std::to_string(proxy->port()); }
    std::string world() const {
        mvScript* script = client->script();
        if (!script) return "";
        const ValueRef value(script->getGlobal("world"));
        return value ? value->toText() : "";
    }
    // The client is idle, its game gone, as after its own leave.
    void expectOut() {
        EXPECT_FALSE(client->isActive());
        EXPECT_FALSE(client->gameRunning());
        EXPECT_EQ(client->game(), nullptr);
        EXPECT_EQ(client->script(), nullptr);
    }

    mvFakeNameServices names;
    mvServer* server;
    std::unique_ptr<mvLoopbackProxy> proxy;
    mvClient* client;
    std::vector<std::string> events;
};

// How the server lets the player go.
enum class Removal { Kick, ServerDeleted };

class RemovedPlayerTest : public DisconnectTest, public ::testing::WithParamInterface<Removal> {};

TEST_P(RemovedPlayerTest, TheClientIsToldAndLeavesAtOnce) {
    ASSERT_TRUE(joined());
    ASSERT_EQ(world(), "first");
    if (GetParam() == Removal::Kick) {
        // What the script's delete($player) does.
        ASSERT_TRUE(server->players().front()->deleteModule());
    } else {
        ASSERT_TRUE(server->deleteModule());
        server = nullptr;
    }
    frames(2);
    const std::string reason = where() + " closed by the server";
    EXPECT_EQ(events, (std::vector<std::string>{"server player_remove", "disconnected " + reason}));
    EXPECT_EQ(errors, std::vector<std::string>{reason});
    expectOut();
    // Nothing more comes of it, and a kicked player may join again.
    events.clear();
    frames(int(40 / FRAME));
    EXPECT_TRUE(events.empty());
    if (server) {
        ASSERT_TRUE(joined());
        EXPECT_EQ(world(), "first");
    }
}

INSTANTIATE_TEST_SUITE_P(Removals, RemovedPlayerTest, ::testing::Values(Removal::Kick, Removal::ServerDeleted),
                         [](const auto& info) { return info.param == Removal::Kick ? "Kick" : "ServerDeleted"; });

// Nothing gets through for 40 s: each side lets the other go after 30 s of silence, the client
// with "Connection to <address>:<port> lost" and "disconnected", and stays out afterwards.
TEST_F(DisconnectTest, ABlackoutOfFortySecondsEndsTheGameOnBothSides) {
    ASSERT_TRUE(joined());
    proxy->setLossPercent(100);
    frames(int(29.5f / FRAME));
    EXPECT_TRUE(client->gameRunning());
    EXPECT_TRUE(events.empty());
    frames(int(1 / FRAME));
    const std::string reason = where() + " lost";
    EXPECT_EQ(events, (std::vector<std::string>{"server player_remove", "disconnected " + reason}));
    EXPECT_EQ(errors, (std::vector<std::string>{"player \"Ann\": ping timeout", reason}));
    expectOut();
    frames(int(9.5f / FRAME));
    proxy->setLossPercent(0);
    frames(int(10 / FRAME));
    EXPECT_EQ(events.size(), 2u);
    expectOut();
    EXPECT_TRUE(server->players().empty());
}

// Pongs answer anyone: a server that answers only them has let the player go.
TEST_F(DisconnectTest, PongsAloneDoNotKeepTheGame) {
    ASSERT_TRUE(joined());
    // The player goes while its client hears nothing, so the word of it is lost.
    proxy->setLossPercent(100);
    ASSERT_TRUE(server->players().front()->deleteModule());
    frames(2);
    proxy->setLossPercent(0);
    EXPECT_TRUE(client->gameRunning());
    frames(int(31 / FRAME));
    EXPECT_EQ(events, (std::vector<std::string>{"server player_remove", "disconnected " + where() + " lost"}));
    expectOut();
}

// A second start keeps the players and starts the new game on their clients.
TEST_F(DisconnectTest, ARestartStartsTheNewGameOnTheClient) {
    ASSERT_TRUE(joined());
    const mvWeak<mvModule> oldGame(client->game());
    server->worldInit = "$world = 'second';";
    server->start();
    frames(4);
    EXPECT_EQ(events, (std::vector<std::string>{"joined", "game_starting"}));
    EXPECT_EQ(world(), "second");
    EXPECT_EQ(oldGame.get(), nullptr);
    EXPECT_NE(client->game(), nullptr);
    EXPECT_TRUE(client->gameRunning());
    EXPECT_EQ(server->players().size(), 1u);
    frames(int(40 / FRAME));
    EXPECT_TRUE(client->gameRunning());
    EXPECT_EQ(events.size(), 2u);
    EXPECT_TRUE(errors.empty());
}

} // namespace
