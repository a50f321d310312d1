/*
 * Runs the client side of a network game: joining, the running game and the list of games.
 * Datagrams enter at onPacket, which filters them by sender according to m_connecting and
 * m_gameRunning, and receivePacket passes them to their handlers; a reliable one is acknowledged,
 * unwrapped and sent through receivePacket again. update drives the clock estimate, pings, control
 * blocks and timeouts. Events and messages can run script handlers that end the game or destroy
 * the client, so the code holds the module, copies what it needs from the datagram and tests
 * isDestroyed before it goes on.
 */
#include "net/mvClient.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/mvMessageHold.h"
#include "engine/mvMain.h"
#include "engine/mvScripting.h"
#include "net/mvClientPlayer.h"
#include "script/mvHandleRegistry.h"
#include "script/mvMemberTable.h"
#include "script/mvScript.h"
#include "script/mvTextConv.h"
#include "script/mvValueFactory.h"
#include "vehicles/mvController.h"

namespace {

// The control layouts whose block length is known: a channel of one of them must have it.
bool knownControlType(uint32_t type) {
    switch (type) {
    case mvControlType::Vehicle:
    case mvControlType::Car:
    case mvControlType::Airplane:
    case mvControlType::AutoPilot:
    case mvControlType::Weapon:
    case mvControlType::Turret: return true;
    // A type not listed here may be opened with whatever block length the server names, up to
    // MAX_COUNT.
    default: return false;
    }
}

void fireWith(mvScriptObject& object, const char* name, const mvArgList& args) {
    // A handler's result comes with a reference that nobody here uses, so it is released at once.
    if (mvVariant* result = object.fireEvent(name, &args)) result->release();
}

// What a server sends about a running game. Before its game starts a client takes none of it: it
// belongs to an earlier session (queued for the address before, or delayed on the way).
bool isGameMessage(uint8_t type) {
    switch (type) {
    case PACKET_CHAT:
    case PACKET_PLAYER_JOINED:
    case PACKET_PLAYER_LEFT:
    case PACKET_UPDATE:
    case PACKET_PLAYER_INFO:
    case PACKET_OPEN_CHANNEL:
    case PACKET_CLOSE_CHANNEL:
    case PACKET_PERFORM: return true;
    // PACKET_RELIABLE is let through although it may wrap a game message: the inner message meets
    // this test itself when onReliable passes it back to receivePacket.
    default: return false;
    }
}

} // namespace

mvClient::mvClient(mvModule* owner) : mvNetworkModule(owner) {}

// After destroy the script is already gone and this call does nothing.
mvClient::~mvClient() { disposeScript(); }

void mvClient::fire(const char* event) { fireWith(*this, event, mvNoArgs); }

mvClientPlayer* mvClient::self() const { return m_self.get(); }

void mvClient::setController(mvController* controller) { m_controller = mvWeak<mvController>(controller); }

mvClientPlayer* mvClient::getPlayer(uint32_t id) const {
    auto found = m_players.find(id);
    return found == m_players.end() ? nullptr : found->second;
}

void mvClient::registerPlayer(uint32_t id, mvClientPlayer* player) {
    m_players[id] = player;
}

void mvClient::unregisterPlayer(uint32_t id, mvClientPlayer* player) {
    auto found = m_players.find(id);
    // The entry goes only if it still names this player, so an older object with the same id
    // cannot remove the one that replaced it.
    if (found != m_players.end() && found->second == player) m_players.erase(found);
    if (m_self.get() == player) m_self.reset();
}

mvScripting* mvClient::scriptingModule() {
    mvMain* root = mvMain::instance();
    return root ? dynamic_cast<mvScripting*>(root->scriptingModule()) : nullptr;
}

void mvClient::disposeScript() {
    mvScript* script = m_script;
    // Cleared before the disposal, so that code reached from it finds no script and a second call
    // returns early.
    m_script = nullptr;
    if (!script) return;
    if (mvScripting* scripting = scriptingModule())
        scripting->disposeScript(script);
    else if (!script->isRunning())
        delete script;
}

