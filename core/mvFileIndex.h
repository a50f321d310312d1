// The data index: every data file the engine reads is found by key, either as a plain file
// under the working directory or as an entry of a ".mv" package (stored or zlib-compressed),
// then, for keys the working directory does not hold, in the engine's shipped data folder.
// The index is built once, on the first load, and never refreshed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

struct mvFileEntry {
    uint8_t inPackage = 0;    // 1: a package entry; 0: a plain file
    std::string plainPath;    // a plain file outside the working directory: where it lies
    std::string packagePath;  // the package file as listed
    uint64_t offset = 0;      // absolute position of the content in the package file
    uint32_t size = 0;        // content length once loaded
    uint32_t packedSize = 0;  // stored length of a zlib entry
    uint32_t chunkId = 0;     // mvPackage::STORED_ENTRY or mvPackage::ZLIB_ENTRY
};

// The entries of one folder listed. Keys compare byte by byte, so they are case-sensitive.
using mvFileMap = std::map<std::string, mvFileEntry>;

// Lists the working directory and indexes its plain files and packages, then the shipped data
// folder's the same way, once per run.
void buildFileIndex();
// Forgets the index, so the next load builds it again from the current directory (tests).
void resetFileIndex();
// The entry of the file with this key; null when no folder holds it or the index is not built.
// A folder reached by several paths (a link to it) is listed once, by the first in listing
// order; the others name the same files and package entries. listed, when given, receives the
// path the file is indexed by.
const mvFileEntry* findIndexedFile(const std::string& path, std::string* listed = nullptr);

// The engine's own data folder (default texture, fonts, shaders). The index lists it as it lists
// the working directory (links and packages alike), keyed relative to it, and looks a key up
// there only when the working directory does not hold it, so a game's own files always come
// first. Empty (the default): none. Set before the first load.
void setShippedDataFolder(const std::string& folder);
const std::string& shippedDataFolder();
// The first of <executableDirectory>/data, <executableDirectory>/../data and recorded that holds
// the default texture textures/default.dds, as an absolute path; empty when none does.
std::string findShippedDataFolder(const std::string& executableDirectory, const std::string& recorded);

// Loads the file with this key (findIndexedFile) into data (content plus a 0 byte) and returns
// the content length. Not found: data null, 0, and "File \"<path>\" not found!" when
// reportMissing.
uint32_t loadIndexedFile(const std::string& path, bool reportMissing, std::unique_ptr<uint8_t[]>& data);

// Reads one package file: its chunked directory, and the content of its entries. Sizes and
// offsets in the file are untrusted: every walk stays inside its budget and the file.
class mvPackage {
public:
    static constexpr uint32_t ROOT_CHUNK = 0x01000000;
    static constexpr uint32_t DIRECTORY_CHUNK = 0x01100000;
    static constexpr uint32_t STORED_ENTRY = 0x01110000;
    static constexpr uint32_t ZLIB_ENTRY = 0x01120000;
    static constexpr uint32_t ENTRY_RECORD_SIZE = 80;
    static constexpr uint32_t ENTRY_NAME_SIZE = 64;
    // Limits on what a zlib entry may claim to inflate to: deflate never packs better than
    // 1032 to 1, and no engine file comes near 1 GiB.
    static constexpr uint64_t MAX_INFLATED_SIZE = uint64_t(1) << 30;
    static constexpr uint64_t MAX_INFLATE_RATIO = 1032;

    // file is borrowed, open for binary reading; path is the package's file, listedPath the
    // path its keys are made from (empty: path).
    mvPackage(std::FILE* file, std::string path, std::string listedPath = {});

    // Checks the magic "MV10" and walks the directory, adding each entry under its path
    // (entryPath of the listed path) when index does not hold that path yet. False when the
    // file is not a package.
    bool readPackageDirectory(mvFileMap& index);

    // Reads an entry's content into data (plus a 0 byte) and returns its length. A damaged
    // entry (outside the file, implausible sizes, failed inflate) is reported as
    // "File '<key>' in '<package>' is corrupted!" and gives an empty text.
    uint32_t readPackageEntry(const std::string& key, const mvFileEntry& entry, std::unique_ptr<uint8_t[]>& data);

    // The path an entry stands at: the package path without ".mv", "/", the name.
    static std::string entryPath(const std::string& packagePath, const std::string& name);
    // The key of the entry at entryPath: the path with a leading "data/" removed (once).
    static std::string entryKey(const std::string& entryPath);

private:
    struct Header {
        uint32_t id = 0;
        uint32_t size = 0;
    };

    // Reads one chunk header when budget allows it and the chunk fits what is left.
    bool readPackageChunkHeader(Header& header, uint64_t& budget);
    bool skip(uint64_t count);
    void readRoot(uint64_t budget, mvFileMap& index);
    void readEntries(uint64_t budget, uint64_t rootStart, mvFileMap& index);
    bool fileLength(uint64_t& length);
    bool inflate(const mvFileEntry& entry, uint8_t* destination, uint32_t& length);

    std::FILE* file_;
    std::string path_;
    std::string listedPath_;
};
