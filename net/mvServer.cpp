/*
 * Runs the hosting side of a network game: it keeps one connection per remote address, some of
 * them with a player, and passes datagrams between clients and the game. onPacket sorts incoming
 * datagrams by type, while update drives everything timed: idle checks, state broadcasts, resends
 * and adverts to the master. Object state goes out unreliably, chat and perform texts through each
 * connection's reliable queue. Players are not destroyed where a reason to drop them turns up,
 * since that fires events and changes the lists being walked; dropLater notes them and flushDrops
 * carries it out once the loop is done. start must have bound the socket before update does any of
 * its timed work.
 */
#include "net/mvServer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "core/mvBinary.h"
#include "engine/mvMain.h"
#include "net/mvServerPlayer.h"
#include "script/mvMemberTable.h"
#include "script/mvTextConv.h"
#include "script/mvVariant.h"
#include "script/mvValueFactory.h"

namespace {

// fireEvent may return a result or null; a result nobody uses still has to be released here.
void fireWith(mvScriptObject& object, const std::string& name, const mvArgList& args) {
    if (mvVariant* result = object.fireEvent(name, &args)) result->release();
}

} // namespace

mvServer::mvServer(mvModule* owner) : mvNetworkModule(owner) {}

mvServer::~mvServer() {
    // Players that outlive the server (moved elsewhere by a script) keep no connection.
    for (mvServerPlayer* player : m_players) player->clearConnection();
}

// Leaves room for addresses without a player beside those that have one: 16 players allow 128
// connections. makeConnection enforces it.
size_t mvServer::connectionLimit() const { return size_t{4} * uint32_t(maxPlayers) + 64; }

mvConnection* mvServer::findConnection(const mvNetAddress& address) {
    auto found = m_connections.find(address);
    return found == m_connections.end() ? nullptr : found->second.get();
}

void mvServer::destroy() {
    if (isDestroyed()) return;
    const mvHeldModule self(this);
    // The withdrawal goes out before the base class takes the module down, while the server still
    // counts as active.
    if (isActive() && useMaster) withdraw();
    mvNetworkModule::destroy();
    flushDrops();
}

// Also serves to begin another game on a running server: the old game is destroyed first, the
// socket stays bound and welcomeToNewGame deals with the clients already there. Destroying the old
// game can take the server with it, hence the check right after.
void mvServer::start() {
    const mvHeldModule self(this);
    if (mvModule* old = m_game.get()) old->destroyAndRelease();
    if (isDestroyed()) return;
    auto* game = new mvModule(this);
    game->attachToOwner();
    m_game = mvWeak<mvModule>(game);
    ++m_gameNumber;
    m_clock = 0;
    m_updateCounter = 0;
    if (!isActive()) {
        if (!bindAndActivate()) return;
        // Room for the datagrams of a late frame under a flood: one frame of 20,000 forged JOINs
        // a second at 10 frames a second (the system may allow less).
        socket().SetReceiveBuffer(RECEIVE_BUFFER);
    }
    mvMain::infoMsg("Hosting game at " + handler().GetLocalAddress() + ":" + std::to_string(port));
    // The report above may run handlers that destroy the server.
    if (isDestroyed()) return;
    if (useMaster) {
        if (masterHost.empty()) {
            // Without a master host there is nobody to advertise to; clearing the flag also spares
            // destroy the withdrawal.
            useMaster = false;
        } else {
            socket().u2ip(masterHost, masterIp);
            m_advertTimer = mvNetTimers::ADVERT_FIRST;
        }
    }
    welcomeToNewGame();
}

bool mvServer::update(float dt) {
    const mvHeldModule self(this);
    if (isActive()) {
        m_clock += dt;
        // start sets m_clock back for each game but leaves m_uptime running, so the ages of
        // pending joins, which are measured with it, stay right across a new game.
        m_uptime += dt;
        sweepIdle(dt);
        m_packetTimer += dt;
        if (m_packetTimer >= m_packetPeriod) {
            broadcastState();
            // Subtracting the period instead of zeroing the timer keeps the average rate. With a
            // period of 0.1 a frame of 0.25 sends once and leaves 0.15, so the next update sends
            // again at once. No update sends more than one state packet.
            m_packetTimer -= m_packetPeriod;
        }
        resend(dt);
        if (useMaster) {
            m_advertTimer -= dt;
            if (m_advertTimer <= 0) advertise();
        }
    }
    const bool result = mvNetworkModule::update(dt);
    flushDrops();
    return result;
}

