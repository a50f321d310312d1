/*
 * Opens a UDP socket on the loopback address and keeps what arrives there. Data moves only when
 * pump() is called: Select() reads the waiting datagrams, Endpoint::OnRawData() copies each with
 * its sender, and the virtual receive() stores it. The fake master server overrides receive() to
 * store first and then reply through the same socket.
 */
#include "support/mvDatagramPeer.h"

#include <cstring>

#include "core/mvBinary.h"
#include "platform/mvNet.h"

mvDatagramPeer::mvDatagramPeer() : m_socket(m_handler, *this) {
    m_socket.EnsureSocket();
    // Port 0 lets the system pick a free port, so it has to be read back from the bound socket.
    netBind(m_socket.GetSocket(), makeSockAddr(loopback(), 0));
    mvSockAddr bound;
    netGetSockName(m_socket.GetSocket(), bound);
    m_port = netNtohs(bound.port);
    m_handler.Add(m_socket);
    // Add() alone does not register the socket; this pass without waiting does.
    m_handler.Select(0, 0);
}

mvDatagramPeer::~mvDatagramPeer() {
    if (m_socket.GetSocket() != INVALID_SOCKET) m_socket.Close();
}

uint32_t mvDatagramPeer::loopback() {
    const uint8_t dotted[4] = {127, 0, 0, 1};
    uint32_t address;
    std::memcpy(&address, dotted, 4);
    return address;
}

void mvDatagramPeer::pump() {
    while (m_handler.Select(0, 0) > 0) {}
}

void mvDatagramPeer::sendTo(uint32_t address, uint16_t port, const std::vector<uint8_t>& bytes) {
    m_socket.SendToBuf(address, port, bytes.data(), static_cast<int32_t>(bytes.size()), 0);
}

std::vector<mvDatagramPeer::Datagram> mvDatagramPeer::ofType(uint8_t type) const {
    std::vector<Datagram> out;
    for (const Datagram& d : received) {
        // An empty datagram is legal in UDP and has no type byte to compare.
        if (!d.bytes.empty() && d.bytes[0] == type) out.push_back(d);
    }
    return out;
}

void mvDatagramPeer::receive(const Datagram& datagram) { received.push_back(datagram); }

void mvDatagramPeer::Endpoint::OnRawData(const uint8_t* data, int32_t length, const mvSockAddr& from, int32_t) {
    m_peer.receive({from.address, netNtohs(from.port), std::vector<uint8_t>(data, data + length)});
}

std::vector<uint8_t> mvFakeMasterServer::advert(uint32_t address, uint16_t port) {
    std::vector<uint8_t> bytes(7);
    bytes[0] = 0x80;
    storeLittleEndian(&bytes[1], port);
    std::memcpy(&bytes[3], &address, 4);
    return bytes;
}

void mvFakeMasterServer::receive(const Datagram& datagram) {
    mvDatagramPeer::receive(datagram);
    // The whole datagram must be this one byte; a longer one that starts with 0x81 is stored but
    // not answered.
    if (datagram.bytes != std::vector<uint8_t>{0x81}) return;
    ++listRequests;
    if (adverts.empty()) {
        sendTo(datagram.address, datagram.port, {0x80});
        return;
    }
    for (const std::vector<uint8_t>& bytes : adverts) sendTo(datagram.address, datagram.port, bytes);
}
