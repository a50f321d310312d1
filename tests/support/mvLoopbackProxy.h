// A UDP relay on 127.0.0.1 between one server port and its clients, with seeded faults: datagrams
// are lost, duplicated or held back behind later ones. It never runs by itself: the test's loop
// calls pump(), so one seed gives one result. Datagrams from the server go to the last client
// that sent through the proxy.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "sockets/SocketHandler.h"
#include "sockets/UdpSocket.h"

class mvLoopbackProxy {
public:
    struct Faults {
        uint32_t seed = 1;
        uint32_t lossPercent = 0;
        uint32_t duplicatePercent = 0;
        uint32_t reorderPercent = 0;
        // A held datagram waits for 0 to this many further passes (0: the end of its own pass).
        uint32_t maxHeldPasses = 0;
    };

    mvLoopbackProxy(uint16_t serverPort, const Faults& faults);
    ~mvLoopbackProxy();
    mvLoopbackProxy(const mvLoopbackProxy&) = delete;
    mvLoopbackProxy& operator=(const mvLoopbackProxy&) = delete;

    uint16_t port() const { return m_port; }
    // Where the server's datagrams go before a client has sent any.
    void setClient(uint32_t address, uint16_t port) {
        m_clientAddress = address;
        m_clientPort = port;
    }
    // From now on (100: a blackout).
    void setLossPercent(uint32_t percent) { m_faults.lossPercent = percent; }
    // Reads every datagram waiting, forwards what the faults let through; held datagrams go out
    // after those of the same pass or of a later one (maxHeldPasses).
    void pump();

    uint32_t forwarded() const { return m_forwarded; }
    uint32_t dropped() const { return m_dropped; }

private:
    class Relay : public UdpSocket {
    public:
        Relay(SocketHandler& handler, mvLoopbackProxy& proxy) : UdpSocket(handler, 16384), m_proxy(proxy) {}
        void OnRawData(const uint8_t* data, int32_t length, const mvSockAddr& from, int32_t) override;

    private:
        mvLoopbackProxy& m_proxy;
    };
    struct Datagram {
        uint32_t address;
        uint16_t port;
        std::vector<uint8_t> bytes;
        uint32_t passes = 0;  // further passes to wait while held
    };

    void receive(const uint8_t* data, int32_t length, const mvSockAddr& from);
    bool chance(uint32_t percent) { return m_random() % 100 < percent; }
    void send(const Datagram& datagram);
    // Each copy of a duplicated datagram is held back or sent on its own.
    void sendOrHold(Datagram datagram);

    Faults m_faults;
    std::mt19937 m_random;
    SocketHandler m_handler;
    Relay m_socket;
    uint16_t m_port = 0;
    uint16_t m_serverPort;
    uint32_t m_loopback;
    uint32_t m_clientAddress = 0;
    uint16_t m_clientPort = 0;
    std::vector<Datagram> m_held;
    uint32_t m_forwarded = 0;
    uint32_t m_dropped = 0;
};
