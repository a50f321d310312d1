// A new game replaces the client's players while "player_remove" handlers delete other players
// or clear the client: every player goes once, and the new game's players are the ones listed.
// The client against a fake server over loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/moduleTesting.h"
#include "net/mvClient.h"
#include "net/mvClientPlayer.h"
#include "netPeers.h"
#include "script/mvVObject.h"
#include "script/mvWeak.h"

namespace {

std::vector<uint8_t> reliableWelcome(uint8_t sequence, std::vector<mvPlayerImage> players) {
    std::vector<uint8_t> inner = datagram(1024, [&](auto out) { return buildWelcome(out, "Me", 7, players, ""); });
    std::vector<uint8_t> carrier(inner.size() + 2);
    carrier[0] = PACKET_RELIABLE;
    carrier[1] = sequence;
    std::copy(inner.begin(), inner.end(), carrier.begin() + 2);
    return carrier;
}

// What the first "player_remove" handler does.
enum class Action { DeleteLastPlayer, ClearClient };

class ClientGameTest : public TreeTest {
protected:
    ClientGameTest() {
        client = new mvClient(&root);
        client->attachToOwner();
        client->address = "127.0.0.1";
        client->port = server.port();
        client->name = "Me";
    }
    ~ClientGameTest() override { root.destroy(); }

    // One frame of the client, held as the engine's update walk holds it.
    void step() {
        server.pump(1);
        const mvHeldModule held(client);
        client->update(0.05f);
        server.pump(1);
    }
    void toClient(const std::vector<uint8_t>& bytes) {
        server.sendTo(server.senders.empty() ? 0 : server.senders.front().port, bytes);
    }
    std::vector<std::string> playerNames() const {
        std::vector<std::string> names;
        for (mvModule* child : client->children())
            if (auto* player = dynamic_cast<mvClientPlayer*>(child)) names.push_back(player->name());
        return names;
    }

    mvFakeNameServices names;
    mvTestPeer server;
    mvClient* client;
    // Kept by the fixture: the handlers also run when the tree goes at the end.
    std::vector<std::string> removed;
    bool acted = false;
};

class ClientNewGameTest : public ClientGameTest, public ::testing::WithParamInterface<Action> {};

TEST_P(ClientNewGameTest, RemoveHandlersFreeNoPlayerTheLoopStillNeeds) {
    client->join();
    step();
    toClient(reliableWelcome(1, {{0, 7, "Me"}, {0, 8, "Amy"}, {0, 9, "Bo"}, {0, 10, "Cy"}}));
    step();
    ASSERT_EQ(playerNames(), (std::vector<std::string>{"Me", "Amy", "Bo", "Cy"}));

    const mvWeak<mvClient> weakClient(client);
    const Action action = GetParam();
    client->addEventHandler("player_remove", handler([this, weakClient, action](const mvArgList& args, mvVariant*) {
        auto* player = dynamic_cast<mvClientPlayer*>(objectFromValue(args[0]));
        removed.push_back(player ? player->name() : "?");
        if (acted) return nullptr;
        acted = true;
        mvClient* host = weakClient.get();
        if (!host) return nullptr;
        if (action == Action::DeleteLastPlayer) {
            // A player the loop has not reached yet, named by handle as a script names it.
            for (auto it = host->children().rbegin(); it != host->children().rend(); ++it) {
                if (auto* last = dynamic_cast<mvClientPlayer*>(*it); last && last != player && !last->isDestroyed()) {
                    last->deleteModule();
                    break;
                }
            }
        } else {
            call(*host, "clear");
        }
        return nullptr;
    }));

    // The next game's welcome replaces the players.
    toClient(reliableWelcome(2, {{0, 7, "Me"}, {0, 11, "Di"}}));
    step();
    std::vector<std::string> sorted = removed;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"Amy", "Bo", "Cy", "Me"}));
    if (GetParam() == Action::DeleteLastPlayer) {
        EXPECT_EQ(playerNames(), (std::vector<std::string>{"Me", "Di"}));
    }
}

// A script's "clear" of the client whose "player_remove" handler deletes the client: the call
// holds the client until it returns.
TEST_F(ClientGameTest, ClearWhoseRemoveHandlerDeletesTheClient) {
    client->join();
    step();
    toClient(reliableWelcome(1, {{0, 7, "Me"}, {0, 8, "Amy"}, {0, 9, "Bo"}}));
    step();
    ASSERT_EQ(playerNames().size(), 3u);
    const mvWeak<mvClient> weakClient(client);
    client->addEventHandler("player_remove", handler([this, weakClient](const mvArgList&, mvVariant*) {
        removed.push_back("");
        if (mvClient* host = weakClient.get(); host && !host->isDestroyed()) host->deleteModule();
        return nullptr;
    }));
    call(*client, "clear");
    EXPECT_EQ(removed.size(), 3u);
    EXPECT_EQ(weakClient.get(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Actions, ClientNewGameTest, ::testing::Values(Action::DeleteLastPlayer, Action::ClearClient),
                         [](const ::testing::TestParamInfo<Action>& info) {
                             return info.param == Action::DeleteLastPlayer ? "DeleteLastPlayer" : "ClearClient";
                         });

} // namespace
