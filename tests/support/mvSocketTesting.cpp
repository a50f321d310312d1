// Loopback helpers of the sockets tests.
#include "mvSocketTesting.h"

#include <algorithm>
#include <cstring>

#include "sockets/Socket.h"

void mvCapturingLog::Error(SocketHandler&, Socket* socket, const std::string& call, int32_t code,
                           const std::string& text, int32_t level)
{
    // The socket is kept as a bare pointer, so a line can outlive the socket it names; tuple()
    // leaves the pointer out.
    lines.push_back(mvLogLine{socket, call, code, text, level});
}

std::vector<mvLogTuple> mvCapturingLog::tuples() const
{
    std::vector<mvLogTuple> result;
    for (const mvLogLine& line : lines)
        result.push_back(line.tuple());
    return result;
}

size_t mvCapturingLog::count(const std::string& call) const
{
    size_t n = 0;
    for (const mvLogLine& line : lines)
        n += line.call == call ? 1 : 0;
    return n;
}

mvFakeNameServices::mvFakeNameServices()
{
    setNameServices(this);
}

mvFakeNameServices::~mvFakeNameServices()
{
    setNameServices(nullptr);
}

int32_t mvFakeNameServices::hostByName(const std::string& name, mvHostEntry& entry)
{
    // Counted before the search, so a miss counts too; localHostName and protocolFromDatabase
    // leave the counter alone.
    ++lookups;
    auto found = hosts.find(name);
    if (found == hosts.end())
        return WSAHOST_NOT_FOUND;
    entry = found->second;
    return 0;
}

int32_t mvFakeNameServices::hostByAddress(uint32_t address, std::string& name)
{
    ++lookups;
    // The map is walked in name order, so when two names share an address the alphabetically first
    // one is the answer.
    for (const auto& [hostName, entry] : hosts) {
        for (uint32_t a : entry.addresses) {
            if (a == address) {
                name = hostName;
                return 0;
            }
        }
    }
    return WSAHOST_NOT_FOUND;
}

bool mvFakeNameServices::localHostName(std::string& name)
{
    name = localName;
    return true;
}

bool mvFakeNameServices::protocolFromDatabase(const std::string& name, int32_t& protocol)
{
    // With protocolsDatabase false the system is not asked at all and protocol keeps the caller's
    // value.
    return protocolsDatabase && systemNameServices().protocolFromDatabase(name, protocol);
}

uint32_t ipOf(const std::string& dotted)
{
    SocketHandler handler;
    Socket probe(handler);
    uint32_t address = 0;
    probe.u2ip(dotted, address);
    return address;
}

namespace {

int32_t bindLoopback(int32_t type, uint16_t port)
{
    const int32_t handle = netSocket(MV_AF_INET, type, 0);
    if (handle == INVALID_SOCKET)
        return INVALID_SOCKET;
    // Port 0 leaves the choice to the kernel; boundPort then reads back which port it was.
    if (netBind(handle, makeSockAddr(ipOf("127.0.0.1"), port)) == SOCKET_ERROR) {
        netCloseSocket(handle);
        return INVALID_SOCKET;
    }
    return handle;
}

uint16_t boundPort(int32_t handle)
{
    mvSockAddr address;
    netGetSockName(handle, address);
    // Host order, so that mvHeldPorts can count upwards from it.
    return netNtohs(address.port);
}

bool waitReadable(int32_t handle, int milliseconds)
{
    mvFdSet set;
    set.add(handle);
    // The wait is split into seconds and microseconds: 1500 ms becomes 1 and 500000. A failed
    // select counts as not readable, like a timeout.
    return netSelect(&set, nullptr, nullptr, milliseconds / 1000, (milliseconds % 1000) * 1000) > 0;
}

} // namespace