void mvClient::sendToServer(std::span<const uint8_t> datagram) {
    // Without an open server connection the datagram is dropped silently, so callers need no test
    // of their own.
    if (m_serverOpen) socket().SendBuf(datagram.data(), static_cast<int32_t>(datagram.size()), 0);
}

void mvClient::destroy() {
    if (isDestroyed()) return;
    const mvHeldModule self(this);
    // The leave notice goes out while the client is still active, before the script and then the
    // base module are torn down.
    if (isActive()) {
        const uint8_t leaving = PACKET_LEAVE;
        sendToServer(std::span<const uint8_t>(&leaving, 1));
    }
    disposeScript();
    mvNetworkModule::destroy();
}

bool mvClient::update(float dt) {
    // Events fired below may destroy the client; the hold keeps its memory valid until update
    // returns.
    const mvHeldModule self(this);
    if (isActive() && m_gameRunning) {
        m_serverClockEstimate += dt;
        m_pingTimer += dt;
        if (m_pingTimer >= mvNetTimers::CLIENT_PING) {
            // No pong since the previous ping means the round trip is no longer known. The flag is
            // then cleared for the ping about to go out.
            if (!m_pongReceived) ping = mvNetTimers::PING_UNKNOWN;
            m_pingTimer = 0;
            m_pongReceived = false;
            std::array<uint8_t, 8> packet;
            buildPing(packet, PING_CLIENT, static_cast<uint16_t>(localPort));
            sendToServer(packet);
        }
        sendControls(dt);
    }
    // The state is read afresh, since the controller has run in sendControls.
    if (isActive() && m_gameRunning) {
        m_serverSilence += dt;
        if (m_serverSilence >= SERVER_TIMEOUT) leaveOut("lost");
    }
    if (isActive() && m_connecting) {
        m_connectCountdown -= dt;
        if (m_connectCountdown <= 0) {
            // The client is made idle before the event, so a handler that calls join again does
            // not have its new attempt cancelled by these lines.
            setActive(false);
            m_connecting = false;
            fire("connect_failed");
        }
    }
    if (isActive() && m_gameList.listing) m_gameList.update(dt);
    // A handler above may have destroyed the module, and the base update must not run on it then.
    if (isDestroyed()) return true;
    return mvNetworkModule::update(dt);
}

void mvClient::sendControls(float dt) {
    bool changed = false;
    if (mvController* controller = m_controller.get()) {
        std::vector<uint8_t> before;
        for (auto& [type, block] : m_channels) {
            // The controller writes into the block in place, so a copy is needed to see whether it
            // changed anything.
            before = block;
            controller->fillControls(this, type, block.data(), static_cast<int32_t>(block.size()), dt);
            changed = changed || before != block;
        }
    }
    m_controlsTimer += dt;
    // Sends once a full period has passed, or sooner when this call changed a block and at least
    // CONTROLS_CHANGED has gone by since the timer was last reduced.
    if (m_controlsTimer < mvNetTimers::CONTROLS_PERIOD && !(changed && m_controlsTimer >= mvNetTimers::CONTROLS_CHANGED))
        return;
    // The overshoot is carried over to keep the average rate: 0.02 past the period leaves 0.02. An
    // early send would give a negative rest, which is raised to 0.
    m_controlsTimer = std::max(0.0f, m_controlsTimer - mvNetTimers::CONTROLS_PERIOD);
    std::vector<mvControlsEntry> entries;
    // Two bytes for the packet and five for each block's header: blocks of 8 and 4 bytes need 2 +
    // 13 + 9 = 24.
    size_t length = 2;
    for (const auto& [type, block] : m_channels) {
        entries.push_back({type, block});
        length += 5 + block.size();
    }
    std::vector<uint8_t> packet(length);
    sendToServer(std::span<const uint8_t>(packet.data(), buildControlsUpdate(packet, entries)));
}

