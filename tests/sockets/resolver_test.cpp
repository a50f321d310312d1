// The local resolver's line protocol on loopback: the client side against a fake server that
// answers with text, the server side (accepted, detached, answered) against a plain client.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/mvSocketTesting.h"
#include "sockets/ListenSocket.h"
#include "sockets/ResolvSocket.h"
#include "sockets/SocketHandler.h"
#include "sockets/TcpSocket.h"
#include "sockets/Thread.h"

namespace {

// Waits for an answer; it opens nothing itself.
class Requester : public Socket {
public:
    explicit Requester(SocketHandler& handler) : Socket(handler) {}
    void OnResolved(int32_t id, uint32_t address, uint16_t port) override
    {
        // Every answer is kept, so a second one for the same job would show up.
        answers.push_back({id, address, port});
    }
    struct Answer {
        int32_t id;
        uint32_t address;
        uint16_t port;
    };
    std::vector<Answer> answers;
};

using ResolverClient = mvSocketFixture;

TEST_F(ResolverClient, FirstAddressLineAnswersOnce)
{
    mvLoopbackListener server;
    handler.EnableResolver(server.port());
    EXPECT_TRUE(handler.ResolverEnabled());
    Requester requester(handler);
    EXPECT_EQ(requester.Resolve("game.test", 6789), 1);
    ASSERT_TRUE(server.accept());
    std::string query;
    // TCP may deliver the query in pieces, so they are gathered until all 24 characters are there:
    // 13 for the command, a space, 9 for the name and the line feed.
    for (int i = 0; i < 300 && query.size() < 24; ++i) {
        handler.Select(0, 10000);
        query += server.receiveAvailable(1);
    }
    EXPECT_EQ(query, "gethostbyname game.test\n");
    // Two address lines, the first ending in CR LF: the first must win, and its carriage return
    // must not spoil the address.
    server.send("Name: game.test\nAddrType: 2\nA: 10.0.0.7\r\nA: 10.0.0.8\n\n");
    ASSERT_TRUE(pumpUntil(handler, [&] { return !requester.answers.empty(); }));
    // More passes give a wrong second answer the chance to arrive before the count is checked.
    pumpUntil(handler, [] { return false; }, 5);
    ASSERT_EQ(requester.answers.size(), 1u);
    EXPECT_EQ(requester.answers[0].id, 1);
    EXPECT_EQ(requester.answers[0].address, ipOf("10.0.0.7"));
    EXPECT_EQ(requester.answers[0].port, 6789);
    // Once the server hangs up, the client's connection must leave the handler by itself.
    server.closePeer();
    ASSERT_TRUE(pumpUntil(handler, [&] { return handler.GetCount() == 0; }));
}

TEST_F(ResolverClient, ClosedPortMeansNoAnswer)
{
    // Nothing listens on this port, so the connect is refused.
    handler.EnableResolver(freeLoopbackPort(MV_SOCK_STREAM));
    Requester requester(handler);
    // Resolve does not wait for the connection: both calls get consecutive job ids although both
    // jobs fail later.
    EXPECT_EQ(handler.Resolve(&requester, "game.test", 1), 1);
    EXPECT_EQ(handler.Resolve(&requester, "game.test", 1), 2);
    pumpUntil(handler, [&] { return handler.GetCount() == 0; });
    pumpUntil(handler, [] { return false; }, 3);
    EXPECT_EQ(handler.GetCount(), 0u);
    EXPECT_TRUE(requester.answers.empty());
    // Each failed connect is one level-2 line (closing the failed connection adds detail below).
    int failures = 0;
    for (const mvLogLine& line : log.lines) {
        if (line.level == 2) {
            // A refused connect can show up at once or in a later pass, so either call name is
            // accepted.
            EXPECT_TRUE(line.call == "connect failed" || line.call == "connect") << line.call;
            ++failures;
        }
    }
    EXPECT_EQ(failures, 2);
}

TEST_F(ResolverClient, ARequesterThatGoesAwayIsForgotten)
{
    mvLoopbackListener server;
    handler.EnableResolver(server.port());
    auto* requester = new Requester(handler);
    requester->Resolve("game.test", 1);
    ASSERT_TRUE(server.accept());
    // The job is still open here. Deleting the requester has to make the handler forget it, or the
    // answer sent next would be delivered to freed memory.
    delete requester;
    server.send("A: 10.0.0.7\n");
    pumpUntil(handler, [] { return false; }, 10); // ASan reports a use after free otherwise
}

struct ServerFixture : mvSocketFixture {
    // As a member of the derived fixture, the listener is built after the handler it refers to and
    // destroyed before it.
    ListenSocket<ResolvSocket> listener{handler};
    ServerFixture()
    {
        // Port 0 lets the system choose; ask reads the real number back with GetPort.
        EXPECT_EQ(listener.Bind("127.0.0.1", 0, 3), 0);
        handler.Add(listener);
    }

