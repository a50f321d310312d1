// The socket base: handle life, hooks' base behaviour, address conversion.
#include "sockets/Socket.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "sockets/SocketHandler.h"
#include "sockets/Thread.h"
#include "sockets/Tokenizer.h"

namespace {

// Start-up of the socket library before the first socket call, clean-up at exit.
struct WinsockInit {
    WinsockInit() { netStartup(); }
    ~WinsockInit() { netCleanup(); }
};
const WinsockInit winsockInit;

} // namespace

std::string WinsockErrorText(int32_t code)
{
    return "Winsock error code: " + std::to_string(code);
}

// The SOCKS4 settings are copied, so a later change in the handler does not reach sockets already
// made.
Socket::Socket(SocketHandler& handler)
    : m_handler(handler), m_socks4Host(handler.GetSocks4Host()), m_socks4Port(handler.GetSocks4Port()),
      m_socks4Userid(handler.GetSocks4Userid())
{
}

Socket::~Socket()
{
    if (m_servedBy != nullptr)
        m_servedBy->Forget(*this);
    m_handler.ForgetRequester(*this);
    // A retained handle is left open because another socket now uses it. The call names
    // Socket::Close since the derived parts are already destroyed here.
    if (m_socket != INVALID_SOCKET && !m_retain)
        Socket::Close();
    // A released thread belongs to the handler that runs it.
    if (m_detachThread != nullptr && !m_detachThread->IsReleased())
        delete m_detachThread;
}

// Null tells ListenSocket that the prototype makes no sockets, and it then constructs a T itself.
Socket* Socket::Create() { return nullptr; }
void Socket::Init() {}
void Socket::OnRead() {}
void Socket::OnWrite() {}
void Socket::OnDelete() {}
void Socket::OnConnect() {}
void Socket::OnAccept() {}
void Socket::OnLine(const std::string&) {}
void Socket::OnNegotiated() {}
void Socket::OnConnectFailed() {}
void Socket::OnNegotiateConnect() {}
void Socket::OnNegotiateAccept() {}
void Socket::ReadLine() {}
bool Socket::Negotiate() { return false; }
bool Socket::NegotiatePending() { return false; }
void Socket::OnDetached() {}
void Socket::OnResolved(int32_t, uint32_t, uint16_t) {}

void Socket::OnOptions(int32_t, int32_t, int32_t, int32_t)
{
    // CreateSocket calls this hook just before it reads both flags, so values set earlier are
    // replaced here, and an override has the last word on them.
    SetReuse(true);
    SetKeepalive(true);
}

void Socket::OnSocks4Connect()
{
    LogError("OnSocks4Connect", 0, "Use with TcpSocket only", 0);
}

void Socket::OnSocks4ConnectFailed()
{
    LogError("OnSocks4ConnectFailed", 0, "Use with TcpSocket only", 0);
}

bool Socket::OnSocks4Read()
{
    LogError("OnSocks4Read", 0, "Use with TcpSocket only", 0);
    return true;
}

uint16_t Socket::GetPort()
{
    LogError("GetPort", 0, "GetPort only implemented for ListenSocket", 0);
    return 0;
}

int32_t Socket::Close()
{
    if (m_socket == INVALID_SOCKET) {
        LogError("Socket::Close", 0, "file descriptor invalid", 0);
        return 0;
    }
    // Keeps the read below from waiting when the peer has sent nothing.
    SetNonblocking(true);
    if (netShutdown(m_socket, 2) == SOCKET_ERROR) {
        const int32_t err = netLastError();
        LogError("shutdown", err, WinsockErrorText(err), 1);
    }
    char scratch[100];
    // One read of at most 100 bytes, made only to log that data was still pending; the bytes are
    // dropped.
    const int32_t n = netRecv(m_socket, scratch, sizeof scratch, 0);
    if (n > 0)
        LogError("read() after shutdown", n, "bytes read", 0);
    const int32_t result = netCloseSocket(m_socket);
    if (result == SOCKET_ERROR) {
        const int32_t err = netLastError();
        LogError("close", err, WinsockErrorText(err), 1);
    }
    // The handle is given up even when the close failed, so a second Close only logs and cannot
    // hit a handle number the system has since reused. SetSocket also takes it out of the
    // handler's lists.
    SetSocket(INVALID_SOCKET);
    return result;
}

