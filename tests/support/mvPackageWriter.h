// Builds ".mv" package images for tests: stored and zlib entries, entries with damaged
// content or lying records, and extra chunks where a reader must skip them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class mvPackageWriter {
public:
    // One entry chunk. The record fields default to what the content needs.
    struct Entry {
        uint32_t chunkId = 0;
        std::string name;                 // up to 64 bytes; 64 leaves no 0 byte
        std::vector<uint8_t> content;     // bytes stored in the content area
        uint32_t size = 0;                // record: content length once loaded
        uint32_t packedSize = 0;          // record: stored length of a zlib entry
        std::optional<uint32_t> offset;   // record: overrides where the content lies
        uint32_t chunkSize = 80;          // the entry chunk's size (80 = record alone)
    };

    void addStored(const std::string& name, const std::string& content);
    void addZlib(const std::string& name, const std::string& content);
    // A zlib entry whose stream is damaged in the middle.
    void addDamagedZlib(const std::string& name, const std::string& content);
    void addEntry(Entry entry);
    // A chunk inside the directory, after the entries.
    void addDirectoryChunk(uint32_t id, std::vector<uint8_t> payload);
    // A chunk at the top level, before the root.
    void addTopChunk(uint32_t id, std::vector<uint8_t> payload);
    void setMagic(const std::string& magic) { magic_ = magic; }

    std::vector<uint8_t> bytes() const;
    // Writes the image to path (directories must exist).
    void writeTo(const std::string& path) const;

    static std::vector<uint8_t> toBytes(const std::string& text);

private:
    std::string magic_ = "MV10";
    std::vector<Entry> entries_;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> directoryChunks_;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> topChunks_;
};
