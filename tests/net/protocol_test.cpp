// The datagram codec against hand-written golden bytes, its readers against malformed datagrams,
// the reliable layer's sender and receiver and the state numbering rule.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "net/mvProtocol.h"

namespace {

using Bytes = std::vector<uint8_t>;

// "01 0a ff" -> bytes; "'abc'" inserts the characters; "z29" inserts 29 zeros.
Bytes hex(const std::string& text) {
    Bytes out;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == ' ') {
            ++i;
        } else if (c == '\'') {
            // Quoted text is copied raw, spaces included, up to the closing quote, which has to be
            // present because the copy uses its position as the end.
            size_t end = text.find('\'', i + 1);
            for (size_t k = i + 1; k < end; ++k) out.push_back(static_cast<uint8_t>(text[k]));
            i = end + 1;
        } else if (c == 'z') {
            // The zero count is decimal, unlike the byte tokens, and runs to the next space or the
            // end of the text: "z29 02" gives 29 zeros and then the byte 2, so a space must follow
            // the count.
            size_t end = text.find(' ', i);
            if (end == std::string::npos) end = text.size();
            out.insert(out.end(), std::stoul(text.substr(i + 1, end - i - 1)), 0);
            i = end;
        } else {
            // Two hex digits are taken at a time, so a byte token must be written with its leading
            // zero.
            out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
            i += 2;
        }
    }
    return out;
}

// Builds into a large buffer and gives the datagram.
template <typename Build> Bytes built(Build build) {
    // The filler is 0xEE and not zero, so padding that a builder claims in its length but does not
    // write shows up as a mismatch against the zeros in the golden bytes. A build that returns 0
    // gives an empty vector.
    Bytes out(2048, 0xEE);
    size_t length = build(std::span<uint8_t>(out));
    out.resize(length);
    return out;
}

// The span borrows the vector's bytes. A temporary from hex() lives to the end of the full
// statement, which is enough for the reader call itself; where a test looks at texts or entries
// afterwards, the datagram is held in a named Bytes.
std::span<const uint8_t> span(const Bytes& b) { return std::span<const uint8_t>(b); }

// The four bytes are copied in memory order, so the value has 127 first in memory on a host of
// either byte order, and the advert's golden bytes end in 7f 00 00 01 everywhere.
uint32_t loopbackIp() {
    const uint8_t dotted[4] = {127, 0, 0, 1};
    uint32_t ip;
    std::memcpy(&ip, dotted, 4);
    return ip;
}

// One row of the golden table: the datagram is built when the table is initialised, the expected
// side stays in hex() notation until the comparison, and the name labels a failure.
struct Golden {
    const char* name;
    Bytes actual;
    const char* expected;
};

