// A connection of the local resolver's line protocol. As a client (with a requester) it sends
// "gethostbyname <host>" and hands the first "A:" answer to the requester's OnResolved; as the
// server side (accepted) it reads the query, detaches, and answers from its own handler.
#pragma once

#include <cstdint>
#include <string>

#include "sockets/TcpSocket.h"

class ResolvSocket : public TcpSocket {
public:
    explicit ResolvSocket(SocketHandler& handler, Socket* requester = nullptr);
    ~ResolvSocket() override;

    void OnConnect() override;
    void OnAccept() override;
    void OnLine(const std::string& line) override;
    void OnDetached() override;

    void SetId(int32_t id) { m_resolvId = id; }
    int32_t GetId() const { return m_resolvId; }
    void SetHost(const std::string& host) { m_resolvHost = host; }
    void SetPort(uint16_t port) { m_resolvPort = port; }
    Socket* GetRequester() const { return m_requester; }
    bool IsServer() const { return m_server; }

private:
    friend class SocketHandler;

    std::string m_query;
    std::string m_data;
    bool m_server = false;
    Socket* m_requester;
    int32_t m_resolvId = 0;
    std::string m_resolvHost;
    uint16_t m_resolvPort = 0;
};
