// Test peers for the network roles, built on the codec only: a loopback datagram socket that
// records what it receives, unwraps reliable carriers (acknowledging them unless told not to)
// and sends raw datagrams, and the sources of forged datagrams. Everything stays in 127.0.0.0/8.
//
// Tests never share ports, also across the processes of a parallel run: a peer binds 127.0.0.1
// alone, at the port the system picks as it binds, and forged sources all use one port that
// their owner holds on every address. A server's resends to a forged source that closed (or to a
// port freed by any other test) never reach another test's peer.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <string>
#include <vector>

#include "net/mvNetworkModule.h"
#include "net/mvProtocol.h"
#include "sockets/SocketHandler.h"
#include "sockets/UdpSocket.h"
#include "support/mvSocketTesting.h"

class mvTestPeer {
public:
    // On 127.0.0.1 at `port`, 0 for one the system picks.
    explicit mvTestPeer(uint16_t port = 0) : m_socket(m_handler, *this) {
        m_socket.EnsureSocket();
        netBind(m_socket.GetSocket(), makeSockAddr(ipOf("127.0.0.1"), port));
        mvSockAddr bound;
        netGetSockName(m_socket.GetSocket(), bound);
        m_port = netNtohs(bound.port);
        m_handler.Add(m_socket);
        m_handler.Select(0, 0);
    }
    ~mvTestPeer() { m_socket.Close(); }

    uint16_t port() const { return m_port; }
    void sendTo(uint16_t port, const std::vector<uint8_t>& bytes) {
        m_socket.SendToBuf(ipOf("127.0.0.1"), port, bytes.data(), int32_t(bytes.size()), 0);
    }
    // Reads every datagram that arrives within a few passes.
    void pump(int passes = 3) {
        for (int i = 0; i < passes; ++i)
            while (m_handler.Select(0, i == 0 ? 0 : 2000) > 0) {}
    }

    // Every datagram received, carriers included, in order.
    std::vector<std::vector<uint8_t>> datagrams;
    // Every new inner message of a carrier and every unreliable datagram, in order.
    std::vector<std::vector<uint8_t>> messages;
    std::vector<mvNetAddress> senders;
    bool acknowledge = true;
    // The sequence of the last carrier whose message was kept; none before the first, which is
    // kept whatever its sequence (a stream may begin at any).
    int32_t lastSequence = -1;

    // Messages of one type.
    std::vector<std::vector<uint8_t>> ofType(uint8_t type) const {
        std::vector<std::vector<uint8_t>> found;
        for (const auto& m : messages)
            if (!m.empty() && m[0] == type) found.push_back(m);
        return found;
    }
    size_t count(uint8_t type) const { return ofType(type).size(); }
    // The welcomes received, acknowledged or not, without their carriers.
    std::vector<std::vector<uint8_t>> welcomes() const {
        std::vector<std::vector<uint8_t>> found;
        for (const auto& d : datagrams)
            if (d.size() > 2 && d[0] == PACKET_RELIABLE && d[2] == PACKET_WELCOME) found.emplace_back(d.begin() + 2, d.end());
        return found;
    }
    // The sequence of the last welcome carrier received: what an acknowledgement of it carries.
    uint8_t welcomeSequence() const {
        uint8_t sequence = 0;
        for (const auto& d : datagrams)
            if (d.size() > 2 && d[0] == PACKET_RELIABLE && d[2] == PACKET_WELCOME) sequence = d[1];
        return sequence;
    }
    // Acknowledges the last welcome received, as a client that read it does.
    void acknowledgeWelcome(uint16_t port) { sendTo(port, {PACKET_ACK, welcomeSequence()}); }
    void clear() {
        datagrams.clear();
        messages.clear();
        senders.clear();
    }

private:
    class Socket : public UdpSocket {
    public:
        Socket(SocketHandler& handler, mvTestPeer& peer) : UdpSocket(handler, 16384), m_peer(peer) {}
        void OnRawData(const uint8_t* data, int32_t length, const mvSockAddr& from, int32_t) override {
            m_peer.receive(std::vector<uint8_t>(data, data + length), from);
        }

    private:
        mvTestPeer& m_peer;
    };

    void receive(std::vector<uint8_t> bytes, const mvSockAddr& from) {
        const mvNetAddress sender{from.address, netNtohs(from.port)};
        datagrams.push_back(bytes);
        senders.push_back(sender);
        if (bytes.empty()) return;
        if (bytes[0] != PACKET_RELIABLE) {
            messages.push_back(bytes);
            return;
        }
        if (!acknowledge || bytes.size() < 2) return;
        std::vector<uint8_t> ack{PACKET_ACK, bytes[1]};
        m_socket.SendToBuf(sender.address, sender.port, ack.data(), 2, 0);
        if (bytes[1] != lastSequence) {
            lastSequence = bytes[1];
            if (bytes.size() > 2) messages.emplace_back(bytes.begin() + 2, bytes.end());
        }
    }

    mvCapturingLog m_log;
    SocketHandler m_handler{&m_log};
    Socket m_socket;
    uint16_t m_port;
};