// Works in two stages: at PING_TIMEOUT the player is dropped, and at CONNECTION_FORGET the
// connection itself goes. The second test comes before dt is added, so a connection is forgotten
// one sweep after reaching the limit at the earliest, and a packet in between saves it, because
// onPacket zeroes idleTime.
void mvServer::sweepIdle(float dt) {
    std::vector<mvNetAddress> expired;
    for (auto& [address, connection] : m_connections) {
        if (connection->idleTime >= mvNetTimers::CONNECTION_FORGET) {
            expired.push_back(address);
            if (connection->player) dropLater(connection->player, TEXT_PING_TIMEOUT);
            continue;
        }
        connection->idleTime += dt;
        if (connection->idleTime >= mvNetTimers::PING_TIMEOUT && connection->player)
            dropLater(connection->player, TEXT_PING_TIMEOUT);
    }
    flushDrops();
    // Erasing waits until the loop over the map is over and the drops are done. Handlers of those
    // drops may have changed the map, so each address is looked up again, and a connection that
    // still has a player stays.
    for (const mvNetAddress& address : expired) {
        auto found = m_connections.find(address);
        if (found != m_connections.end() && !found->second->player) m_connections.erase(found);
    }
    expirePending();
}

void mvServer::resend(float dt) {
    for (auto& [address, connection] : m_connections) {
        if (!connection->queue) continue;
        // Advances the queue's timers by dt and yields the datagram to send now, or an empty span
        // when nothing is due.
        std::span<const uint8_t> carrier = connection->queue->due(dt);
        if (!carrier.empty()) sendTo(address, carrier);
        if (!connection->queue->failed()) continue;
        if (connection->player) dropLater(connection->player, TEXT_SEND_FAILED);
        // Without its queue the connection is skipped from the next update on, so one failure is
        // handled once.
        connection->queue.reset();
    }
    flushDrops();
    resendWelcomes();
}

void mvServer::sendTo(const mvNetAddress& address, std::span<const uint8_t> datagram) {
    socket().SendToBuf(address.address, address.port, datagram.data(), static_cast<int32_t>(datagram.size()), 0);
}

void mvServer::reportTooLong(size_t length) {
    mvMain::errorMsg("Reliable message of " + std::to_string(length) + " bytes refused (at most " +
                     std::to_string(mvNetLimits::MAX_RELIABLE_INNER) + ")");
}

// True for a reliable message means queued, not delivered: resend or handleAck puts it on the
// wire. A message that is too long is refused and leaves queue and player alone, while an
// overflowing queue is discarded and its player noted for dropping. The caller has to see that
// flushDrops runs afterwards, outside its loop over players.
bool mvServer::send(mvConnection& connection, std::span<const uint8_t> message, bool reliable) {
    if (!reliable) {
        sendTo(connection.address, message);
        return true;
    }
    if (!connection.queue) connection.queue = std::make_unique<mvReliableQueue>();
    switch (connection.queue->queue(message)) {
    case mvReliableQueue::Queued::ok: return true;
    case mvReliableQueue::Queued::tooLong: reportTooLong(message.size()); return false;
    case mvReliableQueue::Queued::overflow: break;
    }
    if (connection.player) dropLater(connection.player, TEXT_QUEUE_EXCEEDED);
    connection.queue.reset();
    return false;
}

// The length should be settled before this is called: a message that is too long would be refused
// and reported once for each connected player, from inside the loop.
void mvServer::sendToAll(std::span<const uint8_t> message, bool reliable) {
    const std::vector<mvServerPlayer*> players = m_players;
    for (mvServerPlayer* player : players) {
        if (mvConnection* connection = player->connection()) send(*connection, message, reliable);
    }
    flushDrops();
}

void mvServer::announceLeft(const mvServerPlayer& player) {
    std::array<uint8_t, mvNetLimits::PLAYER_IMAGE_SIZE> joined;
    player.writeJoinedImage(joined.data());
    std::array<uint8_t, 5> left;
    buildPlayerLeft(left, player.id());
    const std::vector<mvServerPlayer*> players = m_players;
    for (mvServerPlayer* other : players) {
        mvConnection* connection = other->connection();
        // If the news that this player joined still waits in the other's queue, taking it back is
        // enough: that client needs no word of the leaving either. The joined image is built again
        // above so that withdraw can find it.
        if (!connection || (connection->queue && connection->queue->withdraw(joined))) continue;
        send(*connection, left, true);
    }
    flushDrops();
}

