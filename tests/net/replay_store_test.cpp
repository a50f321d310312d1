// The replay store: the file's bytes, recording in buffered and immediate mode, loading through
// the data index, playback order and times, damaged files and files that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/mvBinary.h"
#include "core/mvFileIndex.h"
#include "core/mvMemoryFile.h"
#include "engine/moduleTesting.h"
#include "net/mvReplayStore.h"
#include "support/mvFileTraps.h"
#include "support/mvTempDirectory.h"

using namespace std::string_literals;

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Little-endian pieces of a hand-made file.
std::string u32(uint32_t value) {
    uint8_t bytes[4];
    storeLittleEndian(bytes, value);
    // The explicit length keeps zero bytes: u32(7) is 07 00 00 00, which a constructor reading up
    // to a NUL would cut to one byte.
    return std::string(reinterpret_cast<char*>(bytes), 4);
}
std::string f32(float value) {
    uint8_t bytes[4];
    storeLittleEndian(bytes, value);
    return std::string(reinterpret_cast<char*>(bytes), 4);
}
// The size field counts the payload only, not the 8 bytes of id and size before it. A payload of
// "ok" gives a size of 2 and a chunk of 10 bytes.
std::string chunk(uint32_t id, const std::string& payload) { return u32(id) + u32(uint32_t(payload.size())) + payload; }
// The data chunk is nested in the record's payload, after the time and the value. For "ok" the
// record's size is 4 + 4 + 8 + 2 = 18, and the whole record takes 26 bytes.
std::string record(float time, uint32_t value, const std::string& data) {
    return chunk(mvReplayStore::REPLAY_RECORD_CHUNK,
                 f32(time) + u32(value) + chunk(mvReplayStore::REPLAY_DATA_CHUNK, data));
}

// What a store holds, one "time value data" text per record.
std::vector<std::string> contents(const mvReplayStore& store) {
    std::vector<std::string> out;
    for (const mvReplayRecord& r : store.records()) {
        // std::to_string prints a float with six decimals, so time 1 reads "1.000000". A record
        // with empty data leaves a trailing space, as in "5.000000 6 ".
        out.push_back(std::to_string(r.time) + " " + std::to_string(r.value) + " " +
                      std::string(r.data.begin(), r.data.end()));
    }
    return out;
}