void mvClient::onPacket(uint8_t type, const uint8_t* data, int32_t length, const mvNetAddress& from) {
    // In a game the address alone is compared, so another port of the server is heard too. While
    // connecting, the port must match as well; otherwise the game list decides whom it hears.
    if (m_gameRunning) {
        if (from.address != m_serverIp) return;
    } else if (m_connecting) {
        if (from.address != m_serverIp || from.port != static_cast<uint16_t>(port)) return;
    } else if (!m_gameList.hears(type, from)) {
        return;
    }
    const mvHeldModule self(this);
    // Pongs do not reset the silence, so a server that answers pings but sends nothing else still
    // runs into SERVER_TIMEOUT.
    if (m_gameRunning && type != PACKET_PONG) m_serverSilence = 0;
    receivePacket(type, std::span<const uint8_t>(data, size_t(length)), from);
}

// Entered both for datagrams from the socket and for the inner messages of reliable ones, so the
// filters at its top apply to either.
void mvClient::receivePacket(uint8_t type, std::span<const uint8_t> data, const mvNetAddress& from) {
    if (!m_gameRunning && isGameMessage(type)) return;
    if (type == PACKET_WELCOME && !isOwnWelcome(data)) return;
    // Recording comes after the filters, so dropped messages are left out. A reliable message
    // passes here twice, first wrapped and then as its inner message.
    m_recorder.record(data, m_serverClockEstimate);
    switch (type) {
    case PACKET_PING: {
        mvPing ping;
        std::array<uint8_t, 6> pong;
        // A ping of another kind gets no answer, nor does one that cannot be read.
        if (readPing(data, ping) && ping.kind == PING_SERVER && buildPong(pong, data)) sendToServer(pong);
        break;
    }
    case PACKET_PONG: onPong(data); break;
    case PACKET_WELCOME: onWelcome(data); break;
    case PACKET_REJECT: {
        std::string_view reason;
        if (readReject(data, reason)) {
            mvVariant* value = makeVString(std::string(reason));
            fireWith(*this, "rejected", {value});
            value->release();
        }
        break;
    }
    case PACKET_CHAT: onChat(data); break;
    case PACKET_PLAYER_JOINED: onPlayerJoined(data); break;
    case PACKET_PLAYER_LEFT: onPlayerLeft(data); break;
    case PACKET_UPDATE: onState(data); break;
    case PACKET_PLAYER_INFO: onPlayerInfo(data); break;
    case PACKET_OPEN_CHANNEL: onOpenChannel(data); break;
    case PACKET_CLOSE_CHANNEL: {
        mvChannel channel;
        if (readChannel(data, channel)) m_channels.erase(channel.channel);
        break;
    }
    case PACKET_PERFORM: onPerform(data); break;
    case PACKET_RELIABLE: onReliable(data, from); break;
    case PACKET_INFO_REPLY: m_gameList.onInfoReply(data, from); break;
    case MASTER_ADVERT: m_gameList.onAdvert(data, from); break;
    default: mvMain::errorMsg("Unknown packet received: " + std::to_string(type)); break;
    }
}


bool mvClient::roomForPlayer() {
    // Counts the child objects, not the id map. Destroyed players may still be in the child list
    // and take up no room.
    const size_t players = size_t(std::count_if(children().begin(), children().end(), [](const mvModule* child) {
        return dynamic_cast<const mvClientPlayer*>(child) && !child->isDestroyed();
    }));
    if (players < MAX_PLAYERS) return true;
    // The flag keeps a stream of joins over the limit from repeating the message.
    if (!m_playerLimitReported) {
        m_playerLimitReported = true;
        mvMain::errorMsg(MSG_PLAYER_LIMIT);
    }
    return false;
}

