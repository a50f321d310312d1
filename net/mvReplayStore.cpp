/*
 * Holds timed datagrams in one list that a recording fills and a playback reads. While recording,
 * add collects datagrams, and flush or stop has appendToFile write those the file lacks. For
 * playback, startPlayback loads the file's records and nextDue hands them out in order as the
 * caller's clock reaches them. m_writtenCount and m_playIndex both index that list, so clear
 * resets them together with it.
 */
#include "net/mvReplayStore.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/mvBinary.h"
#include "core/mvMemoryFile.h"
#include "engine/mvMain.h"
#include "platform/mvFileReplace.h"

namespace {

// One record as it stands in the file.
void encodeRecord(const mvReplayRecord& record, std::vector<uint8_t>& out) {
    const uint32_t length = static_cast<uint32_t>(record.data.size());
    out.clear();
    mvByteWriter writer(out);
    writer.writeU32(mvReplayStore::REPLAY_RECORD_CHUNK);
    // Besides the datagram, the record chunk counts 8 bytes of time and value and the 8-byte
    // header of the data chunk. A 10-byte datagram gives sizes 26 and 10 and takes 34 bytes in the
    // file.
    writer.writeU32(length + 16);
    writer.writeF32(record.time);
    writer.writeU32(record.value);
    writer.writeU32(mvReplayStore::REPLAY_DATA_CHUNK);
    writer.writeU32(length);
    writer.writeBytes(record.data);
}

}  // namespace

mvReplayBytes::mvReplayBytes(const uint8_t* bytes, uint32_t count) : m_size(count) {
    std::shared_ptr<uint8_t[]> copy = std::make_shared_for_overwrite<uint8_t[]>(count);
    // memcpy must not get a null pointer even for zero bytes, and an empty datagram may come with
    // one.
    if (count) std::memcpy(copy.get(), bytes, count);
    m_bytes = copy.get();
    m_owner = std::move(copy);
}

bool operator==(const mvReplayBytes& a, const std::vector<uint8_t>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

mvReplayStore::~mvReplayStore() { stop(); }

void mvReplayStore::failRecording(const char* what, const std::string& reason) {
    mvMain::errorMsg(std::string(what) + " \"" + m_path + "\": " + reason);
    m_recording = false;
    clear();
}

bool mvReplayStore::truncateFile() {
    std::string reason;
    if (replaceFileContent(m_path, "", reason)) return true;
    failRecording("Cannot open replay file", reason);
    return false;
}

void mvReplayStore::startRecording(const std::string& path) {
    // Has to run before m_path changes: a recording still going on appends its remaining records
    // to the old path.
    stop();
    m_recording = true;
    m_path = path;
    m_writtenCount = 0;
    truncateFile();
}

bool mvReplayStore::add(const uint8_t* data, uint32_t length, uint32_t value, float time) {
    if (!m_recording) return false;
    mvReplayRecord& record = m_records.emplace_back();
    record.time = time;
    record.value = value;
    record.data = mvReplayBytes(data, length);
    return true;
}

void mvReplayStore::flush() {
    if (!m_recording) return;
    appendToFile();
    clear();
}

void mvReplayStore::appendToFile() {
    if (m_writtenCount >= m_records.size()) return;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> recordBytes;
    // Starts behind the records already written: with 5 in the list and 3 in the file, records 3
    // and 4 go out in one write.
    for (size_t i = m_writtenCount; i < m_records.size(); ++i) {
        encodeRecord(m_records[i], recordBytes);
        bytes.insert(bytes.end(), recordBytes.begin(), recordBytes.end());
    }
    // A write that fails is taken back whole, so the file ends after a complete record.
    std::string reason;
    if (!appendFileContent(m_path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                           reason)) {
        failRecording("Cannot write replay file", reason);
        return;
    }
    m_writtenCount = static_cast<uint32_t>(m_records.size());
}

void mvReplayStore::stop() {
    if (m_recording) appendToFile();
    clear();
    m_recording = false;
    m_playing = false;
}

void mvReplayStore::clear() {
    m_records.clear();
    m_records.shrink_to_fit();
    m_playIndex = 0;
    m_writtenCount = 0;
}

void mvReplayStore::startPlayback(const std::string& path) {
    // Starting the held path again reads no file and only rewinds.
    if (path != m_path) {
        stop();
        m_path = path;
        load();
    }
    m_playing = true;
    m_playIndex = 0;
}

void mvReplayStore::load() {
    mvMemoryFile file(m_path, true);
    load(file);
    // A missing file is reported as such; one that is there but yields nothing is no replay.
    if (file.data() && m_records.empty())
        mvMain::errorMsg("Replay file \"" + m_path + "\" holds no records");
}

void mvReplayStore::load(mvMemoryFile& file) {
    const std::shared_ptr<const uint8_t[]> buffer = file.sharedData();
    mvChunk chunk;
    while (file.readChunkHeader(chunk, nullptr)) {
        const uint8_t* head = chunk.id == REPLAY_RECORD_CHUNK ? file.takeChunkBytes(chunk, 8) : nullptr;
        if (!head) {  // a foreign chunk, or a record too short for its time and value
            file.skipChunk(chunk);
            continue;
        }
        mvReplayRecord record;
        record.time = loadLittleEndian<float>(head);
        record.value = loadLittleEndian<uint32_t>(head + 4);
        bool hasData = false;
        mvChunk child;
        // The first data chunk gives the record its bytes and a second one is passed over. A
        // record without any is kept with empty data.
        while (file.readChunkHeader(child, &chunk)) {
            if (!hasData && child.id == REPLAY_DATA_CHUNK) {
                const uint32_t length = child.size;
                const uint8_t* bytes = file.takeChunkBytes(child, length);
                record.data = mvReplayBytes(buffer, bytes, length);
                hasData = true;
            }
            file.skipChunk(child);
        }
        // A header left that did not fit its record marks a damaged record: it is dropped.
        const bool damaged = chunk.size >= mvMemoryFile::CHUNK_HEADER_SIZE;
        file.skipChunk(chunk);
        if (!damaged) m_records.push_back(std::move(record));
    }
}

const mvReplayRecord* mvReplayStore::nextDue(float now) {
    const mvReplayRecord* next = peek();
    // A time that is no number (a damaged file) is due at once rather than holding up the rest.
    if (!next || next->time > now) return nullptr;
    ++m_playIndex;
    return next;
}

// Negative for an overdue record: a time of 2.0 with now at 2.5 gives -0.5. A 0 can also mean that
// no record is left, which peek tells apart.
float mvReplayStore::timeToNext(float now) const {
    const mvReplayRecord* next = peek();
    return next ? next->time - now : 0;
}

const mvReplayRecord* mvReplayStore::peek() const {
    return m_playing && m_playIndex < m_records.size() ? &m_records[m_playIndex] : nullptr;
}

void mvReplayStore::restartRecording() {
    if (m_recording) {
        // Unlike stop, this throws unwritten records away, as the file is emptied too.
        clear();
        truncateFile();
        m_writtenCount = 0;
    }
    m_playIndex = 0;
}