// Parses straight from memory, without the data index or an error check, so a test sees only which
// records survive. The file object is built on the string's own bytes, so that string has to
// outlive the load.
std::vector<std::string> loadBytes(const std::string& bytes) {
    mvReplayStore store;
    mvMemoryFile file(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    store.load(file);
    return contents(store);
}

class ReplayStoreTest : public TreeTest {
protected:
    // The index outlives a single test, so it is reset on both sides of each one. The directory
    // member is built before this body runs and destroyed after the destructor's body, so both
    // resets happen while it exists.
    ReplayStoreTest() { resetFileIndex(); }
    ~ReplayStoreTest() override { resetFileIndex(); }

    // Takes the time before the value, the reverse of the store's own add, so that most calls can
    // leave the value at 0. It also expects the record to be accepted, so it only suits a store
    // that is recording.
    void add(mvReplayStore& store, const std::string& data, float time, uint32_t value = 0) {
        std::vector<uint8_t> bytes = bytesOf(data);
        EXPECT_TRUE(store.add(bytes.data(), uint32_t(bytes.size()), value, time));
    }
    // Plays a file recorded in this test as a later run would: with a fresh data index.
    std::vector<std::string> loadFile(const std::string& path) {
        // Without this an index built earlier in the test would not list a file written since, and
        // playback would report it as not found.
        resetFileIndex();
        mvReplayStore store;
        store.startPlayback(path);
        return contents(store);
    }

    mvTempDirectory directory;
};

TEST_F(ReplayStoreTest, SixByteDatagramTakesThirtyBytes) {
    mvReplayStore store;
    store.startRecording("game.replay");
    // The s suffix matters: as a plain C string the datagram would end at its first zero byte,
    // after two bytes instead of six.
    add(store, "\x02\x01\x00\x00\x00\x00"s, 1.5f, 7);
    store.stop();
    // Spelled out byte by byte instead of through record(), so a changed chunk id or layout shows
    // up here. The record's size 0x16 is 22 = 4 (time) + 4 (value) + 8 (data header) + 6 (data);
    // with its own header that makes 30.
    const std::string expected = "\x00\x00\x01\x04\x16\x00\x00\x00"s + f32(1.5f) + u32(7) +
                                 "\x00\x01\x01\x04\x06\x00\x00\x00"s + "\x02\x01\x00\x00\x00\x00"s;
    EXPECT_EQ(readBytes("game.replay"), expected);
    EXPECT_EQ(expected.size(), 30u);
    EXPECT_FALSE(store.recording());
    EXPECT_TRUE(errors.empty());
}

TEST_F(ReplayStoreTest, RecordStopLoadGivesTheSameRecords) {
    mvReplayStore store;
    store.startRecording("game.replay");
    // The three records cover a zero time, an empty datagram, the largest value and a time that
    // runs backwards (0.5, then 0.25). All must come back in the order they were added.
    add(store, "\x04welcome"s, 0, 0);
    add(store, ""s, 0.5f, 3);
    add(store, std::string(2000, 'x'), 0.25f, 0xFFFFFFFFu);
    // Taken before stop(), which empties the store.
    const std::vector<std::string> recorded = contents(store);
    store.stop();
    EXPECT_EQ(loadFile("game.replay"), recorded);
    // Not recording: nothing is kept.
    EXPECT_FALSE(store.add(reinterpret_cast<const uint8_t*>("x"), 1, 0, 0));
    EXPECT_TRUE(store.records().empty());
}

TEST_F(ReplayStoreTest, BufferedWritesAtStopImmediateAtEachFlush) {
    {
        mvReplayStore buffered;
        buffered.startRecording("buffered.replay");
        add(buffered, "one", 0);
        add(buffered, "two", 1);
        EXPECT_EQ(readBytes("buffered.replay"), "");
        // A new recording stops the old one first, which writes it.
        buffered.startRecording("second.replay");
        EXPECT_EQ(readBytes("buffered.replay"), record(0, 0, "one") + record(1, 0, "two"));
        add(buffered, "three", 2);
        EXPECT_EQ(readBytes("second.replay"), "");
    }  // destruction writes
    EXPECT_EQ(readBytes("second.replay"), record(2, 0, "three"));

    // No mode is set anywhere: calling flush() while recording is what makes it immediate. Each
    // flush writes the records held and drops them, so the second one has only "two" to write and
    // must add it behind "one".
    mvReplayStore immediate;
    immediate.startRecording("immediate.replay");
    add(immediate, "one", 0);
    immediate.flush();
    EXPECT_EQ(readBytes("immediate.replay"), record(0, 0, "one"));
    EXPECT_TRUE(immediate.records().empty());
    add(immediate, "two", 1);
    immediate.flush();
    EXPECT_EQ(readBytes("immediate.replay"), record(0, 0, "one") + record(1, 0, "two"));
    // A new recording into the same path starts it empty.
    immediate.startRecording("immediate.replay");
    EXPECT_EQ(readBytes("immediate.replay"), "");
    EXPECT_TRUE(errors.empty());
}

TEST_F(ReplayStoreTest, AppendWritesOnlyWhatTheFileLacks) {
    mvReplayStore store;
    store.startRecording("game.replay");
    add(store, "one", 0);
    store.appendToFile();
    add(store, "two", 1);
    store.appendToFile();
    // With nothing added since the last call, this one must write nothing. A repeat would put
    // "two" into the file again.
    store.appendToFile();
    EXPECT_EQ(store.writtenCount(), 2u);
    EXPECT_EQ(readBytes("game.replay"), record(0, 0, "one") + record(1, 0, "two"));
    // Restarting empties the list and the file.
    store.restartRecording();
    EXPECT_EQ(readBytes("game.replay"), "");
    // The count of written records has to start over with the list. If it stayed at 2, this single
    // record would look already written and stop() would leave it out.
    add(store, "three", 2);
    store.stop();
    EXPECT_EQ(readBytes("game.replay"), record(2, 0, "three"));
}

TEST_F(ReplayStoreTest, PlaybackHandsOutRecordsInOrderWhenDue) {
    // The times are deliberately not sorted: "d" at 1.0 stands behind "c" at 1.5, which shows that
    // file order wins over time order.
    writeBytes("game.replay", record(0, 1, "a") + record(0, 2, "b") + record(1.5f, 3, "c") +
                                  record(1.0f, 4, "d") + record(2.0f, 5, "e"));
    mvReplayStore store;
    EXPECT_EQ(store.nextDue(100), nullptr);  // not playing
    store.startPlayback("game.replay");
    std::vector<std::string> handed;
    // Each nextDue that returns a record also moves past it, so the loop ends at the first record
    // that is not yet due or at the end of the list.
    auto drain = [&](float now) {
        while (const mvReplayRecord* r = store.nextDue(now)) handed.push_back(std::string(r->data.begin(), r->data.end()));
    };
    drain(0);
    EXPECT_EQ(handed, (std::vector<std::string>{"a", "b"}));
    // The next record is "c", so the wait is 1.5 - 0.25 = 1.25.
    EXPECT_FLOAT_EQ(store.timeToNext(0.25f), 1.25f);
    drain(1.25f);  // "d" is due but waits behind "c"
    EXPECT_EQ(handed.size(), 2u);
    // A record is due as soon as the clock equals its time. Once "c" is out, "d" no longer waits
    // and follows in the same drain.
    drain(1.5f);  // exactly "c"'s time
    EXPECT_EQ(handed, (std::vector<std::string>{"a", "b", "c", "d"}));
    drain(2.0f);
    EXPECT_EQ(handed.back(), "e");
    EXPECT_EQ(store.nextDue(10), nullptr);
    // Past the last record the wait is 0, so this value alone does not tell that playback has
    // ended.
    EXPECT_EQ(store.timeToNext(10), 0);

    // The same path again is not read again: it starts over with what was loaded.
    writeBytes("game.replay", "");
    store.startPlayback("game.replay");
    // The file is empty by now, so five records can only come from the earlier load.
    EXPECT_EQ(store.records().size(), 5u);
    EXPECT_EQ(store.playIndex(), 0u);
    // Stopping empties the store.
    store.stop();
    EXPECT_TRUE(store.records().empty());
    EXPECT_FALSE(store.playing());
    EXPECT_TRUE(errors.empty());
}

TEST_F(ReplayStoreTest, MissingFileIsReportedAndHoldsNothing) {
    mvReplayStore store;
    store.startPlayback("missing.replay");
    EXPECT_TRUE(store.records().empty());
    // A failed load still leaves the store playing, just with nothing to hand out.
    EXPECT_TRUE(store.playing());
    EXPECT_EQ(store.nextDue(0), nullptr);
    EXPECT_EQ(errors, std::vector<std::string>{"File \"missing.replay\" not found!"});
}

TEST_F(ReplayStoreTest, FileWithoutRecordsIsReportedOnce) {
    const std::string random = "\x5e\x11\xa0\x07\xc3\x9d\x42\x00\x18\xfe\x6b\x2c"s;
    // Both files are written before the first playback, because a file that appears after the
    // index is built is not found.
    for (const auto& [name, bytes] : {std::pair{"empty.replay"s, ""s}, std::pair{"random.replay"s, random}})
        writeBytes(name, bytes);
    mvReplayStore store;
    // The second "empty.replay" is the path already loaded, so it is not read again and adds no
    // second error. "random.replay" is a new path and gets its own.
    for (const char* name : {"empty.replay", "empty.replay", "random.replay"}) {
        store.startPlayback(name);
        EXPECT_TRUE(store.records().empty());
        EXPECT_EQ(store.nextDue(0), nullptr);
    }
    EXPECT_EQ(errors, (std::vector<std::string>{"Replay file \"empty.replay\" holds no records",
                                                "Replay file \"random.replay\" holds no records"}));
}

TEST_F(ReplayStoreTest, FileWrittenAfterTheIndexIsNotFound) {
    buildFileIndex();
    mvReplayStore store;
    store.startRecording("late.replay");
    add(store, "one", 0);
    store.stop();
    // A separate store has no loaded path to fall back on, so it must look the file up in the
    // index built before the file existed.
    mvReplayStore player;
    player.startPlayback("late.replay");
    EXPECT_TRUE(player.records().empty());
    EXPECT_EQ(errors, std::vector<std::string>{"File \"late.replay\" not found!"});
}

TEST_F(ReplayStoreTest, DamagedFilesLoadWithoutOverRead) {
    const std::string good = record(1, 2, "ok");
    // Placed after the damage in many cases: if "end" is loaded, reading resumed at the right
    // offset.
    const std::string tail = record(3, 4, "end");
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> expected;
    };
    // A chunk that runs past the file ends the load, and earlier records stay. A data chunk that
    // overruns its record costs only that record: reading goes on at the record's own end. A
    // record with no data chunk is kept with empty data, and the first of two data chunks counts.
    // The sizes near 4 GB catch 32-bit sums that wrap: 0xFFFFFFF8 plus the 8-byte header is 0,
    // which would pass a plain bounds check.
    const std::vector<Case> cases = {
        {"empty file", "", {}},
        {"truncated header", good + "\x00\x00\x01"s, {"1.000000 2 ok"}},
        {"truncated record", good + tail.substr(0, tail.size() - 1), {"1.000000 2 ok"}},
        {"record under 8 bytes", chunk(mvReplayStore::REPLAY_RECORD_CHUNK, "1234") + tail, {"3.000000 4 end"}},
        {"record without data", chunk(mvReplayStore::REPLAY_RECORD_CHUNK, f32(5) + u32(6)) + tail,
         {"5.000000 6 ", "3.000000 4 end"}},
        {"data beyond the file",
         u32(mvReplayStore::REPLAY_RECORD_CHUNK) + u32(16 + 2) + f32(1) + u32(1) +
             u32(mvReplayStore::REPLAY_DATA_CHUNK) + u32(1000) + "xy",
         {}},
        {"data beyond its record",
         u32(mvReplayStore::REPLAY_RECORD_CHUNK) + u32(8 + 8 + 3) + f32(1) + u32(1) +
             u32(mvReplayStore::REPLAY_DATA_CHUNK) + u32(40) + "abc" + tail,
         {"3.000000 4 end"}},
        {"foreign chunks", chunk(0x12345678, "foreign") + good + chunk(0, "") + tail,
         {"1.000000 2 ok", "3.000000 4 end"}},
        {"foreign child and a second data chunk",
         chunk(mvReplayStore::REPLAY_RECORD_CHUNK, f32(7) + u32(8) + chunk(0x99, "skip") +
                                                       chunk(mvReplayStore::REPLAY_DATA_CHUNK, "first") +
                                                       chunk(mvReplayStore::REPLAY_DATA_CHUNK, "second")),
         {"7.000000 8 first"}},
        {"zero-size chunks", chunk(0, "") + chunk(mvReplayStore::REPLAY_RECORD_CHUNK, "") + good, {"1.000000 2 ok"}},
        {"record size near 4 GB", u32(mvReplayStore::REPLAY_RECORD_CHUNK) + u32(0xFFFFFFF8u) + f32(1) + u32(1), {}},
        {"data size near 4 GB",
         u32(mvReplayStore::REPLAY_RECORD_CHUNK) + u32(16) + f32(1) + u32(1) +
             u32(mvReplayStore::REPLAY_DATA_CHUNK) + u32(0xFFFFFFFFu) + tail,
         {"3.000000 4 end"}},
    };
    for (const Case& c : cases) EXPECT_EQ(loadBytes(c.bytes), c.expected) << c.name;
}

