// Datagram sockets: binding from a port range, connecting, sending and receiving.
#include "sockets/UdpSocket.h"

#include <algorithm>
#include <cstring>

#include "sockets/SocketHandler.h"

// Wraps one datagram handle that is created on first need: binding, connecting and sending to an
// address go through CreateHandle, while the option calls and SendBuf use whatever handle is
// there. Sending by host text converts the host and then joins the address path; the text variants
// only pass on pointer and size. Incoming datagrams land in one buffer allocated at construction
// and go from OnRead to OnRawData. Failures are logged with the network error; a failed bind or
// connect also marks the socket for closing and deletion.
UdpSocket::UdpSocket(SocketHandler& handler, int32_t inputBufferSize)
    : Socket(handler), m_inputSize(std::max(inputBufferSize, 0))
{
    // Allocated in the body because m_input is declared before m_inputSize and would be
    // initialized before the size is known. A negative size was clamped to 0, since the cast would
    // turn it into a huge one.
    m_input = std::make_unique<uint8_t[]>(static_cast<size_t>(m_inputSize));
}

bool UdpSocket::CreateHandle()
{
    // An existing handle is kept, so repeated calls do not lose a binding or connection.
    if (GetSocket() != INVALID_SOCKET)
        return true;
    const int32_t handle = CreateSocket(MV_SOCK_DGRAM, "udp");
    if (handle == INVALID_SOCKET)
        return false;
    SetSocket(handle);
    return true;
}

void UdpSocket::EnsureSocket()
{
    CreateHandle();
}

int32_t UdpSocket::Bind(uint16_t& port, int32_t range)
{
    if (!CreateHandle())
        return -1;
    // With port 5000 and range 2 the attempts are 5000, 5001 and 5002; the third failure takes
    // range to -1 and ends the loop. Any bind error moves on to the next port, not only a taken
    // one.
    while (netBind(GetSocket(), makeSockAddr(0, port)) == SOCKET_ERROR) {
        --range;
        // Port 65535 is the last: one more would wrap to 0, which binds any free port.
        if (range < 0 || port == 65535) {
            // The error code is fetched before anything else runs, because a later network call
            // could replace it.
            const int32_t err = netLastError();
            LogError("bind", err, WinsockErrorText(err), 2);
            SetCloseAndDelete(true);
            Close();
            return -1;
        }
        ++port;
    }
    return GetSocket();
}

bool UdpSocket::Open(uint32_t address, uint16_t port)
{
    if (!CreateHandle())
        return false;
    if (netConnect(GetSocket(), makeSockAddr(address, port)) == SOCKET_ERROR) {
        const int32_t err = netLastError();
        LogError("connect", err, WinsockErrorText(err), 2);
        SetCloseAndDelete(true);
        return false;
    }
    m_connected = true;
    return true;
}

bool UdpSocket::Open(const std::string& host, uint16_t port)
{
    if (!CreateHandle())
        return false;
    uint32_t address = 0;
    // A host that does not convert leaves the new handle open and the socket unmarked, so the
    // caller may try again.
    if (!u2ip(host, address))
        return false;
    return Open(address, port);
}

void UdpSocket::SendToBuf(const std::string& host, uint16_t port, const void* data, int32_t length,
                          int32_t flags)
{
    if (!CreateHandle())
        return;
    uint32_t address = 0;
    // When the host does not convert, nothing is sent and the caller gets no result to check.
    if (u2ip(host, address))
        SendToBuf(address, port, data, length, flags);
}

void UdpSocket::SendToBuf(uint32_t address, uint16_t port, const void* data, int32_t length, int32_t flags)
{
    // A client can send without Bind; the system then picks the local port at the first send.
    if (!CreateHandle())
        return;
    // A failed send is only logged: the datagram is lost, and the socket stays usable for the next
    // one.
    if (netSendTo(GetSocket(), data, length, flags, makeSockAddr(address, port)) == SOCKET_ERROR) {
        const int32_t err = netLastError();
        LogError("sendto", err, WinsockErrorText(err), 1);
    }
}

void UdpSocket::SendTo(const std::string& host, uint16_t port, const std::string& text, int32_t flags)
{
    // The length comes from size(), so zero bytes inside the text are sent as well.
    SendToBuf(host, port, text.data(), static_cast<int32_t>(text.size()), flags);
}

void UdpSocket::SendTo(uint32_t address, uint16_t port, const std::string& text, int32_t flags)
{
    SendToBuf(address, port, text.data(), static_cast<int32_t>(text.size()), flags);
}

