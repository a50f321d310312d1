// IPv4 sockets in the shape of Winsock 1.1, over POSIX: integer handles, 16-byte address records,
// select over lists of at most 64 handles, Winsock error numbers, and the name services behind
// a seam tests replace. The only file of the engine that includes the system's socket headers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int32_t INVALID_SOCKET = -1;
constexpr int32_t SOCKET_ERROR = -1;

constexpr int32_t MV_AF_INET = 2;
constexpr int32_t MV_SOCK_STREAM = 1;
constexpr int32_t MV_SOCK_DGRAM = 2;

// Winsock error numbers the layer reports (errno values without an entry pass unchanged).
constexpr int32_t WSAEINVAL = 10022;
constexpr int32_t WSAENOTSOCK = 10038;
constexpr int32_t WSAEWOULDBLOCK = 10035;
constexpr int32_t WSAEMSGSIZE = 10040;
constexpr int32_t WSAEADDRINUSE = 10048;
constexpr int32_t WSAEADDRNOTAVAIL = 10049;
constexpr int32_t WSAECONNRESET = 10054;
constexpr int32_t WSAENOTCONN = 10057;
constexpr int32_t WSAECONNREFUSED = 10061;
constexpr int32_t WSAHOST_NOT_FOUND = 11001;
constexpr int32_t WSATRY_AGAIN = 11002;
constexpr int32_t WSANO_RECOVERY = 11003;
constexpr int32_t WSANO_DATA = 11004;

// The IPv4 socket address record: family, port in network order, address in network order
// (first octet in the lowest byte), eight zero bytes. 16 bytes, as on the wire of the API.
struct mvSockAddr {
    uint16_t family = 0;
    uint16_t port = 0;
    uint32_t address = 0;
    std::array<uint8_t, 8> zero{};
};
static_assert(sizeof(mvSockAddr) == 16);
constexpr int32_t MV_SOCKADDR_SIZE = 16;

// An AF_INET record for address (network order) and port (host order).
mvSockAddr makeSockAddr(uint32_t address, uint16_t port);

uint16_t netHtons(uint16_t value);
uint16_t netNtohs(uint16_t value);

// Socket options the layer uses, each mapped to the platform's own level and number.
enum class mvSockOpt {
    ReuseAddress,   // SOL_SOCKET, int
    KeepAlive,      // SOL_SOCKET, int
    Broadcast,      // SOL_SOCKET, int
    ReceiveBuffer,  // SOL_SOCKET, int: bytes asked for (the system may cap it)
    Error,          // SOL_SOCKET, int, read only; the value comes back as a Winsock number
    MulticastTtl,   // IPPROTO_IP, int
    MulticastLoop,  // IPPROTO_IP, int
    AddMembership,  // IPPROTO_IP, 8 bytes: group address, interface address
    DropMembership, // IPPROTO_IP, 8 bytes
};

// A Winsock descriptor list: at most 64 handles, in the order they were put in.
struct mvFdSet {
    static constexpr uint32_t capacity = 64;
    uint32_t count = 0;
    std::array<int32_t, capacity> handles{};

    bool contains(int32_t handle) const;
    // False when the list is full; a handle already in it is not added twice.
    bool add(int32_t handle);
    // Later entries move down one place.
    void remove(int32_t handle);
};

// Start-up and clean-up of the socket library; nothing is needed on POSIX.
void netStartup();
void netCleanup();

// The Winsock number of the last failed call of this layer on this thread.
int32_t netLastError();
// The Winsock number for an errno value.
int32_t netErrorFromErrno(int err);

int32_t netSocket(int32_t family, int32_t type, int32_t protocol);
int32_t netBind(int32_t handle, const mvSockAddr& address);
int32_t netListen(int32_t handle, int32_t backlog);
// The accepted handle, or INVALID_SOCKET; fills the peer's record.
int32_t netAccept(int32_t handle, mvSockAddr& peer, int32_t& peerLength);
// Fails with WSAEADDRNOTAVAIL for the address 0.0.0.0 (Linux would reach the local host).
int32_t netConnect(int32_t handle, const mvSockAddr& address);
// Never raises SIGPIPE.
int32_t netSend(int32_t handle, const void* data, int32_t length, int32_t flags);
// Fails with WSAEADDRNOTAVAIL for the address 0.0.0.0.
int32_t netSendTo(int32_t handle, const void* data, int32_t length, int32_t flags,
                  const mvSockAddr& address);
