// SOCKS4 connects against a fake proxy on loopback (it answers from the test and never connects
// onward: the destination addresses are only request bytes), direct fallback, parked connections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/mvSocketTesting.h"
#include "sockets/SocketHandler.h"
#include "sockets/TcpSocket.h"

namespace {

class ProxiedSocket : public TcpSocket {
public:
    explicit ProxiedSocket(SocketHandler& handler) : TcpSocket(handler) {}
    void OnConnect() override { ++connects; }
    void OnConnectFailed() override { ++failures; }
    void OnDelete() override { ++deletes; }
    int connects = 0;
    int failures = 0;
    int deletes = 0;
};

struct Socks4Fixture : mvSocketFixture {
    mvLoopbackListener proxy;

    Socks4Fixture()
    {
        handler.SetSocks4Host("127.0.0.1");
        handler.SetSocks4Port(proxy.port());
        handler.SetSocks4Userid("abc");
    }

    // Opens socket through the proxy and returns the request the proxy received.
    std::string openThroughProxy(ProxiedSocket& socket)
    {
        EXPECT_TRUE(socket.Open(ipOf("192.0.2.5"), 80));
        EXPECT_TRUE(socket.Socks4());
        handler.Add(socket);
        EXPECT_TRUE(proxy.accept());
        std::string request;
        for (int i = 0; i < 300 && request.size() < 12; ++i) {
            handler.Select(0, 10000);
            request += proxy.receiveAvailable(1);
        }
        return request;
    }
};

using Socks4 = Socks4Fixture;

TEST_F(Socks4, RequestAndAnswerReadInFourSteps)
{
    ProxiedSocket socket(handler);
    const std::string request = openThroughProxy(socket);
    EXPECT_EQ(request, std::string("\x04\x01\x00\x50\xC0\x00\x02\x05" "abc\0", 12));
    char text[64];
    std::snprintf(text, sizeof text, "Connecting to socks4 server @ %08x:%d", ipOf("127.0.0.1"), proxy.port());
    EXPECT_EQ(log.tuples(), (std::vector<mvLogTuple>{{"Open", 0, text, 3}}));
    EXPECT_EQ(socket.GetDestinationPort(), 80);

    const std::string answer("\x00\x5A\x00\x50\xC0\x00\x02\x05", 8);
    const size_t pieces[] = {1, 1, 2, 4};
    const int states[] = {1, 2, 3, 3};
    size_t at = 0;
    for (int step = 0; step < 4; ++step) {
        proxy.send(answer.substr(at, pieces[step]));
        at += pieces[step];
        if (step < 3) {
            ASSERT_TRUE(pumpUntil(handler, [&] { return socket.GetSocks4State() == states[step]; }));
            EXPECT_EQ(socket.connects, 0);
        }
    }
    ASSERT_TRUE(pumpUntil(handler, [&] { return socket.connects == 1; }));
    EXPECT_FALSE(socket.Socks4());
}

TEST_F(Socks4, RefusalAndNonsenseAnswersClose)
{
    const struct {
        char code;
        mvLogTuple line;
        int failures;
    } cases[] = {
        {91, {"OnSocks4Read", 91, "socks4 server reports connect failed", 2}, 1},
        {'\x81', {"OnSocks4Read", -127, "socks4 server unrecognized response", 2}, 0},
    };
    for (const auto& c : cases) {
        log.clear();
        ProxiedSocket socket(handler);
        ASSERT_EQ(openThroughProxy(socket).size(), 12u);
        proxy.send(std::string("\x00", 1) + c.code + std::string(6, '\0'));
        ASSERT_TRUE(pumpUntil(handler, [&] { return socket.deletes == 1; }));
        EXPECT_EQ(log.tuples().back(), c.line);
        EXPECT_EQ(socket.failures, c.failures);
        EXPECT_EQ(socket.connects, 0);
        EXPECT_EQ(socket.GetSocket(), INVALID_SOCKET);
        proxy.closePeer();
    }
}

TEST_F(Socks4, SettingsReachOnlyLaterSockets)
{
    ProxiedSocket before(handler);
    handler.SetSocks4Port(1);
    handler.SetSocks4Userid("other");
    ProxiedSocket after(handler);
    EXPECT_EQ(before.GetSocks4Port(), proxy.port());
    EXPECT_EQ(before.GetSocks4Userid(), "abc");
    EXPECT_EQ(after.GetSocks4Port(), 1);
    EXPECT_EQ(after.GetSocks4Userid(), "other");
    EXPECT_EQ(after.GetSocks4Host(), ipOf("127.0.0.1"));
}

// A proxy that cannot be reached falls back to a direct connection; the new handle is served.
TEST_F(Socks4, TryDirectReachesTheDestination)
{
    handler.SetSocks4Port(freeLoopbackPort(MV_SOCK_STREAM)); // nothing listens there
    handler.SetSocks4TryDirect(true);
    mvLoopbackListener destination;
    ProxiedSocket socket(handler);
    ASSERT_TRUE(socket.Open(loopback, destination.port()));
    handler.Add(socket);
    ASSERT_TRUE(pumpUntil(handler, [&] { return socket.connects == 1; }));
    EXPECT_TRUE(destination.accept());
    EXPECT_FALSE(socket.Socks4());
    EXPECT_TRUE(handler.Valid(socket));
    EXPECT_EQ(handler.GetCount(), 1u);
}

// When the proxy fails after the socket was registered, the direct connection's new handle
// replaces the old one in the registry and the select loop serves it.
TEST_F(Socks4, FallbackHandleReplacesTheOldOne)
{
    handler.SetSocks4TryDirect(true);
    mvLoopbackListener destination;
    // A free number below the proxy connection's, so the new handle gets another number.
    const int32_t placeholder = netSocket(MV_AF_INET, MV_SOCK_DGRAM, 0);
    ProxiedSocket socket(handler);
    ASSERT_TRUE(socket.Open(loopback, destination.port()));
    ASSERT_TRUE(socket.Socks4());
    handler.Add(socket);
    handler.Select(0, 0);
    const int32_t viaProxy = socket.GetSocket();
    netCloseSocket(placeholder);
    socket.OnSocks4ConnectFailed(); // what the loop calls when the proxy fails or times out
    EXPECT_NE(socket.GetSocket(), viaProxy);
    EXPECT_FALSE(socket.Socks4());
    ASSERT_TRUE(pumpUntil(handler, [&] { return socket.connects == 1; }));
    EXPECT_TRUE(destination.accept());
    EXPECT_TRUE(handler.Valid(socket));
    EXPECT_EQ(handler.GetCount(), 1u);
    EXPECT_EQ(log.count("select"), 0u);
    EXPECT_EQ(log.tuples()[1],
              (mvLogTuple{"OnSocks4ConnectFailed", 0, "connection to socks4 server failed, trying direct connection", 0}));
}

struct Parked : mvSocketFixture {
    mvLoopbackListener listener;