TEST_F(ReplayStoreTest, FilesThatCannotBeWrittenStopTheRecording) {
    mvReplayStore store;
    store.startRecording("no/such/directory/game.replay");
    EXPECT_FALSE(store.recording());
    EXPECT_FALSE(store.add(reinterpret_cast<const uint8_t*>("x"), 1, 0, 0));
    // After the failed open both calls must do nothing, which the single expected error confirms.
    store.flush();
    store.stop();
    EXPECT_EQ(errors, std::vector<std::string>{
                          "Cannot open replay file \"no/such/directory/game.replay\": No such file or directory"});

    // A file that opens but cannot take the bytes: reported once, recording stops, and the file
    // ends after the last record that was written whole.
    errors.clear();
    store.startRecording("game.replay");
    add(store, "one", 0);
    store.flush();
    // "one" takes 27 bytes and this record 624, so the limit of 100 falls inside it. Whatever part
    // of it reaches the file has to be cut off again, back to 27 bytes.
    add(store, std::string(600, 'x'), 1);
    {
        // The block confines the limit to this flush. The later stop() runs without it and still
        // must not write the lost record or report again.
        mvFileSizeLimit fullDisk(100);
        store.flush();
    }
    EXPECT_FALSE(store.recording());
    store.stop();
    EXPECT_EQ(errors, std::vector<std::string>{"Cannot write replay file \"game.replay\": File too large"});
    EXPECT_EQ(readBytes("game.replay"), record(0, 0, "one"));
}

// A path that names a device, a FIFO or a directory is refused before anything is written, and
// stays what it was.
TEST_F(ReplayStoreTest, APathThatIsNoRegularFileIsRefused) {
    std::filesystem::create_directory("folder");
    // Nobody reads from this FIFO. An ordinary blocking open for writing would wait for a reader,
    // so a store that tried one would hang the test instead of failing it.
    ASSERT_TRUE(makeFifo("fifo"));
    std::vector<std::string> paths = {"folder", "fifo"};
    // Where the device cannot be made, its case is skipped and the other two still run.
    if (makeStandInDevice("full")) paths.push_back("full");
    for (const std::string& path : paths) {
        errors.clear();
        // symlink_status looks at the path itself and follows no link, so a path replaced by
        // something else would show as a changed type.
        const std::filesystem::file_status before = std::filesystem::symlink_status(path);
        mvReplayStore store;
        store.startRecording(path);
        EXPECT_FALSE(store.recording()) << path;
        store.stop();
        const std::string reason = path == "folder" ? "Is a directory" : "not a regular file";
        EXPECT_EQ(errors, std::vector<std::string>{"Cannot open replay file \"" + path + "\": " + reason});
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), before.type()) << path;
    }
}

}  // namespace
