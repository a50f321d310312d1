// The network game's datagram codec: builders and readers for every datagram between servers,
// clients, replay servers and the master server, the reliable layer's sender and receiver and the
// numbering of state packets. Pure: byte spans in, plain structs out; no sockets, no modules and
// no allocation per datagram. Integers and floats little-endian, IPv4 addresses in network order.
//
// Builders write into `out` and return the datagram's length, 0 when it does not fit (or breaks a
// field's limit). Readers return false for a datagram they ignore (shorter than the reader's least
// length, or malformed); they never read past its end. Texts in results point into the datagram.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

enum mvPacketType : uint8_t {
    PACKET_PING = 1,
    PACKET_PONG = 2,
    PACKET_JOIN = 3,
    PACKET_WELCOME = 4,
    PACKET_REJECT = 5,
    PACKET_CHAT = 6,
    PACKET_PLAYER_JOINED = 7,
    PACKET_PLAYER_LEFT = 8,
    PACKET_UPDATE = 9,
    PACKET_PLAYER_INFO = 10,
    PACKET_LEAVE = 11,
    PACKET_OPEN_CHANNEL = 12,
    PACKET_CLOSE_CHANNEL = 13,
    PACKET_PERFORM = 14,
    PACKET_COMMAND = 15,
    PACKET_RELIABLE = 16,
    PACKET_ACK = 17,
    PACKET_INFO_QUERY = 18,
    PACKET_INFO_REPLY = 19,
    MASTER_ADVERT = 0x80,
    MASTER_LIST_REQUEST = 0x81,
    MASTER_WITHDRAW = 0x82,
};

enum mvPingKind : uint8_t { PING_CONNECT = 1, PING_CLIENT = 2, PING_SERVER = 3 };
enum mvChatScope : uint8_t { CHAT_ALL = 1, CHAT_TEAM = 2, CHAT_PRIVATE = 3 };

// Sizes and limits of the wire format.
namespace mvNetLimits {
constexpr size_t NAME_SIZE = 32;            // player and command names
constexpr size_t REASON_SIZE = 64;          // PACKET_REJECT reason
constexpr size_t PLAYER_INFO_SIZE = 25;     // mvPlayerInfo record
constexpr size_t PLAYER_IMAGE_SIZE = 38;    // a whole PACKET_PLAYER_JOINED
constexpr size_t MAX_COUNT = 127;           // one-byte counts and lengths
constexpr size_t MAX_DATAGRAM = 1024;       // reliable carrier, command
constexpr size_t MAX_RELIABLE_INNER = 1022; // message inside a carrier
constexpr size_t STATE_HEADER = 8;
constexpr size_t MAX_STATE_ENTRIES = 1024;  // entry bytes of one state packet
constexpr size_t STATE_ENTRY_ROOM = 255;    // room writeState gets per object
} // namespace mvNetLimits

// Timers the protocol relies on, in seconds of frame time.
namespace mvNetTimers {
constexpr float PACKET_PERIOD = 0.05f;        // server: state packet to every player
constexpr float SERVER_PING = 5.0f;           // server: PING_SERVER to each player
constexpr float PLAYER_INFO = 5.0f;           // server: PACKET_PLAYER_INFO to each player
constexpr float PLAYER_INFO_FIRST = 0.5f;
constexpr float RELIABLE_RESEND = 0.5f;       // server: resend of the message in flight
constexpr int32_t RELIABLE_MAX_SENDS = 60;
// server: the welcome of a join not acknowledged yet goes out 4 times, 0.5, 1 and 2 s apart
constexpr float WELCOME_RESEND = 0.5f;
constexpr float WELCOME_GROWTH = 2.0f;
constexpr int32_t WELCOME_SENDS = 4;
constexpr float PING_TIMEOUT = 30.0f;         // server: a silent connection loses its player
constexpr float CONNECTION_FORGET = 120.0f;   // server: a silent connection is forgotten
constexpr float ADVERT_FIRST = 2.0f;          // server: MASTER_ADVERT after start
constexpr float ADVERT_PERIOD = 180.0f;
constexpr float CLIENT_PING = 5.0f;           // client: PING_CLIENT; also the join time-out
constexpr float CONTROLS_PERIOD = 0.2f;       // client: controls form of PACKET_UPDATE
constexpr float CONTROLS_CHANGED = 0.025f;
constexpr float LIST_TIMEOUT = 10.0f;         // client: game listing without replies
constexpr int32_t PING_UNKNOWN = 9999;
} // namespace mvNetTimers

