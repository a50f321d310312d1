// The select loop: registry, interest lists, passes and the sweep.
#include "sockets/SocketHandler.h"

#include <algorithm>
#include <utility>

#include "sockets/PoolSocket.h"
#include "sockets/ResolvSocket.h"
#include "sockets/Socket.h"
#include "sockets/TcpSocket.h"
#include "sockets/Thread.h"

// Runs sockets through a select loop, one pass per Select call, on two maps keyed by handle: Add
// puts a socket into m_add, and the next Select moves it into m_sockets before it waits. The pass
// then walks a snapshot of the live map and calls the hooks, after which Sweep removes closing
// sockets and ServeDetached gives detached ones a turn. Hooks can change the maps during a walk,
// so the walks recheck handle and pointer through IsLive. Socket and handler are tied by
// m_servedBy, which is cleared when the handler lets a socket go.
SocketHandler::SocketHandler(StdLog* log) : m_log(log) {}

SocketHandler::~SocketHandler()
{
    if (m_resolver != nullptr)
        m_resolver->Quit();
    if (!m_slave) {
        // Taken out first: each socket's destructor asks to be forgotten.
        std::map<int32_t, Socket*> live = std::exchange(m_sockets, {});
        std::map<int32_t, Socket*> pending = std::exchange(m_add, {});
        std::vector<Socket*> closed = std::exchange(m_closed, {});
        for (auto* registry : {&live, &pending}) {
            for (const auto& [handle, socket] : *registry) {
                // Add writes to m_add without looking for the socket in m_sockets, so one socket
                // can stand in both maps under the same handle. It was dealt with in the live
                // round and may be deleted already; only the pointers are compared here.
                if (registry == &pending && live.contains(handle) && live[handle] == socket)
                    continue;
                // Cleared before Close, so that the closing socket no longer counts as registered
                // with a handler that is being destroyed.
                socket->m_servedBy = nullptr;
                socket->Close();
                if (socket->DeleteByHandler())
                    delete socket;
            }
        }
        for (Socket* socket : closed) {
            socket->m_servedBy = nullptr;
            if (socket->DeleteByHandler())
                delete socket;
        }
        for (const std::unique_ptr<SocketThread>& thread : m_detached)
            thread->CloseSockets();
    } else {
        // The sockets stay open and undeleted, but they must not keep a pointer to a handler that
        // is about to vanish.
        for (auto* registry : {&m_sockets, &m_add}) {
            for (const auto& [handle, socket] : *registry)
                socket->m_servedBy = nullptr;
        }
        for (Socket* socket : m_closed)
            socket->m_servedBy = nullptr;
    }
    m_detached.clear();
    // With a slave handler the resolver sockets outlive this object, so they lose the requester
    // they would have answered.
    for (ResolvSocket* resolver : m_resolving)
        resolver->m_requester = nullptr;
    m_resolver.reset();
}

bool SocketHandler::OkToAccept()
{
    return true;
}

bool SocketHandler::Add(Socket& socket)
{
    const int32_t handle = socket.GetSocket();
    if (handle == INVALID_SOCKET) {
        LogError(&socket, "Add", -1, "Invalid socket", 2);
        return false;
    }
    // A handle that is already held takes no new place, so the limit is checked only for new ones.
    // A handle present in both maps counts once, hence the sort and unique before the size is
    // compared.
    if (!Holds(handle)) {
        std::vector<int32_t> handles;
        for (const auto* registry : {&m_sockets, &m_add}) {
            for (const auto& entry : *registry)
                handles.push_back(entry.first);
        }
        std::sort(handles.begin(), handles.end());
        handles.erase(std::unique(handles.begin(), handles.end()), handles.end());
        if (handles.size() >= maxSockets) {
            LogError(&socket, "Add", -1, "too many sockets", 2);
            return false;
        }
    }
    // A socket that had lost its handle was waiting in m_closed; with a handle again it must not
    // be finished by SweepClosed.
    std::erase(m_closed, &socket);
    m_add[handle] = &socket;
    socket.m_servedBy = this;
    // The end of a connect attempt shows up as writability, so a connecting socket waits for that
    // and not for input. Otherwise write interest already set for the handle is kept, so that
    // queued output goes on being sent.
    if (socket.Connecting())
        SetFds(handle, false, true, true);
    else
        SetFds(handle, true, m_wfds.contains(handle), true);
    return true;
}

void SocketHandler::SetFds(int32_t handle, bool read, bool write, bool error)
{
    mvFdSet* sets[3] = {&m_rfds, &m_wfds, &m_efds};
    const bool wanted[3] = {read, write, error};
    for (int i = 0; i < 3; ++i) {
        if (wanted[i])
            sets[i]->add(handle);
        else
            sets[i]->remove(handle);
    }
}

