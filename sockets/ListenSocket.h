// A listening stream socket that accepts connections as sockets of type T (T is constructed
// with the handler; a prototype T whose Create gives a T makes the accepted sockets instead).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sockets/Socket.h"
#include "sockets/SocketHandler.h"

template <class T>
class ListenSocket : public Socket {
public:
    explicit ListenSocket(SocketHandler& handler)
        : Socket(handler), m_creator(std::make_unique<T>(handler))
    {
        std::unique_ptr<Socket> made(m_creator->Create());
        m_hasCreate = dynamic_cast<T*>(made.get()) != nullptr;
    }

    // Binds host (0.0.0.0 when it does not convert) and port and listens: 0 or -1. Port 0 takes
    // a free port, which GetPort then gives.
    int32_t Bind(const std::string& host, uint16_t port, int32_t backlog)
    {
        uint32_t address = 0;
        u2ip(host, address);
        const int32_t handle = CreateSocket(MV_SOCK_STREAM, "");
        if (handle == INVALID_SOCKET)
            return -1;
        if (netBind(handle, makeSockAddr(address, port)) == SOCKET_ERROR)
            return Fail(handle, "bind");
        if (netListen(handle, backlog) == SOCKET_ERROR)
            return Fail(handle, "listen");
        mvSockAddr bound;
        m_port = port != 0 || netGetSockName(handle, bound) == SOCKET_ERROR ? port : netNtohs(bound.port);
        m_depth = backlog;
        SetSocket(handle);
        return 0;
    }

    uint16_t GetPort() override { return m_port; }
    int32_t GetDepth() const { return m_depth; }

    // Accepts one connection.
    void OnRead() override
    {
        mvSockAddr peer;
        int32_t peerLength = MV_SOCKADDR_SIZE;
        const int32_t accepted = netAccept(GetSocket(), peer, peerLength);
        if (accepted == INVALID_SOCKET) {
            const int32_t err = netLastError();
            LogError("accept", err, WinsockErrorText(err), 1);
            return;
        }
        Socket* made = m_hasCreate ? m_creator->Create() : nullptr;
        Socket* socket = made != nullptr ? made : new T(Handler());
        socket->SetParent(this);
        socket->SetSocket(accepted);
        socket->SetNonblocking(true);
        socket->SetRemoteAddress(peer, peerLength);
        socket->Init();
        // A socket the handler refuses is closed here rather than kept by nobody.
        if (!Handler().Add(*socket)) {
            delete socket;
            return;
        }
        socket->SetDeleteByHandler(true);
        if (!Handler().OkToAccept()) {
            LogError("accept", -1, "Not OK to accept", 2);
            socket->SetCloseAndDelete(true);
        } else if (socket->NegotiateMode()) {
            socket->OnNegotiateAccept();
        } else {
            socket->OnAccept();
        }
    }

private:
    int32_t Fail(int32_t handle, const char* call)
    {
        const int32_t err = netLastError();
        LogError(call, err, WinsockErrorText(err), 2);
        netCloseSocket(handle);
        return -1;
    }

    uint16_t m_port = 0;
    int32_t m_depth = 0;
    std::unique_ptr<T> m_creator;
    bool m_hasCreate = false;
};