void mvClient::addPlayer(const mvPlayerImage& image) {
    if (getPlayer(image.id) || !roomForPlayer()) return;
    auto* player = new mvClientPlayer(this, std::string(image.name), image.team, image.id);
    // Set before the player is attached, so that a player_add handler already finds it as self.
    if (image.id == m_ownId) m_self = mvWeak<mvClientPlayer>(player);
    player->attachToOwner();
}

void mvClient::onChat(std::span<const uint8_t> data) {
    mvChat chat;
    if (!readChat(data, mvPeerSide::client, chat)) return;
    // The view points into the datagram's buffer, which a handler can cause to be overwritten, so
    // the text is copied before the first message is posted.
    const std::string text(chat.text);
    mvClientPlayer* sender = getPlayer(chat.sender);
    mvMain::infoMsg(sender ? "<" + sender->name() + "> " + text : text);
    if (isDestroyed()) return;
    // The player is looked up again because handlers of the info message may have removed the
    // sender; the event then gets an empty object.
    mvVariant* who = makeVObject(getPlayer(chat.sender));
    mvVariant* said = makeVString(text);
    // The byte is read as signed, so a scope of 255 reaches the script as -1.
    mvVariant* scope = makeVInt(static_cast<int8_t>(chat.scope));
    fireWith(*this, "message", {who, said, scope});
    who->release();
    said->release();
    scope->release();
}

void mvClient::onPlayerJoined(std::span<const uint8_t> data) {
    mvPlayerImage image;
    // An id already present is ignored, so a repeated announcement makes no second object and
    // fires no second event.
    if (!readPlayerJoined(data, image) || getPlayer(image.id) || !roomForPlayer()) return;
    const std::string playerName(image.name);
    auto* player = new mvClientPlayer(this, playerName, image.team, image.id);
    // Handlers run by the attachment or by the message may destroy the player; the hold keeps the
    // pointer usable for the event.
    const mvHeldModule held(player);
    if (image.id == m_ownId) m_self = mvWeak<mvClientPlayer>(player);
    player->attachToOwner();
    if (isDestroyed()) return;
    mvMain::infoMsg(playerName + " entered the game");
    if (isDestroyed()) return;
    mvVariant* value = makeVObject(player);
    fireWith(*this, "player_joined", {value});
    value->release();
}

void mvClient::onPlayerLeft(std::span<const uint8_t> data) {
    uint32_t id = 0;
    if (!readPlayerLeft(data, id)) return;
    // This player's own id: the server removed it (an earlier game's word for it is old news).
    if (id == m_ownId) {
        if (m_gameRunning) leaveOut("closed by the server");
        return;
    }
    mvClientPlayer* player = getPlayer(id);
    if (!player) return;
    const mvHeldModule held(player);
    mvMain::infoMsg(player->name() + " left the game");
    if (isDestroyed()) return;
    // The player is destroyed before player_left is fired, so handlers get an object already
    // marked as destroyed. The hold keeps it readable until they are done and destroyAndRelease
    // has run.
    player->destroy();
    mvVariant* value = makeVObject(player);
    fireWith(*this, "player_left", {value});
    value->release();
    player->destroyAndRelease();
}

void mvClient::leaveOut(const char* how) {
    const mvHeldModule self(this);
    // Leaving comes before the message and the event, so handlers find an idle client and may join
    // again at once.
    leave();
    const std::string text = "Connection to " + address + ":" + std::to_string(port) + " " + how;
    mvMain::errorMsg(text);
    if (isDestroyed()) return;
    mvVariant* value = makeVString(text);
    fireWith(*this, "disconnected", {value});
    value->release();
}

void mvClient::onPlayerInfo(std::span<const uint8_t> data) {
    size_t count = 0;
    if (!readPlayerInfo(data, count)) return;
    for (size_t i = 0; i < count; ++i) {
        const mvPlayerInfo record = playerInfoAt(data, i);
        // Records for ids without a player object are skipped.
        if (mvClientPlayer* player = getPlayer(record.id)) player->info = record;
    }
}