bool SocketHandler::Holds(int32_t handle) const
{
    return m_sockets.contains(handle) || m_add.contains(handle);
}

// Call it after the socket's own map entries are gone, or Holds still finds them and the interest
// stays. The check protects another socket registered under the same number.
void SocketHandler::ClearFdsOfUnused(int32_t handle)
{
    if (!Holds(handle))
        SetFds(handle, false, false, false);
}

// Moves a registered socket from its old handle to the present one. A new handle goes through Add,
// so the socket is pending until the next pass; without one it is parked in m_closed, at most
// once, and keeps m_servedBy so that a later handle can bring it back.
void SocketHandler::HandleChanged(Socket& socket, int32_t old)
{
    if (old != INVALID_SOCKET) {
        for (auto* registry : {&m_sockets, &m_add}) {
            auto found = registry->find(old);
            // The number may belong to a different socket by now, so an entry goes only if it
            // points to this one.
            if (found != registry->end() && found->second == &socket)
                registry->erase(found);
        }
        ClearFdsOfUnused(old);
    }
    if (socket.GetSocket() != INVALID_SOCKET) {
        if (!Add(socket))
            socket.m_servedBy = nullptr;
    } else if (std::find(m_closed.begin(), m_closed.end(), &socket) == m_closed.end()) {
        m_closed.push_back(&socket);
    }
}

void SocketHandler::Forget(Socket& socket)
{
    // Searched by pointer and not by handle, because the socket may have no handle any more or be
    // listed under more than one entry.
    for (auto* registry : {&m_sockets, &m_add}) {
        for (auto it = registry->begin(); it != registry->end();) {
            if (it->second == &socket)
                it = registry->erase(it);
            else
                ++it;
        }
    }
    std::erase(m_closed, &socket);
    if (socket.GetSocket() != INVALID_SOCKET)
        ClearFdsOfUnused(socket.GetSocket());
    socket.m_servedBy = nullptr;
}

void SocketHandler::ForgetRequester(Socket& socket)
{
    for (ResolvSocket* resolver : m_resolving) {
        if (resolver->m_requester == &socket)
            resolver->m_requester = nullptr;
    }
}

// Compares the pointer without following it, so the answer is right even if a hook has deleted the
// socket. A new socket that got the same number sits in m_add and does not pass for the old one.
bool SocketHandler::IsLive(int32_t handle, const Socket* socket) const
{
    auto found = m_sockets.find(handle);
    return found != m_sockets.end() && found->second == socket;
}

// Looks at the live map only: a socket still pending in m_add gives false.
bool SocketHandler::Valid(const Socket& socket) const
{
    for (const auto& entry : m_sockets) {
        if (entry.second == &socket)
            return true;
    }
    return false;
}

void SocketHandler::ConnectCompleted(Socket& socket)
{
    if (socket.NegotiateMode())
        socket.OnNegotiateConnect();
    else if (socket.Socks4())
        socket.OnSocks4Connect();
    else
        socket.OnConnect();
}

// Reads once, then lets the SOCKS4 reply be taken from the buffer step by step until it is
// complete, the buffer is empty or a step waits for more bytes. An 8-byte reply that arrives whole
// takes four steps, of 1, 1, 2 and 4 bytes. Bytes behind the reply stay buffered and can go to
// ReadLine in the same call.
void SocketHandler::ReadEvent(Socket& socket)
{
    socket.OnRead();
    if (auto* tcp = dynamic_cast<TcpSocket*>(&socket)) {
        bool waiting = false;
        while (tcp->Socks4() && tcp->GetInput().GetLength() > 0 && !waiting && !tcp->CloseAndDelete())
            waiting = tcp->OnSocks4Read();
    }
    if (!socket.Socks4() && socket.LineProtocol())
        socket.ReadLine();
}