void mvServer::sendChat(uint8_t scope, mvServerPlayer* to, std::string_view text) {
    // The cut comes before buildChat, which writes into a packet of fixed size.
    text = text.substr(0, std::min(text.size(), MAX_CHAT_TEXT));
    std::array<uint8_t, mvNetLimits::MAX_RELIABLE_INNER> packet;
    const size_t length = buildChat(packet, scope, 0, to ? to->id() : 0, text);
    const std::span<const uint8_t> message(packet.data(), length);
    if (!to) {
        sendToAll(message, true);
    } else if (mvConnection* connection = to->connection()) {
        send(*connection, message, true);
        flushDrops();
    }
}

void mvServer::sendPerform(mvServerPlayer* to, std::string_view text) {
    std::vector<uint8_t> packet(text.size() + 2);
    buildPerform(packet, text);
    // Refused once, before any player is sent to: the report's handlers may delete players.
    if (packet.size() > mvNetLimits::MAX_RELIABLE_INNER) {
        reportTooLong(packet.size());
        return;
    }
    if (!to) {
        sendToAll(packet, true);
    } else if (mvConnection* connection = to->connection()) {
        send(*connection, packet, true);
        flushDrops();
    }
}

void mvServer::sendPlayerInfo(mvConnection& connection) {
    std::vector<mvPlayerInfo> records;
    for (const mvServerPlayer* player : m_players) {
        // Players beyond MAX_COUNT are left out of the packet.
        if (records.size() == mvNetLimits::MAX_COUNT) break;
        records.push_back(player->info);
    }
    std::vector<uint8_t> packet(2 + mvNetLimits::PLAYER_INFO_SIZE * records.size());
    send(connection, std::span<const uint8_t>(packet.data(), buildPlayerInfo(packet, records)), false);
}

// Packs the state of as many objects as fit into one packet and sends it to every connected
// player. When some do not fit, m_stateResume makes the next packet start at the first one left
// out. If objects 0 to 9 exist and 0 to 6 fit, leftOut becomes 7, the next packet carries 7 to 9,
// and the one after begins at 0 again. This relies on forEachObject visiting ids in rising order.
void mvServer::broadcastState() {
    std::array<uint8_t, STATE_PACKET> packet{};
    std::array<uint8_t, mvNetLimits::STATE_ENTRY_ROOM> scratch{};
    size_t length = mvNetLimits::STATE_HEADER;
    uint8_t count = 0;
    int32_t leftOut = -1;
    forEachObject([&](uint8_t id, mvNetObject& object) {
        // Once one object is left out, the later ones wait too, even those small enough to fit;
        // otherwise resuming at a single id would send some twice and skip none fairly.
        if (id < m_stateResume || leftOut >= 0) return;
        int32_t written = 0;
        object.writeState(scratch.data(), &written, m_updateCounter);
        if (written > int32_t(mvNetLimits::MAX_COUNT) && !m_stateTooLongReported) {
            m_stateTooLongReported = true;
            mvMain::errorMsg("State of object " + std::to_string(id) + " is " + std::to_string(written) +
                             " bytes, more than " + std::to_string(mvNetLimits::MAX_COUNT) + ": it is not sent");
        }
        // An oversized state is passed over before the room test. Counted as left out, it would
        // become the resume point of each following packet and block the objects behind it.
        if (written <= 0 || written > int32_t(mvNetLimits::MAX_COUNT)) return;
        // Each entry takes two bytes, id and length, ahead of its state: a state of 30 bytes needs
        // 32.
        if (count == mvNetLimits::MAX_COUNT || length + 2 + size_t(written) > packet.size()) {
            leftOut = id;
            return;
        }
        packet[length] = id;
        packet[length + 1] = static_cast<uint8_t>(written);
        std::memcpy(&packet[length + 2], scratch.data(), size_t(written));
        length += 2 + size_t(written);
        ++count;
    });
    // With nothing left out, leftOut is still -1 and the next packet starts from id 0.
    m_stateResume = std::max(leftOut, 0);
    if (leftOut >= 0 && !m_stateOverflowReported) {
        m_stateOverflowReported = true;
        mvMain::errorMsg("Network state does not fit one packet: objects are sent in turn");
    }
    ++m_updateCounter;
    // The header is filled last because the count is known only now: type in byte 0, count in byte
    // 1, sequence from byte 2 and clock from byte 4.
    packet[0] = PACKET_UPDATE;
    packet[1] = count;
    storeLittleEndian<float>(&packet[4], m_clock);
    for (mvServerPlayer* player : m_players) {
        mvConnection* connection = player->connection();
        if (!connection) continue;
        // One packet serves all players; only the sequence, which each player counts for itself,
        // is rewritten before each send.
        storeLittleEndian<uint16_t>(&packet[2], player->nextStateSequence());
        sendTo(connection->address, std::span<const uint8_t>(packet.data(), length));
    }
}