TEST(Protocol, EveryFormMatchesItsGoldenBytes) {
    // The last four bytes, aa bb cc dd, are the ping's stamp; the pong row expects them echoed
    // after its two-byte head.
    const Bytes ping = hex("01 03 00 00 aa bb cc dd");
    const mvPlayerImage players[] = {{1, 2, "a"}, {-1, 0x01020304, "b"}};
    // The ping field is left unset on purpose of the comparison: the golden bytes 0f 27 are
    // 0x270f, 9999, so the row also pins the default. Negative values check two's complement, such
    // as team -2 as fe.
    mvPlayerInfo info;
    info.id = 1;
    info.team = -2;
    info.uploadLost = 1;
    info.downloadLost = 2;
    info.customLong = {1, -1};
    info.customShort = {2, -2};
    info.customChar = {1, 2, 3, 4};
    const uint8_t entryBytes[] = {0xaa};
    // The second entry is empty, which is still written: id 9 followed by length 0. State entries
    // put a one-byte id before the length, while control entries, also under packet type 09, put
    // the length before a four-byte id.
    const mvStateEntry states[] = {{3, entryBytes}, {9, {}}};
    const uint8_t control[] = {0x10, 0x20};
    const mvControlsEntry controls[] = {{1, control}, {4, {}}};
    const std::string_view args[] = {"7", "now"};
    const uint8_t inner[] = {PACKET_LEAVE};
    const uint8_t stamp[4] = {0xaa, 0xbb, 0xcc, 0xdd};

    // Numbers go low byte first: port 6789 is 0x1a85 and appears as 85 1a, and 2.5f is 0x40200000
    // and appears as 00 00 20 40. In the info reply 0x110 has a single byte of room and goes out
    // as 10. Rows 3 and 4 are looked up by index below, so new rows must not be put ahead of them.
    const Golden table[] = {
        {"ping", built([](auto o) { return buildPing(o, PING_CONNECT, 0x1234); }), "01 01 34 12 00 00 00 00"},
        {"pong", built([&](auto o) { return buildPong(o, ping); }), "02 03 aa bb cc dd"},
        {"join", built([](auto o) { return buildJoin(o, "bob"); }), "03 'bob' z29"},
        {"welcome", built([&](auto o) { return buildWelcome(o, "c", 7, players, "go"); }),
         "04 'c' z31 02 00 02 07 00 00 00 07 01 02 00 00 00 'a' z31 07 ff 04 03 02 01 'b' z31 'go' 00"},
        {"reject", built([](auto o) { return buildReject(o, "Server full"); }), "05 'Server full' z53"},
        {"chat", built([](auto o) { return buildChat(o, CHAT_ALL, 3, 0, "hi"); }),
         "06 01 02 03 00 00 00 00 00 00 00 'hi' 00"},
        {"joined", built([](auto o) { return buildPlayerJoined(o, {3, 9, "zed"}); }), "07 03 09 00 00 00 'zed' z29"},
        {"left", built([](auto o) { return buildPlayerLeft(o, 5); }), "08 05 00 00 00"},
        {"state", built([&](auto o) { return buildStateUpdate(o, 0x0102, 1.0f, states); }),
         "09 02 02 01 00 00 80 3f 03 01 aa 09 00"},
        {"state empty", built([](auto o) { return buildStateUpdate(o, 0, 0.0f, {}); }), "09 00 00 00 00 00 00 00"},
        {"controls", built([&](auto o) { return buildControlsUpdate(o, controls); }),
         "09 02 02 01 00 00 00 10 20 00 04 00 00 00"},
        {"player info", built([&](auto o) { return buildPlayerInfo(o, std::span(&info, 1)); }),
         "0a 01 01 00 00 00 fe 0f 27 01 02 01 00 00 00 ff ff ff ff 02 00 fe ff 01 02 03 04"},
        {"leave", built([](auto o) { return buildLeave(o); }), "0b"},
        {"open", built([](auto o) { return buildOpenChannel(o, 20, 2); }), "0c 14 02 00 00 00"},
        {"close", built([](auto o) { return buildCloseChannel(o, 20, 2); }), "0d 14 02 00 00 00"},
        {"perform", built([](auto o) { return buildPerform(o, "x=1;"); }), "0e 'x=1;' 00"},
        {"command", built([&](auto o) { return buildCommand(o, "kick", args); }), "0f 'kick' z28 02 '7' 00 'now' 00"},
        {"reliable", built([&](auto o) { return buildReliable(o, 5, inner); }), "10 05 0b"},
        {"ack", built([](auto o) { return buildAck(o, 5); }), "11 05"},
        {"info query", built([](auto o) { return buildInfoQuery(o, 2.5f); }), "12 00 00 20 40"},
        {"info reply", built([&](auto o) { return buildInfoReply(o, 1, 2, 0x110, 0x0203, stamp, "srv"); }),
         "13 01 02 10 03 02 aa bb cc dd 03 'srv' 00"},
        {"advert", built([](auto o) { return buildMasterAdvert(o, 6789, loopbackIp()); }), "80 85 1a 7f 00 00 01"},
        {"empty list", built([](auto o) { return buildMasterEmptyList(o); }), "80"},
        {"list request", built([](auto o) { return buildMasterListRequest(o); }), "81"},
        {"withdraw", built([](auto o) { return buildMasterWithdraw(o); }), "82"},
    };
    // EXPECT rather than ASSERT, so one wrong form does not hide the rows after it.
    for (const Golden& row : table) EXPECT_EQ(row.actual, hex(row.expected)) << row.name;

    // The welcome's layout: own id at 36, images at 40, text at 116.
    const Bytes welcome = table[3].actual;
    // The size is 40 bytes of head, two images of 38 bytes each, and "go" with its NUL: 40 + 76 +
    // 3 = 119. It is asserted because the lines below index into the vector.
    ASSERT_EQ(welcome.size(), 119u);
    EXPECT_EQ(welcome[36], 7);
    EXPECT_EQ(welcome[40], PACKET_PLAYER_JOINED);
    EXPECT_EQ(welcome[116], 'g');
    EXPECT_EQ(table[4].actual.size(), 65u);
}