int32_t SocketHandler::Select(int32_t seconds, int32_t microseconds)
{
    // The wait gets copies because it overwrites its lists with the ready handles, while the
    // members hold the lasting interest. Sockets still in m_add are covered too, since Add has
    // already entered their handles.
    mvFdSet readable = m_rfds;
    mvFdSet writable = m_wfds;
    mvFdSet failed = m_efds;
    for (const auto& [handle, socket] : m_add)
        m_sockets[handle] = socket;
    m_add.clear();
    const int32_t result = netSelect(&readable, &writable, &failed, seconds, microseconds);
    // After a failed wait the lists say nothing about readiness, so no socket is walked, but the
    // sweep and the detached sockets still get their turn.
    if (result == SOCKET_ERROR) {
        const int32_t err = netLastError();
        LogError(nullptr, "select", err, WinsockErrorText(err), 0);
    } else {
        // Hooks may add, move or close sockets: each step checks its socket is still there.
        const std::vector<std::pair<int32_t, Socket*>> walk(m_sockets.begin(), m_sockets.end());
        for (const auto& [handle, socket] : walk) {
            const auto live = [this, h = handle, s = socket] { return IsLive(h, s); };
            if (socket == nullptr || !live())
                continue;
            // Serves connections that were ready without a wait, either connected at once or taken
            // over from the pool. No writable event is needed, so this also runs when the wait
            // timed out.
            if (socket->CallOnConnect() && socket->Ready()) {
                ConnectCompleted(*socket);
                socket->SetCallOnConnect(false);
            }
            if (!live())
                continue;
            // Negotiation steps come before the timeout check, so they advance in each pass even
            // when nothing is ready. Until negotiation ends the socket gets no ordinary read or
            // write events.
            if (socket->IsNegotiatePending()) {
                socket->NegotiatePending();
                continue;
            }
            if (socket->Negotiating()) {
                if (socket->Negotiate())
                    socket->OnNegotiated();
                continue;
            }
            if (result == 0)
                continue;
            if (readable.contains(handle))
                ReadEvent(*socket);
            // The read hook may have closed or moved the socket, and the handle's readiness then
            // no longer concerns it.
            if (live() && writable.contains(handle)) {
                if (!socket->Connecting())
                    socket->OnWrite();
                else if (socket->CheckConnect())
                    ConnectCompleted(*socket);
                else if (socket->Socks4())
                    socket->OnSocks4ConnectFailed();
                else {
                    socket->SetCloseAndDelete(true);
                    socket->OnConnectFailed();
                }
            }
            if (live() && failed.contains(handle))
                socket->OnException();
        }
    }
    Sweep();
    ServeDetached();
    return result;
}

void SocketHandler::Sweep()
{
    // A walk stops after its first change to the registry, and the next one starts from a fresh
    // snapshot. The loop ends with a walk that found nothing to do; m_closed comes last because
    // hooks in these walks can add to it.
    while (SweepWalk()) {
    }
    SweepClosed();
}

bool SocketHandler::SweepWalk()
{
    // Hooks called here may close or move sockets: each step checks its socket is still there.
    const std::vector<std::pair<int32_t, Socket*>> walk(m_sockets.begin(), m_sockets.end());
    for (const auto& [handle, socket] : walk) {
        const auto live = [this, h = handle, s = socket] { return IsLive(h, s); };
        if (socket == nullptr || !live())
            continue;
        // A slave handler never detaches. Otherwise the interest is cleared first, while the
        // handle is still served here, and the thread is fetched only after DetachSocket;
        // m_detached then owns it.
        if (!m_slave && socket->IsDetach()) {
            SetFds(handle, false, false, false);
            socket->DetachSocket();
            m_sockets.erase(handle);
            socket->m_servedBy = nullptr;
            m_detached.emplace_back(socket->GetDetachThread());
            return true;
        }
        // The limit itself still counts as in time: with a start of 100 and a timeout of 5
        // seconds, 105 goes on waiting and 106 gives up.
        if (socket->Connecting() && netCalendarSeconds() - socket->GetConnectStart() > socket->GetConnectTimeout()) {
            socket->LogError("connect", -1, "connect timeout", 2);
            if (socket->Socks4()) {
                socket->OnSocks4ConnectFailed();
            } else {
                socket->OnConnectFailed();
                socket->SetCloseAndDelete(true);
            }
            // A direct retry moves the socket to its new handle.
            if (!live())
                return true;
        }
        if (!socket->CloseAndDelete())
            continue;
        m_sockets.erase(handle);
        // Cleared before SetSocket or Close below, so that the handle change is not reported back
        // and the socket does not land in m_closed.
        socket->m_servedBy = nullptr;
        // A connection that was lost is not worth parking. Otherwise a PoolSocket takes over the
        // handle and waits in m_add, so FindConnection can offer it only after the next Select has
        // merged the maps.
        if (socket->Retain() && !socket->Lost()) {
            auto* pool = new PoolSocket(*this, *socket);
            pool->SetDeleteByHandler(true);
            // The connection is the parked socket's now.
            socket->SetSocket(INVALID_SOCKET);
            if (!Add(*pool))
                delete pool;
        } else {
            SetFds(handle, false, false, false);
            socket->Close();
        }
        socket->OnDelete();
        if (socket->DeleteByHandler())
            delete socket;
        return true;
    }
    return false;
}

