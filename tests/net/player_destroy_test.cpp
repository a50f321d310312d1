// Destroying server and client players while a "player_remove" handler deletes or moves the
// player, its server or client, the modules above them or a sibling: the destroy completes,
// "player_remove" and "delete" fire once for each player, and no list keeps a module that is gone.
// A real server and client in one tree, over loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/moduleTesting.h"
#include "net/mvClient.h"
#include "net/mvClientPlayer.h"
#include "net/mvServer.h"
#include "net/mvServerPlayer.h"
#include "script/mvVObject.h"
#include "script/mvWeak.h"
#include "support/mvSocketTesting.h"

namespace {

// What the handler does to the tree.
enum class Action { DeleteSelf, DeleteOwner, DeleteGrandparent, DeleteWorld, DeleteSibling, MoveSelf, MoveOwner };

const char* actionName(Action action) {
    switch (action) {
    case Action::DeleteSelf: return "delete self";
    case Action::DeleteOwner: return "delete owner";
    case Action::DeleteGrandparent: return "delete grandparent";
    case Action::DeleteWorld: return "delete world";
    case Action::DeleteSibling: return "delete sibling";
    case Action::MoveSelf: return "move self";
    case Action::MoveOwner: return "move owner";
    }
    return "?";
}

constexpr Action ACTIONS[] = {Action::DeleteSelf,    Action::DeleteOwner, Action::DeleteGrandparent,
                              Action::DeleteWorld,   Action::DeleteSibling, Action::MoveSelf,
                              Action::MoveOwner};

// root > world > hub > server (> player, sibling), client (> players, sibling); spare: a module
// outside the world that moves go to.
class PlayerDestroyTest : public TreeTest {
protected:
    PlayerDestroyTest() {
        world = make(&root, "world");
        hub = make(world, "hub");
        spare = make(&root, "spare");
        server = new mvServer(hub);
        server->attachToOwner();
        server->port = freeLoopbackPort(MV_SOCK_DGRAM);
        server->start();
        client = new mvClient(hub);
        client->attachToOwner();
        client->address = "127.0.0.1";
        client->port = server->port;
        client->name = "Ann";
        client->join();
        for (int frame = 0; frame < 100 && !(client->self() && server->players().size() == 1); ++frame) world->update(0.05f);
        serverPlayer = server->players().empty() ? nullptr : server->players().front();
        clientPlayer = client->self();
        if (clientPlayer) clientPlayerId = clientPlayer->id();
        serverSibling = make(server, "server sibling");
        clientSibling = make(client, "client sibling");
        for (mvModule* module : all()) {
            module->addEventHandler("delete", handler([this, module](const mvArgList&, mvVariant*) {
                ++deletes[module];
                return nullptr;
            }));
        }
        for (mvModule* host : {static_cast<mvModule*>(server), static_cast<mvModule*>(client)}) {
            host->addEventHandler("player_remove", handler([this](const mvArgList& args, mvVariant*) {
                ++removes[objectFromValue(args[0])];
                return nullptr;
            }));
        }
    }
    ~PlayerDestroyTest() override { root.destroy(); }

    std::vector<mvModule*> all() const {
        return {world, hub, spare, server, client, serverPlayer, clientPlayer, serverSibling, clientSibling};
    }
    bool gone(mvModule* module) const { return deletes.count(module) != 0; }

    // Arms "player_remove" of host: the first one runs the action on the removed player. The
    // modules are named by handle, as a script names them: one that is gone is left alone.
    void arm(mvModule* host, mvModule* sibling, Action action) {
        const mvWeak<mvModule> weakHost(host), weakSibling(sibling), weakHub(hub), weakWorld(world), weakSpare(spare);
        host->addEventHandler("player_remove", handler([=, this](const mvArgList& args, mvVariant*) {
            if (fired) return nullptr;
            fired = true;
            mvModule* self = dynamic_cast<mvModule*>(objectFromValue(args[0]));
            const auto remove = [](mvModule* module) {
                if (module) module->deleteModule();
            };
            const auto move = [&](mvModule* module) {
                if (module) set(*module, "owner", makeVObject(weakSpare.get()));
            };
            switch (action) {
            case Action::DeleteSelf: remove(self); break;
            case Action::DeleteOwner: remove(weakHost.get()); break;
            case Action::DeleteGrandparent: remove(weakHub.get()); break;
            case Action::DeleteWorld: remove(weakWorld.get()); break;
            case Action::DeleteSibling: remove(weakSibling.get()); break;
            case Action::MoveSelf: move(self); break;
            case Action::MoveOwner: move(weakHost.get()); break;
            }
            return nullptr;
        }));
    }