    // Sends one query line and collects the answer up to the connection's close.
    std::string ask(const std::string& query)
    {
        const int32_t client = netSocket(MV_AF_INET, MV_SOCK_STREAM, 0);
        // Client and server share this thread. The connect still returns, because the kernel
        // completes it from the backlog before the handler has accepted anything.
        EXPECT_EQ(netConnect(client, makeSockAddr(loopback, listener.GetPort())), 0);
        netSend(client, query.data(), static_cast<int32_t>(query.size()), 0);
        std::string answer;
        bool closed = false;
        // Each round gives the handler a pass of up to 10 ms, then drains what the client has
        // received without waiting. About three seconds is the limit if the server never closes.
        for (int i = 0; i < 300 && !closed; ++i) {
            handler.Select(0, 10000);
            mvFdSet readable;
            readable.add(client);
            while (!closed && netSelect(&readable, nullptr, nullptr, 0, 0) > 0) {
                char buffer[512];
                const int32_t n = netRecv(client, buffer, sizeof buffer, 0);
                // Zero means the server has closed the connection, a negative value an error; both
                // end the answer.
                closed = n <= 0;
                if (n > 0)
                    answer.append(buffer, static_cast<size_t>(n));
                readable.add(client);
            }
        }
        netCloseSocket(client);
        return answer;
    }
};

using ResolverService = ServerFixture;

TEST_F(ResolverService, AnswersQueriesFromItsDetachedSockets)
{
    EXPECT_NE(listener.GetPort(), 0);
    // localhost comes from the hosts file, never from the network.
    EXPECT_EQ(ask("gethostbyname localhost\n"), "Name: localhost\nAddrType: 2\nLength: 4\nA: 127.0.0.1\n\n");
    // This query type is recognised but not served, so it logs nothing, unlike the unknown word
    // below. The line end CR LF is accepted like a bare line feed.
    EXPECT_EQ(ask("gethostbyaddr 127.0.0.1\r\n"), "Not Implemented\n\n");
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(ask("frobnicate x\n"), "Unknown\n\n");
    EXPECT_EQ(log.tuples(), (std::vector<mvLogTuple>{{"OnDetached", 0, "Unknown query type: frobnicate", 0}}));
    // Each query had its own accepted connection, and by now all of them must have left the
    // handler and their threads.
    EXPECT_EQ(handler.GetCount(), 1u); // only the listener is left
    EXPECT_EQ(handler.GetDetachedCount(), 0u);
}

TEST_F(ResolverService, UnknownNamesFail)
{
    mvFakeNameServices names;
    // The fake knows no hosts yet, so the look-up fails. The reply still ends with an empty line
    // like the others.
    EXPECT_EQ(ask("gethostbyname nowhere.test\n"), "Failed\n\n");
    names.hosts["two.test"].name = "two.test";
    names.hosts["two.test"].aliases = {"deux.test"};
    names.hosts["two.test"].addresses = {ipOf("10.0.0.7"), ipOf("10.0.0.8")};
    // The order is fixed: name, aliases, type and length once, then one line for each address.
    EXPECT_EQ(ask("gethostbyname two.test\n"),
              "Name: two.test\nAlias: deux.test\nAddrType: 2\nLength: 4\nA: 10.0.0.7\nA: 10.0.0.8\n\n");
}

} // namespace

