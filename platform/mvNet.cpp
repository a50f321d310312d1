// IPv4 sockets in the shape of Winsock 1.1, over POSIX sockets and poll.
#include "platform/mvNet.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

namespace {

// Carries out Winsock-style socket calls with POSIX ones and turns their failures into Winsock
// codes. A failing socket call goes through fail or failErrno, which keep the code in this
// thread's lastError and give SOCKET_ERROR; success leaves lastError alone, so it means something
// only right after a failure. Addresses pass through toSystem and fromSystem with their network
// byte order kept. Name lookups go through services(), and the calendar time through
// calendarClock(), both of which can be replaced. netSelect rebuilds select's list semantics on
// poll.
thread_local int32_t lastError = 0;

int32_t fail(int32_t code)
{
    lastError = code;
    return SOCKET_ERROR;
}

// Must run directly after the failing system call, since another call in between may overwrite
// errno.
int32_t failErrno()
{
    return fail(netErrorFromErrno(errno));
}

// The port and address are copied without a swap: mvSockAddr already holds both in network byte
// order, as sockaddr_in does.
sockaddr_in toSystem(const mvSockAddr& address)
{
    sockaddr_in result{};
    result.sin_family = static_cast<sa_family_t>(address.family);
    result.sin_port = address.port;
    result.sin_addr.s_addr = address.address;
    return result;
}

mvSockAddr fromSystem(const sockaddr_in& address)
{
    mvSockAddr result;
    result.family = address.sin_family;
    result.port = address.sin_port;
    result.address = address.sin_addr.s_addr;
    return result;
}

struct OptionCode {
    int level;
    int name;
};

OptionCode optionCode(mvSockOpt option)
{
    switch (option) {
    case mvSockOpt::ReuseAddress: return {SOL_SOCKET, SO_REUSEADDR};
    case mvSockOpt::KeepAlive: return {SOL_SOCKET, SO_KEEPALIVE};
    case mvSockOpt::Broadcast: return {SOL_SOCKET, SO_BROADCAST};
    case mvSockOpt::ReceiveBuffer: return {SOL_SOCKET, SO_RCVBUF};
    case mvSockOpt::Error: return {SOL_SOCKET, SO_ERROR};
    case mvSockOpt::MulticastTtl: return {IPPROTO_IP, IP_MULTICAST_TTL};
    case mvSockOpt::MulticastLoop: return {IPPROTO_IP, IP_MULTICAST_LOOP};
    case mvSockOpt::AddMembership: return {IPPROTO_IP, IP_ADD_MEMBERSHIP};
    case mvSockOpt::DropMembership: return {IPPROTO_IP, IP_DROP_MEMBERSHIP};
    }
    // Reached only by a value that has no case above; option name 0 stands for none of the options
    // listed here.
    return {SOL_SOCKET, 0};
}

// Resolver codes are a number range of their own, apart from errno, so netErrorFromErrno cannot
// translate them. Whatever has no case counts as WSANO_RECOVERY.
int32_t lookupError(int code)
{
    switch (code) {
    case EAI_NONAME: return WSAHOST_NOT_FOUND;
#ifdef EAI_NODATA
    case EAI_NODATA: return WSANO_DATA;
#endif
    case EAI_AGAIN: return WSATRY_AGAIN;
    default: return WSANO_RECOVERY;
    }
}

class SystemNameServices final : public mvNameServices {
public:
    int32_t hostByName(const std::string& name, mvHostEntry& entry) override
    {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        // Without a socket type getaddrinfo lists each address once per type (stream, datagram,
        // raw); one type avoids these repeats.
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_CANONNAME;
        addrinfo* list = nullptr;
        const int result = getaddrinfo(name.c_str(), nullptr, &hints, &list);
        // A failed lookup returns before entry is touched and has no list to free.
        if (result != 0)
            return lookupError(result);
        entry = mvHostEntry{};
        // With AI_CANONNAME only the first item of the list carries the canonical name, so it is
        // read from there; the name asked for takes its place when there is none.
        entry.name = list->ai_canonname != nullptr ? list->ai_canonname : name;
        for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
            if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in))
                continue;
            sockaddr_in in{};
            // Copied out rather than read through a cast pointer, which keeps clear of alignment
            // and aliasing rules. The address stays in network byte order.
            std::memcpy(&in, a->ai_addr, sizeof in);
            bool known = false;
            for (uint32_t existing : entry.addresses)
                known = known || existing == in.sin_addr.s_addr;
            if (!known)
                entry.addresses.push_back(in.sin_addr.s_addr);
        }
        freeaddrinfo(list);
        return entry.addresses.empty() ? WSANO_DATA : 0;
    }

    int32_t hostByAddress(uint32_t address, std::string& name) override
    {
        const sockaddr_in in = toSystem(makeSockAddr(address, 0));
        char host[NI_MAXHOST] = {};
        // NI_NAMEREQD makes an address without a name an error; otherwise getnameinfo would
        // succeed with the address written as digits.
        const int result = getnameinfo(reinterpret_cast<const sockaddr*>(&in), sizeof in, host,
                                       sizeof host, nullptr, 0, NI_NAMEREQD);
        if (result != 0)
            return lookupError(result);
        name = host;
        return 0;
    }

    bool localHostName(std::string& name) override
    {
        char buffer[256] = {};
        // gethostname need not end a cut-off name with a zero. The buffer starts zeroed and its
        // last byte is held back, so the text is terminated in either case.
        if (gethostname(buffer, sizeof buffer - 1) != 0)
            return false;
        name = buffer;
        return true;
    }

    bool protocolFromDatabase(const std::string& name, int32_t& protocol) override
    {
        protoent entry{};
        protoent* found = nullptr;
        char buffer[1024];
        // An unknown name is no error to getprotobyname_r: it returns 0 and leaves found null, so
        // both are tested. The entry's strings live in buffer, but only the number leaves this
        // method.
        if (getprotobyname_r(name.c_str(), &entry, buffer, sizeof buffer, &found) != 0 ||
            found == nullptr)
            return false;
        protocol = found->p_proto;
        return true;
    }
};