// The 25-byte per-player record of PACKET_PLAYER_INFO.
struct mvPlayerInfo {
    uint32_t id = 0;
    int8_t team = 0;
    uint16_t ping = mvNetTimers::PING_UNKNOWN;
    uint8_t uploadLost = 0;
    uint8_t downloadLost = 0;
    std::array<int32_t, 2> customLong{};
    std::array<int16_t, 2> customShort{};
    std::array<uint8_t, 4> customChar{};

    void write(uint8_t* out) const;                    // 25 bytes
    static mvPlayerInfo read(const uint8_t* bytes);    // 25 bytes
};

// The 38-byte player image: a whole PACKET_PLAYER_JOINED.
struct mvPlayerImage {
    int8_t team = 0;
    uint32_t id = 0;
    std::string_view name;  // at most 31 bytes go on the wire
};

// Which side reads: the least lengths differ for some types.
enum class mvPeerSide { server, client };

struct mvPing { uint8_t kind = 0; uint16_t port = 0; std::array<uint8_t, 4> stamp{}; };
struct mvPong { uint8_t kind = 0; std::array<uint8_t, 4> stamp{}; };
struct mvWelcome {
    std::string_view name;
    uint16_t textLength = 0;
    uint8_t count = 0;
    uint32_t ownId = 0;
    std::span<const uint8_t> images;  // count images of 38 bytes (readPlayerImage)
    std::string_view text;
};
struct mvChat { uint8_t scope = 0; uint8_t textCount = 0; uint32_t sender = 0; uint32_t addressee = 0; std::string_view text; };
struct mvChannel { uint8_t count = 0; uint32_t channel = 0; };
struct mvCommand {
    std::string_view name;
    uint8_t argc = 0;  // the arguments read whole (a cut-off one ends the list)
    std::array<std::string_view, mvNetLimits::MAX_COUNT> args;
};
struct mvReliable { uint8_t sequence = 0; std::span<const uint8_t> inner; };
struct mvInfoReply {
    uint8_t gameType = 0, players = 0, limit = 0;
    uint16_t version = 0;
    std::array<uint8_t, 4> stamp{};
    uint8_t nameCount = 0;
    std::string_view name;
};
struct mvMasterAdvert { bool empty = true; uint16_t port = 0; uint32_t ip = 0; };
struct mvStateHeader { uint8_t count = 0; uint16_t sequence = 0; float clock = 0; };
struct mvStateEntry { uint8_t objectId = 0; std::span<const uint8_t> bytes; };
struct mvControlsEntry { uint32_t channel = 0; std::span<const uint8_t> bytes; };

// Builders.
size_t buildPing(std::span<uint8_t> out, uint8_t kind, uint16_t port);
size_t buildPong(std::span<uint8_t> out, std::span<const uint8_t> ping);  // ping: 8 bytes or more
size_t buildJoin(std::span<uint8_t> out, std::string_view name);
size_t buildWelcome(std::span<uint8_t> out, std::string_view name, uint32_t ownId,
                    std::span<const mvPlayerImage> players, std::string_view text);
