// Socket base lines and datagram sockets on loopback: closing, options at creation, protocols
// without their database, binding from a range, sending, receiving and options.
#include <gtest/gtest.h>

#include <vector>

#include "support/mvSocketTesting.h"
#include "sockets/Socket.h"
#include "sockets/SocketHandler.h"
#include "sockets/UdpSocket.h"

namespace {

const mvLogTuple invalidDescriptor{"Socket::Close", 0, "file descriptor invalid", 0};

int32_t intOption(int32_t handle, mvSockOpt option)
{
    // Starting from -1 keeps a query that writes nothing from passing for an option that is off or
    // on.
    int32_t value = -1;
    int32_t length = sizeof value;
    netGetSockOpt(handle, option, &value, length);
    return value;
}

// Tells which port the system chose after a bind to port 0. The stored port is in network order,
// hence the conversion.
uint16_t localPort(const Socket& socket)
{
    mvSockAddr address;
    netGetSockName(socket.GetSocket(), address);
    return netNtohs(address.port);
}

// Records every datagram it receives.
class RecordingUdp : public UdpSocket {
public:
    explicit RecordingUdp(SocketHandler& handler, int32_t size = 16384) : UdpSocket(handler, size) {}
    void OnRawData(const uint8_t* data, int32_t length, const mvSockAddr& from, int32_t) override
    {
        // The bytes are copied with their length, so an empty datagram is recorded as an empty
        // string; senders gets its entry in the same call and shares the index.
        datagrams.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        senders.push_back(from);
    }
    void OnDelete() override { ++deletes; }
    std::vector<std::string> datagrams;
    std::vector<mvSockAddr> senders;
    int deletes = 0;
};

using SocketBase = mvSocketFixture;
using Datagram = mvSocketFixture;

TEST_F(SocketBase, CloseWithoutHandleLogsEachTime)
{
    Socket socket(handler);
    EXPECT_EQ(socket.Close(), 0);
    EXPECT_EQ(socket.Close(), 0);
    EXPECT_EQ(log.tuples(), (std::vector<mvLogTuple>{invalidDescriptor, invalidDescriptor}));

    log.clear();
    // CreateSocket only returns the handle; SetSocket gives it to the object. Close then resets it
    // to INVALID_SOCKET, so a second Close has nothing to close and just logs.
    socket.SetSocket(socket.CreateSocket(MV_SOCK_STREAM, "tcp"));
    EXPECT_EQ(socket.Close(), 0);
    EXPECT_EQ(socket.GetSocket(), INVALID_SOCKET);
    EXPECT_EQ(socket.Close(), 0);
    EXPECT_EQ(log.tuples().back(), invalidDescriptor);
}

TEST_F(SocketBase, AddressReuseAndKeepAliveOnlyOnStreams)
{
    Socket socket(handler);
    // Neither handle is given to the socket object, so the test closes both itself. The type and
    // protocol are remembered from the latest call, here the stream.
    const int32_t datagram = socket.CreateSocket(MV_SOCK_DGRAM, "udp");
    const int32_t stream = socket.CreateSocket(MV_SOCK_STREAM, "tcp");
    ASSERT_NE(datagram, INVALID_SOCKET);
    ASSERT_NE(stream, INVALID_SOCKET);
    EXPECT_EQ(intOption(datagram, mvSockOpt::ReuseAddress), 0);
    EXPECT_EQ(intOption(datagram, mvSockOpt::KeepAlive), 0);
    EXPECT_EQ(intOption(stream, mvSockOpt::ReuseAddress), 1);
    EXPECT_EQ(intOption(stream, mvSockOpt::KeepAlive), 1);
    EXPECT_EQ(socket.GetType(), MV_SOCK_STREAM);
    EXPECT_EQ(socket.GetProtocol(), "tcp");
    netCloseSocket(datagram);
    netCloseSocket(stream);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(SocketBase, ProtocolsWithoutTheirDatabase)
{
    mvFakeNameServices names;
    names.protocolsDatabase = false;
    Socket socket(handler);
    for (const char* protocol : {"udp", "tcp", ""}) {
        // An empty name is accepted and becomes a datagram here, since its first character is the
        // terminating zero. These three names work without the database and log nothing; nosuch
        // does need it and fails.
        const int32_t handle = socket.CreateSocket(protocol[0] == 't' ? MV_SOCK_STREAM : MV_SOCK_DGRAM, protocol);
        EXPECT_NE(handle, INVALID_SOCKET) << protocol;
        netCloseSocket(handle);
    }
    EXPECT_EQ(socket.CreateSocket(MV_SOCK_DGRAM, "nosuch"), INVALID_SOCKET);
    EXPECT_EQ(log.tuples(), (std::vector<mvLogTuple>{{"getprotobyname", WSANO_DATA, "Winsock error code: 11004", 2}}));
}

TEST_F(SocketBase, FlagsThatNeedTheirPreconditions)
{
    Socket socket(handler);
    socket.SetRetain();
    EXPECT_FALSE(socket.Retain());
    EXPECT_FALSE(socket.SetDetach());
    EXPECT_FALSE(socket.IsDetach());
    // SetRetain takes effect only on a client socket, so the same call that did nothing above
    // works after this.
    socket.SetIsClient();
    socket.SetRetain();
    EXPECT_TRUE(socket.Retain());

    EXPECT_EQ(socket.GetPort(), 0);
    // The base class versions just log that they belong to TcpSocket; OnSocks4Read still returns
    // true.
    EXPECT_TRUE(socket.OnSocks4Read());
    socket.OnSocks4Connect();
    socket.OnSocks4ConnectFailed();
    EXPECT_EQ(log.tuples(), (std::vector<mvLogTuple>{
                                {"GetPort", 0, "GetPort only implemented for ListenSocket", 0},
                                {"OnSocks4Read", 0, "Use with TcpSocket only", 0},
                                {"OnSocks4Connect", 0, "Use with TcpSocket only", 0},
                                {"OnSocks4ConnectFailed", 0, "Use with TcpSocket only", 0},
                            }));
}

TEST_F(Datagram, BindMovesPastTakenPorts)
{
    mvHeldPorts held(3);
    ASSERT_NE(held.first(), 0);
    // Frees the third held port: Bind finds first and first + 1 taken and settles on first + 2,
    // which it writes back to port. Busy ports on the way are not logged.
    held.release(2);
    UdpSocket socket(handler, 16384);
    uint16_t port = held.first();
    const int32_t handle = socket.Bind(port, 10);
    EXPECT_NE(handle, INVALID_SOCKET);
    EXPECT_EQ(handle, socket.GetSocket());
    EXPECT_EQ(port, held.first() + 2);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(Datagram, BindFailuresCloseTheHandle)
{
    // A range of 10 covers eleven ports, first to first + 10, so eleven must be held for it to
    // fail.
    mvHeldPorts held(11);
    ASSERT_NE(held.first(), 0);
    const mvLogTuple inUse{"bind", WSAEADDRINUSE, "Winsock error code: 10048", 2};
    struct Case {
        int32_t range;
        int expectedOffset;
    };
    // A range of 0 or less tries the given port alone. After a failure port names the last one
    // tried, the handle is closed and one line is logged for the whole run.
    for (const Case c : {Case{0, 0}, Case{-3, 0}, Case{10, 10}}) {
        log.clear();
        UdpSocket socket(handler, 16384);
        uint16_t port = held.first();
        EXPECT_EQ(socket.Bind(port, c.range), -1);
        EXPECT_EQ(port, held.first() + c.expectedOffset);
        EXPECT_EQ(socket.GetSocket(), INVALID_SOCKET);
        EXPECT_TRUE(socket.CloseAndDelete());
        EXPECT_EQ(log.tuples(), (std::vector<mvLogTuple>{inUse})) << c.range;
    }
}

TEST_F(Datagram, BindStopsAtTheLastPort)
{
    const int32_t holder = netSocket(MV_AF_INET, MV_SOCK_DGRAM, 0);
    if (netBind(holder, makeSockAddr(loopback, 65535)) == SOCKET_ERROR) {
        netCloseSocket(holder);
        GTEST_SKIP() << "port 65535 is in use";
    }
    UdpSocket socket(handler, 16384);
    uint16_t port = 65535;
    // The next number would not fit 16 bits and would wrap to 0, so the search ends here in spite
    // of the range of 5.
    EXPECT_EQ(socket.Bind(port, 5), -1);
    EXPECT_EQ(port, 65535);
    EXPECT_EQ(log.count("bind"), 1u);
    netCloseSocket(holder);
}

TEST_F(Datagram, DatagramsArriveOneAPassAndOverlongOnesAreDropped)
{
    RecordingUdp server(handler);
    uint16_t port = 0;
    ASSERT_NE(server.Bind(port, 0), INVALID_SOCKET);
    port = localPort(server);
    handler.Add(server);
    // Add only queues the socket; the next Select moves it into the registry, which is what
    // GetCount counts.
    EXPECT_EQ(handler.GetCount(), 0u);
    handler.Select(0, 0);
    EXPECT_EQ(handler.GetCount(), 1u);

    UdpSocket client(handler, 16384);
    EXPECT_EQ(client.GetSocket(), INVALID_SOCKET);
    client.SendToBuf(loopback, port, "", 0, 0);
    EXPECT_NE(client.GetSocket(), INVALID_SOCKET); // the first send made the handle
    const std::string big(20000, 'x');
    // 20,000 bytes exceed the server's size of 16,384. That datagram is dropped with one
    // WSAEMSGSIZE line, and the one after it still arrives.
    client.SendTo(loopback, port, big, 0);
    client.SendTo("127.0.0.1", port, "after", 0);

    ASSERT_TRUE(pumpUntil(handler, [&] { return server.datagrams.size() == 2; }));
    EXPECT_EQ(server.datagrams, (std::vector<std::string>{"", "after"}));
    EXPECT_EQ(server.senders[1].address, loopback);
    EXPECT_EQ(netNtohs(server.senders[1].port), localPort(client));
    EXPECT_EQ(log.tuples(), (std::vector<mvLogTuple>{{"recvfrom", WSAEMSGSIZE, "Winsock error code: 10040", 1}}));
}

TEST_F(Datagram, ConnectedSocketsSendAndHearOnlyTheirPeer)
{
    RecordingUdp server(handler);
    uint16_t port = 0;
    server.Bind(port, 0);
    port = localPort(server);
    RecordingUdp client(handler);
    client.SendBuf("x", 1, 0);
    EXPECT_EQ(log.tuples(), (std::vector<mvLogTuple>{{"SendBuf", 0, "not connected", 1}}));
    log.clear();

    ASSERT_TRUE(client.Open("127.0.0.1", port));
    EXPECT_TRUE(client.IsConnected());
    handler.Add(server);
    handler.Add(client);
    client.Send("hello", 0);
    ASSERT_TRUE(pumpUntil(handler, [&] { return server.datagrams.size() == 1; }));
    EXPECT_EQ(server.datagrams[0], "hello");

    // The connected client takes datagrams from the server's address alone, so the stranger's is
    // discarded even though it is sent first.
    UdpSocket stranger(handler, 16384);
    stranger.SendTo(loopback, localPort(client), "stranger", 0);
    server.SendTo(loopback, localPort(client), "peer", 0);
    ASSERT_TRUE(pumpUntil(handler, [&] { return client.datagrams.size() == 1; }));
    // A condition that is never true makes pumpUntil run to its limit, which gives a stray
    // datagram time to show up.
    pumpUntil(handler, [] { return false; }, 5);
    EXPECT_EQ(client.datagrams, (std::vector<std::string>{"peer"}));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(Datagram, TheAnyAddressIsRefused)
{
    RecordingUdp listener(handler);
    uint16_t port = 0;
    listener.Bind(port, 0);
    port = localPort(listener);
    handler.Add(listener);

    UdpSocket sender(handler, 16384);
    sender.SendToBuf(0u, port, "x", 1, 0);
    UdpSocket connector(handler, 16384);
    EXPECT_FALSE(connector.Open(0u, port));
    EXPECT_TRUE(connector.CloseAndDelete());
    pumpUntil(handler, [] { return false; }, 5);
    EXPECT_TRUE(listener.datagrams.empty());
    EXPECT_EQ(log.tuples(), (std::vector<mvLogTuple>{{"sendto", WSAEADDRNOTAVAIL, "Winsock error code: 10049", 1},
                                                     {"connect", WSAEADDRNOTAVAIL, "Winsock error code: 10049", 2}}));
}

TEST_F(Datagram, UnresolvedHostsSendNothing)
{
    mvFakeNameServices names;
    UdpSocket socket(handler, 16384);
    socket.SendTo("nowhere.test", 9, "x", 0);
    EXPECT_FALSE(socket.Open("nowhere.test", 9));
    // Each of the three calls stops at its failed look-up: one resolver line each and none from
    // sendto, connect or the membership option.
    socket.AddMulticastMembership("nowhere.test", "127.0.0.1");
    const mvLogTuple notFound{"gethostbyname", WSAHOST_NOT_FOUND, "Winsock error code: 11001", 0};
    EXPECT_EQ(log.tuples(), (std::vector<mvLogTuple>{notFound, notFound, notFound}));
}

TEST_F(Datagram, OptionsRoundTrip)
{
    UdpSocket socket(handler, 16384);
    EXPECT_FALSE(socket.IsBroadcast()); // no handle yet: the query fails and gives 0
    socket.SetMulticastTTL(3);
    EXPECT_EQ(log.tuples(), (std::vector<mvLogTuple>{{"IsBroadcast", WSAENOTSOCK, "Winsock error code: 10038", 0},
                                                     {"SetMulticastTTL", WSAENOTSOCK, "Winsock error code: 10038", 0}}));
    log.clear();

    // As the two errors above show, setting or querying an option does not make a handle, so it
    // has to exist first.
    socket.EnsureSocket();
    socket.SetBroadcast(true);
    EXPECT_TRUE(socket.IsBroadcast());
    socket.SetBroadcast(false);
    EXPECT_FALSE(socket.IsBroadcast());
    socket.SetMulticastTTL(7);
    EXPECT_EQ(socket.GetMulticastTTL(), 7);
    socket.SetMulticastLoop(false);
    EXPECT_FALSE(socket.IsMulticastLoop());
    socket.SetMulticastLoop(true);
    EXPECT_TRUE(socket.IsMulticastLoop());
    EXPECT_TRUE(log.lines.empty());
}

// A failed bind of a registered socket takes it out of the registry and the lists at once; the
// sweep still finishes it (OnDelete) without deleting the embedded socket.
TEST_F(Datagram, FailedBindLeavesTheRegistryAtOnce)
{
    mvHeldPorts held(1);
    RecordingUdp socket(handler);
    socket.EnsureSocket();
    handler.Add(socket);
    // This pass registers the socket, so that the bind below fails on one the handler already
    // serves.
    handler.Select(0, 0);
    ASSERT_EQ(handler.GetCount(), 1u);
    uint16_t port = held.first();
    EXPECT_EQ(socket.Bind(port, 0), -1);
    EXPECT_EQ(handler.GetCount(), 0u);
    EXPECT_FALSE(handler.Valid(socket));
    // The socket is out of the lists, so select is not given a closed handle, which would make it
    // fail; the pass just runs the pending OnDelete.
    EXPECT_EQ(handler.Select(0, 0), 0);
    EXPECT_EQ(socket.deletes, 1);
    EXPECT_EQ(log.count("select"), 0u);
}

} // namespace
