/*
 * A player object lives here from its attachment to the server until its destroy, along with the
 * members scripts can use on it. Attaching lists it before announcing it; destroying runs the
 * script event first and then takes the same steps back. Between the two, each update measures the
 * ping, sends player info and sweeps the control channels. A channel opens when a driven object
 * first asks for a block, is filled by the client's datagrams and closes once nobody reads it.
 */
#include "net/mvServerPlayer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "net/mvServer.h"
#include "script/mvMemberTable.h"
#include "script/mvValueFactory.h"

namespace {

// The event's result is of no use here, so it is released at once. A handler may destroy the
// player or the server, so both callers hold the two before calling.
void fireWithPlayer(mvServer& server, const char* name, mvServerPlayer* player) {
    mvVariant* value = makeVObject(player);
    const mvArgList args{value};
    if (mvVariant* result = server.fireEvent(name, &args)) result->release();
    value->release();
}

} // namespace

// The new player is neither a child of the server nor in its list until attachToOwner, so the
// caller can still queue messages that must precede its announcement.
mvServerPlayer::mvServerPlayer(mvServer* server, mvConnection* connection, const std::string& name, int8_t team,
                               uint32_t id)
    : mvModule(server), m_server(server), m_connection(connection), m_name(name) {
    info.id = id;
    info.team = team;
}

// May be null, which callers check before using it.
mvServer* mvServerPlayer::server() const { return m_server.get(); }

// The caller must provide PLAYER_IMAGE_SIZE writable bytes at out, since the span takes that size
// on trust.
void mvServerPlayer::writeJoinedImage(uint8_t* out) const {
    buildPlayerJoined(std::span<uint8_t>(out, mvNetLimits::PLAYER_IMAGE_SIZE), {info.team, info.id, m_name});
}

void mvServerPlayer::attachToOwner() {
    mvServer* host = server();
    if (!host) return;
    const mvHeldModule self(this);
    const mvHeldModule heldServer(host);
    host->addChild(this);
    // Listed before the announcement, so the new player receives its own PLAYER_JOINED as well.
    host->addPlayer(this);
    // From here on a destroy announces the leave; a player destroyed earlier goes without a word
    // to the clients.
    m_welcomed = true;
    std::array<uint8_t, mvNetLimits::PLAYER_IMAGE_SIZE> image;
    writeJoinedImage(image.data());
    host->sendToAll(image, true);
    if (isDestroyed()) return;
    fireWithPlayer(*host, "player_add", this);
}

void mvServerPlayer::destroy() {
    // A "player_remove" handler that deletes this player, or its server, destroys it again: the
    // destroy under way goes on alone.
    if (isDestroyed() || m_leaving) return;
    m_leaving = true;
    const mvHeldModule self(this);
    if (mvServer* host = server()) {
        const mvHeldModule heldServer(host);
        // Fired while the player is still listed and connected, so a handler can still read it and
        // send to it.
        fireWithPlayer(*host, "player_remove", this);
        // Must come before the connection is let go, because it sends only while the connection
        // still names this player.
        tellRemoved(*host);
        host->removePlayer(this);
        if (m_connection && m_connection->player == this) m_connection->player = nullptr;
        m_connection = nullptr;
        // After removePlayer, so only the remaining players are addressed.
        if (m_welcomed) host->announceLeft(*this);
    }
    m_connection = nullptr;
    leaveVehicle();
    mvModule::destroy();
}

void mvServerPlayer::tellRemoved(mvServer& host) {
    if (!m_welcomed || m_leftByClient || !m_connection || m_connection->player != this) return;
    std::array<uint8_t, 5> left;
    buildPlayerLeft(left, info.id);
    // Unreliable, because the connection's reliable queue goes with the player and could not
    // resend it.
    host.send(*m_connection, left, false);
}

