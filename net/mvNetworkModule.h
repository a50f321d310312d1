// mvNetworkModule: the base of the network roles (server, client, replay server). A module that
// owns one socket handler and one UDP socket, polls them in its update, hands every datagram to
// onPacket, counts traffic per second in both directions and binds networked objects to one-byte
// object ids. Bindings are weak (by handle): an object that goes loses its bindings.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>

#include "core/mvNetObject.h"
#include "engine/mvModule.h"
#include "script/mvWeak.h"
#include "sockets/SocketHandler.h"
#include "sockets/UdpSocket.h"

// The sender of a datagram: IPv4 address in network order, port in host order; ordered by
// address, then port.
struct mvNetAddress {
    uint32_t address = 0;
    uint16_t port = 0;
    auto operator<=>(const mvNetAddress&) const = default;
};

struct mvNetAddressHash {
    size_t operator()(const mvNetAddress& a) const { return std::hash<uint64_t>{}(uint64_t(a.address) << 16 | a.port); }
};

// Traffic of one direction, in windows of one second of frame time.
struct mvTrafficWindow {
    float timer = 0.01f;
    int32_t bytes = 0;
    int32_t traffic = 0;
    int32_t packetCount = 0;
    int32_t packets = 0;
    // State packets found missing, and accepted, in the current window (a client counts them).
    int32_t lost = 0;
    int32_t numbered = 0;
    // Of the last window with numbered packets: lost * 100 / (lost + numbered), 0 to 100.
    int32_t lossPercent = 0;

    void count(int32_t length) {
        bytes += length;
        ++packetCount;
    }
    // Adds dt; closes at most one window.
    void advance(float dt);
};

// The sockets layer's error sink for the network game: level 2 lines become "errorMsg"
// "<call>: <code> <text>"; other levels are dropped.
class mvSocketLog final : public StdLog {
public:
    void Error(SocketHandler& handler, Socket* socket, const std::string& call, int32_t code,
               const std::string& text, int32_t level) override;
    static mvSocketLog& global();
};

class mvNetworkModule;

// The module's datagram socket: counts what it receives and sends.
class mvUdpSocket final : public UdpSocket {
public:
    static constexpr int32_t BUFFER_SIZE = 16384;
    mvUdpSocket(SocketHandler& handler, mvNetworkModule& module);

    void OnRawData(const uint8_t* data, int32_t length, const mvSockAddr& from, int32_t fromLength) override;

    // Counted before they are attempted. Each goes only when the module may send it
    // (mvNetworkModule::maySend); forGame: it is sent for a game whatever code runs now.
    void SendToBuf(uint32_t address, uint16_t port, const void* data, int32_t length, int32_t flags,
                   bool forGame = false);
    void SendToBuf(const std::string& host, uint16_t port, const void* data, int32_t length, int32_t flags);
    void SendTo(uint32_t address, uint16_t port, const std::string& text, int32_t flags);
    void SendTo(const std::string& host, uint16_t port, const std::string& text, int32_t flags);
    void SendBuf(const void* data, int32_t length, int32_t flags);
    void Send(const std::string& text, int32_t flags);

private:
    mvNetworkModule& m_module;
};

// host := text; with a ':' the port is the number after the first one and host the part before.
void parseHostPort(const std::string& text, std::string& host, uint32_t& port);

// What network games may make the player's engine send: every datagram sent while a game's
// code runs (a member it calls: join, listGames, say, command, ...), every datagram of a network
// module that a game's code made (its probes, pings, controls, acknowledgements and game-list
// queries, whatever sets them off), and the queries of a game list that a game's code started,
// draw on one budget shared by all games: at most RATE a second on the real clock, BURST at once.
// A datagram over it is not sent (nor counted in the traffic figures), as if the network had
// lost it. The player's own code and modules send as they always do, also those a game's code
// wrote to (a world-init binds its copies on the player's client).
class mvGameDatagramBudget {
public:
    static constexpr int32_t RATE = 40;
    static constexpr int32_t BURST = 40;
    // Takes one datagram's room; false when none is left.
    static bool take();
};