// Only the pointer to message is kept, so the text must live until flushDrops has run, as a
// constant does. An empty text drops the player without a report. The weak reference allows the
// player to vanish in the meantime.
void mvServer::dropLater(mvServerPlayer* player, const char* message) {
    m_drops.push_back({mvWeak<mvServerPlayer>(player), message});
}

// Carries out the noted drops. A call made from a handler during the loop returns at once, and the
// outer loop reaches whatever was added. Because the vector may grow meanwhile, it is walked by
// index and not by iterator. self keeps the server's members usable until the list is cleared,
// even if a handler destroys the server.
void mvServer::flushDrops() {
    if (m_flushing) return;
    m_flushing = true;
    const mvHeldModule self(this);
    // A drop fires events whose handlers may find more drops: they join the end.
    for (size_t i = 0; i < m_drops.size(); ++i) {
        mvServerPlayer* player = m_drops[i].player.get();
        // A player noted twice, for a timeout and a failed send for example, is found gone or
        // destroyed the second time and skipped.
        if (!player || player->isDestroyed()) continue;
        // The report's handler may delete the player, this server or the whole tree.
        const mvHeldModule held(player);
        if (*m_drops[i].message)
            mvMain::errorMsg("player \"" + player->name() + "\": " + m_drops[i].message);
        if (!player->isDestroyed()) player->destroyAndRelease();
    }
    m_drops.clear();
    m_flushing = false;
}

// The list holds plain pointers and owns nothing, so removePlayer has to run before a player's
// memory goes.
void mvServer::addPlayer(mvServerPlayer* player) { m_players.push_back(player); }

void mvServer::removePlayer(mvServerPlayer* player) {
    std::erase(m_players, player);
    // Nothing more goes to an address whose player is gone.
    if (mvConnection* connection = player->connection(); connection && connection->player == player)
        connection->queue.reset();
}

// When the limit is reached, the connection without a player that has been idle longest makes
// room. If all have players, none is erased and the map grows past the limit. An entry already
// held for the address is replaced, which ends the old connection object and any reference to it.
// The returned reference holds as long as the entry does.
mvConnection& mvServer::makeConnection(const mvNetAddress& address) {
    if (m_connections.size() >= connectionLimit()) {
        auto oldest = m_connections.end();
        for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
            if (it->second->player) continue;
            if (oldest == m_connections.end() || it->second->idleTime > oldest->second->idleTime) oldest = it;
        }
        if (oldest != m_connections.end()) m_connections.erase(oldest);
    }
    auto connection = std::make_unique<mvConnection>();
    connection->address = address;
    mvConnection& made = *connection;
    m_connections[address] = std::move(connection);
    return made;
}