// The input is literal bytes and not the builders' output, so an error shared by a builder and its
// reader cannot cancel itself out.
TEST(Protocol, ReadersGiveBackWhatWasBuilt) {
    mvPing ping;
    ASSERT_TRUE(readPing(span(hex("01 02 34 12 01 02 03 04")), ping));
    EXPECT_EQ(ping.kind, PING_CLIENT);
    EXPECT_EQ(ping.port, 0x1234);
    EXPECT_EQ(ping.stamp[3], 4);

    mvWelcome welcome;
    const Bytes w = hex("04 'c' z31 02 00 02 07 00 00 00 07 01 02 00 00 00 'a' z31 07 ff 04 03 02 01 'b' z31 'go' 00");
    ASSERT_TRUE(readWelcome(span(w), welcome));
    EXPECT_EQ(welcome.name, "c");
    EXPECT_EQ(welcome.ownId, 7u);
    ASSERT_EQ(welcome.count, 2);
    // The images stay encoded in the welcome and are decoded one by one by index. The second one
    // holds 04 03 02 01, low byte first, so its id is 0x01020304, and its team byte ff is read as
    // signed -1.
    EXPECT_EQ(readPlayerImage(welcome.images, 1).id, 0x01020304u);
    EXPECT_EQ(readPlayerImage(welcome.images, 1).team, -1);
    EXPECT_EQ(readPlayerImage(welcome.images, 0).name, "a");
    EXPECT_EQ(welcome.text, "go");

    mvStateReader state;
    mvStateHeader header;
    const Bytes update = hex("09 02 02 01 00 00 80 3f 03 01 aa 09 00");
    ASSERT_TRUE(state.open(span(update), header));
    EXPECT_EQ(header.sequence, 0x0102);
    EXPECT_EQ(header.clock, 1.0f);
    // The header announces two entries, so the third call to next has to report the end. The entry
    // for object 9 has length 0 and still counts as an entry.
    mvStateEntry entry;
    ASSERT_TRUE(state.next(entry));
    EXPECT_EQ(entry.objectId, 3);
    EXPECT_EQ(entry.bytes.size(), 1u);
    ASSERT_TRUE(state.next(entry));
    EXPECT_EQ(entry.objectId, 9);
    EXPECT_FALSE(state.next(entry));

    size_t count = 0;
    const Bytes info = hex("0a 01 01 00 00 00 fe 0f 27 01 02 01 00 00 00 ff ff ff ff 02 00 fe ff 01 02 03 04");
    ASSERT_TRUE(readPlayerInfo(span(info), count));
    ASSERT_EQ(count, 1u);
    // The record is fetched by index after readPlayerInfo has accepted the datagram and given the
    // count. The signed fields must widen correctly: fe becomes -2 and the pair fe ff also becomes
    // -2.
    mvPlayerInfo player = playerInfoAt(span(info), 0);
    EXPECT_EQ(player.team, -2);
    EXPECT_EQ(player.ping, 9999);
    EXPECT_EQ(player.customLong[1], -1);
    EXPECT_EQ(player.customShort[1], -2);

    mvCommand command;
    const Bytes commandBytes = hex("0f 'kick' z28 02 '7' 00 'now' 00");
    ASSERT_TRUE(readCommand(span(commandBytes), command));
    EXPECT_EQ(command.name, "kick");
    ASSERT_EQ(command.argc, 2);
    EXPECT_EQ(command.args[1], "now");

    // The same type byte carries two forms told apart by length: seven bytes hold a port and an
    // address, and a single byte stands for an empty list.
    mvMasterAdvert advert;
    ASSERT_TRUE(readMasterAdvert(span(hex("80 85 1a 7f 00 00 01")), advert));
    EXPECT_FALSE(advert.empty);
    EXPECT_EQ(advert.port, 6789);
    EXPECT_EQ(advert.ip, loopbackIp());
    ASSERT_TRUE(readMasterAdvert(span(hex("80")), advert));
    EXPECT_TRUE(advert.empty);
}