// Sources of forged datagrams, as spoofed senders that never read: each datagram leaves from a
// socket of its own, closed at once, bound to the next of 62,500 addresses in 127.1.0.0/16, all
// at one port. That port stays held on every address while the sources live, so no other socket
// of this process or another can take it and hear what a server sends to a forged source.
class mvForgedSources {
public:
    mvForgedSources() {
        m_holder = netSocket(MV_AF_INET, MV_SOCK_DGRAM, 0);
        // Bound before it allows reuse: the system picks a port that no other socket holds.
        netBind(m_holder, makeSockAddr(0, 0));
        const int32_t on = 1;
        netSetSockOpt(m_holder, mvSockOpt::ReuseAddress, &on, sizeof on);
        mvSockAddr bound;
        netGetSockName(m_holder, bound);
        m_port = netNtohs(bound.port);
    }
    ~mvForgedSources() { netCloseSocket(m_holder); }
    mvForgedSources(const mvForgedSources&) = delete;
    mvForgedSources& operator=(const mvForgedSources&) = delete;

    uint16_t port() const { return m_port; }
    // bytes to 127.0.0.1:to from the next forged source.
    void send(uint16_t to, const std::vector<uint8_t>& bytes) {
        const uint32_t n = m_sent++ % 62500;
        const uint8_t dotted[4] = {127, 1, uint8_t(n / 250), uint8_t(1 + n % 250)};
        uint32_t address;
        std::memcpy(&address, dotted, 4);
        const int32_t handle = netSocket(MV_AF_INET, MV_SOCK_DGRAM, 0);
        const int32_t on = 1;
        netSetSockOpt(handle, mvSockOpt::ReuseAddress, &on, sizeof on);
        if (netBind(handle, makeSockAddr(address, m_port)) != SOCKET_ERROR)
            netSendTo(handle, bytes.data(), int32_t(bytes.size()), 0, makeSockAddr(m_loopback, to));
        netCloseSocket(handle);
    }

private:
    const uint32_t m_loopback = ipOf("127.0.0.1");
    int32_t m_holder = INVALID_SOCKET;
    uint16_t m_port = 0;
    uint32_t m_sent = 0;
};

// Datagram builders for tests, from the codec.
template <typename Build> std::vector<uint8_t> datagram(size_t room, Build build) {
    std::vector<uint8_t> bytes(room);
    bytes.resize(build(std::span<uint8_t>(bytes)));
    return bytes;
}

// One well-formed datagram of every type, from the codec.
inline std::vector<std::vector<uint8_t>> everyDatagram() {
    const mvPlayerImage player{1, 7, "Ann"};
    const mvPlayerInfo info;
    const std::vector<uint8_t> three{1, 2, 3};
    const std::array<uint8_t, 4> stamp{1, 2, 3, 4};
    const std::vector<std::string_view> args{"a", "bc"};
    std::vector<std::vector<uint8_t>> all{
        datagram(8, [](auto o) { return buildPing(o, PING_SERVER, 1); }),
        {PACKET_PONG, PING_CLIENT, 0, 0, 0, 0},
        datagram(33, [](auto o) { return buildJoin(o, "Ann"); }),
        datagram(200, [&](auto o) { return buildWelcome(o, "Ann", 7, std::span(&player, 1), "$a = 1;"); }),
        datagram(65, [](auto o) { return buildReject(o, "Server full"); }),
        datagram(64, [](auto o) { return buildChat(o, CHAT_ALL, 7, 0, "hello"); }),
        datagram(38, [&](auto o) { return buildPlayerJoined(o, player); }),
        datagram(5, [](auto o) { return buildPlayerLeft(o, 7); }),
        datagram(64, [&](auto o) { return buildStateUpdate(o, 3, 1.5f, std::vector<mvStateEntry>{{0, three}}); }),
        datagram(64, [&](auto o) { return buildControlsUpdate(o, std::vector<mvControlsEntry>{{0x10100, three}}); }),
        datagram(64, [&](auto o) { return buildPlayerInfo(o, std::span(&info, 1)); }),
        {PACKET_LEAVE},
        datagram(6, [](auto o) { return buildOpenChannel(o, 20, 0x10100); }),
        datagram(6, [](auto o) { return buildCloseChannel(o, 20, 0x10100); }),
        datagram(64, [](auto o) { return buildPerform(o, "$b = 2;"); }),
        datagram(64, [&](auto o) { return buildCommand(o, "kick", args); }),
        {PACKET_RELIABLE, 9, PACKET_PLAYER_LEFT, 7, 0, 0, 0},
        {PACKET_ACK, 1},
        datagram(5, [](auto o) { return buildInfoQuery(o, 1.0f); }),
        datagram(64, [&](auto o) { return buildInfoReply(o, 1, 2, 16, 3, stamp, "Arena"); }),
        datagram(7, [](auto o) { return buildMasterAdvert(o, 6789, 0x0100007F); }),
        {MASTER_LIST_REQUEST},
        {MASTER_WITHDRAW},
    };
    return all;
}

// Every proper prefix of every datagram (the malformed forms a reader must ignore), a nested
// carrier of each type and each type filled with its own byte far past its length.
inline std::vector<std::vector<uint8_t>> malformedDatagrams() {
    std::vector<std::vector<uint8_t>> bad;
    for (const auto& good : everyDatagram()) {
        for (size_t n = 1; n < good.size(); ++n) bad.emplace_back(good.begin(), good.begin() + n);
        bad.push_back({PACKET_RELIABLE, uint8_t(good[0] + 100), PACKET_RELIABLE, 1, good[0]});
        bad.push_back(std::vector<uint8_t>(good.size() + 300, good[0]));
    }
    return bad;
}
