// A loopback socket for fuzz targets of the network roles: every datagram they send to it goes
// through a check, which traps on what a role must never send.
#pragma once

#include <cstdint>
#include <vector>

#include "net/mvNetworkModule.h"
#include "sockets/SocketHandler.h"
#include "sockets/UdpSocket.h"

class mvFuzzCapture : public UdpSocket {
public:
    using Check = void (*)(const uint8_t* data, int32_t length);

    // Binds the first free port from firstPort on and registers with handler.
    mvFuzzCapture(SocketHandler& handler, uint16_t firstPort, Check check)
        : UdpSocket(handler, 16384), m_handler(handler), m_check(check)
    {
        port = firstPort;
        Bind(port, 400);
        handler.Add(*this);
        handler.Select(0, 0);
    }
    void OnRawData(const uint8_t* data, int32_t length, const mvSockAddr& from, int32_t) override {
        if (sourcePort != 0 && netNtohs(from.port) != sourcePort) return;
        m_check(data, length);
    }

    // Delivers everything sent so far.
    void drain() {
        while (m_handler.Select(0, 0) > 0) {}
    }

    uint16_t port = 0;
    // When set, only datagrams from this port are checked: a stray loopback datagram of another
    // process says nothing about the role under test.
    uint16_t sourcePort = 0;

private:
    SocketHandler& m_handler;
    Check m_check;
};

// Hands one datagram to a role, as its socket would.
inline void feedDatagram(mvNetworkModule& module, const std::vector<uint8_t>& bytes, const mvNetAddress& from) {
    if (!bytes.empty()) module.onPacket(bytes[0], bytes.data(), int32_t(bytes.size()), from);
}
