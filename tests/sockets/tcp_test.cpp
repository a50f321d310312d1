// Byte rings, line splitting and stream sockets against a loopback peer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/mvSocketTesting.h"
#include "sockets/CircularBuffer.h"
#include "sockets/SocketHandler.h"
#include "sockets/TcpSocket.h"

namespace {

// A stream socket whose received bytes can be injected and whose lines and events are recorded.
class LineSocket : public TcpSocket {
public:
    explicit LineSocket(SocketHandler& handler) : TcpSocket(handler) {}
    // Puts bytes straight into the input ring and splits them with ReadLine, so line handling runs
    // without a handle, a peer or a select pass. The result of Write is not checked, so a chunk
    // has to fit the ring's free space.
    void inject(const std::string& bytes)
    {
        InputBuffer().Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        ReadLine();
    }
    void OnLine(const std::string& line) override { lines.push_back(line); }
    void OnConnect() override { ++connects; }
    // Notes what is waiting on entry, the bytes in the output ring and the number of blocks behind
    // it. After the base call has sent something these numbers could already be lower.
    void OnWrite() override
    {
        writeEntries.push_back({GetOutput().GetLength(), GetOutputBlockCount()});
        TcpSocket::OnWrite();
    }
    void OnRawData(const uint8_t*, int32_t n) override { raw += n; }
    std::vector<std::string> lines;
    std::vector<std::pair<uint32_t, size_t>> writeEntries;
    int connects = 0;
    int64_t raw = 0;
};

// The sequence repeats after 251 bytes, a prime, so it does not line up with power-of-two buffer
// sizes and a lost or swapped block shows up in a comparison. Byte 36 is 252 % 251 = 1.
std::string pattern(size_t n)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>((i * 7) % 251);
    return bytes;
}

struct StreamFixture : mvSocketFixture {
    mvLoopbackListener listener;

    // Opens socket to the listener and runs passes until it is connected and writing.
    void connect(LineSocket& socket)
    {
        ASSERT_TRUE(socket.Open(loopback, listener.port()));
        ASSERT_TRUE(handler.Add(socket));
        ASSERT_TRUE(listener.accept());
        // Waits for the first OnWrite as well as OnConnect; clearing the entries afterwards makes
        // writeEntries[0] the first write the test itself causes.
        ASSERT_TRUE(pumpUntil(handler, [&] { return socket.connects == 1 && !socket.writeEntries.empty(); }));
        socket.writeEntries.clear();
    }
};

using Stream = StreamFixture;

TEST(CircularBuffer, FillsWrapsAndRefusesWhatDoesNotFit)
{
    mvCapturingLog log;
    SocketHandler handler(&log);
    Socket owner(handler);
    CircularBuffer ring(owner, 8);
    char out[8] = {};
    EXPECT_TRUE(ring.Write("abcdef", 6));
    EXPECT_TRUE(ring.Read(out, 5));
    // After five reads one byte, f, is left at index 5. Of these six, g and h go to 6 and 7 and i
    // to l wrap to 0 to 3, which gives length 7 and write index 4.
    EXPECT_TRUE(ring.Write("ghijkl", 6));
    EXPECT_EQ(ring.GetLength(), 7u);
    EXPECT_EQ(ring.WriteIndex(), 4u);
    EXPECT_EQ(ring.ContiguousLength(), 3u); // f g h up to the end of the storage
    EXPECT_TRUE(ring.Write("m", 1));       // exactly the free space
    EXPECT_FALSE(ring.Write("n", 1));
    EXPECT_TRUE(ring.Read(out, 8));
    EXPECT_EQ(std::string(out, 8), "fghijklm");
    EXPECT_EQ(ring.ReadIndex(), 0u); // an emptied ring starts over
    EXPECT_FALSE(ring.Read(out, 1));
    EXPECT_FALSE(ring.Remove(1));
    EXPECT_EQ(log.tuples(), (std::vector<mvLogTuple>{
                                {"CircularBuffer::Write", -1, "write buffer overflow", 0},
                                {"CircularBuffer::Read", -1, "attempt to read beyond buffer", 0},
                                {"CircularBuffer::Write", -1, "attempt to read beyond buffer", 0},
                            }));
}

TEST(LineMode, BreaksDeliverOneLineEach)
{
    SocketHandler handler;
    struct Case {
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
        std::string partial;
    };
    // CR, LF and the pairs CR LF and LF CR each count as one break, while two LFs in a row are two
    // breaks and give an empty line. Text after the last break is kept for the next chunk: ef and
    // g make efg.
    const Case cases[] = {
        {{"ab\r\ncd\n\nef", "g\r"}, {"ab", "cd", "", "efg"}, ""},
        {{"x\n\ry"}, {"x"}, "y"},
        {{"a\r", "\nb\n"}, {"a", "", "b"}, ""}, // a break split over two reads ends two lines
        {{std::string("ab\0cd\nef", 8)}, {"ab"}, "ef"}, // a zero byte ends the text taken
        {{"no break"}, {}, "no break"},
    };
    for (const Case& c : cases) {
        LineSocket socket(handler);
        for (const std::string& chunk : c.chunks)
            socket.inject(chunk);
        EXPECT_EQ(socket.lines, c.lines);
        EXPECT_EQ(socket.GetLine(), c.partial);
    }
}