bool mvServerPlayer::update(float dt) {
    mvServer* host = server();
    if (host && host->isActive() && m_connection) {
        m_pingTimer += dt;
        if (m_pingTimer >= mvNetTimers::SERVER_PING) {
            // No pong since the previous ping makes the ping unknown. The timer then restarts at
            // zero, which is what lets pong read it as the round trip.
            if (!m_pongReceived) info.ping = mvNetTimers::PING_UNKNOWN;
            m_pingTimer = 0;
            m_pongReceived = false;
            std::array<uint8_t, 8> ping;
            buildPing(ping, PING_SERVER, 0);
            host->send(*m_connection, ping, false);
        }
        m_infoTimer += dt;
        if (m_infoTimer >= mvNetTimers::PLAYER_INFO) {
            m_infoTimer = 0;
            host->sendPlayerInfo(*m_connection);
        }
        sweepChannels();
    }
    return mvModule::update(dt);
}

// A channel closes when a whole sweep interval passes without a read. The walk stops at the first
// unused channel, so at most one closes per update: with A used, B unused and C used, A loses its
// mark, B closes and C keeps its mark until the next sweep.
void mvServerPlayer::sweepChannels() {
    for (auto it = m_channels.begin(); it != m_channels.end(); ++it) {
        if (it->second.used) {
            it->second.used = false;
            continue;
        }
        std::array<uint8_t, 6> close;
        // Built before the erase, which invalidates the iterator.
        buildCloseChannel(close, static_cast<uint8_t>(it->second.block.size()), it->first);
        m_channels.erase(it);
        if (mvServer* host = server(); host && m_connection) host->send(*m_connection, close, true);
        return;
    }
}

void mvServerPlayer::pong() {
    m_pongReceived = true;
    // A pong 0.25 s after the ping gives 250. The cap keeps the value within 16 bits.
    info.ping = static_cast<uint16_t>(std::min(m_pingTimer * 1000.0f, 65535.0f));
}

// Gives a driven object the latest bytes received for typeCode. The first request only opens a
// zeroed channel and leaves buffer untouched; later ones copy from it.
void mvServerPlayer::fillControls(mvModule*, uint32_t typeCode, uint8_t* buffer, int32_t length, float) {
    auto found = m_channels.find(typeCode);
    if (found != m_channels.end()) {
        mvControlChannel& channel = found->second;
        // The shorter length wins: an 8-byte block read into a 12-byte buffer leaves the last 4
        // bytes as they were.
        if (buffer && length > 0 && !channel.block.empty())
            std::memcpy(buffer, channel.block.data(), std::min(size_t(length), channel.block.size()));
        channel.used = true;
        return;
    }
    // A block the wire cannot carry is never asked for.
    if (length < 0 || length > int32_t(mvNetLimits::MAX_COUNT)) return;
    mvControlChannel& channel = m_channels[typeCode];
    channel.block.assign(size_t(length), 0);
    // Marked at once, so the next sweep does not close it before it is read again.
    channel.used = true;
    std::array<uint8_t, 6> open;
    buildOpenChannel(open, static_cast<uint8_t>(length), typeCode);
    if (mvServer* host = server(); host && m_connection) {
        host->send(*m_connection, open, true);
        // A full queue drops this player only once the driven object's update is over.
    }
}

void mvServerPlayer::receiveControls(uint32_t channel, std::span<const uint8_t> bytes) {
    auto found = m_channels.find(channel);
    // Only an open channel with exactly the requested size is accepted, which also keeps the
    // compare and copy below in bounds. Receiving does not mark the channel used: only reads keep
    // it open.
    if (found == m_channels.end() || found->second.block.size() != bytes.size()) return;
    // Repeated identical controls do not activate the vehicle.
    if (std::equal(bytes.begin(), bytes.end(), found->second.block.begin())) return;
    std::copy(bytes.begin(), bytes.end(), found->second.block.begin());
    activateVehicle();
}