// Finishes sockets that lost their handle and asked to close. The index stays put after an erase
// because the next entry has moved into its place, and m_closed is read anew each round since
// OnDelete may alter it.
void SocketHandler::SweepClosed()
{
    for (size_t i = 0; i < m_closed.size();) {
        Socket* socket = m_closed[i];
        if (!socket->CloseAndDelete()) {
            ++i;
            continue;
        }
        m_closed.erase(m_closed.begin() + static_cast<std::ptrdiff_t>(i));
        socket->m_servedBy = nullptr;
        socket->OnDelete();
        if (socket->DeleteByHandler())
            delete socket;
    }
}

void SocketHandler::ServeDetached()
{
    for (size_t i = 0; i < m_detached.size();) {
        SocketThread& thread = *m_detached[i];
        if (!thread.Started())
            thread.Begin();
        // A zero timeout keeps a quiet detached socket from holding up this handler's own pass.
        // When the step returns false the thread is erased and thereby destroyed.
        if (thread.Step(0, 0)) {
            ++i;
            continue;
        }
        m_detached.erase(m_detached.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Marks the identity as resolved even if the name does not convert; m_ip and m_addr then keep
// their former values. Before this call the getters log a notice and return the members as they
// are.
void SocketHandler::ResolveLocalHost()
{
    std::string name;
    netGetHostName(name);
    Socket probe(*this);
    uint32_t address = 0;
    if (probe.u2ip(name, address)) {
        m_ip = address;
        probe.l2ip(address, m_addr);
    }
    m_host = name;
    m_localResolved = true;
}

const std::string& SocketHandler::GetLocalHostname()
{
    if (!m_localResolved)
        LogError(nullptr, "GetLocalHostname", 0, "local address not resolved", 0);
    return m_host;
}

uint32_t SocketHandler::GetLocalIP4()
{
    if (!m_localResolved)
        LogError(nullptr, "GetLocalHostname", 0, "local address not resolved", 0);
    return m_ip;
}

const std::string& SocketHandler::GetLocalAddress()
{
    if (!m_localResolved)
        LogError(nullptr, "GetLocalHostname", 0, "local address not resolved", 0);
    return m_addr;
}

const std::string& SocketHandler::GetLocalAddress6()
{
    if (!m_localResolved)
        LogError(nullptr, "GetLocalHostname", 0, "local address not resolved", 0);
    return m_local_addr6;
}

void SocketHandler::LogError(Socket* socket, const std::string& call, int32_t code, const std::string& text,
                             int32_t level)
{
    if (m_log != nullptr)
        m_log->Error(*this, socket, call, code, text, level);
}

void SocketHandler::SetSocks4Host(const std::string& host)
{
    Socket probe(*this);
    probe.u2ip(host, m_socks4Host);
}

// Searches the live map only. The returned socket belongs to the caller, who has to delete it; its
// interest bits stay set for the handle that is taken over.
PoolSocket* SocketHandler::FindConnection(int32_t type, const std::string& protocol, uint32_t address,
                                          uint16_t port)
{
    for (const auto& [handle, socket] : m_sockets) {
        auto* pool = dynamic_cast<PoolSocket*>(socket);
        if (pool == nullptr || pool->GetType() != type || pool->GetProtocol() != protocol ||
            pool->GetDestinationAddress() != address || pool->GetDestinationPort() != port)
            continue;
        m_sockets.erase(handle);
        pool->m_servedBy = nullptr;
        pool->SetRetain();
        return pool;
    }
    return nullptr;
}

// Each call uses up a job id, which is returned even when the local server cannot be reached. The
// requester has to keep it to match the answer.
int32_t SocketHandler::Resolve(Socket* requester, const std::string& host, uint16_t port)
{
    auto* resolver = new ResolvSocket(*this, requester);
    resolver->SetId(++m_resolvId);
    resolver->SetHost(host);
    resolver->SetPort(port);
    resolver->SetDeleteByHandler(true);
    uint32_t local = 0;
    resolver->u2ip("127.0.0.1", local);
    if (!resolver->Open(local, m_resolverPort)) {
        LogError(resolver, "Resolve", -1, "Can't connect to local resolve server", 2);
        // Nobody would ever serve or delete a socket without handle.
        delete resolver;
        return m_resolvId;
    }
    if (requester != nullptr)
        m_resolving.push_back(resolver);
    if (!Add(*resolver))
        delete resolver;
    return m_resolvId;
}

void SocketHandler::EnableResolver(uint16_t port)
{
    // The first call decides the port; later calls change nothing while the resolver exists.
    if (m_resolver != nullptr)
        return;
    m_resolverPort = port;
    m_resolver = std::make_unique<ResolvServer>(port);
}