void Socket::OnException()
{
    int32_t err = 0;
    int32_t length = sizeof err;
    // The select loop tells only that something happened, so the cause is fetched from the socket.
    // If that query fails, its own error is logged instead.
    if (netGetSockOpt(m_socket, mvSockOpt::Error, &err, length) == SOCKET_ERROR)
        err = netLastError();
    LogError("exception on select", err, WinsockErrorText(err), 2);
    SetCloseAndDelete(true);
}

bool Socket::CheckConnect()
{
    int32_t err = 0;
    int32_t length = sizeof err;
    // A connect that does not block leaves its outcome as the socket's pending error, where 0
    // means connected.
    if (netGetSockOpt(m_socket, mvSockOpt::Error, &err, length) == SOCKET_ERROR)
        err = netLastError();
    const bool connected = err == 0;
    if (!connected)
        LogError("connect failed", err, WinsockErrorText(err), 2);
    // Cleared on failure too, as the attempt is over either way. This also stamps the connect
    // start anew.
    SetConnecting(false);
    return connected;
}

int32_t Socket::CreateSocket(int32_t type, const std::string& protocol)
{
    m_type = type;
    m_protocol = protocol;
    int32_t number = 0;
    if (!protocol.empty() && !netGetProtoByName(protocol, number)) {
        const int32_t err = netLastError();
        LogError("getprotobyname", err, WinsockErrorText(err), 2);
        return INVALID_SOCKET;
    }
    const int32_t handle = netSocket(MV_AF_INET, type, number);
    if (handle == INVALID_SOCKET) {
        const int32_t err = netLastError();
        LogError("socket", err, WinsockErrorText(err), 2);
        return INVALID_SOCKET;
    }
    // Must come before the options are applied below, since the hook may change m_reuse and
    // m_keepalive.
    OnOptions(MV_AF_INET, type, number, handle);
    // The two options are set on stream sockets only; other types get just what the hook does with
    // the handle.
    if (type != MV_SOCK_STREAM)
        return handle;
    const struct {
        mvSockOpt option;
        int32_t value;
        const char* call;
    } options[] = {
        {mvSockOpt::ReuseAddress, m_reuse ? 1 : 0, "setsockopt(SOL_SOCKET, SO_REUSEADDR)"},
        {mvSockOpt::KeepAlive, m_keepalive ? 1 : 0, "setsockopt(SOL_SOCKET, SO_KEEPALIVE)"},
    };
    for (const auto& o : options) {
        if (netSetSockOpt(handle, o.option, &o.value, sizeof o.value) == SOCKET_ERROR) {
            const int32_t err = netLastError();
            LogError(o.call, err, WinsockErrorText(err), 2);
            // The handle is not stored in m_socket yet, so nothing else would close it.
            netCloseSocket(handle);
            return INVALID_SOCKET;
        }
    }
    return handle;
}

void Socket::SetSocket(int32_t handle)
{
    // The handler needs the old handle to find the socket's entry, while m_socket must already
    // hold the new one when it is told.
    const int32_t old = m_socket;
    m_socket = handle;
    if (old == handle)
        return;
    if (m_servedBy != nullptr)
        m_servedBy->HandleChanged(*this, old);
    else if (old != INVALID_SOCKET && handle == INVALID_SOCKET)
        m_handler.ClearFdsOfUnused(old);
}

void Socket::SetConnecting(bool on)
{
    m_connecting = on;
    m_connectStart = netCalendarSeconds();
}

void Socket::SetRetain()
{
    // On other connections the request is ignored, and the destructor closes the handle as usual.
    if (m_isClient)
        m_retain = true;
}

void Socket::SetSocks4Host(const std::string& host)
{
    // The result is not tested because u2ip writes only on success, so a failure keeps the address
    // in use.
    u2ip(host, m_socks4Host);
}

bool Socket::Ready() const
{
    return m_socket != INVALID_SOCKET && !m_connecting && !m_closeAndDelete;
}

bool Socket::SetNonblocking(bool on)
{
    return SetNonblocking(on, m_socket);
}

bool Socket::SetNonblocking(bool on, int32_t handle)
{
    if (netSetNonblocking(handle, on) == SOCKET_ERROR) {
        LogError("ioctlsocket(FIONBIO)", netLastError(), "", 0);
        return false;
    }
    return true;
}