void mvServer::onPacket(uint8_t type, const uint8_t* bytes, int32_t length, const mvNetAddress& from) {
    const mvHeldModule self(this);
    const std::span<const uint8_t> data(bytes, size_t(length));
    mvConnection* connection = findConnection(from);
    // A packet of any type counts as a sign of life, even one the switch ignores.
    if (connection) connection->idleTime = 0;
    auto pending = m_pending.find(from);
    if (pending != m_pending.end()) pending->second.heard = m_uptime;
    mvServerPlayer* player = connection ? connection->player : nullptr;
    switch (type) {
    case PACKET_PING: {
        std::array<uint8_t, 6> pong;
        // A ping is answered whether or not its address has a connection; a length of 0 from
        // buildPong means no answer.
        if (size_t n = buildPong(pong, data)) sendTo(from, std::span<const uint8_t>(pong.data(), n));
        break;
    }
    case PACKET_PONG:
        if (player) player->pong();
        break;
    case PACKET_JOIN: {
        std::string_view name;
        if (readJoin(data, name)) handleJoin(from, connection, name);
        break;
    }
    case PACKET_CHAT:
        if (player) handleChat(*player, data);
        break;
    case PACKET_UPDATE: {
        // Controls from a join whose welcome went out long ago and was never acknowledged: its
        // client plays a game the server never admitted it to.
        if (pending != m_pending.end() && m_uptime - pending->second.born >= PENDING_GRACE) {
            endJoin(pending);
            break;
        }
        mvControlsReader reader;
        size_t count = 0;
        mvControlsEntry entry;
        if (player && reader.open(data, count))
            while (reader.next(entry)) player->receiveControls(entry.channel, entry.bytes);
        break;
    }
    case PACKET_LEAVE:
        if (player) {
            player->leftByClient();
            // The empty text keeps flushDrops from reporting a client that left by itself.
            dropLater(player, "");
        } else if (pending != m_pending.end()) {
            endJoin(pending);
        }
        break;
    case PACKET_COMMAND:
        if (player) handleCommand(*player, data);
        break;
    case PACKET_ACK: {
        uint8_t sequence = 0;
        if (!readAck(data, sequence)) break;
        // The acknowledgement of a welcome whose join ended comes first: a join made since from
        // that address (a forged JOIN of another name) keeps it from no client.
        if (pending != m_pending.end()) {
            if (!handleForgottenAck(from, sequence)) handlePendingAck(pending, sequence);
        } else if (connection && connection->queue) {
            handleAck(*connection, sequence);
        } else if (!player) {
            handleForgottenAck(from, sequence);
        }
        break;
    }
    case PACKET_INFO_QUERY: {
        std::array<uint8_t, 4> stamp;
        if (readInfoQuery(data, stamp)) sendInfoReply(from, stamp);
        break;
    }
    default: break;
    }
    flushDrops();
}

// Relays the datagram unchanged, and the sender gets it back in each known scope. Text starts at
// offset 11 and needs an end byte behind it: in a datagram of 20 bytes a text of 8 passes (19 <
// 20) and one of 9 is refused. Drops that the sends cause wait for the flushDrops at the end of
// onPacket.
void mvServer::handleChat(mvServerPlayer& sender, std::span<const uint8_t> data) {
    mvChat chat;
    // The sender id in the packet must be that of the player on this connection, so no client can
    // speak under another's id.
    if (!readChat(data, mvPeerSide::server, chat) || chat.sender != sender.id()) return;
    // Only what fits a reliable slot, with its text ended inside the datagram, is relayed.
    if (data.size() > mvNetLimits::MAX_RELIABLE_INNER || 11 + chat.text.size() >= data.size()) return;
    const int8_t team = sender.info.team;
    const std::vector<mvServerPlayer*> players = m_players;
    for (mvServerPlayer* player : players) {
        bool reached = false;
        switch (chat.scope) {
        case CHAT_ALL: reached = true; break;
        case CHAT_TEAM: reached = player->info.team == team; break;
        case CHAT_PRIVATE: reached = player->id() == chat.addressee || player->id() == chat.sender; break;
        // An unknown scope reaches nobody.
        default: break;
        }
        if (reached && player->connection()) send(*player->connection(), data, true);
    }
}

void mvServer::handleCommand(mvServerPlayer& sender, std::span<const uint8_t> data) {
    mvCommand command;
    if (!readCommand(data, command)) return;
    // An argument not ended inside the datagram drops the whole command.
    const uint8_t declared = data[33] >= 128 ? 0 : data[33];
    // Byte 33 holds the number of arguments the client declared. If it says 3 and only 2 end
    // inside the datagram, the command is dropped; a value of 128 or more counts as 0.
    if (command.argc < declared) return;
    std::vector<mvVariant*> values;
    values.push_back(makeVObject(&sender));
    for (size_t i = 0; i < command.argc; ++i) values.push_back(makeVString(std::string(command.args[i])));
    const mvArgList args(values.begin(), values.end());
    // The name comes from the client; the prefix limits what it can fire to events that begin with
    // "command_". The sender is the first argument, followed by one text for each argument sent.
    fireWith(*this, "command_" + std::string(command.name), args);
    for (mvVariant* value : values) value->release();
}

// The connection must have a queue, which onPacket checks. Once a message is acknowledged, the
// next one goes out right away: due(0) asks for it without letting time pass, instead of waiting
// for the next resend.
void mvServer::handleAck(mvConnection& connection, uint8_t sequence) {
    if (!connection.queue->acknowledge(sequence)) return;
    std::span<const uint8_t> next = connection.queue->due(0);
    if (!next.empty()) sendTo(connection.address, next);
}