void mvClient::onState(std::span<const uint8_t> data) {
    mvStateReader reader;
    mvStateHeader header;
    // A clock that is infinite or NaN would spread through the estimate and the stored object
    // clocks, so the whole packet is dropped.
    if (!reader.open(data, header) || !std::isfinite(header.clock)) return;
    // A sequence number that is not accepted ends here, before it is counted or can move an object
    // back to an older state.
    if (!m_numbering.accept(header.sequence, down().lost)) return;
    ++down().numbered;
    const float ahead = header.clock - m_serverClockEstimate;
    // The lead over the estimate is held between 0.01 and 1: a lead of 0.05 stays, -0.2 becomes
    // 0.01 and 3 becomes 1.
    const float step = ahead >= 1.0f ? 1.0f : (ahead <= 0.01f ? 0.01f : ahead);
    // A state that does not fit its copy is reported once the packet is read: a handler may
    // leave the game or join again, which reads the socket into the datagram's buffer.
    mvMessageHold hold;
    mvStateEntry entry;
    while (reader.next(entry)) {
        // An object's state stands for the server time since its own previous state, whatever
        // the packet rate and however many packets went between (a state larger than one packet
        // is sent in turn); a shorter interval would carry the mirror past the body at every state.
        float interval = step;
        const uint8_t id = entry.objectId;
        // An object last seen at server time 10.0 and now at 10.2 gets 0.2, even if packets
        // without it came between. The first state of an object, or one whose clock has not
        // advanced, uses step.
        if (m_stateSeen[id] && m_stateClock[id] < header.clock) interval = header.clock - m_stateClock[id];
        m_stateSeen[id] = true;
        m_stateClock[id] = header.clock;
        deliverState(id, entry.bytes, interval);
    }
    // At either limit the estimate is too far off to blend and jumps to the clock of the packet
    // before this one. Otherwise it moves a tenth of the way there: 20.0 with a previous clock of
    // 20.4 becomes 20.04. The exact comparison works because step was assigned these same
    // literals.
    if (step == 0.01f || step == 1.0f)
        m_serverClockEstimate = m_previousServerClock;
    else
        m_serverClockEstimate = 0.9f * m_serverClockEstimate + 0.1f * m_previousServerClock;
    m_previousServerClock = header.clock;
    // Released last, when neither the datagram nor the clock fields are needed any more.
    hold.deliver();
}

void mvClient::onOpenChannel(std::span<const uint8_t> data) {
    mvChannel channel;
    if (!readChannel(data, channel) || channel.count > mvNetLimits::MAX_COUNT) return;
    // The controller fills the block by its type, so for a known layout the length must match
    // exactly.
    if (knownControlType(channel.channel) && channel.count != controlLength(channel.channel)) return;
    // The limit counts new channels; one that is already open can be opened again even when the
    // table is full.
    if (!m_channels.contains(channel.channel) && m_channels.size() >= MAX_CHANNELS) return;
    // Opening a channel again discards its old contents and leaves a zeroed block of the new
    // length.
    m_channels[channel.channel].assign(channel.count, 0);
}

void mvClient::onPerform(std::span<const uint8_t> data) {
    std::string_view text;
    if (!m_script || !readPerform(data, text)) return;
    mvScript* script = m_script;
    // The handle identifies the script across the handlers' run. A pointer alone would not do, as
    // a new script could be given the same address.
    const int32_t handle = mvHandleRegistry::handleOf(script);
    // The parse's reports wait until the text is read whole: a handler may end the game and its
    // script, which then runs nothing.
    mvMessageHold hold;
    // The view into the datagram has no terminating zero; the temporary string supplies one.
    script->appendText(std::string(text).c_str());
    hold.deliver();
    if (isDestroyed() || mvHandleRegistry::handleOf(m_script) != handle) return;
    if (mvVariant* result = script->evaluate()) result->release();
}

