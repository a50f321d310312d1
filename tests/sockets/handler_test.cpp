// The select loop: registration, connect completion and time-out, the sweep, the local identity,
// the 64-socket limit, handles closed outside the sweep, high descriptor numbers and detaching.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <vector>

#include "support/mvSocketTesting.h"
#include "sockets/Socket.h"
#include "sockets/SocketHandler.h"
#include "sockets/TcpSocket.h"
#include "sockets/Thread.h"
#include "sockets/UdpSocket.h"

namespace {

// Records the hooks the loop calls.
class HookSocket : public Socket {
public:
    explicit HookSocket(SocketHandler& handler) : Socket(handler) {}
    void OnConnect() override { ++connects; }
    void OnConnectFailed() override { ++connectFailures; }
    void OnDelete() override { ++deletes; }
    void OnRead() override { ++reads; }
    void OnDetached() override { ++detachedCalls; }
    int connects = 0;
    int connectFailures = 0;
    int deletes = 0;
    int reads = 0;
    int detachedCalls = 0;
};

// Counts the passes in which CheckConnect succeeded and OnConnect ran.
class ConnectProbe : public TcpSocket {
public:
    explicit ConnectProbe(SocketHandler& handler) : TcpSocket(handler) {}
    bool CheckConnect() override
    {
        // The base class does the real check; the probe only notes the pass in which it succeeded.
        // If the connect completes at once, checkedPass keeps its -1.
        const bool ok = TcpSocket::CheckConnect();
        if (ok)
            checkedPass = pass;
        return ok;
    }
    void OnConnect() override { connectPass = pass; }
    int pass = 0;
    int checkedPass = -1;
    int connectPass = -1;
};

struct HandlerFixture : mvSocketFixture {

