/*
 * Passes UDP datagrams between clients and a server on the loopback address and injects faults on
 * the way. Clients send to m_socket; each gets a Relay socket of its own towards the server, so
 * the server sees separate senders and its replies find their client. Both directions meet in
 * relay(), which drops, copies or delays, then go through sendOrHold() to send(). Nothing moves
 * outside pump(), whose elapsed times add up to the clock that delays are measured against.
 */
#include "support/mvLoopbackProxy.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "net/mvProtocol.h"
#include "platform/mvNet.h"
#include "sockets/Socket.h"

namespace {
// The loopback address in network order.
uint32_t loopbackAddress() {
    const uint8_t dotted[4] = {127, 0, 0, 1};
    uint32_t address;
    std::memcpy(&address, dotted, 4);
    return address;
}
} // namespace

mvLoopbackProxy::mvLoopbackProxy(uint16_t serverPort, const Faults& faults)
    : m_faults(faults), m_random(faults.seed), m_socket(m_handler, *this, 0, 0), m_serverPort(serverPort),
      m_loopback(loopbackAddress()) {
    m_port = m_socket.bindLoopback();
}

mvLoopbackProxy::~mvLoopbackProxy() {
    for (auto& [client, relay] : m_relays)
        if (relay->GetSocket() != INVALID_SOCKET) relay->Close();
    if (m_socket.GetSocket() != INVALID_SOCKET) m_socket.Close();
}

uint16_t mvLoopbackProxy::Relay::bindLoopback() {
    EnsureSocket();
    netBind(GetSocket(), makeSockAddr(m_proxy.m_loopback, 0));
    mvSockAddr bound;
    netGetSockName(GetSocket(), bound);
    // Registered at the next pass: a relay is made while a pass reads.
    m_proxy.m_handler.Add(*this);
    return netNtohs(bound.port);
}

void mvLoopbackProxy::Relay::OnRawData(const uint8_t* data, int32_t length, const mvSockAddr& from, int32_t) {
    const uint16_t fromPort = netNtohs(from.port);
    // A relay made for a client has that client's port, so whatever reaches it counts as the
    // server's. The front socket has port 0 and must look at the sender; what the server sends
    // there goes to the client heard last.
    if (m_port != 0)
        m_proxy.fromServer(data, length, m_address, m_port);
    else if (from.address == m_proxy.m_loopback && fromPort == m_proxy.m_serverPort)
        m_proxy.fromServer(data, length, m_proxy.m_clientAddress, m_proxy.m_clientPort);
    else
        m_proxy.fromClient(data, length, from.address, fromPort);
}

uint8_t mvLoopbackProxy::kindOf(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return 0;
    // A reliable packet carries the kind of its content at index 2, so {PACKET_RELIABLE, x, 5} is
    // of kind 5. With two bytes or fewer, the first byte counts.
    return bytes[0] == PACKET_RELIABLE && bytes.size() > 2 ? bytes[2] : bytes[0];
}

void mvLoopbackProxy::fromClient(const uint8_t* data, int32_t length, uint32_t address, uint16_t port) {
    m_clientAddress = address;
    m_clientPort = port;
    // The lookup inserts an empty entry for a new client, filled just below; later datagrams reuse
    // the same socket and so keep the same port towards the server.
    std::unique_ptr<Relay>& relay = m_relays[{address, port}];
    if (!relay) {
        relay = std::make_unique<Relay>(m_handler, *this, address, port);
        relay->bindLoopback();
    }
    this->relay({relay.get(), m_loopback, m_serverPort, std::vector<uint8_t>(data, data + length)});
}

void mvLoopbackProxy::fromServer(const uint8_t* data, int32_t length, uint32_t address, uint16_t port) {
    // Port 0 is no destination: the datagram is neither recorded nor counted.
    if (port == 0) return;
    std::vector<uint8_t> bytes(data, data + length);
    // Recorded before any fault applies, so lastFromServer() also returns datagrams that are then
    // dropped. The copy must precede the move below.
    m_lastFromServer[kindOf(bytes)] = bytes;
    relay({&m_socket, address, port, std::move(bytes)});
}

