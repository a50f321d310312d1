#include "support/mvLoopbackProxy.h"

#include <cstring>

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
    : m_faults(faults), m_random(faults.seed), m_socket(m_handler, *this), m_serverPort(serverPort),
      m_loopback(loopbackAddress()) {
    m_socket.EnsureSocket();
    netBind(m_socket.GetSocket(), makeSockAddr(m_loopback, 0));
    mvSockAddr bound;
    netGetSockName(m_socket.GetSocket(), bound);
    m_port = netNtohs(bound.port);
    m_handler.Add(m_socket);
    m_handler.Select(0, 0);
}

mvLoopbackProxy::~mvLoopbackProxy() {
    if (m_socket.GetSocket() != INVALID_SOCKET) m_socket.Close();
}

void mvLoopbackProxy::Relay::OnRawData(const uint8_t* data, int32_t length, const mvSockAddr& from, int32_t) {
    m_proxy.receive(data, length, from);
}

void mvLoopbackProxy::receive(const uint8_t* data, int32_t length, const mvSockAddr& from) {
    Datagram datagram{m_loopback, m_serverPort, std::vector<uint8_t>(data, data + length), 0};
    const uint16_t fromPort = netNtohs(from.port);
    if (from.address == m_loopback && fromPort == m_serverPort) {
        if (m_clientPort == 0) return;
        datagram.address = m_clientAddress;
        datagram.port = m_clientPort;
    } else {
        m_clientAddress = from.address;
        m_clientPort = fromPort;
    }
    if (chance(m_faults.lossPercent)) {
        ++m_dropped;
        return;
    }
    const bool twice = chance(m_faults.duplicatePercent);
    sendOrHold(datagram);
    if (twice) sendOrHold(datagram);
}

void mvLoopbackProxy::sendOrHold(Datagram datagram) {
    if (!chance(m_faults.reorderPercent)) {
        send(datagram);
        return;
    }
    if (m_faults.maxHeldPasses > 0) datagram.passes = m_random() % (m_faults.maxHeldPasses + 1);
    m_held.push_back(datagram);
}

void mvLoopbackProxy::send(const Datagram& datagram) {
    ++m_forwarded;
    m_socket.SendToBuf(datagram.address, datagram.port, datagram.bytes.data(),
                       static_cast<int32_t>(datagram.bytes.size()), 0);
}

void mvLoopbackProxy::pump() {
    while (m_handler.Select(0, 0) > 0) {}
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