void mvClient::onReliable(std::span<const uint8_t> data, const mvNetAddress& from) {
    // Another name's welcome answers someone else's join: an acknowledgement would admit it.
    if (data.size() > 2 && data[2] == PACKET_WELCOME && !isOwnWelcome(data.subspan(2))) return;
    const mvReliableReceiver::Result result = m_reliable.receive(data);
    if (!result.acknowledge) return;
    std::array<uint8_t, 2> ack;
    // The acknowledgement goes out before the message is handled, and also when there is no inner
    // message left to handle.
    buildAck(ack, result.sequence);
    sendToServer(ack);
    if (result.inner.empty()) return;
    // The receiver's numbering is restarted from the welcome's sequence before the welcome is
    // handled, because its handlers may take a while or start other traffic.
    if (result.inner[0] == PACKET_WELCOME) m_reliable.restartAt(result.sequence);
    receivePacket(result.inner[0], result.inner, from);
}

void mvClient::sendChat(uint8_t scope, const mvClientPlayer* to, std::string_view text) {
    // Cut so that the server's relay of it fits a reliable slot.
    text = text.substr(0, std::min(text.size(), mvNetLimits::MAX_RELIABLE_INNER - 12));
    // Twelve bytes precede the text, so "hello" makes a packet of 17. Without a recipient the id
    // sent is 0.
    std::vector<uint8_t> packet(text.size() + 12);
    buildChat(packet, scope, m_ownId, to ? to->id() : 0, text);
    sendToServer(packet);
}

void mvClient::command(std::string_view commandName, const std::vector<std::string>& values) {
    std::vector<std::string_view> fitting;
    // The packet's size before any value; a value adds its bytes and one more. "red" and "12"
    // bring it to 34 + 4 + 3 = 41.
    size_t length = 34;
    for (const std::string& value : values) {
        // Stops at the first value that does not fit, even if a later one would, so the values
        // sent keep their positions.
        if (fitting.size() == mvNetLimits::MAX_COUNT || length + value.size() + 1 > mvNetLimits::MAX_DATAGRAM) break;
        fitting.push_back(value);
        length += value.size() + 1;
    }
    std::array<uint8_t, mvNetLimits::MAX_DATAGRAM> packet;
    sendToServer(std::span<const uint8_t>(packet.data(), buildCommand(packet, commandName, fitting)));
}