    // A connection to the listener, then parked by the sweep.
    void park()
    {
        auto* first = new ProxiedSocket(handler);
        first->SetDeleteByHandler(true);
        ASSERT_TRUE(first->Open(loopback, listener.port()));
        handler.Add(*first);
        ASSERT_TRUE(listener.accept());
        ASSERT_TRUE(pumpUntil(handler, [&] { return first->connects == 1; }));
        first->SetRetain();
        first->SetCloseAndDelete(true);
        handler.Select(0, 0); // parks the connection and deletes the socket
        handler.Select(0, 0);
        ASSERT_EQ(handler.GetCount(), 1u);
    }
};

TEST_F(Parked, TheNextOpenTakesTheConnectionOver)
{
    park();
    ProxiedSocket second(handler);
    ASSERT_TRUE(second.Open(loopback, listener.port()));
    EXPECT_EQ(handler.GetCount(), 0u); // taken out of the registry
    EXPECT_TRUE(second.CallOnConnect());
    handler.Add(second);
    ASSERT_TRUE(pumpUntil(handler, [&] { return second.connects == 1; }));
    second.Send("over");
    EXPECT_EQ(listener.receive(4), "over"); // the same connection: no second accept
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(Parked, AnyByteOnAParkedConnectionClosesIt)
{
    park();
    listener.send("x");
    ASSERT_TRUE(pumpUntil(handler, [&] { return handler.GetCount() == 0; }));
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.tuples()[0], (mvLogTuple{"OnRead", 0, "data on hibernating socket", 2}));
}

} // namespace
