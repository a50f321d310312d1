// The parked client connection.
#include "sockets/PoolSocket.h"

// Parks an open connection in a client socket and closes it if data arrives. The source still
// names the same handle, so its destructor closes that handle unless retain is set.
PoolSocket::PoolSocket(SocketHandler& handler, Socket& source) : Socket(handler)
{
    CopyConnection(source);
    SetIsClient();
}

void PoolSocket::OnRead()
{
    LogError("OnRead", 0, "data on hibernating socket", 2);
    SetCloseAndDelete(true);
}
