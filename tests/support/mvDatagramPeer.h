// Loopback UDP peers for the network game's tests. mvDatagramPeer is a socket on 127.0.0.1 that
// keeps every datagram it receives and sends what a test tells it to; mvFakeMasterServer is the
// master server that the engine does not contain: it answers MASTER_LIST_REQUEST with the adverts
// a test configures (one datagram each) or with the single byte 0x80, and keeps the ADVERT and
// WITHDRAW datagrams that servers send. Neither runs by itself: the test's loop calls pump().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sockets/SocketHandler.h"
#include "sockets/UdpSocket.h"

class mvDatagramPeer {
public:
    struct Datagram {
        uint32_t address = 0;  // network order
        uint16_t port = 0;     // host order
        std::vector<uint8_t> bytes;
    };

    mvDatagramPeer();
    virtual ~mvDatagramPeer();
    mvDatagramPeer(const mvDatagramPeer&) = delete;
    mvDatagramPeer& operator=(const mvDatagramPeer&) = delete;

    uint16_t port() const { return m_port; }
    static uint32_t loopback();

    // Reads every datagram waiting now.
    void pump();
    void sendTo(uint32_t address, uint16_t port, const std::vector<uint8_t>& bytes);
    void sendTo(uint16_t port, const std::vector<uint8_t>& bytes) { sendTo(loopback(), port, bytes); }

    // Everything received, in order.
    std::vector<Datagram> received;
    // The received datagrams whose first byte is type.
    std::vector<Datagram> ofType(uint8_t type) const;

protected:
    virtual void receive(const Datagram& datagram);

private:
    class Endpoint : public UdpSocket {
    public:
        Endpoint(SocketHandler& handler, mvDatagramPeer& peer) : UdpSocket(handler, 16384), m_peer(peer) {}
        void OnRawData(const uint8_t* data, int32_t length, const mvSockAddr& from, int32_t) override;

    private:
        mvDatagramPeer& m_peer;
    };

    SocketHandler m_handler;
    Endpoint m_socket;
    uint16_t m_port = 0;
};

class mvFakeMasterServer : public mvDatagramPeer {
public:
    // A 7-byte advert of a server at address:port.
    static std::vector<uint8_t> advert(uint32_t address, uint16_t port);

    // Answers to each list request, one datagram each; none: the single byte 0x80.
    std::vector<std::vector<uint8_t>> adverts;
    uint32_t listRequests = 0;

protected:
    void receive(const Datagram& datagram) override;
};