// Not owned: null selects the system's services, and an installed object must stay alive until it
// is replaced.
mvNameServices* installedServices = nullptr;

mvNameServices& services()
{
    return installedServices != nullptr ? *installedServices : systemNameServices();
}

// A static inside the function is built on first use, so the clock can be set even while other
// globals are still being initialised.
std::function<int64_t()>& calendarClock()
{
    static std::function<int64_t()> clock;
    return clock;
}

} // namespace

// Takes the address in network order but the port in host order. Port 80 (0x0050) is stored as the
// bytes 00 50, which a little-endian machine reads back as 0x5000.
mvSockAddr makeSockAddr(uint32_t address, uint16_t port)
{
    mvSockAddr result;
    result.family = MV_AF_INET;
    result.port = htons(port);
    result.address = address;
    return result;
}

uint16_t netHtons(uint16_t value)
{
    return htons(value);
}

uint16_t netNtohs(uint16_t value)
{
    return ntohs(value);
}

bool mvFdSet::contains(int32_t handle) const
{
    for (uint32_t i = 0; i < count; ++i) {
        if (handles[i] == handle)
            return true;
    }
    return false;
}

// A handle already in the set gives true even when the set is full; false means a new handle found
// no room.
bool mvFdSet::add(int32_t handle)
{
    if (contains(handle))
        return true;
    if (count >= capacity)
        return false;
    handles[count++] = handle;
    return true;
}

// Closes the gap so that the first count handles stay valid and in order: removing 5 from {3, 5,
// 7} leaves {3, 7}. One match is enough, as add admits no duplicates. An absent handle changes
// nothing.
void mvFdSet::remove(int32_t handle)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (handles[i] != handle)
            continue;
        for (uint32_t j = i + 1; j < count; ++j)
            handles[j - 1] = handles[j];
        --count;
        return;
    }
}

// POSIX sockets need no start-up or clean-up, so both calls are empty.
void netStartup() {}

void netCleanup() {}

int32_t netLastError()
{
    return lastError;
}

