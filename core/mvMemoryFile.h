// A whole data file in memory, loaded through the data index, and the chunk reader that walks
// the engine's chunk files (models, scenes, skeletons, animations, fonts, replays) in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The reader's copy of a chunk header. size counts the payload bytes not yet consumed: it goes
// down as the payload is taken, skipped or spent on child chunks.
struct mvChunk {
    uint32_t id = 0;
    uint32_t size = 0;
};

class mvMemoryFile {
public:
    static constexpr uint32_t CHUNK_HEADER_SIZE = 8;

    // Loads the file with this key through the data index (built on the first load). A key the
    // index does not know leaves the file empty (data() null, size 0) and, with reportMissing,
    // reports "File \"<path>\" not found!".
    explicit mvMemoryFile(const std::string& path, bool reportMissing = true);
    // Takes a copy of bytes already in memory (received data, tests).
    mvMemoryFile(const uint8_t* bytes, size_t count);
    // Adopts loaded content: data holds count bytes followed by a 0 byte, or is null.
    mvMemoryFile(std::unique_ptr<uint8_t[]> data, uint32_t count);

    mvMemoryFile(const mvMemoryFile&) = delete;
    mvMemoryFile& operator=(const mvMemoryFile&) = delete;

    // The content followed by one 0 byte (so text formats parse in place); null when not found.
    const uint8_t* data() const { return data_.get(); }
    const char* text() const { return reinterpret_cast<const char*>(data_.get()); }
    // The buffer itself, for readers whose records keep pointing into it after the file is gone.
    std::shared_ptr<const uint8_t[]> sharedData() const { return data_; }
    // Content bytes, the trailing 0 byte not counted.
    uint32_t size() const { return size_; }
    // The read cursor; never past size().
    uint32_t position() const { return position_; }

    // Reads the header at the cursor into chunk. Needs 8 bytes left in the buffer and, with a
    // parent, 8 in the parent's count; a header whose size does not fit what is left of the
    // buffer or the parent is malformed and ends that level. Otherwise nothing is consumed and
    // the result is false. On success the cursor passes the header, the parent's count drops
    // by 8 plus the child's size, and the result is whether expectedId is 0 or the id read.
    // A level that ends inside a header (1 to 7 bytes left) or at a malformed one marks the
    // file broken.
    bool readChunkHeader(mvChunk& chunk, mvChunk* parent, uint32_t expectedId = 0);
    // The next count bytes of the chunk's payload, in place (valid while the file lives), or
    // null, consuming nothing, when the chunk or the buffer has fewer left; that marks the file
    // broken, since the chunk is shorter than a record it must hold.
    const uint8_t* takeChunkBytes(mvChunk& chunk, uint32_t count);
    // The same bytes, writable: readers that use arrays in place may change them (the file owns
    // its buffer).
    uint8_t* takeWritableChunkBytes(mvChunk& chunk, uint32_t count);
    // Moves the cursor past what is left of the chunk.
    void skipChunk(mvChunk& chunk);
    // Passes over the top-level chunks from the cursor to the end of the file without reading
    // them, for readers that read only a file's first chunk: bytes that are no whole chunk
    // mark the file broken.
    void skipToEnd();
    // Whether a read met bytes that are not what the chunk layout says (the file is cut short
    // or damaged): readers report the file once when they are done with it. An empty or
    // missing file is not broken.
    bool broken() const { return broken_; }
    // Copies up to count bytes from the cursor; returns how many (0 at the end).
    uint32_t read(void* destination, uint32_t count);

private:
    uint32_t remaining() const { return size_ - position_; }

    std::shared_ptr<uint8_t[]> data_;
    uint32_t position_ = 0;
    uint32_t size_ = 0;
    bool broken_ = false;
};
