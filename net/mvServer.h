// mvServer: hosts a network game. Binds its UDP port (a range of ten above "port"), keeps one
// connection per admitted address, admits players (mvServerPlayer), relays chat, fires script
// commands, streams the state of the objects bound to it to every player, delivers important
// messages through the stop-and-wait reliable layer, drops silent or unreachable players,
// answers game-list queries and announces itself to a master server when asked to.
//
// A join becomes a player (attached, announced, "player_add") only once its address acknowledged
// its welcome, whose sequence is drawn at random: a spoofed join costs a few welcomes and a
// pending record that the oldest gives up, keeps nobody out and is admitted at most once in 256
// tries. Admission is in mvServerAdmission.cpp, the running game in mvServer.cpp.
//
// Players are dropped only through dropLater: drops found while a loop walks players or
// connections are carried out after the loop (flushDrops), each through destroyAndRelease.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "net/mvNetworkModule.h"
#include "net/mvProtocol.h"

class mvServerPlayer;

// The reliable layer's sender state of one connection.
using mvReliableQueue = mvReliableSender;

// What a welcome lists besides its own player: the players (images whose names it owns), the
// world-init text and the game it begins. Joins that arrive while none of it changes share one.
struct mvWelcomeListing {
    struct Player {
        int8_t team = 0;
        uint32_t id = 0;
        std::string name;
    };
    std::vector<Player> players;
    std::string worldInit;
    uint32_t game = 0;

    std::vector<mvPlayerImage> images() const;
    // The welcome's bytes (41 + 38 per player + the text), whatever the name.
    size_t length() const { return 41 + mvNetLimits::PLAYER_IMAGE_SIZE * players.size() + worldInit.size(); }
    bool fits() const { return players.size() <= mvNetLimits::MAX_COUNT && length() <= mvNetLimits::MAX_RELIABLE_INNER; }
};

// A join whose welcome its address has not acknowledged yet: no player and no connection, in no
// welcome, never announced, pinged or sent state. Its welcome begins a stream at a random
// sequence; it goes out a few times (mvNetTimers::WELCOME_SENDS), the same bytes each time and to
// a repeated JOIN; an acknowledgement of any other sequence ends the join.
struct mvPendingJoin {
    std::string name;
    uint32_t id = 0;
    uint8_t sequence = 0;
    uint64_t order = 0;            // of arrival: the oldest gives way first
    double born = 0;               // the server's uptime when its welcome first went out
    double heard = 0;              // the server's uptime at its address's last datagram
    // What its welcome lists: the players' changes since then follow its admission, and a start
    // since then brings the new game's welcome.
    std::shared_ptr<const mvWelcomeListing> listing;
};

// A pending join's next send of its welcome, due at `due` (the server's uptime); stale once the
// join under `address` is gone or another (order).
struct mvWelcomeResend {
    double due = 0;
    uint64_t order = 0;
    mvNetAddress address;
};

// A join forgotten after its welcome went (it gave way, or a datagram from its address ended it):
// an acknowledgement of that welcome is answered with its own id in PACKET_PLAYER_LEFT, so that
// its client leaves the game at once.
struct mvForgottenJoin {
    uint32_t id = 0;
    uint8_t sequence = 0;
};

// One admitted address. Unknown addresses get answers (ping, info query, refused join) without
// becoming connections.
struct mvConnection {
    mvNetAddress address;
    float idleTime = 0;
    // The connection's player (a child of the server); its destroy clears this.
    mvServerPlayer* player = nullptr;
    // Numbered on from the welcome that admitted the player; gone with the player.
    std::unique_ptr<mvReliableQueue> queue;
};

class mvServer : public mvNetworkModule {
public:
    static constexpr const char* REASON_FULL = "Server full";
    static constexpr const char* TEXT_PING_TIMEOUT = "ping timeout";
    static constexpr const char* TEXT_SEND_FAILED = "queued send failed";
    static constexpr const char* TEXT_QUEUE_EXCEEDED = "send queue exceeded";
    // Chat texts from scripts are cut so that every relay of them fits a reliable slot.
    static constexpr size_t MAX_CHAT_TEXT = mvNetLimits::MAX_RELIABLE_INNER - 12;
    static constexpr size_t STATE_PACKET = mvNetLimits::STATE_HEADER + mvNetLimits::MAX_STATE_ENTRIES;
    // The most pending joins; the oldest gives way to a new one at once, so a flood of forged
    // JOINs refuses nobody and a join keeps its record for MAX_PENDING / (forged JOINs a
    // second): 0.8 s at 20,000 a second.
    static constexpr size_t MAX_PENDING = 16384;
    // Bytes of datagrams the system holds for the server between two frames (asked for).
    static constexpr int32_t RECEIVE_BUFFER = 2 << 20;
    // The most joins remembered after they gave way (mvForgottenJoin).
    static constexpr size_t MAX_FORGOTTEN = 2048;
    // A pending join's welcome has had its sends and a round trip after the last: controls
    // from its address mean a client that plays without having been admitted.
    static constexpr float PENDING_GRACE = 5.0f;