void mvLoopbackProxy::forgeFromClient(const std::vector<uint8_t>& bytes) {
    auto relay = m_relays.find({m_clientAddress, m_clientPort});
    // Sent from the client's own relay, so the server takes it for that client. It skips loss,
    // delay and holding; if no client is known, nothing is sent.
    if (relay != m_relays.end()) send({relay->second.get(), m_loopback, m_serverPort, bytes});
}

std::vector<uint8_t> mvLoopbackProxy::lastFromServer(uint8_t kind) const {
    auto found = m_lastFromServer.find(kind);
    return found == m_lastFromServer.end() ? std::vector<uint8_t>{} : found->second;
}

void mvLoopbackProxy::relay(Datagram datagram) {
    if (chance(m_faults.lossPercent)) {
        ++m_dropped;
        return;
    }
    const bool twice = chance(m_faults.duplicatePercent);
    const auto kind = m_kinds.find(kindOf(datagram.bytes));
    const KindFaults faults = kind == m_kinds.end() ? KindFaults{} : kind->second;
    // The kind's fixed delay and the random one add up: at clock 2.0, with 0.5 and a drawn 0.25,
    // the datagram is due at 2.75.
    float wait = faults.delay;
    if (m_faults.maxDelay > 0)
        wait += std::uniform_real_distribution<float>(m_faults.minDelay, m_faults.maxDelay)(m_random);
    datagram.due = m_clock + wait;
    // This copy is independent of the random duplicate below; with both, three datagrams go out.
    // Each draws its own chance of being reordered.
    if (faults.duplicate) {
        Datagram copy = datagram;
        copy.due += faults.copyDelay;
        sendOrHold(copy);
    }
    sendOrHold(datagram);
    if (twice) sendOrHold(datagram);
}

void mvLoopbackProxy::sendOrHold(Datagram datagram) {
    // A delayed datagram leaves straight from pump() once due, without a draw for reordering.
    if (datagram.due > m_clock) {
        m_delayed.push_back(datagram);
        return;
    }
    if (!chance(m_faults.reorderPercent)) {
        send(datagram);
        return;
    }
    // The remainder gives 0 to maxHeldPasses inclusive: a limit of 3 allows 0, 1, 2 or 3.
    if (m_faults.maxHeldPasses > 0) datagram.passes = m_random() % (m_faults.maxHeldPasses + 1);
    m_held.push_back(datagram);
}

void mvLoopbackProxy::send(const Datagram& datagram) {
    ++m_forwarded;
    datagram.via->SendToBuf(datagram.address, datagram.port, datagram.bytes.data(),
                            static_cast<int32_t>(datagram.bytes.size()), 0);
}

void mvLoopbackProxy::pump(float elapsed) {
    // The clock moves first, so datagrams read in this pass get their due time from the new value.
    m_clock += elapsed;
    while (m_handler.Select(0, 0) > 0) {}
    // Delayed datagrams leave in the order they became due.
    std::vector<Datagram> delayed;
    // Emptying the member first lets the loop put back what is not due yet. The stable sort keeps
    // arrival order among equal due times.
    delayed.swap(m_delayed);
    std::stable_sort(delayed.begin(), delayed.end(), [](const Datagram& a, const Datagram& b) { return a.due < b.due; });
    for (Datagram& datagram : delayed) {
        if (datagram.due <= m_clock)
            send(datagram);
        else
            m_delayed.push_back(datagram);
    }
    // Held datagrams go last, behind those this pass has already forwarded, which is what changes
    // the order. One held with passes 2 waits through two pumps and leaves in the third; with 0 it
    // leaves in this one.
    std::vector<Datagram> held;
    held.swap(m_held);
    for (Datagram& datagram : held) {
        if (datagram.passes == 0) {
            send(datagram);
        } else {
            --datagram.passes;
            m_held.push_back(datagram);
        }
    }
}
