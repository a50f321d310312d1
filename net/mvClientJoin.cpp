// mvClient's joining: the probe, the join, the welcome that starts a game (the previous game's
// players, module and script go first) and leaving.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/mvMain.h"
#include "engine/mvScripting.h"
#include "net/mvClient.h"
#include "net/mvClientPlayer.h"
#include "script/mvConstants.h"
#include "script/mvScript.h"

namespace {

// The name a JOIN of `name` asks for, as its 32-byte field carries it.
std::string askedName(std::string_view name) {
    std::array<uint8_t, 33> join;
    buildJoin(join, name);
    std::string_view asked;
    readJoin(join, asked);
    return std::string(asked);
}

} // namespace

void mvClient::join() {
    mvMain::infoMsg("Connecting to " + address + ":" + std::to_string(port) + "...");
    // The member call holds this client; a handler of the message may have destroyed it.
    if (isDestroyed()) return;
    // The session under way ends: the server hears it leave.
    if (isActive() && (m_gameRunning || m_connecting)) {
        const uint8_t leaving = PACKET_LEAVE;
        sendToServer(std::span<const uint8_t>(&leaving, 1));
    }
    m_serverIp = 0;
    m_serverOpen = false;
    // A new connection: its reliable sequences start over.
    m_reliable.reset();
    uint32_t ip = 0;
    // A name that does not resolve, or 0.0.0.0, is not connected to: the countdown ends the join.
    if (resolve(address, ip) && ip != 0 && openFreshSocket(ip)) {
        m_serverIp = ip;
        m_serverOpen = true;
        if (!m_registered) m_registered = handler().Add(socket());
        // Makes the registration of the new handle effective (nothing has arrived on it yet).
        handler().Select(0, 0);
    }
    std::array<uint8_t, 8> ping;
    buildPing(ping, PING_CONNECT, static_cast<uint16_t>(localPort));
    sendToServer(ping);
    setActive(true);
    m_gameList.stop();
    m_connecting = true;
    m_hasConnected = false;
    m_gameRunning = false;
    m_joinedAs = askedName(name);
    m_connectCountdown = JOIN_TIMEOUT;
    m_serverClockEstimate = 0;
}

// Each join speaks from a port of its own: the server tells the new session from the one before
// by its address, and nothing sent to an earlier session, however late, reaches this one.
bool mvClient::openFreshSocket(uint32_t ip) {
    const uint16_t previous = boundPort();
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (socket().GetSocket() != INVALID_SOCKET) socket().Close();
        if (!socket().Open(ip, static_cast<uint16_t>(port))) return false;
        if (previous == 0 || boundPort() != previous) return true;
    }
    return true;
}

uint16_t mvClient::boundPort() {
    mvSockAddr bound;
    if (socket().GetSocket() == INVALID_SOCKET || netGetSockName(socket().GetSocket(), bound) == SOCKET_ERROR) return 0;
    return netNtohs(bound.port);
}

void mvClient::leave() {
    const mvHeldModule self(this);
    if (isActive()) {
        const uint8_t leaving = PACKET_LEAVE;
        sendToServer(std::span<const uint8_t>(&leaving, 1));
    }
    disposeScript();
    if (mvModule* game = m_game.get()) game->destroyAndRelease();
    m_game.reset();
    setActive(false);
    m_connecting = false;
    m_gameRunning = false;
}

void mvClient::onPong(std::span<const uint8_t> data) {
    mvPong pong;
    if (!readPong(data, pong)) return;
    if (pong.kind == PING_CONNECT) {
        // An answer that comes again (a duplicated datagram, or the recorded answer a replay
        // server plays after its own) neither reports, fires nor joins a second time.
        if (m_hasConnected) return;
        mvMain::infoMsg("Connected");
        if (isDestroyed()) return;
        m_hasConnected = true;
        fire("connected");
        if (isDestroyed()) return;
        std::array<uint8_t, 33> join;
        buildJoin(join, name);
        m_joinedAs = askedName(name);
        sendToServer(join);
    } else if (pong.kind == PING_CLIENT) {
        m_pongReceived = true;
        ping = static_cast<int32_t>(m_pingTimer * 1000.0f);
    }
}

bool mvClient::isOwnWelcome(std::span<const uint8_t> data) const {
    mvWelcome welcome;
    return readWelcome(data, welcome) && welcome.name == m_joinedAs;
}

void mvClient::onWelcome(std::span<const uint8_t> data) {
    mvWelcome welcome;
    if (!readWelcome(data, welcome)) return;
    // Copied first: handlers may read further datagrams into the socket's buffer.
    const std::string newName(welcome.name);
    const uint32_t ownId = welcome.ownId;
    const std::string text(welcome.text);
    struct Image {
        std::string name;
        int8_t team;
        uint32_t id;
    };
    std::vector<Image> images;
    for (size_t i = 0; i < welcome.count; ++i) {
        const mvPlayerImage image = readPlayerImage(welcome.images, i);
        images.push_back({std::string(image.name), image.team, image.id});
    }
    if (!m_hasConnected) {
        m_hasConnected = true;
        fire("connected");
        if (isDestroyed() || !isActive()) return;
    }
    fire("joined");
    if (isDestroyed() || !isActive()) return;
    name = newName;
    m_ownId = ownId;
    startGame(text);
    for (const Image& image : images) {
        if (isDestroyed() || !m_gameRunning) return;
        addPlayer({image.team, image.id, image.name});
    }
}

void mvClient::startGame(const std::string& worldInit) {
    if (!removePlayers()) return;
    if (mvModule* old = m_game.get()) old->destroyAndRelease();
    m_gameRunning = true;
    m_connecting = false;
    auto* game = new mvModule(this);
    game->attachToOwner();
    game->setVisible(true);
    m_game = mvWeak<mvModule>(game);
    m_serverClockEstimate = 0;
    m_serverSilence = 0;
    m_numbering = mvStateNumbering();
    m_playerLimitReported = false;
    m_stateSeen.reset();
    disposeScript();
    fire("game_starting");
    if (isDestroyed() || !m_gameRunning) return;
    auto* script = new mvScript(nullptr);
    script->setOwner(scriptingModule());
    script->setFileName(address + ":" + std::to_string(port));
    // A space of its own: what another game, earlier or running beside it, stored in its
    // GLOBALS is not this game's.
    script->joinGame(std::make_shared<mvGameSpace>());
    // Read whole before the client keeps it: a handler of a parse report may end this client or
    // its game, and must not free the script while it is being read.
    script->loadText(worldInit.c_str());
    disposeScript();
    m_script = script;
    if (isDestroyed() || !m_gameRunning) return disposeScript();
    if (mvVariant* result = script->evaluate()) result->release();
}

bool mvClient::removePlayers() {
    // By handle: a "player_remove" handler may delete players the loop has not reached.
    std::vector<mvWeak<mvClientPlayer>> players;
    for (mvModule* child : children()) {
        auto* player = dynamic_cast<mvClientPlayer*>(child);
        if (player && !player->isDestroyed()) players.emplace_back(player);
    }
    for (const mvWeak<mvClientPlayer>& weak : players) {
        mvClientPlayer* player = weak.get();
        if (!player || player->isDestroyed()) continue;
        const mvHeldModule held(player);
        player->destroyAndRelease();
        if (isDestroyed() || !isActive()) return false;
    }
    // Players a script moved elsewhere stay there, out of the list.
    m_players.clear();
    m_self.reset();
    return true;
}
