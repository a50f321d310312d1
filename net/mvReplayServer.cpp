/*
 * Plays a recorded game back over the network to one viewer at a time. start opens the recording
 * and rewinds the clock; a PING_CONNECT then makes its sender the audience, and from there on
 * update advances playClock and sends the datagrams that fall due. Whatever the audience sends
 * resets the silence count, and once that passes AUDIENCE_TIMEOUT the clock stands still. A join
 * is checked against the name in the recorded welcome, and a mismatch rewinds the replay.
 */
#include "net/mvReplayServer.h"

#include <array>
#include <string>
#include <string_view>

#include "engine/mvMain.h"
#include "net/mvProtocol.h"
#include "script/mvMemberTable.h"

mvReplayServer::mvReplayServer(mvModule* owner) : mvNetworkModule(owner) {}

mvReplayServer::~mvReplayServer() = default;

const char* mvReplayServer::className() const { return "mvReplayServer"; }

void mvReplayServer::start(const std::string& file) {
    m_replayStore = std::make_unique<mvReplayStore>();
    m_replayStore->startPlayback(file);
    m_recordedFor.clear();
    m_refused.clear();
    // The first readable welcome decides whose replay this is. Without one m_recordedFor stays
    // empty, and onJoin then refuses nobody.
    for (const mvReplayRecord& record : m_replayStore->records()) {
        const std::span<const uint8_t> bytes(record.data.data(), record.data.size());
        mvWelcome welcome;
        if (!bytes.empty() && bytes[0] == PACKET_WELCOME && readWelcome(bytes, welcome)) {
            m_recordedFor = std::string(welcome.name);
            break;
        }
    }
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
            // A long frame can make several records due; they all go out in this update.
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
    if (type == PACKET_JOIN && fromAudience) {
        onJoin({data, static_cast<size_t>(length)});
        return;
    }
    mvPing ping;
    if (type != PACKET_PING || !readPing({data, static_cast<size_t>(length)}, ping)) return;
    // A probe from another address takes the replay over. playClock is left alone, so playback
    // goes on from where it stood.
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

void mvReplayServer::onJoin(std::span<const uint8_t> data) {
    std::string_view asked;
    if (m_recordedFor.empty() || !readJoin(data, asked) || asked == m_recordedFor) return;
    // With a name of 31 bytes the reason takes 21 + 31 + 1 = 53 bytes, within the 64 of
    // REASON_SIZE.
    std::array<uint8_t, 65> reject{};
    const size_t rejectLength = buildReject(reject, "Replay recorded for \"" + m_recordedFor + "\"");
    socket().SendToBuf(clientIp, clientPort, reject.data(), static_cast<int32_t>(rejectLength), 0);
    // The refused client saw nothing of the game: the next viewer gets it from the start.
    m_replayStore->startPlayback(m_replayStore->path());
    // The clock must go back together with the store: left at its old value, it would make the
    // opening records due all at once.
    playClock = 0;
    clientKnown = false;
    // The reject goes out every time, but repeats of one name are logged once: joins refused for
    // A, A, B, A log three errors.
    if (asked == m_refused) return;
    m_refused = std::string(asked);
    mvMain::errorMsg("Replay \"" + m_replayStore->path() + "\" was recorded for \"" + m_recordedFor + "\": \"" +
                     m_refused + "\" refused");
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
