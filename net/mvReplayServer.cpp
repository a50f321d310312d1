#include "net/mvReplayServer.h"

#include <array>

#include "engine/mvMain.h"
#include "net/mvProtocol.h"
#include "script/mvMemberTable.h"

mvReplayServer::mvReplayServer(mvModule* owner) : mvNetworkModule(owner) {}

mvReplayServer::~mvReplayServer() = default;

const char* mvReplayServer::className() const { return "mvReplayServer"; }

void mvReplayServer::start(const std::string& file) {
    m_replayStore = std::make_unique<mvReplayStore>();
    m_replayStore->startPlayback(file);
    playClock = 0;
    clientKnown = false;
    audienceSilence = 0;
    // A running server keeps its bound, registered socket.
    if (!isActive()) bindAndActivate();
}

bool mvReplayServer::update(float dt) {
    if (isActive() && m_replayStore && clientKnown) {
        audienceSilence += dt;
        if (audienceSilence > AUDIENCE_TIMEOUT) {
            clientKnown = false;  // paused until the next probe
        } else {
            playClock += dt;
            // A long quiet stretch is jumped: the clock goes to the next record's time.
            if (m_replayStore->timeToNext(playClock) > MAX_GAP) playClock = m_replayStore->peek()->time;
            while (const mvReplayRecord* record = m_replayStore->nextDue(playClock)) {
                            socket().SendToBuf(clientIp, clientPort, record->data.data(),
                                   static_cast<int32_t>(record->data.size()), 0);
            }
        }
    }
    return mvNetworkModule::update(dt);
}

void mvReplayServer::onPacket(uint8_t type, const uint8_t* data, int32_t length, const mvNetAddress& from) {
    const bool fromAudience = clientKnown && from.address == clientIp && from.port == clientPort;
    if (fromAudience) audienceSilence = 0;
    mvPing ping;
    if (type != PACKET_PING || !readPing({data, static_cast<size_t>(length)}, ping)) return;
    if (ping.kind == PING_CONNECT) {
        clientIp = from.address;
        clientPort = from.port;
        clientKnown = true;
        audienceSilence = 0;
    }
    // Answers go to the audience, never before there is one.
    if (!clientKnown) return;
    std::array<uint8_t, 6> pong{};
    const size_t pongLength = buildPong(pong, {data, static_cast<size_t>(length)});
    socket().SendToBuf(clientIp, clientPort, pong.data(), static_cast<int32_t>(pongLength), 0);
}

const mvMembers<mvReplayServer>& mvReplayServer::members() {
    using M = mvMember<mvReplayServer>;
    static const mvMembers<mvReplayServer> table(&mvNetworkModule::members(), {
        // Listens on the player's machine and sends a file's content to whoever probes.
        M::method("start", 1, [](mvReplayServer& r, const mvArgList& args) -> mvVariant* {
            r.start(args[0]->toText());
            return nullptr;
        }).playerOnly(),
    });
    return table;
}
