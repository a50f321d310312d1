// Stream sockets: connect, buffered reading and writing, line mode, SOCKS4 and resolver answers.
#include "sockets/TcpSocket.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sockets/PoolSocket.h"
#include "sockets/SocketHandler.h"

namespace {

// Connects a stream socket, directly, through a SOCKS4 server or by reusing a parked connection,
// and moves its data through two fixed buffers. OnRead fills m_ibuf, which ReadLine, ConsumeInput
// and OnSocks4Read empty; SendBuf fills m_obuf, with m_mes holding what does not fit, and OnWrite
// drains it. Interest follows the buffers: reading pauses while the input is full, and writing is
// watched only while output is waiting. Code that takes input has to call ResumeReading
// afterwards, or a paused socket stays deaf.
constexpr uint8_t socks4Granted = 90;
// Replies from 91 to 93 count as a refused connection; other values besides 90 are logged as
// unrecognized.
constexpr uint8_t socks4RefusedFirst = 91;
constexpr uint8_t socks4RefusedLast = 93;

} // namespace

// Takes its own copy, because the caller's data need not outlive SendBuf while the block waits its
// turn.
OutputBlock::OutputBlock(const void* data, uint32_t n) : bytes(std::make_unique<uint8_t[]>(n)), length(n)
{
    if (n > 0)
        std::memcpy(bytes.get(), data, n);
}

TcpSocket::TcpSocket(SocketHandler& handler) : TcpSocket(handler, defaultInputSize, defaultOutputSize) {}

TcpSocket::TcpSocket(SocketHandler& handler, uint32_t inputSize, uint32_t outputSize)
    : Socket(handler), m_ibuf(*this, inputSize), m_obuf(*this, outputSize)
{
}

bool TcpSocket::Open(uint32_t address, uint16_t port, bool skipSocks4)
{
    SetConnecting(false);
    SetSocks4(false);
    // A parked connection saves the connect. OnConnect is still called, in a later pass through
    // the CallOnConnect flag, so users see the same sequence as with a new connection.
    if (PoolSocket* pooled = Handler().FindConnection(MV_SOCK_STREAM, "tcp", address, port)) {
        CopyConnection(*pooled);
        delete pooled;
        SetIsClient();
        SetCallOnConnect(true);
        return true;
    }
    const int32_t handle = CreateSocket(MV_SOCK_STREAM, "tcp");
    if (handle == INVALID_SOCKET)
        return false;
    // Made nonblocking before the connect, which would otherwise hold up the whole select loop.
    // Until SetSocket below the handle is only a local value, so each failure path closes it
    // itself.
    if (!SetNonblocking(true, handle)) {
        netCloseSocket(handle);
        return false;
    }
    SetIsClient();
    // The destination stays the real target even when the connect goes to the SOCKS4 server, since
    // OnSocks4Connect puts it into the request.
    SetDestinationAddress(address);
    SetDestinationPort(port);
    mvSockAddr target = makeSockAddr(address, port);
    if (!skipSocks4 && GetSocks4Host() != 0 && GetSocks4Port() != 0) {
        target = makeSockAddr(GetSocks4Host(), GetSocks4Port());
        // The longest text has 30 characters, 8 hex digits, a colon and 5 port digits, 44 in all,
        // so it fits.
        char text[64];
        std::snprintf(text, sizeof text, "Connecting to socks4 server @ %08" PRIx32 ":%d", GetSocks4Host(),
                      static_cast<int>(GetSocks4Port()));
        LogError("Open", 0, text, 3);
        SetSocks4(true);
    }
    if (netConnect(handle, target) == SOCKET_ERROR) {
        const int32_t err = netLastError();
        if (err != WSAEWOULDBLOCK) {
            if (Socks4() && Handler().Socks4TryDirect()) {
                netCloseSocket(handle);
                // The retry skips SOCKS4, and the flag is cleared at the top, so this recursion
                // goes one level deep at most.
                return Open(address, port, true);
            }
            LogError("connect", err, WinsockErrorText(err), 2);
            netCloseSocket(handle);
            return false;
        }
        SetConnecting(true);
    } else {
        SetCallOnConnect(true);
    }
    SetRemoteAddress(target, MV_SOCKADDR_SIZE);
    // Comes after SetConnecting, because on a registered socket the new handle leads to Add, which
    // picks write or read interest by that flag.
    SetSocket(handle);
    return true;
}

bool TcpSocket::Open(const std::string& host, uint16_t port)
{
    // True here means only that the lookup has started; the connect follows in OnResolved. Dotted
    // addresses need no lookup and connect at once.
    if (Handler().ResolverEnabled() && !IsDottedText(host)) {
        m_resolverId = Resolve(host, port);
        return true;
    }
    uint32_t address = 0;
    if (!u2ip(host, address))
        return false;
    return Open(address, port, false);
}

