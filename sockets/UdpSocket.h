// The IPv4 datagram socket, the one the network game uses. It binds a port from a range, can be
// connected to one peer, sends datagrams to a host text or an address, and on each readable event
// of its handler's select pass receives one datagram and hands it to OnRawData.
//
// Use: construct with the handler and the largest datagram to deliver; Bind (server) or Open /
// EnsureSocket (client) to get a handle; SocketHandler::Add; then SocketHandler::Select passes
// deliver datagrams to OnRawData, which a subclass overrides. Never SO_REUSEADDR: a taken port
// makes Bind move on to the next one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sockets/Socket.h"

class UdpSocket : public Socket {
public:
    UdpSocket(SocketHandler& handler, int32_t inputBufferSize);

    // Binds 0.0.0.0 at port, port+1, ... port+range (one attempt for a range below 1), never
    // past 65535; port holds the port bound or last tried. The handle, or -1 after a level-2
    // "bind" line, with the handle closed and close-and-delete set.
    int32_t Bind(uint16_t& port, int32_t range);
    // Connects to one peer (no packet is sent); only its datagrams arrive from then on.
    bool Open(uint32_t address, uint16_t port);
    bool Open(const std::string& host, uint16_t port);
    // Creates the handle when there is none.
    void EnsureSocket();

    void SendToBuf(const std::string& host, uint16_t port, const void* data, int32_t length, int32_t flags);
    void SendToBuf(uint32_t address, uint16_t port, const void* data, int32_t length, int32_t flags);
    void SendTo(const std::string& host, uint16_t port, const std::string& text, int32_t flags);
    void SendTo(uint32_t address, uint16_t port, const std::string& text, int32_t flags);
    // On the connected socket only.
    void SendBuf(const void* data, int32_t length, int32_t flags);
    void Send(const std::string& text, int32_t flags);

    // Receives one datagram. A longer one than the buffer is dropped with a "recvfrom" line.
    void OnRead() override;
    // One datagram, valid only during the call (the buffer is reused).
    virtual void OnRawData(const uint8_t* data, int32_t length, const mvSockAddr& from, int32_t fromLength);

    // The kernel's queue of datagrams not read yet, in bytes (capped by the system).
    void SetReceiveBuffer(int32_t bytes);
    void SetBroadcast(bool on);
    bool IsBroadcast();
    void SetMulticastTTL(int32_t ttl);
    int32_t GetMulticastTTL();
    void SetMulticastLoop(bool on);
    bool IsMulticastLoop();
    void AddMulticastMembership(const std::string& group, const std::string& local);
    void DropMulticastMembership(const std::string& group, const std::string& local);

    bool IsConnected() const { return m_connected; }
    int32_t GetInputBufferSize() const { return m_inputSize; }

private:
    // Creates the handle when there is none; false when that fails.
    bool CreateHandle();
    void SetIntOption(mvSockOpt option, int32_t value, const char* call);
    int32_t GetIntOption(mvSockOpt option, const char* call);
    void Membership(mvSockOpt option, const std::string& group, const std::string& local, const char* call);

    bool m_connected = false;
    std::unique_ptr<uint8_t[]> m_input;
    int32_t m_inputSize;
};