void Socket::SetRemoteAddress(const mvSockAddr& address, int32_t length)
{
    m_remote = address;
    m_remoteLength = length;
}

void Socket::GetRemoteAddress(mvSockAddr& address, int32_t& length) const
{
    address = m_remote;
    length = m_remoteLength;
}

uint32_t Socket::GetRemoteIP4()
{
    if (m_ipv6)
        LogError("GetRemoteIP4", 0, "get ipv4 address for ipv6 socket", 0);
    return m_remote.address;
}

uint16_t Socket::GetRemotePort() const
{
    // The port is kept in network order: port 80 lies in memory as the bytes 0 and 80, which a
    // little-endian machine would read as 20480 without this conversion.
    return netNtohs(m_remote.port);
}

std::string Socket::GetRemoteAddressText()
{
    std::string text;
    l2ip(GetRemoteIP4(), text);
    return text;
}

std::string Socket::GetRemoteHostname()
{
    const uint32_t ip = GetRemoteIP4();
    std::string name;
    // A reverse look-up asks the system's resolver and can hold up the calling thread.
    if (netGetHostByAddress(ip, name))
        return name;
    l2ip(ip, name);
    return name;
}

bool Socket::IsDottedText(const std::string& host)
{
    // Chooses a way to convert and does not test for a complete address: "1.2" and an empty text
    // give true as well.
    for (char c : host) {
        if ((c < '0' || c > '9') && c != '.')
            return false;
    }
    return true;
}

bool Socket::u2ip(const std::string& host, uint32_t& out)
{
    if (m_ipv6) {
        LogError("u2ip", 0, "converting to ipv4 on ipv6 socket", 1);
        return false;
    }
    if (IsDottedText(host)) {
        Tokenizer words(host, ".");
        uint8_t octets[4];
        // Only the low eight bits of each number are kept, so 300 would give 44.
        for (uint8_t& octet : octets)
            octet = static_cast<uint8_t>(words.NextNumber() & 0xFF);
        std::memcpy(&out, octets, sizeof out);
        return true;
    }
    mvHostEntry entry;
    if (!netGetHostByName(host, entry)) {
        const int32_t err = netLastError();
        LogError("gethostbyname", err, WinsockErrorText(err), 0);
        return false;
    }
    // A name with several addresses gives its first one; this relies on a successful look-up
    // returning at least one.
    out = entry.addresses.front();
    return true;
}

void Socket::l2ip(uint32_t ip, std::string& out)
{
    if (m_ipv6) {
        LogError("l2ip", 0, "converting to ipv4 on ipv6 socket", 1);
        out.clear();
        return;
    }
    uint8_t octets[4];
    std::memcpy(octets, &ip, sizeof octets);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", octets[0], octets[1], octets[2], octets[3]);
    out = text;
}

void Socket::SetFds(bool read, bool write, bool error)
{
    if (m_socket != INVALID_SOCKET)
        Loop().SetFds(m_socket, read, write, error);
}

bool Socket::SetDetach()
{
    // A socket that already has a detach thread, or is already detached, is refused, so it cannot
    // get a second thread.
    if (!m_deleteByHandler || m_detachThread != nullptr || m_detached)
        return false;
    // Only records the wish; the thread is made later, by DetachSocket.
    m_detach = true;
    return true;
}

void Socket::DetachSocket()
{
    m_detachThread = new SocketThread(*this);
    m_detachThread->SetRelease(true);
}

void Socket::CopyConnection(Socket& other)
{
    // The other socket keeps its handle value too, so one of the two must be retained, or both
    // destructors would close the same handle.
    SetSocket(other.GetSocket());
    m_type = other.m_type;
    m_protocol = other.m_protocol;
    m_destinationAddress = other.m_destinationAddress;
    m_destinationPort = other.m_destinationPort;
    m_remote = other.m_remote;
    m_remoteLength = other.m_remoteLength;
}

int32_t Socket::Resolve(const std::string& host, uint16_t port)
{
    return m_handler.Resolve(this, host, port);
}

void Socket::LogError(const std::string& call, int32_t code, const std::string& text, int32_t level)
{
    m_handler.LogError(this, call, code, text, level);
}

SocketHandler& Socket::Loop() const
{
    // A detached socket keeps its first handler in m_handler, so interest changes must go to the
    // one serving it now; a socket not registered yet falls back to its own.
    return m_servedBy != nullptr ? *m_servedBy : m_handler;
}