namespace {

class NamedStream : public TcpSocket {
public:
    explicit NamedStream(SocketHandler& handler) : TcpSocket(handler) {}
    void OnConnect() override { ++connects; }
    int connects = 0;
};

// Opening by name with the resolver enabled waits for the answer, then connects to it.
TEST_F(ResolverClient, StreamsOpenedByNameConnectToTheAnswer)
{
    // This listener plays the resolver; the next one is the host the stream finally connects to.
    mvLoopbackListener server;
    mvLoopbackListener destination;
    handler.EnableResolver(server.port());
    NamedStream stream(handler);
    ASSERT_TRUE(stream.Open("game.test", destination.port()));
    // Open succeeds without a handle, because there is no address to connect to yet.
    EXPECT_EQ(stream.GetSocket(), INVALID_SOCKET);
    ASSERT_TRUE(server.accept());
    pumpUntil(handler, [] { return false; }, 5);
    // The answer carries no port: the one given to Open is kept with the job and used for the
    // connect.
    server.send("A: 127.0.0.1\n\n");
    ASSERT_TRUE(pumpUntil(handler, [&] { return stream.connects == 1; }));
    EXPECT_TRUE(destination.accept());
    // The test never adds the stream, so it must have registered itself with the handler.
    EXPECT_TRUE(handler.Valid(stream));

    // An answer to another job, or a failed one, ends the socket.
    NamedStream other(handler);
    // The socket waits for job 7 and is told about job 8, so it must not connect to that address.
    other.SetResolverJobId(7);
    other.OnResolved(8, ipOf("127.0.0.1"), 1);
    NamedStream failed(handler);
    // Job id 0 reports a failed look-up.
    failed.OnResolved(0, 0, 0);
    EXPECT_TRUE(other.CloseAndDelete());
    EXPECT_TRUE(failed.CloseAndDelete());
    EXPECT_EQ(log.tuples(), (std::vector<mvLogTuple>{{"Resolved", 8, "Resolver returned wrong job id", 2},
                                                     {"Resolved", 0, "Resolver failed", 2}}));
}

TEST_F(ResolverService, RefusedConnectionsAreClosed)
{
    class Refusing : public SocketHandler {
    public:
        using SocketHandler::SocketHandler;
        bool OkToAccept() override { return false; }
    };
    Refusing refusing(&log);
    ListenSocket<ResolvSocket> strict(refusing);
    ASSERT_EQ(strict.Bind("127.0.0.1", 0, 3), 0);
    refusing.Add(strict);
    const int32_t client = netSocket(MV_AF_INET, MV_SOCK_STREAM, 0);
    // The client sees a successful connect, since the kernel accepts before the handler is asked.
    // The refusal comes when the listener takes the connection.
    ASSERT_EQ(netConnect(client, makeSockAddr(loopback, strict.GetPort())), 0);
    ASSERT_TRUE(pumpUntil(refusing, [&] { return !log.lines.empty(); }));
    // The log line appears when the connection is refused; these passes let the sweep remove the
    // socket.
    pumpUntil(refusing, [] { return false; }, 3);
    EXPECT_EQ(log.tuples()[0], (mvLogTuple{"accept", -1, "Not OK to accept", 2}));
    EXPECT_EQ(refusing.GetCount(), 1u); // the accepted socket was swept out
    netCloseSocket(client);
}

} // namespace

namespace {

// The resolve server's own handler, stepped by its owner: it answers like the service above, and
// a second server cannot have the same port.
TEST(ResolveServer, StepsAnswerQueries)
{
    mvFakeNameServices names;
    names.hosts["game.test"].name = "game.test";
    names.hosts["game.test"].addresses = {ipOf("127.0.0.3")};
    // Both servers need the same number, so it is chosen beforehand; with port 0 each could get
    // its own and the second would not fail.
    const uint16_t port = freeLoopbackPort(MV_SOCK_STREAM);
    ResolvServer server(port);
    ASSERT_TRUE(server.Begin());
    ResolvServer second(port);
    EXPECT_FALSE(second.Begin());

    const int32_t client = netSocket(MV_AF_INET, MV_SOCK_STREAM, 0);
    ASSERT_EQ(netConnect(client, makeSockAddr(ipOf("127.0.0.1"), port)), 0);
    const std::string query = "gethostbyname game.test\n";
    netSend(client, query.data(), static_cast<int32_t>(query.size()), 0);
    std::string answer;
    for (int i = 0; i < 300 && answer.find("\n\n") == std::string::npos; ++i) {
        // No thread runs here: the server works only inside Step, so the test alternates between
        // stepping it and reading the client. Waiting for the empty line ends the loop without
        // needing the connection to close.
        server.Step(0, 10000);
        mvFdSet readable;
        readable.add(client);
        char buffer[256];
        if (netSelect(&readable, nullptr, nullptr, 0, 0) > 0) {
            const int32_t n = netRecv(client, buffer, sizeof buffer, 0);
            if (n > 0)
                answer.append(buffer, static_cast<size_t>(n));
        }
    }
    EXPECT_EQ(answer, "Name: game.test\nAddrType: 2\nLength: 4\nA: 127.0.0.3\n\n");
    netCloseSocket(client);
    // Quit has to come before Run, which works on the calling thread and here must return by
    // itself.
    server.Quit();
    server.Run(); // told to quit: binds again, serves no pass, ends
    EXPECT_FALSE(server.IsRunning());
}

} // namespace