void TcpSocket::OnRead()
{
    // Never reads more than the input buffer can take, so the Write at the end has room for all of
    // it.
    const uint32_t room = std::min(m_ibuf.Space(), defaultInputSize);
    if (room == 0) {
        m_readPaused = true;
        // Unread data would make each select return at once, so read interest is dropped until
        // ResumeReading or OnWrite finds space again.
        SetFds(false, m_obuf.GetLength() > 0, true);
        return;
    }
    uint8_t buffer[defaultInputSize];
    const int32_t n = netRecv(GetSocket(), buffer, static_cast<int32_t>(room), 0);
    if (n == SOCKET_ERROR) {
        const int32_t err = netLastError();
        LogError("read", err, WinsockErrorText(err), 2);
        SetCloseAndDelete(true);
        // Marking the connection as lost keeps the sweep from parking it for reuse.
        SetLost();
        return;
    }
    if (n == 0) {
        LogError("read", 0, "read returns 0", 2);
        SetCloseAndDelete(true);
        SetLost();
        return;
    }
    OnRawData(buffer, n);
    m_ibuf.Write(buffer, static_cast<uint32_t>(n));
}

void TcpSocket::OnWrite()
{
    // Sends only the part that lies in one piece; output that wraps round the end of the buffer
    // needs a further call. If the send would block, the bytes stay and write interest brings the
    // next try.
    const int32_t n = netSend(GetSocket(), m_obuf.GetStart(), static_cast<int32_t>(m_obuf.ContiguousLength()), 0);
    if (n == SOCKET_ERROR) {
        const int32_t err = netLastError();
        if (err != WSAEWOULDBLOCK) {
            LogError("write", err, WinsockErrorText(err), 2);
            SetCloseAndDelete(true);
            SetLost();
        }
    } else if (n > 0) {
        m_obuf.Remove(static_cast<uint32_t>(n));
    }
    Refill();
    m_readPaused = m_ibuf.Space() == 0;
    SetFds(!m_readPaused, m_obuf.GetLength() > 0, true);
}

// Tops up the output buffer from the queue in order. With 100 bytes of space and a block of 250,
// 100 are copied and moved grows by 100, so the remaining 150 stay at the front for the next call.
void TcpSocket::Refill()
{
    while (m_obuf.Space() > 0 && !m_mes.empty()) {
        OutputBlock& block = *m_mes.front();
        if (block.Left() <= m_obuf.Space()) {
            m_obuf.Write(block.Start(), block.Left());
            m_mes.pop_front();
        } else {
            const uint32_t n = m_obuf.Space();
            m_obuf.Write(block.Start(), n);
            block.moved += n;
        }
    }
}

void TcpSocket::SendBuf(const void* data, int32_t length)
{
    if (length < 0)
        return;
    // Noted before anything is queued: with an empty buffer no write event is due, so the first
    // send has to be started here. Otherwise write interest is already set.
    const bool wasEmpty = m_obuf.GetLength() == 0;
    if (!Ready()) {
        LogError("SendBuf", -1, "Attempt to write to a non-ready socket", 0);
        if (GetSocket() == INVALID_SOCKET)
            LogError("SendBuf", 0, " * GetSocket() == INVALID_SOCKET", 3);
        if (Connecting())
            LogError("SendBuf", 0, " * Connecting()", 3);
        if (CloseAndDelete())
            LogError("SendBuf", 0, " * CloseAndDelete()", 3);
        return;
    }
    const auto n = static_cast<uint32_t>(length);
    // Once blocks are waiting, new data must queue behind them to keep the byte order. With 1000
    // bytes free and 1500 to send, the block takes all 1500 and Refill moves the first 1000 at
    // once.
    if (!m_mes.empty() || m_obuf.Space() < n)
        m_mes.push_back(std::make_unique<OutputBlock>(data, n));
    if (!m_mes.empty())
        Refill();
    else if (!m_obuf.Write(data, n))
        LogError("SendBuf", -1, "Send overflow", 0);
    if (wasEmpty)
        OnWrite();
}

void TcpSocket::Send(const std::string& text)
{
    SendBuf(text.data(), static_cast<int32_t>(text.size()));
}

void TcpSocket::Sendf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list measure;
    // Formatting uses up an argument list, so the length is measured on a copy. The extra byte is
    // for the terminator, which resize cuts off again: "abc" needs 4 bytes and sends 3.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length > 0) {
        std::string text(static_cast<size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<size_t>(length));
        Send(text);
    }
    va_end(args);
}

void TcpSocket::OnRawData(const uint8_t*, int32_t) {}

bool TcpSocket::ConsumeInput(void* destination, uint32_t n)
{
    const bool taken = m_ibuf.Read(destination, n);
    ResumeReading();
    return taken;
}

void TcpSocket::ResumeReading()
{
    if (m_readPaused && m_ibuf.Space() > 0) {
        m_readPaused = false;
        SetFds(true, m_obuf.GetLength() > 0, true);
    }
}

bool TcpSocket::AppendLine(const char* text)
{
    const size_t n = std::strlen(text);
    // A line of exactly maxLineLength still passes. Beyond it the collected text is dropped and
    // the socket ends, so a peer that sends no line end cannot make m_line grow without bound.
    if (m_line.size() + n > maxLineLength) {
        LogError("ReadLine", -1, "line longer than 65536 bytes", 2);
        m_line.clear();
        SetCloseAndDelete(true);
        SetLost();
        return false;
    }
    m_line.append(text, n);
    return true;
}