// Each reader on a datagram it must ignore; ASan catches any read past the span (each datagram
// is a vector of exactly its bytes).
TEST(Protocol, MalformedDatagramsAreIgnored) {
    // The lambdas in the table capture nothing, so each converts to this plain function pointer;
    // one that captured something would not compile here.
    struct Row {
        const char* name;
        const char* bytes;
        bool (*read)(std::span<const uint8_t>);
    };
    // A number in a name is usually the datagram's size, chosen one byte below the smallest valid
    // one where possible: a ping needs 8 bytes and gets 7, a join needs 33 and gets 32. The "past
    // end" rows are long enough for the fixed head but announce more than follows. "player info
    // short" claims two records of 25 bytes, which takes 52 bytes with the head, and has 51. An
    // advert must be exactly 1 or 7 bytes, so 8 is refused as well as 6.
    const Row rows[] = {
        {"ping 7", "01 01 00 00 00 00 00", [](auto d) { mvPing p; return readPing(d, p); }},
        {"pong 5", "02 01 00 00 00", [](auto d) { mvPong p; return readPong(d, p); }},
        {"join 32", "03 z31", [](auto d) { std::string_view n; return readJoin(d, n); }},
        {"welcome 39", "04 z38", [](auto d) { mvWelcome w; return readWelcome(d, w); }},
        {"welcome images past end", "04 z34 01 00 00 00 00 07 00",
         [](auto d) { mvWelcome w; return readWelcome(d, w); }},
        {"reject 64", "05 z63", [](auto d) { std::string_view r; return readReject(d, r); }},
        {"chat 10", "06 01 00 z7", [](auto d) { mvChat c; return readChat(d, mvPeerSide::server, c); }},
        {"chat text count past end", "06 01 05 z8 'hi' 00",
         [](auto d) { mvChat c; return readChat(d, mvPeerSide::client, c); }},
        {"joined 37", "07 z36", [](auto d) { mvPlayerImage p; return readPlayerJoined(d, p); }},
        {"left 4", "08 01 00 00", [](auto d) { uint32_t id; return readPlayerLeft(d, id); }},
        {"state 7", "09 00 00 00 00 00 00", [](auto d) { mvStateReader r; mvStateHeader h; return r.open(d, h); }},
        {"controls 1", "09", [](auto d) { mvControlsReader r; size_t n; return r.open(d, n); }},
        {"player info none", "0a 00", [](auto d) { size_t n; return readPlayerInfo(d, n); }},
        {"player info count 200", "0a c8 z25", [](auto d) { size_t n; return readPlayerInfo(d, n); }},
        {"player info short", "0a 02 z49", [](auto d) { size_t n; return readPlayerInfo(d, n); }},
        {"channel 2", "0c 01", [](auto d) { mvChannel c; return readChannel(d, c); }},
        {"channel 5", "0d 01 00 00 00", [](auto d) { mvChannel c; return readChannel(d, c); }},
        {"perform empty", "", [](auto d) { std::string_view s; return readPerform(d, s); }},
        {"command 33", "0f z32", [](auto d) { mvCommand c; return readCommand(d, c); }},
        {"reliable 1", "10", [](auto d) { mvReliable r; return readReliable(d, r); }},
        {"ack 1", "11", [](auto d) { uint8_t s; return readAck(d, s); }},
        {"info query 4", "12 00 00 00", [](auto d) { std::array<uint8_t, 4> s; return readInfoQuery(d, s); }},
        {"info reply 10", "13 z9", [](auto d) { mvInfoReply r; return readInfoReply(d, r); }},
        {"info reply name past end", "13 z9 05 'ab' 00", [](auto d) { mvInfoReply r; return readInfoReply(d, r); }},
        {"advert 6", "80 85 1a 7f 00 00", [](auto d) { mvMasterAdvert a; return readMasterAdvert(d, a); }},
        {"advert 8", "80 85 1a 7f 00 00 01 00", [](auto d) { mvMasterAdvert a; return readMasterAdvert(d, a); }},
    };
    for (const Row& row : rows) {
        const Bytes bytes = hex(row.bytes);
        EXPECT_FALSE(row.read(span(bytes))) << row.name;
    }
}