    // Every module that heard "delete" heard it once and is listed nowhere; every other one is
    // listed once, by its owner; each removed player heard of once.
    void expectConsistent(const std::string& label) {
        std::map<mvModule*, int> listed;
        std::vector<mvModule*> lists{&root};
        for (mvModule* module : all())
            if (!gone(module)) lists.push_back(module);
        for (mvModule* list : lists)
            for (mvModule* child : list->children()) ++listed[child];
        for (mvModule* module : all()) {
            if (gone(module)) {
                EXPECT_EQ(deletes[module], 1) << label;
                EXPECT_EQ(listed[module], 0) << label;
            } else {
                mvModule* owner = module->owner();
                ASSERT_NE(owner, nullptr) << label;
                EXPECT_FALSE(gone(owner)) << label;
                EXPECT_EQ(listed[module], 1) << label;
                EXPECT_EQ(std::count(owner->children().begin(), owner->children().end(), module), 1) << label;
            }
        }
        for (const auto& [player, count] : removes) EXPECT_EQ(count, 1) << label;
        if (!gone(server)) {
            for (mvServerPlayer* player : server->players()) EXPECT_FALSE(gone(player)) << label;
        }
        if (!gone(client) && gone(clientPlayer)) {
            EXPECT_EQ(client->getPlayer(clientPlayerId), nullptr) << label;
            // After a new game's welcome self is its player, if any.
            if (rejoined)
                EXPECT_NE(client->self(), clientPlayer) << label;
            else
                EXPECT_EQ(client->self(), nullptr) << label;
        }
    }

    mvFakeNameServices names;
    mvModule* world;
    mvModule* hub;
    mvModule* spare;
    mvServer* server;
    mvClient* client;
    mvServerPlayer* serverPlayer = nullptr;
    mvClientPlayer* clientPlayer = nullptr;
    uint32_t clientPlayerId = 0;
    mvModule* serverSibling = nullptr;
    mvModule* clientSibling = nullptr;
    std::map<mvModule*, int> deletes;
    std::map<mvScriptObject*, int> removes;
    bool fired = false;
    bool rejoined = false;
};

// Which player goes, and how. ClientRejoin: the client leaves and joins again; the new game's
// welcome destroys the previous game's players.
enum class Trigger { DeleteServerPlayer, DeleteServer, DeleteClientPlayer, DeleteClient, ClientRejoin };

struct Case {
    Trigger trigger;
    Action action;
};

class PlayerDestroyTable : public PlayerDestroyTest, public ::testing::WithParamInterface<Case> {};

TEST_P(PlayerDestroyTable, EachEventFiresOnceAndTheTreeStaysWhole) {
    ASSERT_TRUE(serverPlayer && clientPlayer);
    const Case c = GetParam();
    const bool onServer = c.trigger == Trigger::DeleteServerPlayer || c.trigger == Trigger::DeleteServer;
    arm(onServer ? static_cast<mvModule*>(server) : client, onServer ? serverSibling : clientSibling, c.action);
    // A rejoin makes new players; holding the old ones keeps the new ones off their addresses, by
    // which the checks below tell modules apart.
    const bool rejoin = c.trigger == Trigger::ClientRejoin;
    const mvHeldModule heldServerPlayer(rejoin ? serverPlayer : nullptr);
    const mvHeldModule heldClientPlayer(rejoin ? clientPlayer : nullptr);
    switch (c.trigger) {
    case Trigger::DeleteServerPlayer: serverPlayer->deleteModule(); break;
    case Trigger::DeleteServer: server->deleteModule(); break;
    case Trigger::DeleteClientPlayer: clientPlayer->deleteModule(); break;
    case Trigger::DeleteClient: client->deleteModule(); break;
    case Trigger::ClientRejoin:
        rejoined = true;
        client->leave();
        client->join();
        for (int frame = 0; frame < 100 && !fired; ++frame) ASSERT_TRUE(root.update(0.05f));
        break;
    }
    const std::string label = actionName(c.action);
    EXPECT_TRUE(fired) << label;
    EXPECT_TRUE(gone(onServer ? static_cast<mvModule*>(serverPlayer) : clientPlayer)) << label;
    EXPECT_EQ(removes[onServer ? static_cast<mvModule*>(serverPlayer) : clientPlayer], 1) << label;
    expectConsistent(label);
    // The tree goes on working.
    EXPECT_TRUE(root.update(0.05f));
}

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (Trigger trigger : {Trigger::DeleteServerPlayer, Trigger::DeleteServer, Trigger::DeleteClientPlayer,
                            Trigger::DeleteClient, Trigger::ClientRejoin})
        for (Action action : ACTIONS) cases.push_back({trigger, action});
    return cases;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    static const char* const triggers[] = {"ServerPlayer", "Server", "ClientPlayer", "Client", "ClientRejoin"};
    std::string name = std::string(triggers[int(info.param.trigger)]) + "_" + actionName(info.param.action);
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(PlayerRemove, PlayerDestroyTable, ::testing::ValuesIn(allCases()), caseName);

} // namespace