void UdpSocket::SendBuf(const void* data, int32_t length, int32_t flags)
{
    // Only a successful Open sets the flag; a bound but unconnected socket has no peer to send to
    // and must use SendTo or SendToBuf.
    if (!m_connected) {
        LogError("SendBuf", 0, "not connected", 1);
        return;
    }
    if (netSend(GetSocket(), data, length, flags) == SOCKET_ERROR) {
        const int32_t err = netLastError();
        LogError("send", err, WinsockErrorText(err), 1);
    }
}

void UdpSocket::Send(const std::string& text, int32_t flags)
{
    SendBuf(text.data(), static_cast<int32_t>(text.size()), flags);
}

void UdpSocket::OnRead()
{
    mvSockAddr from;
    int32_t fromLength = MV_SOCKADDR_SIZE;
    const int32_t n = netRecvFrom(GetSocket(), m_input.get(), m_inputSize, 0, from, fromLength);
    // Only an error stops here. A result of 0 is an empty datagram, which is valid in UDP and is
    // passed on with length 0.
    if (n == SOCKET_ERROR) {
        const int32_t err = netLastError();
        LogError("recvfrom", err, WinsockErrorText(err), 1);
        return;
    }
    // This is only noted in the log; the datagram is still delivered.
    if (fromLength != MV_SOCKADDR_SIZE)
        LogError("recvfrom", 0, "unexpected address struct size", 0);
    OnRawData(m_input.get(), n, from, fromLength);
}

void UdpSocket::OnRawData(const uint8_t*, int32_t, const mvSockAddr&, int32_t) {}

void UdpSocket::SetIntOption(mvSockOpt option, int32_t value, const char* call)
{
    // No handle is created here, so Bind, Open or EnsureSocket must come before any option call.
    if (netSetSockOpt(GetSocket(), option, &value, sizeof value) == SOCKET_ERROR) {
        const int32_t err = netLastError();
        LogError(call, err, WinsockErrorText(err), 0);
    }
}

int32_t UdpSocket::GetIntOption(mvSockOpt option, const char* call)
{
    int32_t value = 0;
    int32_t length = sizeof value;
    if (netGetSockOpt(GetSocket(), option, &value, length) == SOCKET_ERROR) {
        const int32_t err = netLastError();
        LogError(call, err, WinsockErrorText(err), 0);
        // A failed query looks like a real 0 to the caller: IsBroadcast and IsMulticastLoop then
        // answer false.
        return 0;
    }
    return value;
}

void UdpSocket::SetReceiveBuffer(int32_t bytes)
{
    SetIntOption(mvSockOpt::ReceiveBuffer, bytes, "SetReceiveBuffer");
}

void UdpSocket::SetBroadcast(bool on)
{
    SetIntOption(mvSockOpt::Broadcast, on ? 1 : 0, "SetBroadcast");
}

bool UdpSocket::IsBroadcast()
{
    return GetIntOption(mvSockOpt::Broadcast, "IsBroadcast") != 0;
}

void UdpSocket::SetMulticastTTL(int32_t ttl)
{
    SetIntOption(mvSockOpt::MulticastTtl, ttl, "SetMulticastTTL");
}

int32_t UdpSocket::GetMulticastTTL()
{
    return GetIntOption(mvSockOpt::MulticastTtl, "GetMulticastTTL");
}

void UdpSocket::SetMulticastLoop(bool on)
{
    SetIntOption(mvSockOpt::MulticastLoop, on ? 1 : 0, "SetMulticastLoop");
}

bool UdpSocket::IsMulticastLoop()
{
    return GetIntOption(mvSockOpt::MulticastLoop, "IsMulticastLoop") != 0;
}

void UdpSocket::Membership(mvSockOpt option, const std::string& group, const std::string& local,
                           const char* call)
{
    uint32_t request[2] = {0, 0};
    // A group that does not convert ends the call before any option is set.
    if (!u2ip(group, request[0]))
        return;
    // An interface text that does not convert repeats the group address.
    request[1] = request[0];
    u2ip(local, request[1]);
    // The option value is two addresses side by side, the group first and the local interface
    // second.
    if (netSetSockOpt(GetSocket(), option, request, sizeof request) == SOCKET_ERROR) {
        const int32_t err = netLastError();
        LogError(call, err, WinsockErrorText(err), 0);
    }
}

void UdpSocket::AddMulticastMembership(const std::string& group, const std::string& local)
{
    Membership(mvSockOpt::AddMembership, group, local, "AddMulticastMembership");
}

void UdpSocket::DropMulticastMembership(const std::string& group, const std::string& local)
{
    Membership(mvSockOpt::DropMembership, group, local, "DropMulticastMembership");
}
