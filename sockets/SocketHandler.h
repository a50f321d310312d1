// The registry of one owner's sockets and its select loop: each Select call is one pass that
// calls the sockets' hooks and then sweeps out the sockets that asked to close or detach. Also
// the local host's identity, the SOCKS4 defaults, the local resolver and the layer's only road
// to its log.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/mvNet.h"

class PoolSocket;
class ResolvServer;
class ResolvSocket;
class Socket;
class SocketHandler;
class SocketThread;

// The layer's error sink: one line per failure. Levels: 0 notices and failed queries, 1 failed
// operations after which the socket stays usable, 2 failures that end the socket or the
// operation, 3 detail lines of stream sockets.
class StdLog {
public:
    virtual void Error(SocketHandler& handler, Socket* socket, const std::string& call,
                       int32_t code, const std::string& text, int32_t level) = 0;

protected:
    ~StdLog() = default;
};

class SocketHandler {
public:
    // Sockets a handler serves at most (the size of a descriptor list).
    static constexpr uint32_t maxSockets = mvFdSet::capacity;

    explicit SocketHandler(StdLog* log = nullptr);
    SocketHandler(const SocketHandler&) = delete;
    SocketHandler& operator=(const SocketHandler&) = delete;
    // Closes every socket it holds (live, pending, detached) and deletes those it owns; a slave
    // handler leaves its sockets alone.
    virtual ~SocketHandler();
    // Asked by a listening socket before it hands over an accepted socket.
    virtual bool OkToAccept();

    void SetLog(StdLog* log) { m_log = log; }
    // Registers the socket for the next pass: read and error interest, or write and error
    // interest while it connects. Refused (false, one level-2 line) without handle or when the
    // handler already serves maxSockets handles.
    bool Add(Socket& socket);
    // Puts the handle into or takes it out of the three interest lists.
    void SetFds(int32_t handle, bool read, bool write, bool error);
    // One pass: what select returned (ready handles, 0, or -1 on failure).
    int32_t Select(int32_t seconds, int32_t microseconds);
    // Sockets in the live registry (those added since the last pass are not counted).
    size_t GetCount() const { return m_sockets.size(); }
    bool Valid(const Socket& socket) const;

    void ResolveLocalHost();
    const std::string& GetLocalHostname();
    uint32_t GetLocalIP4();
    const std::string& GetLocalAddress();
    const std::string& GetLocalAddress6();

    void LogError(Socket* socket, const std::string& call, int32_t code, const std::string& text,
                  int32_t level);
    void SetSlave(bool on) { m_slave = on; }
    bool IsSlave() const { return m_slave; }

    // SOCKS4 defaults, copied into each socket constructed afterwards.
    void SetSocks4Host(uint32_t address) { m_socks4Host = address; }
    // Through u2ip; the address stays when the text does not convert.
    void SetSocks4Host(const std::string& host);
    void SetSocks4Port(uint16_t port) { m_socks4Port = port; }
    void SetSocks4Userid(const std::string& id) { m_socks4Userid = id; }
    void SetSocks4TryDirect(bool on) { m_socks4TryDirect = on; }
    bool Socks4TryDirect() const { return m_socks4TryDirect; }
    uint32_t GetSocks4Host() const { return m_socks4Host; }
    uint16_t GetSocks4Port() const { return m_socks4Port; }
    const std::string& GetSocks4Userid() const { return m_socks4Userid; }

    // The first parked connection of this type, protocol and destination, taken out of the
    // registry (retain set, so deleting it leaves the handle open); null when none.
    PoolSocket* FindConnection(int32_t type, const std::string& protocol, uint32_t address,
                               uint16_t port);

    // Opens a resolver socket to the local resolve server for host; its answer reaches
    // requester->OnResolved. The job id.
    int32_t Resolve(Socket* requester, const std::string& host, uint16_t port);
    void EnableResolver(uint16_t port);
    bool ResolverEnabled() const { return m_resolver != nullptr; }
    uint16_t GetResolverPort() const { return m_resolverPort; }
    // Detached sockets still being served by their private handlers.
    size_t GetDetachedCount() const { return m_detached.size(); }

private:
    friend class Socket;
    friend class ResolvSocket;

    // A registered socket's handle changed from old (Socket::SetSocket).
    void HandleChanged(Socket& socket, int32_t old);
    // A socket is going away: every entry and reference to it goes.
    void Forget(Socket& socket);
    // Clears the interest of handle when no registered socket holds it.
    void ClearFdsOfUnused(int32_t handle);
    bool Holds(int32_t handle) const;
    // The live registry holds socket under handle (hooks may have moved or closed it).
    bool IsLive(int32_t handle, const Socket* socket) const;
    void Sweep();
    // One sweep walk; true when it changed the registry.
    bool SweepWalk();
    void SweepClosed();
    void ServeDetached();
    void ConnectCompleted(Socket& socket);
    void ReadEvent(Socket& socket);
    void ForgetRequester(Socket& socket);

    std::map<int32_t, Socket*> m_sockets; // live, by handle
    std::map<int32_t, Socket*> m_add;     // pending until the next pass
    StdLog* m_log;
    std::string m_host;
    uint32_t m_ip = 0;
    std::string m_addr;
    mvFdSet m_rfds;
    mvFdSet m_wfds;
    mvFdSet m_efds;
    bool m_slave = false;
    std::string m_local_addr6;
    bool m_localResolved = false;
    uint32_t m_socks4Host = 0;
    uint16_t m_socks4Port = 0;
    std::string m_socks4Userid;
    bool m_socks4TryDirect = false;
    int32_t m_resolvId = 0;
    std::unique_ptr<ResolvServer> m_resolver;
    uint16_t m_resolverPort = 0;
    // Registered sockets whose handle closed outside the sweep; the sweep finishes those that
    // asked to close, the rest wait for a new handle.
    std::vector<Socket*> m_closed;
    // Detached sockets, each served by the private handler of its thread at the end of every
    // pass until it has no socket left.
    std::vector<std::unique_ptr<SocketThread>> m_detached;
    // Resolver sockets with a requester waiting, so a requester that goes away is forgotten.
    std::vector<ResolvSocket*> m_resolving;
};