class mvNetworkModule : public mvModule {
public:
    static constexpr int32_t DEFAULT_PORT = 6789;
    static constexpr uint32_t DEFAULT_MASTER_PORT = 12999;
    // Datagrams read in one frame at most: a sender as fast as the reader cannot hold a frame.
    static constexpr int32_t DRAIN_CAP = 4096;
    static constexpr int32_t NO_ID = -1;
    static constexpr const char* MSG_NO_FREE_ID = "no free object id";
    static constexpr const char* MSG_NOT_NETWORKED = "bindObject: not a networked object";
    static constexpr const char* MSG_BIND_FAILED = "Socket binding failed";
    // A listening role takes the first free port of port .. port + PORT_RANGE.
    static constexpr int32_t PORT_RANGE = 10;

    explicit mvNetworkModule(mvModule* owner);
    ~mvNetworkModule() override;

    const char* className() const override;
    static const mvMembers<mvNetworkModule>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    void destroy() override;
    bool update(float dt) override;

    // A received datagram of at least one byte while active; data is valid during the call.
    virtual void onPacket(uint8_t type, const uint8_t* data, int32_t length, const mvNetAddress& from);
    // Binds under the smallest free id; NO_ID (with an errorMsg) when none is free or the object
    // is not networked.
    virtual int32_t bindObject(mvScriptObject* object);
    // Replaces what id holds: the object loses its first binding first.
    virtual bool bindObjectWithId(uint8_t id, mvScriptObject* object);
    virtual void unbindId(uint8_t id);
    // Removes the object's binding of the lowest id.
    virtual void unbindObject(mvScriptObject* object);
    // The object bound under id, or null.
    mvScriptObject* getObject(uint8_t id);
    // Each live binding in ascending id order (dead ones are dropped first).
    void forEachObject(const std::function<void(uint8_t, mvNetObject&)>& visit);
    // Hands a received state to the object bound under id, when it is a state of the object's own
    // form (its kind, length and parts). Any other state is not applied; it is reported with an
    // "errorMsg" that names both forms once each time the copy stops fitting (after it was bound,
    // and again after a state of its form reached it), not at every state that misses it.
    void deliverState(uint8_t id, std::span<const uint8_t> bytes, float interval);

    // Binds the socket to the first free port from port on (kept in port), registers it with the
    // handler and activates; false, with an errorMsg, when none is free.
    bool bindAndActivate();

    // Whether a datagram may go now: always for the player's own sends, within the budget of
    // mvGameDatagramBudget for those of a game (forGame: sent for a game whatever runs now).
    bool maySend(bool forGame = false) const;
    // The IPv4 address of host (a name or dotted text) through the socket's look-up. A name
    // looked up for a game asks a name server, so it draws on the game's budget like a
    // datagram: false, without a look-up, when the budget has no room.
    bool resolve(const std::string& host, uint32_t& ip);

    bool isActive() const { return m_active; }
    void setActive(bool active) { m_active = active; }
    SocketHandler& handler() { return m_handler; }
    mvUdpSocket& socket() { return m_socket; }
    mvTrafficWindow& down() { return m_down; }
    mvTrafficWindow& up() { return m_up; }

    int32_t port = DEFAULT_PORT;
    std::string masterHost;
    uint32_t masterIp = 0;
    uint32_t masterPort = DEFAULT_MASTER_PORT;

private:
    void dropDead();
    // Stores a binding; its id has reported no misfit yet.
    void bind(uint8_t id, const mvWeak<mvNetObject>& part);

    bool m_active = false;
    // Made while a game's code ran: everything it sends is the game's.
    bool m_madeByGame;
    SocketHandler m_handler;
    mvUdpSocket m_socket;
    mvTrafficWindow m_down;
    mvTrafficWindow m_up;
    // The module's handle, looked up as its networked part.
    std::map<uint8_t, mvWeak<mvNetObject>> m_objects;
    // The ids whose copy has reported a state of another form since it last took one: a copy
    // reports each time it stops fitting, once, however many states then miss it.
    std::bitset<256> m_misfitReported;
};