// Also translates the pending error that netGetSockOpt reads. A value without a case is passed on
// as the errno number itself.
int32_t netErrorFromErrno(int err)
{
    switch (err) {
    case EAGAIN: return WSAEWOULDBLOCK;
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK: return WSAEWOULDBLOCK;
#endif
    // A non-blocking connect that is still under way reports EINPROGRESS here but "would block" in
    // Winsock, so both share one code.
    case EINPROGRESS: return WSAEWOULDBLOCK;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ECONNRESET: return WSAECONNRESET;
    case ENOTCONN: return WSAENOTCONN;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EINVAL: return WSAEINVAL;
    case EBADF: return WSAENOTSOCK;
    default: return err;
    }
}

int32_t netSocket(int32_t family, int32_t type, int32_t protocol)
{
    int systemType = type;
    if (type == MV_SOCK_STREAM)
        systemType = SOCK_STREAM;
    else if (type == MV_SOCK_DGRAM)
        systemType = SOCK_DGRAM;
    // SOCK_CLOEXEC keeps the socket from staying open in a program that this process starts.
    const int handle = socket(family == MV_AF_INET ? AF_INET : family, systemType | SOCK_CLOEXEC, protocol);
    return handle < 0 ? failErrno() : handle;
}

int32_t netBind(int32_t handle, const mvSockAddr& address)
{
    const sockaddr_in in = toSystem(address);
    return bind(handle, reinterpret_cast<const sockaddr*>(&in), sizeof in) == 0 ? 0 : failErrno();
}

int32_t netListen(int32_t handle, int32_t backlog)
{
    return listen(handle, backlog) == 0 ? 0 : failErrno();
}

int32_t netAccept(int32_t handle, mvSockAddr& peer, int32_t& peerLength)
{
    sockaddr_in in{};
    socklen_t length = sizeof in;
    // An accepted socket does not inherit the listener's close-on-exec flag, so it is asked for
    // again. peer and peerLength are written only on success.
    const int accepted = accept4(handle, reinterpret_cast<sockaddr*>(&in), &length, SOCK_CLOEXEC);
    if (accepted < 0)
        return failErrno();
    peer = fromSystem(in);
    peerLength = static_cast<int32_t>(length);
    return accepted;
}

int32_t netConnect(int32_t handle, const mvSockAddr& address)
{
    if (address.address == 0)
        return fail(WSAEADDRNOTAVAIL);
    const sockaddr_in in = toSystem(address);
    return connect(handle, reinterpret_cast<const sockaddr*>(&in), sizeof in) == 0 ? 0 : failErrno();
}

// Gives the number of bytes taken, which can be less than length on a non-blocking stream; the
// caller sends the rest.
int32_t netSend(int32_t handle, const void* data, int32_t length, int32_t flags)
{
    // A negative length would become a huge size_t in the cast below.
    if (length < 0)
        return fail(WSAEINVAL);
    // Without MSG_NOSIGNAL, writing to a stream whose peer has closed raises SIGPIPE, which by
    // default ends the process; with it the call just fails.
    const ssize_t sent = send(handle, data, static_cast<size_t>(length), flags | MSG_NOSIGNAL);
    return sent < 0 ? failErrno() : static_cast<int32_t>(sent);
}

int32_t netSendTo(int32_t handle, const void* data, int32_t length, int32_t flags,
                  const mvSockAddr& address)
{
    if (length < 0)
        return fail(WSAEINVAL);
    if (address.address == 0)
        return fail(WSAEADDRNOTAVAIL);
    const sockaddr_in in = toSystem(address);
    const ssize_t sent = sendto(handle, data, static_cast<size_t>(length), flags | MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&in), sizeof in);
    return sent < 0 ? failErrno() : static_cast<int32_t>(sent);
}

// For a stream, 0 for a non-zero length means that the peer has closed its sending side; it is not
// an error.
int32_t netRecv(int32_t handle, void* buffer, int32_t length, int32_t flags)
{
    if (length < 0)
        return fail(WSAEINVAL);
    const ssize_t got = recv(handle, buffer, static_cast<size_t>(length), flags);
    return got < 0 ? failErrno() : static_cast<int32_t>(got);
}