    explicit mvServer(mvModule* owner);
    ~mvServer() override;

    const char* className() const override { return "mvServer"; }
    static const mvMembers<mvServer>& members();
    const mvMemberTable* memberTable() const override { return &members(); }
    static const mvEventTable& declaredEvents();
    const mvEventTable* eventTable() const override { return &declaredEvents(); }

    // Withdraws from the master when advertising, then the module's destroy (the players go
    // with the children).
    void destroy() override;
    bool update(float dt) override;
    void onPacket(uint8_t type, const uint8_t* data, int32_t length, const mvNetAddress& from) override;

    // Replaces the game module; binds the port range when not hosting yet (a second start keeps
    // its socket) and reports "Hosting game at <address>:<port>". The players of a running game
    // stay and are welcomed again, which starts the new game on their clients.
    void start();
    // Unreliable: one datagram now. Reliable: queued; a message over 1022 bytes is refused with
    // an errorMsg (false); a full queue drops the player later and loses the message (false).
    bool send(mvConnection& connection, std::span<const uint8_t> message, bool reliable);
    // The errorMsg of a reliable message over 1022 bytes.
    static void reportTooLong(size_t length);
    // send to every player's connection in list order; drops found meanwhile follow the loop.
    void sendToAll(std::span<const uint8_t> message, bool reliable);
    // PACKET_PLAYER_LEFT of a player who left the list to every player, except where its
    // PACKET_PLAYER_JOINED is still queued: that is taken back instead, so a join that is gone
    // before its announcement went out costs nobody queue room.
    void announceLeft(const mvServerPlayer& player);
    // Server chat (sender id 0) to one player, or to all when to is null; the text is cut to
    // MAX_CHAT_TEXT bytes.
    void sendChat(uint8_t scope, mvServerPlayer* to, std::string_view text);
    void sendPlayerInfo(mvConnection& connection);
    // PACKET_PERFORM reliably to one player, or to all when to is null.
    void sendPerform(mvServerPlayer* to, std::string_view text);
    void broadcastState();

    // A player to drop once no loop walks players or connections; message (may be empty) is
    // reported as `player "<name>": <message>`.
    void dropLater(mvServerPlayer* player, const char* message);
    void flushDrops();

    // Used by the players as they join and leave the list; a player's connection loses its queue
    // with it.
    void addPlayer(mvServerPlayer* player);
    void removePlayer(mvServerPlayer* player);
    const std::vector<mvServerPlayer*>& players() const { return m_players; }
    mvConnection* findConnection(const mvNetAddress& address);
    size_t connectionCount() const { return m_connections.size(); }
    size_t pendingCount() const { return m_pending.size(); }
    mvModule* game() const { return m_game.get(); }
    float clock() const { return m_clock; }
    float packetPeriod() const { return m_packetPeriod; }
    // The most connections kept: 4 x maxPlayers + 64.
    size_t connectionLimit() const;

    std::string worldInit;
    std::string serverName = "Unnamed";
    int32_t maxPlayers = 16;  // compared as unsigned
    int8_t gameType = 0;
    int16_t version = 0;
    bool useMaster = false;

private:
    // Looked up at every datagram: hashed, not ordered (nothing walks them in address order).
    using PendingJoins = std::unordered_map<mvNetAddress, mvPendingJoin, mvNetAddressHash>;

    struct Drop {
        mvWeak<mvServerPlayer> player;
        const char* message;
    };

    void sendTo(const mvNetAddress& address, std::span<const uint8_t> datagram);