void TcpSocket::ReadLine()
{
    if (m_ibuf.GetLength() == 0)
        return;
    const uint32_t n = std::min<uint32_t>(m_ibuf.GetLength(), defaultInputSize - 1);
    std::vector<char> buffer(n + 1);
    m_ibuf.Read(buffer.data(), n);
    buffer[n] = '\0';
    ResumeReading();
    uint32_t start = 0;
    uint32_t i = 0;
    while (i < n) {
        const char c = buffer[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        // Ends the piece for AppendLine, which adds it to what earlier reads left in m_line: "he"
        // followed by "llo" and a line end gives "hello".
        buffer[i] = '\0';
        if (!AppendLine(buffer.data() + start))
            return;
        OnLine(m_line);
        ++i;
        // Two different end characters in a row count as one line end, two equal ones as two. In
        // "ab\r\ncd" the line is "ab", start moves to 4, and "cd" waits in m_line for its end.
        if (i < n && (buffer[i] == '\r' || buffer[i] == '\n') && buffer[i] != c)
            ++i;
        start = i;
        m_line.clear();
    }
    AppendLine(buffer.data() + start);
}

void TcpSocket::OnResolved(int32_t id, uint32_t address, uint16_t port)
{
    if (id != m_resolverId) {
        LogError("Resolved", id, "Resolver returned wrong job id", 2);
        SetCloseAndDelete(true);
    } else if (address != 0 && port != 0) {
        Open(address, port, false);
        // Add refuses sockets without a handle, so one that was waiting for its address may not be
        // registered yet. If Open has just made it pending, adding it again only rewrites its own
        // entry.
        if (!Handler().Valid(*this))
            Handler().Add(*this);
    } else {
        LogError("Resolved", 0, "Resolver failed", 2);
        SetCloseAndDelete(true);
    }
}

void TcpSocket::OnSocks4Connect()
{
    const uint16_t port = netHtons(GetDestinationPort());
    const uint32_t address = GetDestinationAddress();
    const std::string& user = GetSocks4Userid();
    // Eight fixed bytes, the user id and a closing zero that the vector already holds: "bob" gives
    // 12 bytes. The port goes out in network order, so 80 is sent as 0, 80.
    std::vector<uint8_t> request(8 + user.size() + 1, 0);
    request[0] = 4;
    request[1] = 1;
    std::memcpy(&request[2], &port, 2);
    std::memcpy(&request[4], &address, 4);
    if (!user.empty())
        std::memcpy(&request[8], user.data(), user.size());
    SendBuf(request.data(), static_cast<int32_t>(request.size()));
    m_socks4State = 0;
}

void TcpSocket::OnSocks4ConnectFailed()
{
    LogError("OnSocks4ConnectFailed", 0, "connection to socks4 server failed, trying direct connection", 0);
    if (Handler().Socks4TryDirect()) {
        netCloseSocket(GetSocket());
        // The old handle has to leave the registry before Open sets a new one. When Open succeeds
        // the attempt goes on without a failure hook; otherwise the failure is reported and the
        // socket ends.
        SetSocket(INVALID_SOCKET);
        if (Open(GetDestinationAddress(), GetDestinationPort(), true))
            return;
    }
    OnConnectFailed();
    SetCloseAndDelete(true);
}

// Takes one field of the reply per call; true means that the field is not complete and nothing was
// taken. The one-byte states do not check the length, so call it only with input present, as
// ReadEvent does.
bool TcpSocket::OnSocks4Read()
{
    switch (m_socks4State) {
    case 0:
        m_ibuf.Read(&m_socks4Version, 1);
        m_socks4State = 1;
        break;
    case 1:
        m_ibuf.Read(&m_socks4Code, 1);
        m_socks4State = 2;
        break;
    case 2:
        if (m_ibuf.GetLength() < 2)
            return true;
        m_ibuf.Read(&m_socks4Port, 2);
        m_socks4State = 3;
        break;
    case 3: {
        if (m_ibuf.GetLength() < 4)
            return true;
        m_ibuf.Read(&m_socks4Address, 4);
        // Cleared before the hooks, so that ReadEvent stops its reply loop and leaves the
        // following bytes to the user's protocol.
        SetSocks4(false);
        const auto code = static_cast<int8_t>(m_socks4Code);
        if (m_socks4Code == socks4Granted) {
            OnConnect();
        } else if (m_socks4Code >= socks4RefusedFirst && m_socks4Code <= socks4RefusedLast) {
            LogError("OnSocks4Read", code, "socks4 server reports connect failed", 2);
            OnConnectFailed();
            SetCloseAndDelete(true);
        } else {
            LogError("OnSocks4Read", code, "socks4 server unrecognized response", 2);
            SetCloseAndDelete(true);
        }
        break;
    }
    default:
        break;
    }
    ResumeReading();
    return false;
}