size_t buildReject(std::span<uint8_t> out, std::string_view reason);
size_t buildChat(std::span<uint8_t> out, uint8_t scope, uint32_t sender, uint32_t addressee, std::string_view text);
size_t buildPlayerJoined(std::span<uint8_t> out, const mvPlayerImage& player);
size_t buildPlayerLeft(std::span<uint8_t> out, uint32_t id);
size_t buildStateUpdate(std::span<uint8_t> out, uint16_t sequence, float clock, std::span<const mvStateEntry> entries);
size_t buildControlsUpdate(std::span<uint8_t> out, std::span<const mvControlsEntry> entries);
size_t buildPlayerInfo(std::span<uint8_t> out, std::span<const mvPlayerInfo> players);
size_t buildLeave(std::span<uint8_t> out);
size_t buildOpenChannel(std::span<uint8_t> out, uint8_t count, uint32_t channel);
size_t buildCloseChannel(std::span<uint8_t> out, uint8_t count, uint32_t channel);
size_t buildPerform(std::span<uint8_t> out, std::string_view script);
size_t buildCommand(std::span<uint8_t> out, std::string_view name, std::span<const std::string_view> args);
size_t buildReliable(std::span<uint8_t> out, uint8_t sequence, std::span<const uint8_t> inner);
size_t buildAck(std::span<uint8_t> out, uint8_t sequence);
size_t buildInfoQuery(std::span<uint8_t> out, float stamp);
size_t buildInfoReply(std::span<uint8_t> out, uint8_t gameType, uint8_t players, uint32_t limit,
                      uint16_t version, std::span<const uint8_t, 4> stamp, std::string_view name);
size_t buildMasterAdvert(std::span<uint8_t> out, uint16_t port, uint32_t ip);
size_t buildMasterEmptyList(std::span<uint8_t> out);
size_t buildMasterListRequest(std::span<uint8_t> out);
size_t buildMasterWithdraw(std::span<uint8_t> out);

// Readers. The datagram's byte 0 is the type; the caller dispatched on it.
bool readPing(std::span<const uint8_t> data, mvPing& ping);
bool readPong(std::span<const uint8_t> data, mvPong& pong);
bool readJoin(std::span<const uint8_t> data, std::string_view& name);
bool readWelcome(std::span<const uint8_t> data, mvWelcome& welcome);
mvPlayerImage readPlayerImage(std::span<const uint8_t> welcomeImages, size_t index);
bool readReject(std::span<const uint8_t> data, std::string_view& reason);
bool readChat(std::span<const uint8_t> data, mvPeerSide side, mvChat& chat);
bool readPlayerJoined(std::span<const uint8_t> data, mvPlayerImage& player);
bool readPlayerLeft(std::span<const uint8_t> data, uint32_t& id);
bool readPlayerInfo(std::span<const uint8_t> data, size_t& count);  // then playerInfoAt
mvPlayerInfo playerInfoAt(std::span<const uint8_t> data, size_t index);
bool readChannel(std::span<const uint8_t> data, mvChannel& channel);  // open and close
bool readPerform(std::span<const uint8_t> data, std::string_view& script);
bool readCommand(std::span<const uint8_t> data, mvCommand& command);
bool readReliable(std::span<const uint8_t> data, mvReliable& reliable);
bool readAck(std::span<const uint8_t> data, uint8_t& sequence);
bool readInfoQuery(std::span<const uint8_t> data, std::array<uint8_t, 4>& stamp);
bool readInfoReply(std::span<const uint8_t> data, mvInfoReply& reply);
bool readMasterAdvert(std::span<const uint8_t> data, mvMasterAdvert& advert);

// The state form of PACKET_UPDATE: header, then entries one by one. next() gives false at the end
// of the declared entries, at an entry length above 127 or at an entry past the datagram's end.
class mvStateReader {
public:
    bool open(std::span<const uint8_t> data, mvStateHeader& header);
    bool next(mvStateEntry& entry);

private:
    std::span<const uint8_t> m_data;
    size_t m_position = 0;
    size_t m_left = 0;
};

// The controls form of PACKET_UPDATE, read like the state form.
class mvControlsReader {
public:
    bool open(std::span<const uint8_t> data, size_t& count);
    bool next(mvControlsEntry& entry);

private:
    std::span<const uint8_t> m_data;
    size_t m_position = 0;
    size_t m_left = 0;
};