TEST(Protocol, EntriesAndTextsStopAtTheDatagramsEnd) {
    // State entries: a count of 128 or more is none; a length above 127 or past the end stops.
    const struct {
        // The bytes after an excessive count form a valid entry, so a result of 0 comes from the
        // count alone. In the third row the second entry claims five bytes and has one, leaving
        // one entry. In the fourth the length is 0x80 with all 128 bytes present, so the limit and
        // not the datagram's end stops it. The last row ends between an id and its length.
        const char* bytes;
        size_t entries;
    } states[] = {
        {"09 80 00 00 00 00 00 00 01 00", 0},
        {"09 ff 00 00 00 00 00 00 01 00", 0},
        {"09 02 00 00 00 00 00 00 01 00 02 05 aa", 1},
        {"09 02 00 00 00 00 00 00 01 80 z128", 0},
        {"09 03 00 00 00 00 00 00 01 00 02", 1},
    };
    // Opening succeeds for these rows because their eight-byte head is complete; a bad count or
    // entry shows up only as next ending early, and the entries before it are kept.
    for (const auto& row : states) {
        const Bytes bytes = hex(row.bytes);
        mvStateReader reader;
        mvStateHeader header;
        ASSERT_TRUE(reader.open(span(bytes), header)) << row.bytes;
        size_t n = 0;
        mvStateEntry entry;
        while (reader.next(entry)) ++n;
        EXPECT_EQ(n, row.entries) << row.bytes;
    }
    const struct {
        // Here an entry is a length byte, a four-byte id and the data. The second row's second
        // entry wants two bytes and has one. The third has length 255 with 255 bytes present, so
        // the length limit decides. In the last row the id is cut off after three bytes.
        const char* bytes;
        size_t entries;
    } controls[] = {
        {"09 90 00 01 00 00 00", 0},
        {"09 02 00 01 00 00 00 02 01 00 00 00 aa", 1},
        {"09 01 ff 01 00 00 00 z255", 0},
        {"09 01 00 01 00 00", 0},
    };
    for (const auto& row : controls) {
        const Bytes bytes = hex(row.bytes);
        mvControlsReader reader;
        size_t count;
        ASSERT_TRUE(reader.open(span(bytes), count)) << row.bytes;
        size_t n = 0;
        mvControlsEntry entry;
        while (reader.next(entry)) ++n;
        EXPECT_EQ(n, row.entries) << row.bytes;
    }

    // Texts without their NUL are bounded by the datagram; a name field by its size minus one.
    std::string_view text;
    const Bytes perform = hex("0e 'abc'");
    ASSERT_TRUE(readPerform(span(perform), text));
    EXPECT_EQ(text, "abc");
    std::string_view name;
    // The 32 characters fill the whole name field without a NUL. The reader still keeps the last
    // place for one and gives 31.
    Bytes longName = hex("03");
    longName.insert(longName.end(), 32, 'x');
    ASSERT_TRUE(readJoin(span(longName), name));
    EXPECT_EQ(name.size(), 31u);
    mvChat chat;
    // The third byte is the text's length, 2, so the text is complete although the datagram ends
    // without the NUL.
    const Bytes chatBytes = hex("06 01 02 03 00 00 00 00 00 00 00 'hi'");
    ASSERT_TRUE(readChat(span(chatBytes), mvPeerSide::server, chat));
    EXPECT_EQ(chat.text, "hi");
    // A command argument without its NUL ends the list; a count of 128 or more is none.
    mvCommand command;
    // The count announces three arguments. 'a' has its NUL and is kept, 'bc' runs into the end and
    // is dropped, so one remains and the command is still accepted.
    const Bytes cutOff = hex("0f 'go' z30 03 'a' 00 'bc'");
    ASSERT_TRUE(readCommand(span(cutOff), command));
    EXPECT_EQ(command.argc, 1);
    // The count 0x81 is 129, over the limit, so the complete argument behind it is not listed
    // either.
    ASSERT_TRUE(readCommand(span(hex("0f 'go' z30 81 'a' 00")), command));
    EXPECT_EQ(command.argc, 0);
    // A welcome count of 128 or more lists nobody.
    mvWelcome welcome;
    // The count sits at offset 35, after the type byte and 34 zeros; 0x90 is 144. The welcome as a
    // whole is still accepted.
    ASSERT_TRUE(readWelcome(span(hex("04 z34 90 00 00 00 00 00")), welcome));
    EXPECT_EQ(welcome.count, 0);
}

// A length of 0 is the builders' sign that nothing was built. The buffer of 4096 bytes is larger
// than these messages need, so the refusals come from the protocol's own limits, except for the
// last case, where the buffer is too small.
TEST(Protocol, OversizedMessagesAreNotBuilt) {
    Bytes out(4096);
    const Bytes inner(1023, 1);
    // A carrier is at most 1024 bytes with its two-byte head, so an inner datagram of 1022 bytes
    // is the largest that fits and 1023 is refused.
    EXPECT_EQ(buildReliable(out, 1, inner), 0u);
    EXPECT_EQ(buildReliable(out, 1, std::span(inner).first(1022)), 1024u);
    const std::string longArg(1000, 'a');
    const std::string_view args[] = {longArg, longArg};
    EXPECT_EQ(buildCommand(out, "c", args), 0u);
    // An entry of 128 bytes is one over the 127 that the state reader accepts, so the builder must
    // not produce it.
    const uint8_t big[128] = {};
    const mvStateEntry tooLong[] = {{0, big}};
    EXPECT_EQ(buildStateUpdate(out, 0, 0, tooLong), 0u);
    Bytes small(5);
    // A ping takes eight bytes and the buffer has five.
    EXPECT_EQ(buildPing(small, PING_CLIENT, 0), 0u);
}

// ---- reliable layer

uint8_t sequenceOf(std::span<const uint8_t> carrier) { return carrier.size() >= 2 ? carrier[1] : 0; }

// 258 rounds are enough to see the number pass 255, then 0, then 1 again. Round i, counted from 0,
// carries (i + 1) modulo 256, so zero is an ordinary number after the wrap although it is not the
// first.
TEST(ReliableSender, SequencesRunFromOneThrough255ThenZero) {
    mvReliableSender sender;
    const uint8_t message[] = {PACKET_LEAVE};
    std::vector<int> seen;
    for (int i = 0; i < 258; ++i) {
        ASSERT_EQ(sender.queue(message), mvReliableSender::Queued::ok);
        // No time passes between rounds: once a message is acknowledged, the next one is due at
        // once. The three bytes are the carrier's type, its sequence and the one-byte message.
        auto carrier = sender.due(0.0f);
        ASSERT_EQ(carrier.size(), 3u);
        seen.push_back(sequenceOf(carrier));
        ASSERT_TRUE(sender.acknowledge(sequenceOf(carrier)));
    }
    EXPECT_EQ(seen[0], 1);
    EXPECT_EQ(seen[254], 255);
    EXPECT_EQ(seen[255], 0);
    EXPECT_EQ(seen[256], 1);
}