    // A stream handle that never turns writable: a listening socket.
    int32_t silentHandle()
    {
        // Port 0 lets the system choose, so several of these handles can exist side by side. The
        // caller passes the handle to a socket with SetSocket, and that socket closes it.
        const int32_t handle = netSocket(MV_AF_INET, MV_SOCK_STREAM, 0);
        netBind(handle, makeSockAddr(loopback, 0));
        netListen(handle, 1);
        return handle;
    }
};

using Handler = HandlerFixture;

// Add only queues a socket: GetCount and Valid see it after the next Select has moved it to the
// live ones.
TEST_F(Handler, SocketsGoLiveAtTheNextPass)
{
    UdpSocket socket(handler, 64);
    socket.EnsureSocket();
    EXPECT_TRUE(handler.Add(socket));
    EXPECT_EQ(handler.GetCount(), 0u);
    EXPECT_FALSE(handler.Valid(socket));
    EXPECT_EQ(handler.Select(0, 0), 0);
    EXPECT_EQ(handler.GetCount(), 1u);
    EXPECT_TRUE(handler.Valid(socket));

    // EnsureSocket was not called, so there is no handle to wait on. Add refuses the socket and
    // logs one level-2 line.
    UdpSocket without(handler, 64);
    EXPECT_FALSE(handler.Add(without));
    EXPECT_EQ(log.tuples(), (std::vector<mvLogTuple>{{"Add", -1, "Invalid socket", 2}}));
}

// With no sockets the sets are empty. Winsock's select reports that as an error while POSIX simply
// times out, so the handler has to return 0 and log nothing.
TEST_F(Handler, EmptyHandlerPassesTimeOutQuietly)
{
    EXPECT_EQ(handler.Select(0, 0), 0);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(Handler, ConnectCompletesInThePassOfItsCheck)
{
    mvLoopbackListener listener;
    ConnectProbe socket(handler);
    ASSERT_TRUE(socket.Open(loopback, listener.port()));
    ASSERT_TRUE(handler.Add(socket));
    // Up to 300 passes of 10 ms bound the wait at about three seconds. The pass number rises
    // before Select, so the first pass is 1 and a recorded pass differs from the initial -1.
    for (int i = 0; i < 300 && socket.connectPass < 0; ++i) {
        ++socket.pass;
        handler.Select(0, 10000);
    }
    EXPECT_GT(socket.connectPass, 0);
    if (socket.checkedPass >= 0) { // a connect that completed at once is never checked
        EXPECT_EQ(socket.checkedPass, socket.connectPass);
    }
    EXPECT_FALSE(socket.Connecting());
    // The kernel completes the handshake from the listener's backlog, which is why the client
    // could connect before this accept.
    EXPECT_TRUE(listener.accept());
}

TEST_F(Handler, ConnectTimesOutAfterMoreThanFiveSeconds)
{
    // The clock reads this variable by reference, so assigning to it moves the time. SetConnecting
    // notes the start: 1000 for one socket, 1001 for the other.
    int64_t now = 1000;
    setCalendarClock([&] { return now; });
    HookSocket young(handler);
    HookSocket old(handler);
    young.SetSocket(silentHandle());
    old.SetSocket(silentHandle());
    young.SetConnecting(true);
    now = 1001;
    old.SetConnecting(true);
    handler.Add(young);
    handler.Add(old);
    now = 1006; // young is 6 s old, old only 5 s
    // This single pass takes in both sockets, times one out and sweeps it. The limit is strict:
    // 1006 - 1000 = 6 exceeds five seconds, 1006 - 1001 = 5 does not. As neither handle turns
    // writable, only the clock can end a connect here.
    handler.Select(0, 0);
    ASSERT_EQ(log.count("connect"), 1u);
    EXPECT_EQ(log.tuples()[0], (mvLogTuple{"connect", -1, "connect timeout", 2}));
    EXPECT_EQ(log.lines[0].socket, &young);
    EXPECT_EQ(young.connectFailures, 1);
    EXPECT_EQ(young.deletes, 1);
    EXPECT_EQ(young.GetSocket(), INVALID_SOCKET);
    EXPECT_EQ(old.connectFailures, 0);
    EXPECT_EQ(handler.GetCount(), 1u);
    EXPECT_TRUE(handler.Valid(old));
    // The clock holds a reference to a local variable, so it must be replaced before the test
    // returns.
    setCalendarClock({});
}

TEST_F(Handler, SweepClosesEmbeddedSocketsWithoutDeletingThem)
{
    HookSocket a(handler);
    HookSocket b(handler);
    HookSocket c(handler);
    for (HookSocket* s : {&a, &b, &c}) {
        s->SetSocket(silentHandle());
        handler.Add(*s);
    }
    handler.Select(0, 0);
    ASSERT_EQ(handler.GetCount(), 3u);
    // Marking the first and the third leaves a survivor between two removals, so the sweep has to
    // go on correctly after taking an entry out.
    a.SetCloseAndDelete(true);
    c.SetCloseAndDelete(true);
    handler.Select(0, 0);
    EXPECT_EQ(handler.GetCount(), 1u);
    EXPECT_TRUE(handler.Valid(b));
    for (HookSocket* s : {&a, &c}) {
        EXPECT_EQ(s->GetSocket(), INVALID_SOCKET);
        // OnDelete runs once for a swept socket even though the object lives on. These sockets are
        // on the stack, where a delete by the handler would be fatal.
        EXPECT_EQ(s->deletes, 1);
    }
    EXPECT_EQ(b.deletes, 0);
}

TEST_F(Handler, HandlerOwnedSocketsAreDeleted)
{
    auto* owned = new HookSocket(handler);
    owned->SetSocket(silentHandle());
    // This passes ownership to the handler, so the socket must come from new. After the sweep the
    // pointer dangles and is not used again.
    owned->SetDeleteByHandler(true);
    handler.Add(*owned);
    handler.Select(0, 0);
    owned->SetCloseAndDelete(true);
    handler.Select(0, 0); // ASan reports a leak if it stays
    EXPECT_EQ(handler.GetCount(), 0u);

    // Owned sockets still pending or live when the handler goes are closed and deleted with it.
    auto handlerWithSockets = std::make_unique<SocketHandler>();
    for (int i = 0; i < 2; ++i) {
        auto* s = new HookSocket(*handlerWithSockets);
        s->SetSocket(silentHandle());
        s->SetDeleteByHandler(true);
        handlerWithSockets->Add(*s);
        // Only the first socket gets a pass. It is live and the second still pending when the
        // handler is destroyed, so both lists must be cleaned up.
        if (i == 0)
            handlerWithSockets->Select(0, 0);
    }
    handlerWithSockets.reset();
}

TEST_F(Handler, LocalIdentity)
{
    mvFakeNameServices names;
    names.hosts["testhost"].addresses = {ipOf("127.0.0.5")};
    // Before ResolveLocalHost the getters return empty or zero, and each call logs its own line,
    // hence the same tuple twice.
    EXPECT_EQ(handler.GetLocalAddress(), "");
    EXPECT_EQ(handler.GetLocalIP4(), 0u);
    const mvLogTuple unresolved{"GetLocalHostname", 0, "local address not resolved", 0};
    EXPECT_EQ(log.tuples(), (std::vector<mvLogTuple>{unresolved, unresolved}));
    log.clear();
    handler.ResolveLocalHost();
    EXPECT_EQ(handler.GetLocalHostname(), "testhost");
    EXPECT_EQ(handler.GetLocalAddress(), "127.0.0.5");
    EXPECT_EQ(handler.GetLocalIP4(), ipOf("127.0.0.5"));
    EXPECT_EQ(handler.GetLocalAddress6(), "");
    EXPECT_TRUE(log.lines.empty());

    // A name that does not resolve leaves the address empty but marks the handler resolved.
    names.localName = "unknown";
    // A second handler is needed because the first has already resolved its name.
    SocketHandler other(&log);
    other.ResolveLocalHost();
    EXPECT_EQ(other.GetLocalHostname(), "unknown");
    EXPECT_EQ(other.GetLocalAddress(), "");
    EXPECT_EQ(other.GetLocalIP4(), 0u);
    // The failed look-up is the only line: the two getters above add no "not resolved" line, since
    // the attempt itself counts.
    EXPECT_EQ(log.tuples(), (std::vector<mvLogTuple>{{"gethostbyname", WSAHOST_NOT_FOUND, "Winsock error code: 11001", 0}}));
}

TEST_F(Handler, RefusesTheSixtyFifthSocket)
{
    std::vector<std::unique_ptr<UdpSocket>> sockets;
    for (int i = 0; i < 65; ++i) {
        sockets.push_back(std::make_unique<UdpSocket>(handler, 64));
        sockets.back()->EnsureSocket();
        EXPECT_EQ(handler.Add(*sockets.back()), i < 64) << i;
        // This pass makes the first 11 sockets live; the next 53 stay pending. Together they reach
        // 64, so the socket with i = 64 is refused.
        if (i == 10)
            handler.Select(0, 0); // live and pending sockets count alike
    }
    EXPECT_EQ(log.tuples(), (std::vector<mvLogTuple>{{"Add", -1, "too many sockets", 2}}));
    handler.Select(0, 0);
    EXPECT_EQ(handler.GetCount(), 64u);
    // The handler is full here, yet this succeeds because a known handle takes no further place.
    EXPECT_TRUE(handler.Add(*sockets[3])); // a handle already held may be added again
}

// Closing a registered socket outside the sweep takes it out of the registry and the lists at
// once, so no pass waits on the closed (and perhaps reused) descriptor.
TEST_F(Handler, ExplicitCloseLeavesTheRegistry)
{
    UdpSocket socket(handler, 64);
    socket.EnsureSocket();
    handler.Add(socket);
    handler.Select(0, 0);
    socket.Close();
    EXPECT_EQ(handler.GetCount(), 0u);
    // POSIX gives out the lowest free descriptor, so a stale entry would make the next pass watch
    // this unrelated socket.
    const int32_t reused = netSocket(MV_AF_INET, MV_SOCK_DGRAM, 0); // likely the same number
    EXPECT_EQ(handler.Select(0, 0), 0);
    EXPECT_TRUE(log.lines.empty());
    netCloseSocket(reused);

    // A new handle registers the socket again.
    socket.EnsureSocket();
    // There is no second Add: the new handle alone has queued the socket again, and this pass
    // makes it live.
    handler.Select(0, 0);
    EXPECT_TRUE(handler.Valid(socket));
}

// A classic fd_set holds descriptors below 1024, and setting a higher bit writes past its end. The
// test moves a bound socket to number 1100 and expects its datagram to arrive all the same.
TEST_F(Handler, ServesDescriptorsAboveTheSelectLimit)
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max < 1200)
        GTEST_SKIP() << "the descriptor limit is below 1200";
    const rlim_t saved = limit.rlim_cur;
    // dup2 can only use numbers below the soft limit. A process may raise that limit itself, but
    // only up to the hard one, hence the skip above.
    limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, 1200);
    setrlimit(RLIMIT_NOFILE, &limit);

    class Receiver : public UdpSocket {
    public:
        using UdpSocket::UdpSocket;
        void OnRawData(const uint8_t*, int32_t n, const mvSockAddr&, int32_t) override { received += n; }
        int received = 0;
    };
    Receiver receiver(handler, 64);
    uint16_t port = 0;
    receiver.Bind(port, 0);
    mvSockAddr bound;
    netGetSockName(receiver.GetSocket(), bound);
    const int32_t low = receiver.GetSocket();
    // Both numbers now refer to the same bound socket, so the low one can be closed without losing
    // the port.
    ASSERT_EQ(dup2(low, 1100), 1100);
    receiver.SetSocket(1100);
    netCloseSocket(low);
    handler.Add(receiver);
    UdpSocket sender(handler, 64);
    sender.SendTo(loopback, netNtohs(bound.port), "abc", 0);
    // The handler reports the datagram through OnRawData, which adds up byte counts: 3 for "abc".
    EXPECT_TRUE(pumpUntil(handler, [&] { return receiver.received == 3; }));
    receiver.Close();
    // The limit applies to the whole process, so later tests need the old value back.
    limit.rlim_cur = saved;
    setrlimit(RLIMIT_NOFILE, &limit);
}

