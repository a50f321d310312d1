// Package images for tests.
#include "support/mvPackageWriter.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "core/mvBinary.h"
#include "core/mvFileIndex.h"

namespace {

// The length written counts the payload alone, so a chunk takes 8 bytes more than its payload; the
// size sums in bytes() rely on this.
void appendChunk(mvByteWriter& out, uint32_t id, const std::vector<uint8_t>& payload) {
    out.writeU32(id);
    out.writeU32(uint32_t(payload.size()));
    out.writeBytes(payload);
}

std::vector<uint8_t> deflate(const std::vector<uint8_t>& content) {
    // compressBound gives the worst case, so the buffer is large enough. compress then replaces
    // packedSize with the length it really used, and the resize below cuts the vector to that.
    uLongf packedSize = compressBound(uLong(content.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress(packed.data(), &packedSize, content.data(), uLong(content.size())) != Z_OK) {
        throw std::runtime_error("compress failed");
    }
    packed.resize(packedSize);
    return packed;
}

}  // namespace

std::vector<uint8_t> mvPackageWriter::toBytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

void mvPackageWriter::addStored(const std::string& name, const std::string& content) {
    Entry entry;
    entry.chunkId = mvPackage::STORED_ENTRY;
    entry.name = name;
    entry.content = toBytes(content);
    entry.size = uint32_t(content.size());
    addEntry(std::move(entry));
}

void mvPackageWriter::addZlib(const std::string& name, const std::string& content) {
    Entry entry;
    entry.chunkId = mvPackage::ZLIB_ENTRY;
    entry.name = name;
    entry.content = deflate(toBytes(content));
    // The record's size is the length before compression; packedSize is the length of the deflated
    // bytes.
    entry.size = uint32_t(content.size());
    entry.packedSize = uint32_t(entry.content.size());
    addEntry(std::move(entry));
}

void mvPackageWriter::addDamagedZlib(const std::string& name, const std::string& content) {
    addZlib(name, content);
    // addZlib has just appended its entry, so back() is that one.
    std::vector<uint8_t>& packed = entries_.back().content;
    // Starting at 2 keeps the two-byte zlib header intact, so the damage lies behind it. The
    // length stays the same and still agrees with the record: a 10-byte stream changes at 2, 5 and
    // 8.
    for (size_t i = 2; i < packed.size(); i += 3) packed[i] ^= 0x5A;
}

void mvPackageWriter::addEntry(Entry entry) {
    entries_.push_back(std::move(entry));
}

void mvPackageWriter::addDirectoryChunk(uint32_t id, std::vector<uint8_t> payload) {
    directoryChunks_.emplace_back(id, std::move(payload));
}

void mvPackageWriter::addTopChunk(uint32_t id, std::vector<uint8_t> payload) {
    topChunks_.emplace_back(id, std::move(payload));
}

std::vector<uint8_t> mvPackageWriter::bytes() const {
    // The directory first, to learn the root's size: content lies right after the root chunk.
    size_t directorySize = 4;
    // Each chunk adds its 8 header bytes; the initial 4 stand for the word written at the start of
    // the directory. These sums must match what is written below, or the computed content offsets
    // go wrong.
    for (const Entry& entry : entries_) directorySize += 8 + entry.chunkSize;
    for (const auto& chunk : directoryChunks_) directorySize += 8 + chunk.second.size();
    // The 8 is the directory chunk's own header. One default entry gives 4 + 88 = 92 for the
    // directory and 100 here, which is also the length of the root payload, so offset 100 is the
    // first byte after it.
    const uint32_t contentStart = uint32_t(8 + directorySize);  // counted from the root payload

    std::vector<uint8_t> directory;
    mvByteWriter dir(directory);
    dir.writeU32(0);
    uint32_t contentOffset = contentStart;
    std::vector<uint8_t> contentArea;
    for (const Entry& entry : entries_) {
        // At least 80 bytes are allocated, even for a smaller chunkSize, so that the fixed fields
        // and the name (16 + 64) can be written in bounds. The resize further down then cuts the
        // record short; a larger chunkSize leaves zeros at its end.
        std::vector<uint8_t> record(std::max<uint32_t>(entry.chunkSize, 80), 0);
        // An override changes only what the record says. The content is still stored in its usual
        // place and contentOffset still advances, so the entries after it keep correct offsets.
        storeLittleEndian<uint32_t>(record.data() + 4, entry.offset.value_or(contentOffset));
        storeLittleEndian<uint32_t>(record.data() + 8, entry.size);
        storeLittleEndian<uint32_t>(record.data() + 12, entry.packedSize);
        std::copy_n(entry.name.begin(), std::min<size_t>(entry.name.size(), 64), record.begin() + 16);
        record.resize(entry.chunkSize);
        appendChunk(dir, entry.chunkId, record);
        contentArea.insert(contentArea.end(), entry.content.begin(), entry.content.end());
        contentOffset += uint32_t(entry.content.size());
    }
    for (const auto& chunk : directoryChunks_) appendChunk(dir, chunk.first, chunk.second);

    std::vector<uint8_t> root;
    mvByteWriter rootWriter(root);
    appendChunk(rootWriter, mvPackage::DIRECTORY_CHUNK, directory);

    std::vector<uint8_t> body;
    mvByteWriter bodyWriter(body);
    // Chunks ahead of the root shift no entry's offset, because offsets are counted from the root
    // payload.
    for (const auto& chunk : topChunks_) appendChunk(bodyWriter, chunk.first, chunk.second);
    appendChunk(bodyWriter, mvPackage::ROOT_CHUNK, root);
    bodyWriter.writeBytes(contentArea);

    std::vector<uint8_t> image(magic_.begin(), magic_.end());
    // A shorter magic is padded with zeros and a longer one is cut, so the size field below is at
    // byte 4.
    image.resize(4, 0);
    mvByteWriter imageWriter(image);
    // The size leaves out the magic and this field itself.
    imageWriter.writeU32(uint32_t(body.size()));
    imageWriter.writeBytes(body);
    return image;
}

void mvPackageWriter::writeTo(const std::string& path) const {
    const std::vector<uint8_t> image = bytes();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    // A failed open leaves the stream in a failed state, so this check covers it as well.
    if (!out) throw std::runtime_error("cannot write " + path);
}