// A message taken back before it went out leaves no gap: the ones behind it are numbered on from
// the one before it. The message in flight, which may have arrived, is never taken back.
TEST(ReliableSender, WithdrawTakesBackAQueuedMessageAndNumbersOn) {
    // The sender starts its numbering at 250. The queue becomes a, b, c, b, and b is queued twice
    // to show which copy withdraw takes.
    mvReliableSender sender(250);
    const uint8_t a[] = {PACKET_PLAYER_LEFT, 1, 0, 0, 0};
    const uint8_t b[] = {PACKET_PLAYER_JOINED, 2};
    const uint8_t c[] = {PACKET_PERFORM, 3, 0};
    for (auto message : {std::span<const uint8_t>(a), std::span<const uint8_t>(b), std::span<const uint8_t>(c),
                         std::span<const uint8_t>(b)})
        ASSERT_EQ(sender.queue(message), mvReliableSender::Queued::ok);
    auto first = sender.due(0.0f);
    EXPECT_EQ(sequenceOf(first), 250);
    EXPECT_FALSE(sender.withdraw(a));  // in flight
    EXPECT_TRUE(sender.withdraw(b));   // the oldest of the two
    // A message is matched as a whole; its first byte alone does not withdraw it.
    EXPECT_FALSE(sender.withdraw(std::span<const uint8_t>(b, 1)));
    EXPECT_EQ(sender.queued(), 3u);
    // The last sequence counts what is still queued: 250 for a, 251 for c and 252 for the
    // remaining b.
    EXPECT_EQ(sender.lastSequence(), 252);
    ASSERT_TRUE(sender.acknowledge(250));
    // Carriers are copied so that the comparison after the loop owns its bytes. The loop ends when
    // the queue is empty and nothing more is due.
    std::vector<std::vector<uint8_t>> rest;
    for (auto carrier = sender.due(0.0f); !carrier.empty(); carrier = sender.due(0.0f)) {
        rest.emplace_back(carrier.begin(), carrier.end());
        ASSERT_TRUE(sender.acknowledge(carrier[1]));
    }
    // The order shows that the older b was removed. Had the later one gone, 251 would carry b and
    // 252 would carry c.
    EXPECT_EQ(rest, (std::vector<std::vector<uint8_t>>{{PACKET_RELIABLE, 251, PACKET_PERFORM, 3, 0},
                                                       {PACKET_RELIABLE, 252, PACKET_PLAYER_JOINED, 2}}));
}

// The argument of due is the time passed since the previous call. The first send does not wait for
// it; after that 0.45 s is too short and another 0.05 s completes the half second.
TEST(ReliableSender, OneInFlightResentEveryHalfSecondUntilTheSixtiethSend) {
    mvReliableSender sender;
    const uint8_t message[] = {PACKET_LEAVE};
    ASSERT_EQ(sender.queue(message), mvReliableSender::Queued::ok);
    ASSERT_EQ(sender.queue(message), mvReliableSender::Queued::ok);
    EXPECT_EQ(sequenceOf(sender.due(0.1f)), 1);
    EXPECT_TRUE(sender.due(0.0f).empty());
    EXPECT_TRUE(sender.due(0.45f).empty());
    EXPECT_EQ(sequenceOf(sender.due(0.05f)), 1);  // resend, still the first
    // An acknowledgement of another sequence, twice, changes nothing.
    EXPECT_FALSE(sender.acknowledge(2));
    EXPECT_FALSE(sender.acknowledge(0));
    EXPECT_EQ(sender.queued(), 2u);
    // Two sends have already happened, so the count goes on at 3. The second message stays behind
    // the first throughout, which is why the sequence remains 1.
    for (int send = 3; send <= 60; ++send) EXPECT_EQ(sequenceOf(sender.due(0.5f)), 1) << send;
    EXPECT_EQ(sender.sends(), 60);
    EXPECT_FALSE(sender.failed());
    // The sixtieth send does not fail the sender by itself. Its half second must also run out, and
    // then due gives nothing and failed turns true.
    EXPECT_TRUE(sender.due(0.5f).empty());
    EXPECT_TRUE(sender.failed());
}