TEST_F(Handler, DetachedSocketsLeaveAndAreServedPrivately)
{
    auto* socket = new HookSocket(handler);
    socket->SetSocket(silentHandle());
    socket->SetDeleteByHandler(true);
    handler.Add(*socket);
    handler.Select(0, 0);
    ASSERT_EQ(handler.GetCount(), 1u);
    // SetDetach only marks the socket. The next pass takes it out of this handler, and from then
    // on its own thread serves it.
    EXPECT_TRUE(socket->SetDetach());
    handler.Select(0, 0);
    EXPECT_EQ(handler.GetCount(), 0u);
    EXPECT_EQ(handler.GetDetachedCount(), 1u);
    EXPECT_EQ(socket->detachedCalls, 1);
    EXPECT_FALSE(socket->SetDetach()); // it has its thread now
    // Asked to close, it leaves its private handler and is deleted with its thread.
    socket->SetCloseAndDelete(true);
    // This pass must collect the finished thread. The socket is gone afterwards and its pointer
    // must not be used.
    handler.Select(0, 0);
    EXPECT_EQ(handler.GetDetachedCount(), 0u);
}

TEST(Thread, DestroyingAThreadWaitsAboutATenthOfASecond)
{
    class Idle : public Thread {
    public:
        Idle() : Thread(false) {}
        void Run() override {}
    };
    const auto start = std::chrono::steady_clock::now();
    {
        // The inner block makes the destructor run before the second clock reading. The thread
        // reports itself as running until then, although its Run is empty.
        Idle idle;
        EXPECT_TRUE(idle.IsRunning());
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Only a lower bound is checked, 5 ms under the nominal wait, so a slow machine cannot fail
    // the test.
    EXPECT_GE(elapsed, std::chrono::milliseconds(95));
}

} // namespace