void mvServer::sendInfoReply(const mvNetAddress& to, std::span<const uint8_t, 4> stamp) {
    // The name is cut to 255 bytes, the room reply keeps for it besides 12 bytes for the rest.
    const std::string_view name(serverName.data(), std::min<size_t>(serverName.size(), 255));
    std::array<uint8_t, 255 + 12> reply;
    const size_t length = buildInfoReply(reply, uint8_t(gameType), uint8_t(m_players.size()), uint32_t(maxPlayers),
                                         uint16_t(version), stamp, name);
    sendTo(to, std::span<const uint8_t>(reply.data(), length));
}

void mvServer::advertise() {
    std::array<uint8_t, 7> advert;
    buildMasterAdvert(advert, static_cast<uint16_t>(port), handler().GetLocalIP4());
    socket().SendToBuf(masterIp, static_cast<uint16_t>(masterPort), advert.data(), 7, 0);
    // Counted from this send, so a late advert also moves the following ones.
    m_advertTimer = mvNetTimers::ADVERT_PERIOD;
}

void mvServer::withdraw() {
    std::array<uint8_t, 1> withdrawal;
    buildMasterWithdraw(withdrawal);
    socket().SendToBuf(masterIp, static_cast<uint16_t>(masterPort), withdrawal.data(), 1, 0);
}

const mvMembers<mvServer>& mvServer::members() {
    using M = mvMember<mvServer>;
    static const mvMembers<mvServer> table(&mvNetworkModule::members(), {
        M::get("game", [](mvServer& s) { return makeVObject(s.game()); }),
        M::property("packetFrequency", [](mvServer& s) { return makeVFloat(1.0f / s.m_packetPeriod); },
                    [](mvServer& s, mvVariant* v) {
                        const float frequency = v->toFloat();
                        // Stored as a period: 20 packets a second become 0.05 s. Zero and negative
                        // values are ignored, which also keeps the getter from dividing by zero.
                        if (frequency > 0) s.m_packetPeriod = 1.0f / frequency;
                    }),
        // Listens on the player's machine.
        M::method("start", 0, [](mvServer& s, const mvArgList&) -> mvVariant* {
            s.start();
            return nullptr;
        }).playerOnly(),
        M::method("perform", 1, [](mvServer& s, const mvArgList& args) -> mvVariant* {
            s.sendPerform(nullptr, args[0]->toText());
            return nullptr;
        }),
        M::get("players", [](mvServer& s) {
            mvVariant* array = makeVArray();
            int32_t index = 0;
            for (mvServerPlayer* player : s.m_players) {
                mvVariant* element = makeVObject(player);
                array->setItem(intToText(index++), element);
                // Gives up the reference made here once the array has the element; the array
                // itself goes to the caller unreleased.
                element->release();
            }
            return array;
        }),
        M::method("message", 1, [](mvServer& s, const mvArgList& args) -> mvVariant* {
            s.sendChat(CHAT_ALL, nullptr, args[0]->toText());
            return nullptr;
        }),
        M::property("useMaster", [](mvServer& s) { return makeVBool(s.useMaster); },
                    [](mvServer& s, mvVariant* v) { s.useMaster = v->toBool(); }),
        M::property("serverName", [](mvServer& s) { return makeVStringPtr(&s.serverName, &s); },
                    [](mvServer& s, mvVariant* v) { s.serverName = v->toText(); }),
        M::property("maxPlayers", [](mvServer& s) { return makeVIntPtr(&s.maxPlayers, &s); },
                    [](mvServer& s, mvVariant* v) { s.maxPlayers = v->toInt(); }),
        M::property("gameType", [](mvServer& s) { return makeVCharPtr(&s.gameType, &s); },
                    [](mvServer& s, mvVariant* v) { s.gameType = static_cast<int8_t>(v->toInt()); }),
        M::property("version", [](mvServer& s) { return makeVShortPtr(&s.version, &s); },
                    [](mvServer& s, mvVariant* v) { s.version = static_cast<int16_t>(v->toInt()); }),
        M::setter("worldInit", [](mvServer& s, mvVariant* v) { s.worldInit = v->toText(); }),
    });
    return table;
}

const mvEventTable& mvServer::declaredEvents() {
    // "command_<name>" stands for a family of events whose real names handleCommand builds from
    // what the client sent.
    static const mvEventTable table(&mvModule::declaredEvents(), {
        {"player_add", "player", "a new player was admitted."},
        {"player_remove", "player", "a player is being destroyed: left, timed out, dropped, or the server goes."},
        {"command_<name>", "player, argument, ...", "a player sent the command of that name; one text per argument."},
    });
    return table;
}
