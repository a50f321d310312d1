// Tokenizer modes, quotes, rests, names, lines and padding; dotted address conversion both ways.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/mvSocketTesting.h"
#include "sockets/Socket.h"
#include "sockets/Tokenizer.h"

namespace {

// Asking for more words than the text holds is allowed: each extra call adds an empty string,
// which is how the cases check the end.
std::vector<std::string> words(Tokenizer& t, int n)
{
    std::vector<std::string> result;
    for (int i = 0; i < n; ++i)
        result.push_back(t.NextWord());
    return result;
}

using Words = std::vector<std::string>;

TEST(Tokenizer, WordsInModeZeroAndOne)
{
    struct Case {
        Tokenizer tokenizer;
        int n;
        Words expected;
    };
    // In mode 0 blanks and tabs separate as well as the given characters, and a run of separators
    // counts as one. In mode 1 a blank stays part of the word, as in "a b". A zero byte ends the
    // text.
    Case cases[] = {
        {Tokenizer("1..2", "."), 3, {"1", "2", ""}},
        {Tokenizer("one  \t two\t\tthree"), 5, {"one", "two", "three", "", ""}},
        {Tokenizer("a b,c", ",", 1), 3, {"a b", "c", ""}},
        {Tokenizer("  ,,x y", ","), 2, {"x", "y"}},
        {Tokenizer(""), 2, {"", ""}},
        {Tokenizer(std::string("ab\0cd", 5)), 2, {"ab", ""}},
    };
    for (Case& c : cases)
        EXPECT_EQ(words(c.tokenizer, c.n), c.expected);
}

TEST(Tokenizer, PositionRunsPastTheEndSafely)
{
    Tokenizer t("ab");
    EXPECT_EQ(t.NextWord(), "ab");
    // The step over the separator is taken at the end of the text too, so the position is one more
    // than the length 2. The calls below start beyond the end and must still give empty results.
    EXPECT_EQ(t.Position(), 3u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(t.NextWord(), "");
    EXPECT_EQ(t.Rest(), "");
    EXPECT_EQ(t.RestLength(), 0);
    EXPECT_EQ(t.NextWordLength(), 0);
    EXPECT_EQ(t.NextLine(), "");
    EXPECT_EQ(t.NextNumber(), 0);
}

TEST(Tokenizer, Numbers)
{
    Tokenizer t("10.0.0.7", ".");
    EXPECT_EQ(t.NextNumber(), 10);
    EXPECT_EQ(t.NextNumber(), 0);
    EXPECT_EQ(t.NextNumber(), 0);
    EXPECT_EQ(t.NextNumber(), 7);
    // Past the end the result is 0, so the value alone does not tell the end from a parsed 0.
    EXPECT_EQ(t.NextNumber(), 0);

    Tokenizer u("-12 +5 x9 123456789012 99999999999999999999");
    EXPECT_EQ(u.NextNumber(), -12);
    EXPECT_EQ(u.NextNumber(), 5);
    EXPECT_EQ(u.NextNumber(), 0);
    EXPECT_EQ(u.NextNumber(), 123456789012);
    // Beyond 64 bits the value wraps, so its low bits stay those of the number.
    EXPECT_EQ(u.NextNumber() & 0xFF, 0xFF); // 10^20 - 1 is 255 modulo 256
}

TEST(Tokenizer, RestAndItsLength)
{
    Tokenizer t("A: 10.0.0.7", ":");
    EXPECT_EQ(t.NextWord(), "A");
    // The colon at index 1 has been stepped over and the blank at 2 is skipped, so 8 of the 11
    // characters are left.
    EXPECT_EQ(t.RestLength(), 8);
    EXPECT_EQ(t.Rest(), "10.0.0.7");
    EXPECT_EQ(t.Rest(), "10.0.0.7"); // the position is not moved past it

    // The explicit length carries the zero byte into the text; the rest ends there, so tail is not
    // seen.
    Tokenizer n(std::string("x \0tail", 7));
    n.NextWord();
    EXPECT_EQ(n.Rest(), "");
    EXPECT_EQ(n.RestLength(), 0);
}

TEST(Tokenizer, QuotesNamesAndWordLengths)
{
    Tokenizer q("'ab c'd", "");
    q.SetQuote('\'');
    // Asking for the length does not move the position. At the opening quote it is 1 although the
    // word that follows is empty.
    EXPECT_EQ(q.NextWordLength(), 1);
    EXPECT_EQ(q.NextWord(), "");
    EXPECT_EQ(q.NextWordLength(), 2);
    EXPECT_EQ(q.NextWord(), "ab");
    EXPECT_EQ(q.NextWord(), "c");
    EXPECT_EQ(q.NextWord(), "d"); // the quote ended "c" and was stepped over

    Tokenizer n("key=value;=", ";");
    std::string out;
    // NextName leaves the equals sign in place after key, so the next call returns it as a token
    // of its own.
    n.NextName(out);
    EXPECT_EQ(out, "key");
    n.NextName(out);
    EXPECT_EQ(out, "=");
    n.NextName(out);
    EXPECT_EQ(out, "value");
    n.NextName(out); // a separator before '=' gives an empty token and steps over the '='
    EXPECT_EQ(out, "");
    EXPECT_EQ(n.Position(), 11u);
}

TEST(Tokenizer, Lines)
{
    Tokenizer crlf("one\r\ntwo\r\n");
    EXPECT_EQ(crlf.NextLine(), "one");
    EXPECT_EQ(crlf.NextLine(), "two");
    EXPECT_EQ(crlf.NextLine(), "");

    // Here LF CR is two breaks, unlike in the socket's ReadLine, which takes the pair as one.
    Tokenizer lfcr("one\n\rtwo");
    EXPECT_EQ(lfcr.NextLine(), "one");
    EXPECT_EQ(lfcr.NextLine(), "");
    EXPECT_EQ(lfcr.NextLine(), "two");
}

TEST(Tokenizer, PaddedWords)
{
    struct Case {
        std::string text, fill;
        int32_t width;
        std::string expected;
    };
    // The fill is put in front whole until the width is reached, so it can overshoot: 7 becomes
    // ab7, then abab7, five characters for a width of 4. A longer word is not cut.
    const Case cases[] = {
        {"7", "0", 4, "0007"},
        {"12345", "0", 4, "12345"},
        {"7", "ab", 4, "abab7"},
        {"7", "", 4, "7"}, // an empty fill pads nothing
        {"7", "0", -3, "7"},
    };
    for (const Case& c : cases) {
        Tokenizer t(c.text);
        std::string out = "old";
        t.NextWordPadded(out, c.fill, c.width);
        EXPECT_EQ(out, c.expected) << c.text << " " << c.fill;
    }
}

// Dotted texts convert without any look-up; octets keep their low 8 bits.
TEST(AddressConversion, DottedTexts)
{
    mvFakeNameServices names;
    SocketHandler handler;
    Socket socket(handler);
    const struct {
        std::string text;
        uint8_t bytes[4];
    } cases[] = {
        {"127.0.0.1", {0x7F, 0, 0, 1}},
        {"", {0, 0, 0, 0}},
        {".", {0, 0, 0, 0}},
        {"10.1", {10, 1, 0, 0}},
        {"300.2.3.4", {44, 2, 3, 4}},
        {"1.2.3.4.5", {1, 2, 3, 4}},
        {"1..2.3.4", {1, 2, 3, 4}},
        {"4294967297.2.3.4", {1, 2, 3, 4}},  // ten digits: 2^32 + 1
        {"123456789012.0.0.1", {20, 0, 0, 1}}, // twelve digits, low byte 0x14
        {std::string(10000, '9') + ".1", {0xFF, 1, 0, 0}}, // 10^10000 - 1 is 255 modulo 256
    };
    for (const auto& c : cases) {
        // A start value with no zero byte shows that missing octets are written as 0, not left
        // alone: 10.1 gives 10, 1, 0, 0.
        uint32_t ip = 0xDEADBEEF;
        EXPECT_TRUE(socket.u2ip(c.text, ip)) << c.text.substr(0, 20);
        uint8_t bytes[4];
        // The address is held in network order, so copying its memory gives the octets in written
        // order on any host.
        std::memcpy(bytes, &ip, 4);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), std::vector<uint8_t>(c.bytes, c.bytes + 4))
            << c.text.substr(0, 20);
    }
    EXPECT_EQ(names.lookups, 0);
}