namespace {

// The custom value arguments: an index inside the record's array, else none.
template <typename Array> auto* customAt(Array& values, const mvVariant* index) {
    // With four values, indexes 0 to 3 are found while -1 and 4 give null: reads then return
    // nothing and writes change nothing.
    const int32_t i = index->toInt();
    return i >= 0 && size_t(i) < values.size() ? &values[size_t(i)] : nullptr;
}

} // namespace

const mvMembers<mvServerPlayer>& mvServerPlayer::members() {
    using M = mvMember<mvServerPlayer>;
    // Built once, at the first call, on top of mvModule's members. The custom accessors share a
    // name and differ by argument count: one reads, two write.
    static const mvMembers<mvServerPlayer> table(&mvModule::members(), {
        M::get("name", [](mvServerPlayer& p) { return makeVStringPtr(&p.m_name, &p); }),
        M::property("team", [](mvServerPlayer& p) { return makeVCharPtr(&p.info.team, &p); },
                    [](mvServerPlayer& p, mvVariant* v) { p.info.team = static_cast<int8_t>(v->toInt()); }),
        M::get("ping", [](mvServerPlayer& p) { return makeVShortPtr(reinterpret_cast<int16_t*>(&p.info.ping), &p); }),
        M::get("uploadLost", [](mvServerPlayer& p) {
            return makeVCharPtr(reinterpret_cast<int8_t*>(&p.info.uploadLost), &p);
        }),
        M::get("downloadLost", [](mvServerPlayer& p) {
            return makeVCharPtr(reinterpret_cast<int8_t*>(&p.info.downloadLost), &p);
        }),
        M::method("customLong", 1, [](mvServerPlayer& p, const mvArgList& args) -> mvVariant* {
            int32_t* value = customAt(p.info.customLong, args[0]);
            return value ? makeVLongPtr(value, &p) : nullptr;
        }),
        M::method("customLong", 2, [](mvServerPlayer& p, const mvArgList& args) -> mvVariant* {
            if (int32_t* value = customAt(p.info.customLong, args[0])) *value = args[1]->toInt();
            return nullptr;
        }),
        M::method("customShort", 1, [](mvServerPlayer& p, const mvArgList& args) -> mvVariant* {
            int16_t* value = customAt(p.info.customShort, args[0]);
            return value ? makeVShortPtr(value, &p) : nullptr;
        }),
        M::method("customShort", 2, [](mvServerPlayer& p, const mvArgList& args) -> mvVariant* {
            // Keeps the low 16 bits: 70000 is stored as 4464.
            if (int16_t* value = customAt(p.info.customShort, args[0])) *value = static_cast<int16_t>(args[1]->toInt());
            return nullptr;
        }),
        M::method("customChar", 1, [](mvServerPlayer& p, const mvArgList& args) -> mvVariant* {
            uint8_t* value = customAt(p.info.customChar, args[0]);
            return value ? makeVCharPtr(reinterpret_cast<int8_t*>(value), &p) : nullptr;
        }),
        M::method("customChar", 2, [](mvServerPlayer& p, const mvArgList& args) -> mvVariant* {
            if (uint8_t* value = customAt(p.info.customChar, args[0])) *value = static_cast<uint8_t>(args[1]->toInt());
            return nullptr;
        }),
        M::get("id", [](mvServerPlayer& p) { return makeVInt(static_cast<int32_t>(p.info.id)); }),
        M::method("perform", 1, [](mvServerPlayer& p, const mvArgList& args) -> mvVariant* {
            if (mvServer* host = p.server()) host->sendPerform(&p, args[0]->toText());
            return nullptr;
        }),
        M::method("message", 1, [](mvServerPlayer& p, const mvArgList& args) -> mvVariant* {
            // Only this player receives the text, although its scope is CHAT_ALL.
            if (mvServer* host = p.server()) host->sendChat(CHAT_ALL, &p, args[0]->toText());
            return nullptr;
        }),
    });
    return table;
}