// The reliable layer's sender, one per connection: sequences from 1, after 255 comes 0; at most
// 63 messages queued in a ring of 64 slots; one in flight, sent when it becomes the oldest and then
// again on its schedule until acknowledged: by default every 0.5 s, failed after 60 sends.
class mvReliableSender {
public:
    enum class Queued { ok, tooLong, overflow };
    static constexpr size_t SLOTS = 64;
    // The resends of a message in flight: the first `interval` after its first send, each wait
    // `growth` times the one before; `sends` sends without acknowledgement, and one more wait,
    // fail the sender.
    struct Schedule {
        float interval = mvNetTimers::RELIABLE_RESEND;
        float growth = 1;
        int32_t sends = mvNetTimers::RELIABLE_MAX_SENDS;
    };

    // The first message queued gets firstSequence.
    explicit mvReliableSender(uint8_t firstSequence = 1) : m_nextSequence(firstSequence) {}
    // Applies from the next send on.
    void setSchedule(const Schedule& schedule) { m_schedule = schedule; }
    Queued queue(std::span<const uint8_t> message);
    // Takes back the oldest queued message equal to `message` that has not gone out yet; the
    // messages behind it are numbered on from the one before it. False when none is found.
    bool withdraw(std::span<const uint8_t> message);
    // Advances the resend timer by dt; the carrier to send now, or empty.
    std::span<const uint8_t> due(float dt);
    // An acknowledgement: true when it named the message in flight, which is then done (also
    // after the sender failed on it, which then works on).
    bool acknowledge(uint8_t sequence);
    // The message in flight went out its schedule's sends without acknowledgement.
    bool failed() const { return m_failed; }
    size_t queued() const { return m_count; }
    // The sequence given to the last message queued.
    uint8_t lastSequence() const { return uint8_t(m_nextSequence - 1); }
    int32_t sends() const { return m_sends; }

private:
    std::array<std::array<uint8_t, mvNetLimits::MAX_DATAGRAM>, SLOTS> m_slots{};
    std::array<uint16_t, SLOTS> m_lengths{};
    size_t m_head = 0;
    size_t m_count = 0;
    uint8_t m_nextSequence;
    int32_t m_sends = 0;  // sends of the message in flight
    float m_timer = 0;
    float m_wait = 0;     // before the next send of the message in flight
    Schedule m_schedule;
    bool m_failed = false;
};

// The reliable layer's receiver, one per client connection. It remembers the sequences of the
// last REMEMBERED carriers it handled and drops a carrier of one of them: a repeat that the
// network delayed behind later messages. The sender has one message in flight and counts on by
// one, so a new message is never among them. A new connection's first carrier is taken whatever
// its sequence: a server may number a connection on from an earlier one.
class mvReliableReceiver {
public:
    static constexpr size_t REMEMBERED = 16;
    struct Result {
        bool acknowledge = false;        // send PACKET_ACK of sequence
        uint8_t sequence = 0;
        std::span<const uint8_t> inner;  // handle this datagram when not empty
    };
    mvReliableReceiver() { reset(); }
    Result receive(std::span<const uint8_t> carrier);
    // A new connection: nothing is remembered.
    void reset();
    // The carrier of `sequence` began a new stream (a welcome): its sender numbers on from it, so
    // only the sequences just behind it stay remembered; the others, of an earlier stream, must
    // not shadow the new stream's next messages.
    void restartAt(uint8_t sequence);

private:
    bool handled(uint8_t sequence) const;

    std::array<uint8_t, REMEMBERED> m_recent{};
    size_t m_count = 0;
    size_t m_next = 0;
};

// The client's numbering rule for state packets: true to accept number s; adds the packets found
// missing to lost.
class mvStateNumbering {
public:
    bool accept(uint16_t s, int32_t& lost);
    uint16_t last() const { return m_last; }

private:
    uint16_t m_last = 0;
};