int32_t netRecvFrom(int32_t handle, void* buffer, int32_t length, int32_t flags,
                    mvSockAddr& from, int32_t& fromLength)
{
    if (length < 0)
        return fail(WSAEINVAL);
    sockaddr_in in{};
    socklen_t inLength = sizeof in;
    // For a datagram MSG_TRUNC makes the result its full size, even beyond the buffer. 700 bytes
    // arriving for a length of 512 give 700, which the test below turns into WSAEMSGSIZE; the
    // buffer then holds the first 512 bytes and from is left unset.
    const ssize_t got = recvfrom(handle, buffer, static_cast<size_t>(length), flags | MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&in), &inLength);
    if (got < 0)
        return failErrno();
    if (got > length)
        return fail(WSAEMSGSIZE);
    from = fromSystem(in);
    fromLength = static_cast<int32_t>(inLength);
    return static_cast<int32_t>(got);
}

int32_t netShutdown(int32_t handle, int32_t how)
{
    if (shutdown(handle, how) == 0)
        return 0;
    // Winsock reports "not connected" for connection-oriented sockets only.
    const int err = errno;
    int type = 0;
    socklen_t length = sizeof type;
    // Linux gives ENOTCONN for an unconnected datagram socket, which counts as success here. The
    // saved err is used because getsockopt may change errno; if the type cannot be read, the first
    // error is still the one reported.
    if (err == ENOTCONN && getsockopt(handle, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_DGRAM)
        return 0;
    return fail(netErrorFromErrno(err));
}

int32_t netCloseSocket(int32_t handle)
{
    return close(handle) == 0 ? 0 : failErrno();
}

int32_t netSetNonblocking(int32_t handle, bool on)
{
    int value = on ? 1 : 0;
    return ioctl(handle, FIONBIO, &value) == 0 ? 0 : failErrno();
}

int32_t netSetSockOpt(int32_t handle, mvSockOpt option, const void* value, int32_t length)
{
    if (length < 0)
        return fail(WSAEINVAL);
    const OptionCode code = optionCode(option);
    if (option == mvSockOpt::AddMembership || option == mvSockOpt::DropMembership) {
        // The value is two IPv4 addresses of 4 bytes each, the group and then the interface, both
        // in network order. They are copied by bytes, so value needs no alignment.
        if (length < 8)
            return fail(WSAEINVAL);
        ip_mreq request{};
        std::memcpy(&request.imr_multiaddr.s_addr, value, 4);
        std::memcpy(&request.imr_interface.s_addr, static_cast<const uint8_t*>(value) + 4, 4);
        return setsockopt(handle, code.level, code.name, &request, sizeof request) == 0 ? 0 : failErrno();
    }
    return setsockopt(handle, code.level, code.name, value, static_cast<socklen_t>(length)) == 0
               ? 0
               : failErrno();
}

// length is the buffer's size on entry and the size of the stored value on return; a failure
// leaves it unchanged.
int32_t netGetSockOpt(int32_t handle, mvSockOpt option, void* value, int32_t& length)
{
    if (length < 0)
        return fail(WSAEINVAL);
    const OptionCode code = optionCode(option);
    socklen_t systemLength = static_cast<socklen_t>(length);
    if (getsockopt(handle, code.level, code.name, value, &systemLength) != 0)
        return failErrno();
    length = static_cast<int32_t>(systemLength);
    // SO_ERROR yields an errno number, so ECONNREFUSED is rewritten in the buffer as
    // WSAECONNREFUSED. Reading the option also clears the pending error, so a second read does not
    // repeat it.
    if (option == mvSockOpt::Error && length == 4) {
        int32_t err = 0;
        std::memcpy(&err, value, 4);
        err = err == 0 ? 0 : netErrorFromErrno(err);
        std::memcpy(value, &err, 4);
    }
    return 0;
}

// After a bind to port 0 this tells which port the system chose.
int32_t netGetSockName(int32_t handle, mvSockAddr& address)
{
    sockaddr_in in{};
    socklen_t length = sizeof in;
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&in), &length) != 0)
        return failErrno();
    address = fromSystem(in);
    return 0;
}

