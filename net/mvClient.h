// mvClient: takes part in a game hosted by a server. Probes the server, joins, runs the
// world-init and perform texts in a game script of its own (without the player's file rights),
// mirrors the players as mvClientPlayer children, applies state packets to the objects bound
// under their ids, sends the control blocks its controller fills for the channels the server
// opened, pings, chats and sends commands.
//
// Every datagram passes the sender filter in onPacket and then receivePacket, the one place
// that handles a datagram (the inner datagram of a reliable carrier goes there too). Joining and
// the start of a game are in mvClientJoin.cpp, the running game in mvClient.cpp.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/mvGameList.h"
#include "net/mvNetworkModule.h"
#include "net/mvProtocol.h"
#include "net/mvReplayRecorder.h"

class mvClientPlayer;
class mvController;
class mvScript;
class mvScripting;

class mvClient : public mvNetworkModule {
public:
    // The most control channels a server may open (a controls packet counts them in a byte).
    static constexpr size_t MAX_CHANNELS = mvNetLimits::MAX_COUNT;
    static constexpr float JOIN_TIMEOUT = 5.0f;
    // The most players a client mirrors (a welcome or player-info packet counts them in a byte);
    // players announced beyond it are ignored, reported once per game.
    static constexpr size_t MAX_PLAYERS = mvNetLimits::MAX_COUNT;
    static constexpr const char* MSG_PLAYER_LIMIT = "Player limit of 127 reached: further players are ignored";
    // A game whose server sent nothing but pongs for this long is left ("Connection to ... lost"),
    // as the server drops a player silent for as long.
    static constexpr float SERVER_TIMEOUT = mvNetTimers::PING_TIMEOUT;

    explicit mvClient(mvModule* owner);
    ~mvClient() override;

    const char* className() const override { return "mvClient"; }
    static const mvMembers<mvClient>& members();
    const mvMemberTable* memberTable() const override { return &members(); }
    static const mvEventTable& declaredEvents();
    const mvEventTable* eventTable() const override { return &declaredEvents(); }

    // Sends PACKET_LEAVE when active, drops the game script, then the module's destroy.
    void destroy() override;
    bool update(float dt) override;
    // The sender filter: probing or connected only the server's address and port are heard, in
    // game only the server's address, otherwise only what the game list hears (the master's
    // adverts, info replies).
    void onPacket(uint8_t type, const uint8_t* data, int32_t length, const mvNetAddress& from) override;

    void join();
    void leave();
    void sendChat(uint8_t scope, const mvClientPlayer* to, std::string_view text);
    // PACKET_COMMAND: the values that fit 1024 bytes, in order.
    void command(std::string_view name, const std::vector<std::string>& values);
    mvClientPlayer* getPlayer(uint32_t id) const;

    // Kept by the players as they are attached and destroyed.
    void registerPlayer(uint32_t id, mvClientPlayer* player);
    void unregisterPlayer(uint32_t id, mvClientPlayer* player);

    mvClientPlayer* self() const;
    mvScript* script() const { return m_script; }
    mvModule* game() const { return m_game.get(); }
    bool connecting() const { return m_connecting; }
    bool gameRunning() const { return m_gameRunning; }
    const std::map<uint32_t, std::vector<uint8_t>>& controlChannels() const { return m_channels; }
    void setController(mvController* controller);
    const mvGameList& gameList() const { return m_gameList; }
    const mvReplayRecorder& recorder() const { return m_recorder; }

    std::string address = "localhost";
    std::string name = "Player";
    int32_t localPort = DEFAULT_PORT;
    int32_t ping = mvNetTimers::PING_UNKNOWN;

protected:
    // Handles one datagram that passed the filter.
    void receivePacket(uint8_t type, std::span<const uint8_t> data, const mvNetAddress& from);

private:
    void sendToServer(std::span<const uint8_t> datagram);
    // Closes the socket and connects a new one to ip:port from another local port.
    bool openFreshSocket(uint32_t ip);
    // The socket's local port, 0 without one.
    uint16_t boundPort();
    void onPong(std::span<const uint8_t> data);
    // A welcome of the name this session's JOIN asks for; any other answers someone else's join
    // (a JOIN forged from this client's address) and is ignored.
    bool isOwnWelcome(std::span<const uint8_t> data) const;
    void onWelcome(std::span<const uint8_t> data);
    void onChat(std::span<const uint8_t> data);
    void onPlayerJoined(std::span<const uint8_t> data);
    void onPlayerLeft(std::span<const uint8_t> data);
    void onPlayerInfo(std::span<const uint8_t> data);
    void onState(std::span<const uint8_t> data);
    void onOpenChannel(std::span<const uint8_t> data);
    void onPerform(std::span<const uint8_t> data);
    void onReliable(std::span<const uint8_t> data, const mvNetAddress& from);
    // Replaces the previous game's players (removePlayers), its game module and its script.
    void startGame(const std::string& worldInit);
    // Destroys every player of the previous game ("player_remove" each) and empties the list;
    // false when a handler deleted the client or ended its join.
    bool removePlayers();
    // A player of an id not listed yet.
    void addPlayer(const mvPlayerImage& image);
    // False, reported once per game, when MAX_PLAYERS players are mirrored.
    bool roomForPlayer();
    void sendControls(float dt);
    // Out of the game without a leave of its own (the server went silent or removed this
    // player): leaves, reports "Connection to <address>:<port> <how>" and fires "disconnected".
    void leaveOut(const char* how);
    void disposeScript();
    void fire(const char* event);
    // The scripting module that owns game scripts; null without one.
    static mvScripting* scriptingModule();

    std::map<uint32_t, mvClientPlayer*> m_players;
    mvWeak<mvClientPlayer> m_self;
    mvScript* m_script = nullptr;
    mvWeak<mvModule> m_game;
    std::map<uint32_t, std::vector<uint8_t>> m_channels;
    mvWeak<mvController> m_controller;
    float m_pingTimer = mvNetTimers::CLIENT_PING;
    bool m_pongReceived = false;
    float m_controlsTimer = 0;
    float m_serverClockEstimate = 0;
    float m_previousServerClock = 0;
    mvStateNumbering m_numbering;
    bool m_playerLimitReported = false;
    // Seconds of the running game since the server last sent anything but a pong (a pong
    // answers anyone, also a server that no longer knows this player).
    float m_serverSilence = 0;
    // Per object id: the server clock of the last state packet that carried it.
    std::array<float, 256> m_stateClock{};
    std::bitset<256> m_stateSeen;
    mvReliableReceiver m_reliable;
    uint32_t m_ownId = 0;
    // The name of this session's JOIN as its field carries it (at most 31 bytes, up to a NUL).
    std::string m_joinedAs;
    bool m_gameRunning = false;
    bool m_connecting = false;
    bool m_hasConnected = false;
    float m_connectCountdown = 0;
    uint32_t m_serverIp = 0;
    // The socket is connected to the server (an address that resolved and is not 0.0.0.0).
    bool m_serverOpen = false;
    bool m_registered = false;
    mvGameList m_gameList{*this};
    mvReplayRecorder m_recorder;
};
