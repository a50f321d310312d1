// A UDP relay on 127.0.0.1 between one server port and its clients, with seeded faults: datagrams
// are lost, duplicated, held back behind later ones or delayed, all of them or those of one kind.
// Each client address gets a relay socket of its own toward the server, so the server tells the
// clients (and one client's ports) apart as it would without the proxy. It never runs by
// itself: the test's loop calls pump(), which also moves the proxy's clock, so one seed gives one
// result. Datagrams that reach the proxy's own port from the server go to the last client that
// sent through it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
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
        // Every datagram waits a time drawn evenly from this range, in seconds of the clock.
        float minDelay = 0;
        float maxDelay = 0;
    };
    // What happens to the datagrams of one kind: the type byte, a reliable carrier's inner type.
    struct KindFaults {
        float delay = 0;           // seconds added to the wait
        bool duplicate = false;    // a second copy follows
        float copyDelay = 0;       // seconds the copy waits beyond the first
    };

    mvLoopbackProxy(uint16_t serverPort, const Faults& faults);
    ~mvLoopbackProxy();
    mvLoopbackProxy(const mvLoopbackProxy&) = delete;
    mvLoopbackProxy& operator=(const mvLoopbackProxy&) = delete;

    uint16_t port() const { return m_port; }
    // Where the server's datagrams to the proxy's own port go before a client has sent any.
    void setClient(uint32_t address, uint16_t port) {
        m_clientAddress = address;
        m_clientPort = port;
    }
    // From now on (100: a blackout).
    void setLossPercent(uint32_t percent) { m_faults.lossPercent = percent; }
    // For datagrams of this kind that reach the proxy from now on.
    void setKind(uint8_t kind, const KindFaults& faults) { m_kinds[kind] = faults; }
    // The kind of a datagram: its type byte, or a carrier's inner type.
    static uint8_t kindOf(const std::vector<uint8_t>& bytes);
    // Moves the clock by elapsed seconds, reads every datagram waiting and forwards what the
    // faults let through and what became due; held datagrams go out after those of the same pass
    // or of a later one (maxHeldPasses).
    void pump(float elapsed = 0);

    // Sends bytes to the server at once, past every fault, from the relay of the client that sent
    // last: a datagram forged from that client's own address and port.
    void forgeFromClient(const std::vector<uint8_t>& bytes);
    // The last datagram of this kind that the server sent toward a client; empty before one.
    std::vector<uint8_t> lastFromServer(uint8_t kind) const;

    uint32_t forwarded() const { return m_forwarded; }
    uint32_t dropped() const { return m_dropped; }
    // Client addresses that sent through the proxy (each has its relay toward the server).
    size_t clientCount() const { return m_relays.size(); }

private:
    class Relay : public UdpSocket {
    public:
        // client: where the server's datagrams to this relay go; 0 for the proxy's own port.
        Relay(SocketHandler& handler, mvLoopbackProxy& proxy, uint32_t address, uint16_t port)
            : UdpSocket(handler, 16384), m_proxy(proxy), m_address(address), m_port(port) {}
        void OnRawData(const uint8_t* data, int32_t length, const mvSockAddr& from, int32_t) override;
        uint16_t bindLoopback();

    private:
        mvLoopbackProxy& m_proxy;
        uint32_t m_address;
        uint16_t m_port;
    };
    struct Datagram {
        Relay* via;  // the socket it leaves from
        uint32_t address;
        uint16_t port;
        std::vector<uint8_t> bytes;
        uint32_t passes = 0;  // further passes to wait while held
        float due = 0;        // clock time it may leave at
    };

    void fromClient(const uint8_t* data, int32_t length, uint32_t address, uint16_t port);
    void fromServer(const uint8_t* data, int32_t length, uint32_t address, uint16_t port);
    void relay(Datagram datagram);
    bool chance(uint32_t percent) { return m_random() % 100 < percent; }
    void send(const Datagram& datagram);
    // Each copy of a duplicated datagram is held back or sent on its own.
    void sendOrHold(Datagram datagram);

    Faults m_faults;
    std::map<uint8_t, KindFaults> m_kinds;
    std::map<uint8_t, std::vector<uint8_t>> m_lastFromServer;
    std::mt19937 m_random;
    SocketHandler m_handler;
    Relay m_socket;
    uint16_t m_port = 0;
    uint16_t m_serverPort;
    uint32_t m_loopback;
    uint32_t m_clientAddress = 0;
    uint16_t m_clientPort = 0;
    // One relay toward the server per client address and port.
    std::map<std::pair<uint32_t, uint16_t>, std::unique_ptr<Relay>> m_relays;
    std::vector<Datagram> m_held;
    std::vector<Datagram> m_delayed;
    float m_clock = 0;
    uint32_t m_forwarded = 0;
    uint32_t m_dropped = 0;
};