TEST(LineMode, OverlongLinesCloseTheSocket)
{
    mvCapturingLog log;
    SocketHandler handler(&log);
    LineSocket socket(handler);
    const std::string chunk(16000, 'x');
    for (int i = 0; i < 4; ++i)
        socket.inject(chunk); // 64,000 bytes: still one line in the making
    EXPECT_FALSE(socket.CloseAndDelete());
    // The fifth chunk brings the line to 80,000 bytes, past the limit of 65,536. The line is not
    // delivered although its break has arrived; the socket is marked for closing instead.
    socket.inject(chunk + "\n");
    EXPECT_TRUE(socket.CloseAndDelete());
    EXPECT_TRUE(socket.lines.empty());
    EXPECT_EQ(log.tuples(), (std::vector<mvLogTuple>{{"ReadLine", -1, "line longer than 65536 bytes", 2}}));
}

TEST_F(Stream, LargeSendsQueueAndArriveInOrder)
{
    LineSocket socket(handler);
    connect(socket);
    const std::string bytes = pattern(40000);
    socket.SendBuf(bytes.data(), static_cast<int32_t>(bytes.size()));
    // No pass has run since connect, so this entry comes from SendBuf itself, which queues before
    // it writes: 32,768 bytes fill the ring and the other 7,232 wait in one block.
    ASSERT_FALSE(socket.writeEntries.empty());
    EXPECT_EQ(socket.writeEntries[0], (std::pair<uint32_t, size_t>{32768, 1}));
    std::string received;
    // Sending and receiving share this thread, so each pass is followed by a read that frees room
    // for the next one. The pass limit ends the loop if bytes go missing.
    for (int i = 0; i < 300 && received.size() < bytes.size(); ++i) {
        handler.Select(0, 10000);
        received += listener.receiveAvailable(1);
    }
    EXPECT_EQ(socket.GetOutputBlockCount(), 0u);
    EXPECT_EQ(socket.GetOutput().GetLength(), 0u);
    EXPECT_TRUE(received == bytes);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(Stream, FormattedTextOfAnyLength)
{
    LineSocket socket(handler);
    connect(socket);
    const std::string word(9000, 'w');
    socket.Sendf("%s %d\n", word.c_str(), 42);
    pumpUntil(handler, [&] { return socket.GetOutput().GetLength() == 0; });
    // 9,000 letters plus a blank, two digits and a line feed make 9,004 bytes.
    EXPECT_EQ(listener.receive(9004), word + " 42\n");
}

TEST_F(Stream, SendingBeforeTheSocketIsReady)
{
    LineSocket socket(handler);
    socket.Send("early");
    socket.SetSocket(socket.CreateSocket(MV_SOCK_STREAM, "tcp"));
    // A valid handle is not enough: while the connect is pending, SendBuf refuses as well. Each
    // refusal logs a general line and then its reason, and the text is dropped, not kept for
    // later.
    socket.SetConnecting(true);
    socket.Send("early");
    EXPECT_EQ(log.tuples(), (std::vector<mvLogTuple>{
                                {"SendBuf", -1, "Attempt to write to a non-ready socket", 0},
                                {"SendBuf", 0, " * GetSocket() == INVALID_SOCKET", 3},
                                {"SendBuf", -1, "Attempt to write to a non-ready socket", 0},
                                {"SendBuf", 0, " * Connecting()", 3},
                            }));
    EXPECT_EQ(socket.GetOutput().GetLength(), 0u);
}

TEST_F(Stream, PeerCloseEndsTheSocketAtTheNextSweep)
{
    LineSocket socket(handler);
    connect(socket);
    ASSERT_EQ(handler.GetCount(), 1u);
    listener.closePeer();
    // The closed peer makes a read return 0; that marks the socket lost, and its handle is closed
    // and taken out of the registry.
    ASSERT_TRUE(pumpUntil(handler, [&] { return handler.GetCount() == 0; }));
    EXPECT_EQ(socket.GetSocket(), INVALID_SOCKET);
    EXPECT_TRUE(socket.Lost());
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.tuples()[0], (mvLogTuple{"read", 0, "read returns 0", 2}));
}

// A full input ring stops reading instead of dropping bytes; taking bytes resumes it.
TEST_F(Stream, AFullInputRingLosesNothing)
{
    LineSocket socket(handler);
    connect(socket);
    const std::string bytes = pattern(50000);
    listener.send(bytes);
    std::string taken;
    for (int i = 0; i < 500 && taken.size() < bytes.size(); ++i) {
        handler.Select(0, 10000);
        if (i % 3 == 2) { // let the ring fill up between takes
            std::string chunk(socket.GetInput().GetLength(), '\0');
            socket.ConsumeInput(chunk.data(), static_cast<uint32_t>(chunk.size()));
            taken += chunk;
        }
    }
    EXPECT_TRUE(taken == bytes);
    EXPECT_EQ(socket.raw, 50000);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(Stream, LinesFromThePeer)
{
    LineSocket socket(handler);
    socket.SetLineProtocol(true);
    connect(socket);
    // The unfinished wor is held until the second send brings its break, however the stream groups
    // the bytes.
    listener.send("hello\r\nwor");
    listener.send("ld\n");
    ASSERT_TRUE(pumpUntil(handler, [&] { return socket.lines.size() == 2; }));
    EXPECT_EQ(socket.lines, (std::vector<std::string>{"hello", "world"}));
}

} // namespace
