// Fuzzes the network roles with one datagram: the server's onPacket from a stranger and from a
// joined player that has open control channels and a reliable queue (then two frames of resends
// and sweeps), and the client's onPacket while idle, probing and in game (then one frame of
// controls). Everything either side sends goes to a capture socket on 127.0.0.1, and every sent
// datagram must be well-formed and within its limit. Game-script text that the input carries runs
// under an evaluation budget.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/mvMain.h"
#include "mvFuzzCapture.h"
#include "mvFuzzNameServices.h"
#include "net/mvClient.h"
#include "net/mvProtocol.h"
#include "net/mvServer.h"
#include "net/mvServerPlayer.h"
#include "platform/mvSystem.h"
#include "script/mvBlock.h"
#include "script/mvBuiltins.h"
#include "script/mvLanguage.h"
#include "script/mvLimits.h"
#include "vehicles/mvController.h"

namespace {

// The first welcome the capture receives once told to look: its sequence is drawn at random.
bool welcomeSeen = true;
uint8_t welcomeSequence = 0;

bool known(uint8_t type) { return (type >= PACKET_PING && type <= PACKET_INFO_REPLY) || (type >= MASTER_ADVERT && type <= MASTER_WITHDRAW); }

// A datagram either role may send: a known type, within its limit; a carrier holds one message
// that is no carrier; a controls packet reads whole.
void check(const uint8_t* data, int32_t signedLength) {
    const size_t length = size_t(signedLength);
    if (!welcomeSeen && length > 2 && data[0] == PACKET_RELIABLE && data[2] == PACKET_WELCOME) {
        welcomeSeen = true;
        welcomeSequence = data[1];
    }
    if (length == 0 || length > mvNetLimits::STATE_HEADER + mvNetLimits::MAX_STATE_ENTRIES || !known(data[0]))
        __builtin_trap();
    const std::span<const uint8_t> d(data, length);
    if (data[0] == PACKET_RELIABLE) {
        if (length > mvNetLimits::MAX_DATAGRAM || length < 3 || data[2] == PACKET_RELIABLE || !known(data[2]))
            __builtin_trap();
    } else if (data[0] != PACKET_UPDATE && length > mvNetLimits::MAX_DATAGRAM) {
        __builtin_trap();
    }
}

mvFuzzNameServices names;
mvMain* root = nullptr;
mvFuzzCapture* capture = nullptr;
uint16_t capturePort = 0;
int32_t budget = 0;

bool budgetLeft() { return --budget > 0; }
void ignore(const std::string&) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setHeadless(true);
    setNameServices(&names);
    root = new mvMain(0, nullptr);
    capture = new mvFuzzCapture(*new SocketHandler(nullptr), 47500, check);
    capturePort = capture->port;
    initScriptLanguage();
    std::atexit(shutdownScriptLanguage);
    setScriptErrorHook(ignore);
    setScriptOutputHook(ignore);
    setEvaluationBudgetHook(budgetLeft, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    const mvNetAddress peer{0x0100007F, capturePort};  // 127.0.0.1 in network order
    budget = 20000;

    auto* server = new mvServer(root);
    server->attachToOwner();
    feedDatagram(*server, bytes, {0x0200007F, capturePort});  // a stranger: 127.0.0.2
    std::vector<uint8_t> join(33, 0);
    buildJoin(join, "fuzz");
    capture->drain();
    welcomeSeen = false;
    feedDatagram(*server, join, peer);
    server->setActive(true);
    server->update(0.0f);
    // Its welcome acknowledged: the join becomes a player, which hears state packets.
    capture->drain();
    feedDatagram(*server, {PACKET_ACK, welcomeSequence}, peer);
    if (server->players().empty()) std::abort();  // the join must become a player
    mvServerPlayer* player = server->players().front();
    std::vector<uint8_t> car(20), turret(12);
    player->fillControls(nullptr, mvControlType::Car, car.data(), 20, 0.05f);
    player->fillControls(nullptr, mvControlType::Turret, turret.data(), 12, 0.05f);
    server->sendChat(CHAT_ALL, nullptr, "queued");
    feedDatagram(*server, bytes, peer);
    server->update(0.6f);
    server->update(0.6f);
    capture->drain();
    server->destroyAndRelease();

    auto* client = new mvClient(root);
    client->attachToOwner();
    feedDatagram(*client, bytes, peer);
    client->address = "127.0.0.1";
    client->port = capturePort;
    client->join();
    feedDatagram(*client, bytes, peer);
    const mvPlayerImage self{0, 7, "fuzz"};
    std::vector<uint8_t> welcome(41 + mvNetLimits::PLAYER_IMAGE_SIZE);
    welcome.resize(buildWelcome(welcome, "fuzz", 7, std::span<const mvPlayerImage>(&self, 1), ""));
    if (welcome.empty()) std::abort();  // the client must enter a game
    feedDatagram(*client, welcome, peer);
    std::vector<uint8_t> open(6);
    buildOpenChannel(open, 20, mvControlType::Car);
    feedDatagram(*client, open, peer);
    feedDatagram(*client, bytes, peer);
    client->update(0.25f);
    capture->drain();
    client->destroyAndRelease();
    capture->drain();
    return 0;
}