int32_t netRecv(int32_t handle, void* buffer, int32_t length, int32_t flags);
// A datagram longer than the buffer is consumed and fails with WSAEMSGSIZE, as on Winsock.
int32_t netRecvFrom(int32_t handle, void* buffer, int32_t length, int32_t flags,
                    mvSockAddr& from, int32_t& fromLength);
// An unconnected datagram socket shuts down without error, as on Winsock.
int32_t netShutdown(int32_t handle, int32_t how);
int32_t netCloseSocket(int32_t handle);
// ioctlsocket(FIONBIO): 0 or SOCKET_ERROR.
int32_t netSetNonblocking(int32_t handle, bool on);
int32_t netSetSockOpt(int32_t handle, mvSockOpt option, const void* value, int32_t length);
int32_t netGetSockOpt(int32_t handle, mvSockOpt option, void* value, int32_t& length);
// The bound local address of a handle.
int32_t netGetSockName(int32_t handle, mvSockAddr& address);

// select over Winsock lists (any may be null), run with poll so every descriptor number works.
// Each list keeps only its ready handles; the result is their total, 0 when the time ran out,
// SOCKET_ERROR when a handle is not open (WSAENOTSOCK). Lists that are all empty wait out the
// time and give 0. Readable: data, the peer's close or an error; writable: room or an error
// (a failed connect is reported writable); exceptional: urgent data.
int32_t netSelect(mvFdSet* readSet, mvFdSet* writeSet, mvFdSet* errorSet, int32_t seconds,
                  int32_t microseconds);

// ---- Name services ----

// What a host-name look-up gives: official name, aliases, family, address length and the IPv4
// addresses in network order.
struct mvHostEntry {
    std::string name;
    std::vector<std::string> aliases;
    int32_t addressType = MV_AF_INET;
    int32_t addressLength = 4;
    std::vector<uint32_t> addresses;
};

// The look-ups behind the layer's name calls. The system's services use getaddrinfo (IPv4
// only), getnameinfo, gethostname and the protocols database; tests install their own.
class mvNameServices {
public:
    virtual ~mvNameServices() = default;
    // 0, or the Winsock number of the failure (WSAHOST_NOT_FOUND for an unknown name).
    virtual int32_t hostByName(const std::string& name, mvHostEntry& entry) = 0;
    // 0 with the host's name, or the Winsock number of the failure.
    virtual int32_t hostByAddress(uint32_t address, std::string& name) = 0;
    virtual bool localHostName(std::string& name) = 0;
    // The protocol number from the protocols database; false when it has no entry (or the
    // database is missing).
    virtual bool protocolFromDatabase(const std::string& name, int32_t& protocol) = 0;
};

mvNameServices& systemNameServices();
// Replaces the services (null restores the system's). The caller keeps ownership.
void setNameServices(mvNameServices* services);

// gethostbyname: false with netLastError set on failure.
bool netGetHostByName(const std::string& name, mvHostEntry& entry);
// gethostbyaddr: false with netLastError set on failure.
bool netGetHostByAddress(uint32_t address, std::string& name);
// gethostname: false (name left empty) on failure.
bool netGetHostName(std::string& name);
// getprotobyname: the database, then the IP protocol numbers ("ip", "icmp", "tcp", "udp") when
// it has no entry; false with WSANO_DATA for other names.
bool netGetProtoByName(const std::string& name, int32_t& protocol);

// ---- Calendar clock ----

// Seconds of calendar time, as time() gives them; tests install their own clock (an empty
// function restores time()).
int64_t netCalendarSeconds();
void setCalendarClock(std::function<int64_t()> clock);