mvHeldPorts::mvHeldPorts(int count)
{
    // Each attempt starts at a port the kernel picks and needs the ones right after it. With count
    // 3 and a first port of 40000, a taken 40002 closes 40000 and 40001 and the search starts
    // over. If every attempt fails, first() stays 0 and no handle is held. count must be at least
    // 1, as the first port is always part of the block.
    for (int attempt = 0; attempt < 200 && m_handles.empty(); ++attempt) {
        const int32_t first = bindLoopback(MV_SOCK_DGRAM, 0);
        if (first == INVALID_SOCKET)
            continue;
        const uint16_t base = boundPort(first);
        std::vector<int32_t> held{first};
        // A block may not run past the last port: from 65534 only two fit, so a count of 3 fails
        // the size check below.
        for (int i = 1; i < count && base + i <= 65535; ++i) {
            const int32_t next = bindLoopback(MV_SOCK_DGRAM, static_cast<uint16_t>(base + i));
            if (next == INVALID_SOCKET)
                break;
            held.push_back(next);
        }
        if (static_cast<int>(held.size()) == count) {
            m_first = base;
            m_handles = held;
        } else {
            for (int32_t h : held)
                netCloseSocket(h);
        }
    }
}

mvHeldPorts::~mvHeldPorts()
{
    release(0);
}

void mvHeldPorts::release(int from)
{
    for (size_t i = static_cast<size_t>(from); i < m_handles.size(); ++i) {
        if (m_handles[i] != INVALID_SOCKET)
            netCloseSocket(m_handles[i]);
        // Marked as closed so that the destructor's release(0) does not close the same handle
        // number again.
        m_handles[i] = INVALID_SOCKET;
    }
}

uint16_t freeLoopbackPort(int32_t type)
{
    const int32_t handle = bindLoopback(type, 0);
    const uint16_t port = boundPort(handle);
    netCloseSocket(handle);
    return port;
}

bool pumpUntil(SocketHandler& handler, const std::function<bool()>& done, int passes)
{
    // done() is asked before each pass, so nothing runs if it already holds, and once more after
    // the loop, so the last pass counts.
    for (int i = 0; i < passes && !done(); ++i)
        handler.Select(0, 10000);
    return done();
}

mvLoopbackListener::mvLoopbackListener()
{
    m_listener = bindLoopback(MV_SOCK_STREAM, 0);
    // The backlog lets a client's connection complete before accept() is called, so one thread can
    // play both sides.
    netListen(m_listener, 4);
    m_port = boundPort(m_listener);
}

mvLoopbackListener::~mvLoopbackListener()
{
    closePeer();
    netCloseSocket(m_listener);
}

bool mvLoopbackListener::accept()
{
    if (!waitReadable(m_listener, 3000))
        return false;
    mvSockAddr peer;
    int32_t length = MV_SOCKADDR_SIZE;
    // Replaces the handle of an earlier peer without closing it, so closePeer() comes first when a
    // test accepts again.
    m_peer = netAccept(m_listener, peer, length);
    return m_peer != INVALID_SOCKET;
}

std::string mvLoopbackListener::receive(size_t n)
{
    std::string got;
    char buffer[4096];
    for (int waits = 0; got.size() < n && waits < 300; ++waits) {
        if (!waitReadable(m_peer, 10))
            continue;
        // Never reads beyond n, so later bytes stay for the next call: for 5000 bytes at most 4096
        // are asked for first, then the rest.
        const size_t want = std::min(sizeof buffer, n - got.size());
        const int32_t r = netRecv(m_peer, buffer, static_cast<int32_t>(want), 0);
        if (r <= 0)
            break;
        got.append(buffer, static_cast<size_t>(r));
    }
    return got;
}

std::string mvLoopbackListener::receiveAvailable(int milliseconds)
{
    std::string got;
    char buffer[4096];
    // The wait starts anew after each chunk, so a steady sender can keep this going longer than
    // milliseconds. A closed connection reads as 0 bytes and ends it.
    while (waitReadable(m_peer, milliseconds)) {
        const int32_t r = netRecv(m_peer, buffer, sizeof buffer, 0);
        if (r <= 0)
            break;
        got.append(buffer, static_cast<size_t>(r));
    }
    return got;
}

void mvLoopbackListener::send(const std::string& bytes)
{
    netSend(m_peer, bytes.data(), static_cast<int32_t>(bytes.size()), 0);
}

void mvLoopbackListener::closePeer()
{
    if (m_peer != INVALID_SOCKET)
        netCloseSocket(m_peer);
    m_peer = INVALID_SOCKET;
}
