// A parked client connection: it holds an open stream handle in its handler until the next open
// to the same destination takes it over, or closes it when anything arrives on it.
#pragma once

#include "sockets/Socket.h"

class PoolSocket : public Socket {
public:
    // Takes over source's handle, type, protocol, destination and peer record.
    PoolSocket(SocketHandler& handler, Socket& source);
    void OnRead() override;
};
