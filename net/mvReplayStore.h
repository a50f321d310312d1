// mvReplayStore: a recorded game in memory and in its replay file. A recording client adds every
// datagram it handles with its time; a replay server loads a file and hands the records out again
// as their time comes.
//
// The file holds record chunks only, no header, every number little-endian:
//   {0x04010000, length + 16} f32 time, u32 value, {0x04010100, length} the datagram's bytes.
// Loading skips chunks of other ids whole and trusts no size in the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class mvMemoryFile;

// The bytes of one record: a part of a loaded file's buffer, which the records of that file share,
// or a copy of their own for a recorded datagram. Copies share the bytes.
class mvReplayBytes {
public:
    mvReplayBytes() = default;
    // A copy of count bytes.
    mvReplayBytes(const uint8_t* bytes, uint32_t count);
    // count bytes at bytes, inside the buffer owner.
    mvReplayBytes(std::shared_ptr<const uint8_t[]> owner, const uint8_t* bytes, uint32_t count)
        : m_owner(std::move(owner)), m_bytes(bytes), m_size(count) {}

    const uint8_t* data() const { return m_bytes; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const uint8_t* begin() const { return m_bytes; }
    const uint8_t* end() const { return m_bytes + m_size; }
    uint8_t operator[](size_t index) const { return m_bytes[index]; }
    friend bool operator==(const mvReplayBytes& a, const std::vector<uint8_t>& b);

private:
    std::shared_ptr<const uint8_t[]> m_owner;
    const uint8_t* m_bytes = nullptr;
    uint32_t m_size = 0;
};

struct mvReplayRecord {
    float time = 0;  // the recording client's server-clock estimate when it arrived
    uint32_t value = 0;
    mvReplayBytes data;  // the whole datagram, type byte first
};

class mvReplayStore {
public:
    static constexpr uint32_t REPLAY_RECORD_CHUNK = 0x04010000;
    static constexpr uint32_t REPLAY_DATA_CHUNK = 0x04010100;
    // Bytes a record takes in the file besides its data: two chunk headers, time and value.
    static constexpr uint32_t RECORD_OVERHEAD = 24;

    mvReplayStore() = default;
    ~mvReplayStore();
    mvReplayStore(const mvReplayStore&) = delete;
    mvReplayStore& operator=(const mvReplayStore&) = delete;

    // Stops whatever the store did, then records into path, which is created empty. A path that
    // cannot be created, or names something other than a regular file, is reported ("Cannot open
    // replay file \"<path>\": <reason>"), keeps what it held, and nothing records.
    void startRecording(const std::string& path);
    // Keeps a copy of the datagram while recording; false (nothing kept) otherwise.
    bool add(const uint8_t* data, uint32_t length, uint32_t value, float time);
    // While recording: appends what the file lacks, then empties the list.
    void flush();
    // Appends the records not yet in the file. A file that cannot be opened or written is
    // reported once ("Cannot write replay file \"<path>\": <reason>") and recording stops; the
    // file keeps what it held before.
    void appendToFile();
    // Writes what a recording still holds, then empties the store; idle afterwards.
    void stop();
    void clear();
    // Loads path unless it is the path already held, then plays from the first record.
    void startPlayback(const std::string& path);
    // Appends the records of the file at path, read through the data index. A file that is
    // there but holds no record (empty, or not a replay) is reported: "Replay file "<path>"
    // holds no records".
    void load();
    // Appends the records of a replay file already in memory. Their bytes stay in the file's
    // buffer, which the records keep.
    void load(mvMemoryFile& file);
    // The next record when playing and its time is not later than now (handed out once, the
    // store keeps it); null otherwise. Records go strictly in list order.
    const mvReplayRecord* nextDue(float now);
    // How far the next record lies ahead of now; 0 when none is left or not playing.
    float timeToNext(float now) const;
    // The next record to hand out without handing it out; null when none is left or not playing.
    const mvReplayRecord* peek() const;
    // While recording: empties the list and the file. Starts playback over in any case.
    void restartRecording();

    bool recording() const { return m_recording; }
    bool playing() const { return m_playing; }
    const std::string& path() const { return m_path; }
    const std::vector<mvReplayRecord>& records() const { return m_records; }
    uint32_t writtenCount() const { return m_writtenCount; }
    uint32_t playIndex() const { return m_playIndex; }

private:
    // Makes the file empty (a new file renamed over it); false (reported, recording stopped)
    // when it cannot.
    bool truncateFile();
    void failRecording(const char* what, const std::string& reason);

    bool m_recording = false;
    bool m_playing = false;
    std::string m_path;
    std::vector<mvReplayRecord> m_records;
    uint32_t m_writtenCount = 0;
    uint32_t m_playIndex = 0;
};