namespace {

// While negotiating, a pass polls Negotiate instead of doing I/O; OnNegotiated follows success.
TEST_F(Handler, NegotiatingSocketsArePolled)
{
    class Negotiator : public HookSocket {
    public:
        using HookSocket::HookSocket;
        // Success comes on the second poll only. OnNegotiated does not clear the negotiating flag
        // here, so the third pass polls again and gets false: three polls, one OnNegotiated.
        bool Negotiate() override { return ++polls == 2; }
        void OnNegotiated() override { ++negotiated; }
        bool NegotiatePending() override { ++pending; return false; }
        int polls = 0;
        int negotiated = 0;
        int pending = 0;
    };
    Negotiator socket(handler);
    UdpSocket sender(handler, 64);
    uint16_t port = 0;
    sender.Bind(port, 0);
    // Two objects share one descriptor, but only this one is added to the handler.
    socket.SetSocket(sender.GetSocket()); // readable once a datagram arrives
    socket.SetNegotiating(true);
    handler.Add(socket);
    mvSockAddr bound;
    netGetSockName(sender.GetSocket(), bound);
    sender.SendTo(loopback, netNtohs(bound.port), "x", 0);
    for (int i = 0; i < 3; ++i)
        handler.Select(0, 0);
    EXPECT_EQ(socket.polls, 3);
    EXPECT_EQ(socket.negotiated, 1);
    EXPECT_EQ(socket.reads, 0);
    // The pending flag takes precedence: the next pass calls NegotiatePending and leaves Negotiate
    // at three polls.
    socket.SetNegotiatePending(true);
    handler.Select(0, 0);
    EXPECT_EQ(socket.pending, 1);
    EXPECT_EQ(socket.polls, 3);
    socket.SetNegotiating(false);
    socket.SetNegotiatePending(false);
    handler.Select(0, 0);
    // Nothing has taken the datagram off the socket, so it is still readable once both flags are
    // cleared, and OnRead finally runs.
    EXPECT_EQ(socket.reads, 1);
    socket.SetSocket(INVALID_SOCKET); // the sender closes the shared handle
}

TEST_F(Handler, RemoteNamesComeFromTheReverseLookUp)
{
    mvFakeNameServices names;
    names.hosts["peer.test"].addresses = {ipOf("127.0.0.7")};
    Socket socket(handler);
    socket.SetRemoteAddress(makeSockAddr(ipOf("127.0.0.7"), 4321), MV_SOCKADDR_SIZE);
    EXPECT_EQ(socket.GetRemotePort(), 4321);
    EXPECT_EQ(socket.GetRemoteAddressText(), "127.0.0.7");
    EXPECT_EQ(socket.GetRemoteHostname(), "peer.test");
    // A new address must replace the name found for the old one. This one has no host entry, so
    // its dotted text serves as the name and nothing is logged.
    socket.SetRemoteAddress(makeSockAddr(ipOf("127.0.0.8"), 1), MV_SOCKADDR_SIZE);
    EXPECT_EQ(socket.GetRemoteHostname(), "127.0.0.8");
    EXPECT_TRUE(log.lines.empty());
}

} // namespace
