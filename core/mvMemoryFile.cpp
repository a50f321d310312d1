// Memory files and the chunk reader.
#include "core/mvMemoryFile.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/mvBinary.h"
#include "core/mvFileIndex.h"

mvMemoryFile::mvMemoryFile(const std::string& path, bool reportMissing) {
    std::unique_ptr<uint8_t[]> loaded;
    size_ = loadIndexedFile(path, reportMissing, loaded);
    data_ = std::move(loaded);
}

mvMemoryFile::mvMemoryFile(const uint8_t* bytes, size_t count) {
    // The cursor and the size are 32-bit: a longer buffer is cut to what they can address.
    size_ = uint32_t(std::min<size_t>(count, std::numeric_limits<uint32_t>::max() - 1));
    std::unique_ptr<uint8_t[]> copy = std::make_unique_for_overwrite<uint8_t[]>(size_ + 1);
    if (size_ > 0) std::memcpy(copy.get(), bytes, size_);
    copy[size_] = 0;
    data_ = std::move(copy);
}

mvMemoryFile::mvMemoryFile(std::unique_ptr<uint8_t[]> data, uint32_t count)
    : data_(std::move(data)), size_(data_ ? count : 0) {}

bool mvMemoryFile::readChunkHeader(mvChunk& chunk, mvChunk* parent, uint32_t expectedId) {
    // The level's bytes: a whole level ends exactly at a chunk's end.
    const uint32_t left = parent ? std::min(parent->size, remaining()) : remaining();
    if (left < CHUNK_HEADER_SIZE) {
        if (left > 0) broken_ = true;
        return false;
    }
    const uint32_t id = loadLittleEndian<uint32_t>(data_.get() + position_);
    const uint32_t size = loadLittleEndian<uint32_t>(data_.get() + position_ + 4);
    // A size beyond what encloses the chunk is malformed: refusing it ends the level, so no
    // count can wrap and the cursor cannot be sent past the buffer.
    if (size > left - CHUNK_HEADER_SIZE) {
        broken_ = true;
        return false;
    }
    chunk.id = id;
    chunk.size = size;
    position_ += CHUNK_HEADER_SIZE;
    if (parent) parent->size -= CHUNK_HEADER_SIZE + size;
    return expectedId == 0 || expectedId == id;
}

const uint8_t* mvMemoryFile::takeChunkBytes(mvChunk& chunk, uint32_t count) {
    return takeWritableChunkBytes(chunk, count);
}

uint8_t* mvMemoryFile::takeWritableChunkBytes(mvChunk& chunk, uint32_t count) {
    if (count > chunk.size || count > remaining()) {
        broken_ = true;
        return nullptr;
    }
    uint8_t* bytes = data_.get() + position_;
    position_ += count;
    chunk.size -= count;
    return bytes;
}

void mvMemoryFile::skipChunk(mvChunk& chunk) {
    position_ += chunk.size < remaining() ? chunk.size : remaining();
    chunk.size = 0;
}

void mvMemoryFile::skipToEnd() {
    mvChunk chunk;
    while (readChunkHeader(chunk, nullptr)) skipChunk(chunk);
}

uint32_t mvMemoryFile::read(void* destination, uint32_t count) {
    const uint32_t copied = count < remaining() ? count : remaining();
    if (copied > 0) std::memcpy(destination, data_.get() + position_, copied);
    position_ += copied;
    return copied;
}