// Merges the three lists into one poll, then cuts each list down to its ready handles. A null list
// is skipped. A failure returns before the lists are changed.
int32_t netSelect(mvFdSet* readSet, mvFdSet* writeSet, mvFdSet* errorSet, int32_t seconds,
                  int32_t microseconds)
{
    mvFdSet* sets[3] = {readSet, writeSet, errorSet};
    const short events[3] = {POLLIN, POLLOUT, POLLPRI};
    std::vector<pollfd> polled;
    for (int s = 0; s < 3; ++s) {
        if (sets[s] == nullptr)
            continue;
        for (uint32_t i = 0; i < sets[s]->count; ++i) {
            const int32_t handle = sets[s]->handles[i];
            bool found = false;
            // A handle in several lists gets one pollfd with the events joined, so its result is
            // found in one place.
            for (pollfd& p : polled) {
                if (p.fd == handle) {
                    p.events = static_cast<short>(p.events | events[s]);
                    found = true;
                }
            }
            if (!found)
                polled.push_back(pollfd{handle, events[s], 0});
        }
    }
    const int64_t micros = int64_t{seconds} * 1000000 + microseconds;
    // Rounded up to whole milliseconds, so a short wait does not become a busy poll: 1500
    // microseconds give 2 ms, 1 gives 1, and 0 returns at once. A negative total waits without
    // limit.
    const int timeout = micros < 0 ? -1 : static_cast<int>((micros + 999) / 1000);
    int result = 0;
    do {
        result = poll(polled.data(), polled.size(), timeout);
    } while (result < 0 && errno == EINTR);
    if (result < 0)
        return failErrno();
    for (const pollfd& p : polled) {
        // One handle that is not open fails the whole call, as with select, where poll would only
        // mark that entry.
        if ((p.revents & POLLNVAL) != 0)
            return fail(WSAENOTSOCK);
    }
    // What counts as ready in each list, as select(2) reports it.
    const short ready[3] = {POLLIN | POLLHUP | POLLERR, POLLOUT | POLLERR, POLLPRI};
    int32_t total = 0;
    for (int s = 0; s < 3; ++s) {
        if (sets[s] == nullptr)
            continue;
        mvFdSet kept;
        for (uint32_t i = 0; i < sets[s]->count; ++i) {
            const int32_t handle = sets[s]->handles[i];
            for (const pollfd& p : polled) {
                if (p.fd == handle && (p.revents & ready[s]) != 0)
                    kept.add(handle);
            }
        }
        *sets[s] = kept;
        // Counts a handle once per list: one that is both readable and writable adds 2 to the
        // total.
        total += static_cast<int32_t>(kept.count);
    }
    return total;
}

mvNameServices& systemNameServices()
{
    static SystemNameServices system;
    return system;
}

void setNameServices(mvNameServices* replacement)
{
    installedServices = replacement;
}

bool netGetHostByName(const std::string& name, mvHostEntry& entry)
{
    int32_t code = services().hostByName(name, entry);
    // A replacement may report success without an address; after this test, true means that entry
    // has at least one.
    if (code == 0 && entry.addresses.empty())
        code = WSANO_DATA;
    if (code != 0)
        lastError = code;
    return code == 0;
}

bool netGetHostByAddress(uint32_t address, std::string& name)
{
    const int32_t code = services().hostByAddress(address, name);
    if (code != 0)
        lastError = code;
    return code == 0;
}

bool netGetHostName(std::string& name)
{
    return services().localHostName(name);
}

// Asks the protocol database first; the small table answers for a system whose database lacks
// these names. The table match is case-sensitive, and protocol stays unchanged when both fail.
bool netGetProtoByName(const std::string& name, int32_t& protocol)
{
    if (services().protocolFromDatabase(name, protocol))
        return true;
    static const std::pair<const char*, int32_t> numbers[] = {
        {"ip", IPPROTO_IP}, {"icmp", IPPROTO_ICMP}, {"tcp", IPPROTO_TCP}, {"udp", IPPROTO_UDP}};
    for (const auto& [known, number] : numbers) {
        if (name == known) {
            protocol = number;
            return true;
        }
    }
    lastError = WSANO_DATA;
    return false;
}

int64_t netCalendarSeconds()
{
    const std::function<int64_t()>& clock = calendarClock();
    return clock ? clock() : static_cast<int64_t>(std::time(nullptr));
}

// An empty function brings back the system time, since netCalendarSeconds tests the clock on each
// call.
void setCalendarClock(std::function<int64_t()> clock)
{
    calendarClock() = std::move(clock);
}
