// Test peers for the network roles, built on the codec only: a loopback datagram socket that
// records what it receives, unwraps reliable carriers (acknowledging them unless told not to)
// and sends raw datagrams. Everything stays on 127.0.0.1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/mvNetworkModule.h"
#include "net/mvProtocol.h"
#include "sockets/SocketHandler.h"
#include "sockets/UdpSocket.h"
#include "support/mvSocketTesting.h"

class mvTestPeer {
public:
    mvTestPeer() : m_socket(m_handler, *this) {
        m_port = 0;
        uint16_t port = freeLoopbackPort(MV_SOCK_DGRAM);
        m_socket.Bind(port, 0);
        m_port = port;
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
    uint8_t lastSequence = 0;

    // Messages of one type.
    std::vector<std::vector<uint8_t>> ofType(uint8_t type) const {
        std::vector<std::vector<uint8_t>> found;
        for (const auto& m : messages)
            if (!m.empty() && m[0] == type) found.push_back(m);
        return found;
    }
    size_t count(uint8_t type) const { return ofType(type).size(); }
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

// Datagram builders for tests, from the codec.
template <typename Build> std::vector<uint8_t> datagram(size_t room, Build build) {
    std::vector<uint8_t> bytes(room);
    bytes.resize(build(std::span<uint8_t>(bytes)));
    return bytes;
}