TEST(ReliableSender, AGrowingScheduleAndALateAcknowledgement) {
    mvReliableSender sender;
    // With this schedule there are four sends and the wait between them doubles: 0.5 s, 1 s and 2
    // s are 2, 4 and 8 steps of 0.25 s, which gives the steps 0, 2, 6 and 14 expected below.
    sender.setSchedule({0.5f, 2.0f, 4});
    const uint8_t message[] = {PACKET_LEAVE};
    ASSERT_EQ(sender.queue(message), mvReliableSender::Queued::ok);
    ASSERT_EQ(sender.queue(message), mvReliableSender::Queued::ok);
    std::vector<int> sentAt;  // steps of 0.25 s
    // Forty steps run well past the fourth send, so the wait after it also expires and the sender
    // has failed by the end.
    for (int step = 0; step < 40; ++step)
        if (!sender.due(step == 0 ? 0.0f : 0.25f).empty()) sentAt.push_back(step);
    EXPECT_EQ(sentAt, (std::vector<int>{0, 2, 6, 14}));
    EXPECT_TRUE(sender.failed());
    // The message in flight acknowledged after all: the next goes out on the same schedule.
    EXPECT_TRUE(sender.acknowledge(1));
    // The acknowledgement clears the failure and frees the queue's head. The second message goes
    // out at once and starts with the short 0.5 s wait again, not with the long one its
    // predecessor had reached.
    EXPECT_FALSE(sender.failed());
    EXPECT_EQ(sequenceOf(sender.due(0.0f)), 2);
    EXPECT_TRUE(sender.due(0.25f).empty());
    EXPECT_EQ(sequenceOf(sender.due(0.25f)), 2);
}

// Sixty-three messages of the largest size fit and the sixty-fourth overflows. The refused message
// leaves the queue intact: the first one can still be sent, as 1022 bytes plus the two-byte head.
TEST(ReliableSender, AckOnAnEmptyQueueAndTheRingsLimits) {
    mvReliableSender sender;
    EXPECT_FALSE(sender.acknowledge(1));
    EXPECT_TRUE(sender.due(1.0f).empty());
    const Bytes message(1022, PACKET_PERFORM);
    for (int i = 0; i < 63; ++i) ASSERT_EQ(sender.queue(message), mvReliableSender::Queued::ok) << i;
    EXPECT_EQ(sender.queue(message), mvReliableSender::Queued::overflow);
    const Bytes tooLong(1023, PACKET_PERFORM);
    // A fresh sender is used so that the refusal can only be due to the length and not to a full
    // queue.
    mvReliableSender other;
    EXPECT_EQ(other.queue(tooLong), mvReliableSender::Queued::tooLong);
    EXPECT_EQ(sender.due(0.0f).size(), 1024u);
}

TEST(ReliableReceiver, RepeatsAreAcknowledgedButHandledOnce) {
    mvReliableReceiver receiver;
    // The rows go through one receiver in this order, and each relies on the sequences recorded by
    // those before it. The inner column is the size of what is handed on, with 0 for nothing.
    const struct {
        const char* carrier;
        bool acknowledge;
        int sequence;
        size_t inner;
    } rows[] = {
        {"10", false, 0, 0},               // too short: nothing
        {"10 00 0b", true, 0, 1},          // the first carrier, whatever its sequence
        {"10 00 0b", true, 0, 0},          // repeat
        {"10 01 0b", true, 1, 1},
        {"10 01 0b", true, 1, 0},          // repeat
        {"10 02", true, 2, 0},             // only acknowledged, yet sets the last sequence
        {"10 02 0b", true, 2, 0},
        {"10 03 10 04 0b", true, 3, 0},    // a nested carrier is dropped
        {"10 04 11 01", true, 4, 0},       // so is an acknowledgement
        {"10 05 0e 'a' 00", true, 5, 3},
    };
    for (const auto& row : rows) {
        // A repeat is acknowledged again because the sender may have missed the first
        // acknowledgement and would otherwise keep resending.
        const Bytes carrier = hex(row.carrier);
        auto result = receiver.receive(span(carrier));
        EXPECT_EQ(result.acknowledge, row.acknowledge) << row.carrier;
        EXPECT_EQ(result.sequence, row.sequence) << row.carrier;
        EXPECT_EQ(result.inner.size(), row.inner) << row.carrier;
    }
}