    // Admission (mvServerAdmission.cpp).
    // A JOIN: an admitted address's is a copy or a forgery and changes nothing; a pending one's
    // gets its welcome again; a new one a welcome and a pending join, or REJECT.
    void handleJoin(const mvNetAddress& from, mvConnection* connection, std::string_view name);
    // A welcome with the current world-init text to every player, in list order.
    void welcomeToNewGame();
    std::vector<mvPlayerImage> playerImages() const;
    // What a welcome made now lists: the last listing while nothing changed since.
    std::shared_ptr<const mvWelcomeListing> currentListing();
    // The welcome of player name/id with listing, written to out; empty, reported with
    // `fallback` (what happens instead), when it does not fit a reliable message.
    std::span<const uint8_t> writeWelcome(std::array<uint8_t, mvNetLimits::MAX_RELIABLE_INNER>& out,
                                          std::string_view name, uint32_t id, const std::vector<mvPlayerImage>& images,
                                          std::string_view fallback) const;
    // The same welcome on the connection's stream; false when it does not fit.
    bool sendWelcome(mvConnection& connection, std::string_view name, uint32_t id,
                     const std::vector<mvPlayerImage>& images, std::string_view fallback);
    // A pending join's welcome carrier, the same bytes at every send.
    void sendPendingWelcome(const mvNetAddress& to, const mvPendingJoin& join);
    // A new pending join of the address, whose welcome goes out now.
    void holdJoin(const mvNetAddress& from, std::string_view name, std::shared_ptr<const mvWelcomeListing> listing);
    // Erases a pending join; the next one.
    PendingJoins::iterator dropPending(PendingJoins::iterator pending);
    // Forgets a pending join whose welcome went out; a later acknowledgement of it is answered.
    void forgetJoin(PendingJoins::iterator pending);
    // Its own id in one PACKET_PLAYER_LEFT: a client whose join is gone leaves its game.
    void tellOut(const mvNetAddress& to, uint32_t id);
    // A datagram from its address ended the pending join (a JOIN of another name, a wrong
    // acknowledgement, LEAVE, controls it was never admitted to send): told at once, and
    // forgotten so that an acknowledgement of its welcome still on its way is answered too.
    void endJoin(PendingJoins::iterator pending);
    // REJECT "Server full", unreliable.
    void refuse(const mvNetAddress& to);
    void handlePendingAck(PendingJoins::iterator pending, uint8_t sequence);
    // True when the acknowledgement was of a forgotten join's welcome (answered with its id).
    bool handleForgottenAck(const mvNetAddress& from, uint8_t sequence);
    // The pending join's welcome was acknowledged: its connection and player are made, and the
    // player is attached and announced.
    void admit(const mvNetAddress& address, const mvPendingJoin& join);
    // The pending welcomes' sends after the first, each stage in the order they fall due.
    void resendWelcomes();
    // A join never acknowledged is forgotten without a word after PING_TIMEOUT of silence.
    void expirePending();
    // What the players announced while the join was pending, to that join alone: PLAYER_LEFT of
    // each player its welcome lists who is gone, PLAYER_JOINED of each player it does not list.
    void sendChangesSince(mvConnection& connection, const mvWelcomeListing& listed);
    uint32_t nextPlayerId();

    // The running game (mvServer.cpp).
    void handleChat(mvServerPlayer& sender, std::span<const uint8_t> data);
    void handleCommand(mvServerPlayer& sender, std::span<const uint8_t> data);
    void handleAck(mvConnection& connection, uint8_t sequence);
    void sendInfoReply(const mvNetAddress& to, std::span<const uint8_t, 4> stamp);
    void advertise();
    void withdraw();
    // A new connection for an admitted address; the oldest one without a player goes first
    // when the table is full.
    mvConnection& makeConnection(const mvNetAddress& address);
    void sweepIdle(float dt);
    void resend(float dt);

    std::map<mvNetAddress, std::unique_ptr<mvConnection>> m_connections;
    PendingJoins m_pending;
    std::map<uint64_t, mvNetAddress> m_pendingOrder;  // by arrival: the oldest first
    std::unordered_map<mvNetAddress, mvForgottenJoin, mvNetAddressHash> m_forgotten;
    std::deque<mvNetAddress> m_forgottenOrder;        // at most MAX_FORGOTTEN, the oldest first
    // Per send after the first: the sends due, in due order (all of a stage wait alike).
    std::array<std::deque<mvWelcomeResend>, mvNetTimers::WELCOME_SENDS - 1> m_resends;
    std::shared_ptr<const mvWelcomeListing> m_listing;
    // A welcome that does not fit was reported; reset once one fits again.
    bool m_welcomeTooLongReported = false;
    std::random_device m_random;
    std::vector<mvServerPlayer*> m_players;
    mvWeak<mvModule> m_game;
    float m_clock = 0;
    // Seconds of updates since the server was made (the game clock starts over at each start).
    double m_uptime = 0;
    float m_packetTimer = 0;
    int32_t m_updateCounter = 0;
    float m_packetPeriod = mvNetTimers::PACKET_PERIOD;
    float m_advertTimer = 0;
    uint32_t m_lastPlayerId = 0;
    uint64_t m_joinCount = 0;
    uint32_t m_gameNumber = 0;  // counts the starts
    // The first object id of the next state packet: objects left out of a full one go first.
    int32_t m_stateResume = 0;
    bool m_stateOverflowReported = false;
    // A state longer than an entry holds (127 bytes) is left out; the first is reported.
    bool m_stateTooLongReported = false;
    std::vector<Drop> m_drops;
    bool m_flushing = false;
};