TEST(AddressConversion, NamesGoThroughTheResolver)
{
    mvFakeNameServices names;
    names.hosts["server.test"].addresses = {ipOf("127.0.0.9")};
    mvCapturingLog log;
    SocketHandler handler(&log);
    Socket socket(handler);

    uint32_t ip = 0;
    EXPECT_TRUE(socket.u2ip("server.test", ip));
    EXPECT_EQ(ip, ipOf("127.0.0.9"));

    // A failed look-up must leave ip alone; this value is still expected after the three failures.
    ip = 0x12345678;
    EXPECT_FALSE(socket.u2ip("nowhere.test", ip));
    EXPECT_FALSE(socket.u2ip(std::string(10000, 'h'), ip));
    EXPECT_FALSE(socket.u2ip(std::string("127.0.0.1\0x", 11), ip)); // a NUL makes it no dotted text
    EXPECT_EQ(ip, 0x12345678u);
    const mvLogTuple notFound{"gethostbyname", WSAHOST_NOT_FOUND, "Winsock error code: 11001", 0};
    EXPECT_EQ(log.tuples(), (std::vector<mvLogTuple>{notFound, notFound, notFound}));
}

TEST(AddressConversion, AddressToTextAndIpv6Refusals)
{
    mvCapturingLog log;
    SocketHandler handler(&log);
    Socket socket(handler);
    std::string text;
    socket.l2ip(ipOf("127.0.0.1"), text);
    EXPECT_EQ(text, "127.0.0.1");
    socket.l2ip(0xFFFFFFFFu, text);
    EXPECT_EQ(text, "255.255.255.255");
    EXPECT_TRUE(log.lines.empty());

    // From here on the conversions refuse: u2ip leaves ip as it was, but l2ip empties the text, so
    // the earlier address does not linger.
    socket.SetIpv6(true);
    uint32_t ip = 7;
    EXPECT_FALSE(socket.u2ip("1.2.3.4", ip));
    EXPECT_EQ(ip, 7u);
    socket.l2ip(ip, text);
    EXPECT_EQ(text, "");
    socket.GetRemoteIP4();
    EXPECT_EQ(log.tuples(), (std::vector<mvLogTuple>{
                                {"u2ip", 0, "converting to ipv4 on ipv6 socket", 1},
                                {"l2ip", 0, "converting to ipv4 on ipv6 socket", 1},
                                {"GetRemoteIP4", 0, "get ipv4 address for ipv6 socket", 0},
                            }));
}

} // namespace