TEST(ReliableReceiver, DelayedRepeatsAreDroppedAcrossTheWrapAndANewConnectionStartsOver) {
    // The marker lies outside the range of a sequence byte, so it cannot be mistaken for a
    // carrier.
    constexpr int RESET = -1;  // a new connection
    const struct {
        std::vector<int> sequences;
        // Holds one flag per step, including an unused false for a RESET step, so both lists share
        // the same index.
        std::vector<bool> handled;
    } rows[] = {
        {{5, 6, 5}, {true, true, false}},
        {{1, 2, 3, 1, 2, 4}, {true, true, true, false, false, true}},
        // Sixteen messages up to 255, then the wrap.
        {{240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255, 0, 255, 1, 0, 254, 2},
         {true, true, true, true, true, true, true, true, true, true, true, true, true, true, true, true, true, false,
          true, false, false, true}},
        // A new connection takes its first carrier whatever its sequence (a server may number on).
        {{1, RESET, 0, 1, 0}, {true, false, true, true, false}},
        {{7, 8, RESET, 8, 8, 9}, {true, true, false, true, false, true}},
        {{1, 2, 3, 4, 5, RESET, 1, 2, 3, 4, 5, 6}, {true, true, true, true, true, false, true, true, true, true, true, true}},
    };
    for (const auto& row : rows) {
        mvReliableReceiver receiver;
        for (size_t i = 0; i < row.sequences.size(); ++i) {
            if (row.sequences[i] == RESET) {
                receiver.reset();
                continue;
            }
            const Bytes carrier{PACKET_RELIABLE, uint8_t(row.sequences[i]), PACKET_LEAVE};
            const auto result = receiver.receive(span(carrier));
            EXPECT_TRUE(result.acknowledge);
            EXPECT_EQ(!result.inner.empty(), row.handled[i]) << "step " << i << " of a row from " << row.sequences[0];
        }
    }
}

// A welcome's carrier begins a new stream: the sequences remembered ahead of it belong to an
// earlier stream and are taken again; those just behind it may still come as repeats.
TEST(ReliableReceiver, ANewStreamKeepsOnlyTheSequencesBehindItsStart) {
    // Each row receives the sequences in before, then the start, restarts there, and checks which
    // of the later sequences are handed on. In the last row 5 is fifteen behind 20 and still known
    // as a repeat, while 4 is sixteen behind and is taken as new.
    const struct {
        std::vector<int> before;
        int start;
        std::vector<int> after;
        std::vector<bool> handled;
    } rows[] = {
        {{3, 4}, 1, {2, 3, 4, 5}, {true, true, true, true}},    // an earlier stream's delayed messages
        {{5, 6, 7}, 8, {7, 6, 9}, {false, false, true}},        // the same stream on after its queue
        {{254, 255, 0}, 1, {0, 255, 2}, {false, false, true}},  // across the wrap
        {{4, 5}, 20, {4, 5, 21}, {true, false, true}},          // fifteen behind is remembered, sixteen not
    };
    for (const auto& row : rows) {
        mvReliableReceiver receiver;
        auto receive = [&](int sequence) {
            const Bytes carrier{PACKET_RELIABLE, uint8_t(sequence), PACKET_LEAVE};
            return !receiver.receive(span(carrier)).inner.empty();
        };
        receiver.reset();
        for (int sequence : row.before) receive(sequence);
        // The start carrier is received first and restartAt called afterwards, since its inner
        // datagram is what tells that a new stream begins. It has to be handed on even when higher
        // numbers came before it, as with 3, 4 and then 1.
        ASSERT_TRUE(receive(row.start));
        receiver.restartAt(uint8_t(row.start));
        for (size_t i = 0; i < row.after.size(); ++i)
            EXPECT_EQ(receive(row.after[i]), row.handled[i]) << "after " << row.start << ": " << row.after[i];
    }
}

TEST(StateNumbering, LossRepeatsAndWraps) {
    // Numbers are expected from 1 on, so a first 5 counts 4 as lost and the following 7 adds one
    // for the missing 6. A number slightly behind, such as 7 after 10, is refused, but 100 after
    // 400 is accepted as a new position without changing the count. A first 0 is refused.
    const struct {
        std::vector<uint16_t> numbers;
        std::vector<bool> accepted;
        int32_t lost;
    } rows[] = {
        {{5, 7}, {true, true}, 4 + 1},
        {{7, 10}, {true, true}, 6 + 2},
        {{10, 7}, {true, false}, 9},
        {{7, 6}, {true, false}, 6},
        {{400, 100}, {true, true}, 399},
        {{65535, 0}, {true, true}, 65534},
        {{0}, {false}, 0},
    };
    for (const auto& row : rows) {
        mvStateNumbering numbering;
        int32_t lost = 0;
        for (size_t i = 0; i < row.numbers.size(); ++i)
            EXPECT_EQ(numbering.accept(row.numbers[i], lost), row.accepted[i]) << row.numbers[i];
        EXPECT_EQ(lost, row.lost) << row.numbers.back();
    }
    // A server that jumps to the top and back again and again never makes the count wrap.
    mvStateNumbering numbering;
    // Each jump from 0 up to 65535 counts 65534 as lost. 40000 of them would make about 2.6
    // thousand million, above the int32_t maximum of 2147483647, so the count has to stay at that
    // maximum.
    int32_t lost = 0;
    for (int i = 0; i < 40000; ++i) {
        numbering.accept(65535, lost);
        numbering.accept(0, lost);
    }
    EXPECT_EQ(lost, std::numeric_limits<int32_t>::max());
}

} // namespace