const mvMembers<mvClient>& mvClient::members() {
    using M = mvMember<mvClient>;
    static const mvMembers<mvClient> table(&mvNetworkModule::members(), {
        M::property("address", [](mvClient& c) { return makeVStringPtr(&c.address, &c); },
                    [](mvClient& c, mvVariant* v) {
                        // Starts as the current port, so an address text that leaves it untouched
                        // keeps the port. The local is needed because the parser takes an unsigned
                        // value.
                        uint32_t newPort = static_cast<uint32_t>(c.port);
                        parseHostPort(v->toText(), c.address, newPort);
                        c.port = static_cast<int32_t>(newPort);
                    }),
        M::get("ping", [](mvClient& c) { return makeVIntPtr(&c.ping, &c); }),
        M::property("name", [](mvClient& c) { return makeVStringPtr(&c.name, &c); },
                    [](mvClient& c, mvVariant* v) { c.name = v->toText(); }),
        M::property("localPort", [](mvClient& c) { return makeVIntPtr(&c.localPort, &c); },
                    [](mvClient& c, mvVariant* v) { c.localPort = v->toInt(); }),
        M::get("script", [](mvClient& c) { return makeVScript(c.m_script); }),
        M::get("game", [](mvClient& c) { return makeVObject(c.game()); }),
        M::get("self", [](mvClient& c) { return makeVObject(c.self()); }),
        M::property("controller", [](mvClient& c) { return makeVObject(dynamic_cast<mvModule*>(c.m_controller.get())); },
                    [](mvClient& c, mvVariant* v) {
                        // A value that is not an object clears the controller.
                        c.setController(v->typeId() == VT_OBJECT ? objectFromValueAs<mvController>(v) : nullptr);
                    }),
        M::method("join", 0, [](mvClient& c, const mvArgList&) -> mvVariant* {
            c.join();
            return nullptr;
        }),
        M::method("leave", 0, [](mvClient& c, const mvArgList&) -> mvVariant* {
            c.leave();
            return nullptr;
        }),
        M::method("listGames", 0, [](mvClient& c, const mvArgList&) -> mvVariant* {
            // With both flags down, onPacket lets the game list choose which senders are heard; a
            // join or game still marked as going on would shut out the replies.
            c.m_connecting = false;
            c.m_gameRunning = false;
            c.m_gameList.start();
            return nullptr;
        }),
        M::method("enableReplay", 2, [](mvClient& c, const mvArgList& args) -> mvVariant* {
            const std::string file = args[0]->toText();
            c.m_recorder.enable(file, args[1]->toBool());
            return nullptr;
        }).playerOnly().fileName(0),
        M::method("say", 1, [](mvClient& c, const mvArgList& args) -> mvVariant* {
            c.sendChat(CHAT_ALL, nullptr, args[0]->toText());
            return nullptr;
        }),
        M::method("teamsay", 1, [](mvClient& c, const mvArgList& args) -> mvVariant* {
            c.sendChat(CHAT_TEAM, nullptr, args[0]->toText());
            return nullptr;
        }),
        M::method("getPlayer", 1, [](mvClient& c, const mvArgList& args) -> mvVariant* {
            // The script's signed number is taken as the unsigned id with the same bits, so -1
            // asks for 4294967295.
            return makeVObject(c.getPlayer(static_cast<uint32_t>(args[0]->toInt())));
        }),
        M::methodFrom("command", 1, [](mvClient& c, const mvArgList& args) -> mvVariant* {
            const std::string commandName = args[0]->toText();
            std::vector<std::string> values;
            // Argument 0 is the command's name, so the values start at 1; with the name alone the
            // list is empty.
            for (size_t i = 1; i < args.size(); ++i) values.push_back(args[i]->toText());
            c.command(commandName, values);
            return nullptr;
        }),
    });
    return table;
}

const mvEventTable& mvClient::declaredEvents() {
    static const mvEventTable table(&mvModule::declaredEvents(), {
        {"connected", "", "the server answered the connect probe, or a welcome came first."},
        {"rejected", "reason", "a refusal of the join arrived; reason is its text. Only one between `join` and the welcome answers the join: in a game anyone can forge one from the server's address."},
        {"joined", "", "a welcome arrived, before the game starts."},
        {"game_starting", "", "at each game start, after the old game is gone and before the world-init text runs."},
        {"connect_failed", "", "no welcome within 5 seconds of `join`; the client is idle again."},
        {"disconnected", "reason", "out of a running game without `leave`: the server removed this player or sent nothing for 30 seconds; the client is idle again, as after `leave`, and reason is the text also posted on the error channel."},
        {"player_add", "player", "a player object was attached to the client."},
        {"player_remove", "player", "a player object is being destroyed."},
        {"player_joined", "player", "a player joined the game."},
        {"player_left", "player", "a player left the game; its object goes right after the handlers."},
        {"message", "sender, text, scope", "a chat line arrived; sender is the player, or an empty object when unknown."},
        {"no_servers", "", "the master server listed no games, or no game answered within 10 seconds of `listGames` (then at every update)."},
        {"advert_received", "", "the master server named a game and it was asked for its description."},
        {"description", "address, name, gameType, players, maxPlayers, version, ping", "a listed game described itself (ping in milliseconds)."},
    });
    return table;
}
