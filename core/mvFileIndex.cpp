// The data index, package directories and the loading of indexed files.
#include "core/mvFileIndex.h"

#include <sys/types.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <vector>

#include "core/mvBinary.h"
#include "core/mvErrorReport.h"
#include "platform/mvSystem.h"

namespace {

// What one listed folder holds: the working directory, or the shipped data folder.
struct mvIndexedFolder {
    // Plain files by their path as listed.
    mvFileMap files;
    // Package entries by the path they stand at (mvPackage::entryPath of the package as listed);
    // their keys follow from those paths (mvPackage::entryKey).
    mvFileMap packaged;
    // The place of each package file in the listing: of two packages that give the same key,
    // the one listed first wins.
    std::map<std::string, size_t> packageOrder;
    // Folders reached again through a link: the path by which one was reached ("lnk/") to the
    // path it was listed by ("sub/"), both relative to the folder listed and ending with "/".
    std::map<std::string, std::string> aliases;

    const mvFileEntry* find(const std::string& key, std::string* listed) const;
};

// The working directory first, then the shipped data folder when there is one: a key is looked
// up in each in turn, so nothing shipped shadows a game's file.
struct mvIndexState {
    std::vector<mvIndexedFolder> folders;
    bool built = false;
};

mvIndexState& indexState() {
    static mvIndexState state;
    return state;
}

std::string& shippedFolder() {
    static std::string folder;
    return folder;
}

using mvFileHandle = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

mvFileHandle openForReading(const std::string& path) {
    return mvFileHandle(std::fopen(path.c_str(), "rb"), &std::fclose);
}

// Room for count bytes and the trailing 0 byte, or null when memory is short.
std::unique_ptr<uint8_t[]> allocateText(uint64_t count) {
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[count + 1]);
}

void reportNotFound(const std::string& path, bool reportMissing) {
    if (reportMissing) reportEngineError("File \"" + path + "\" not found!");
}

// Reads the plain file at filePath; a failure is reported under its key.
uint32_t loadPlainFile(const std::string& key, const std::string& filePath, bool reportMissing,
                       std::unique_ptr<uint8_t[]>& data) {
    mvFileHandle file = openForReading(filePath);
    off_t length = -1;
    if (file && fseeko(file.get(), 0, SEEK_END) == 0) length = ftello(file.get());
    // A file that has gone since the listing, or that is too long for a 32-bit size, is
    // reported as not found; so is one that memory cannot hold.
    if (length < 0 || uint64_t(length) >= std::numeric_limits<uint32_t>::max()) {
        reportNotFound(key, reportMissing);
        return 0;
    }
    data = allocateText(uint64_t(length));
    if (!data) {
        reportNotFound(key, reportMissing);
        return 0;
    }
    std::rewind(file.get());
    const size_t count = std::fread(data.get(), 1, size_t(length), file.get());
    data[count] = 0;
    return uint32_t(count);
}

// The key of the file that path names when a folder on it was listed by another path: each
// alias among its leading folders is replaced by the path its folder was listed by.
std::string listedKey(const std::string& path, const std::map<std::string, std::string>& aliases) {
    if (aliases.empty()) return path;
    std::string key;
    size_t start = 0;
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', start)) {
        key.append(path, start, slash + 1 - start);
        start = slash + 1;
        const auto alias = aliases.find(key);
        if (alias != aliases.end()) key = alias->second;
    }
    return key.append(path, start);
}

// Adds the entries of one package at paths not taken yet. Their paths are made from
// listedPath, the package's path relative to the folder listed.
void indexPackage(const std::string& packagePath, const std::string& listedPath, mvIndexedFolder& folder) {
    mvFileHandle file = openForReading(packagePath);
    if (!file) return;
    folder.packageOrder.try_emplace(packagePath, folder.packageOrder.size());
    mvPackage(file.get(), packagePath, listedPath).readPackageDirectory(folder.packaged);
}

// Lists folder ("" for the working directory) and indexes its plain files and packages,
// relative to it, with the aliases of the folders that links lead to again.
mvIndexedFolder indexFolder(const std::string& folder) {
    mvIndexedFolder indexed;
    mvDirectoryAliases aliases;
    const std::string base = withTrailingSlash(folder);
    for (const std::string& path : listFiles(folder, true, ".*", &aliases)) {
        // Exactly ".mv" at the end makes a package: "x.MV" and two-character names are plain.
        if (path.ends_with(".mv")) {
            indexPackage(base + path, path, indexed);
        } else {
            mvFileEntry entry;
            if (!base.empty()) entry.plainPath = base + path;
            indexed.files[path] = std::move(entry);
        }
    }
    indexed.aliases.insert(aliases.begin(), aliases.end());
    return indexed;
}

// A file is found by every path that leads to it: through a link to its folder, and by its own
// path where the link was listed first; each path is first rewritten to the one its folders
// were listed by. A plain file wins over every package entry of its key. A package entry's key
// is its path with a leading "data/" removed, so the key names the entry's path itself (unless
// it begins with "data/") or the path below "data/"; each is rewritten the same way, so a
// package reached through a link gives its entries under each path, and a link to "data/"
// keeps the keys without it. Of two packages that give the key, the one listed first wins.
const mvFileEntry* mvIndexedFolder::find(const std::string& key, std::string* listed) const {
    const std::string path = listedKey(key, aliases);
    if (const auto plain = files.find(path); plain != files.end()) {
        if (listed) *listed = plain->first;
        return &plain->second;
    }
    const mvFileEntry* best = nullptr;
    for (const std::string& entryPath : {key, "data/" + key}) {
        if (mvPackage::entryKey(entryPath) != key) continue;
        const auto found = packaged.find(listedKey(entryPath, aliases));
        if (found == packaged.end()) continue;
        if (best && packageOrder.at(best->packagePath) < packageOrder.at(found->second.packagePath)) continue;
        best = &found->second;
        if (listed) *listed = found->first;
    }
    return best;
}

}  // namespace

void buildFileIndex() {
    mvIndexState& state = indexState();
    if (state.built) return;
    state.folders.push_back(indexFolder(""));
    if (!shippedFolder().empty()) state.folders.push_back(indexFolder(shippedFolder()));
    state.built = true;
}

void resetFileIndex() {
    indexState() = mvIndexState{};
}

const mvFileEntry* findIndexedFile(const std::string& path, std::string* listed) {
    for (const mvIndexedFolder& folder : indexState().folders)
        if (const mvFileEntry* entry = folder.find(path, listed)) return entry;
    return nullptr;
}

void setShippedDataFolder(const std::string& folder) {
    shippedFolder() = folder;
}

const std::string& shippedDataFolder() {
    return shippedFolder();
}

std::string findShippedDataFolder(const std::string& executableDirectory, const std::string& recorded) {
    namespace fs = std::filesystem;
    std::vector<fs::path> candidates;
    if (!executableDirectory.empty()) {
        candidates.push_back(fs::path(executableDirectory) / "data");
        candidates.push_back(fs::path(executableDirectory) / ".." / "data");
    }
    if (!recorded.empty()) candidates.emplace_back(recorded);
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        if (!fs::is_regular_file(candidate / "textures" / "default.dds", error)) continue;
        const fs::path folder = fs::canonical(candidate, error);
        if (!error) return folder.string();
    }
    return {};
}

uint32_t loadIndexedFile(const std::string& path, bool reportMissing, std::unique_ptr<uint8_t[]>& data) {
    data.reset();
    buildFileIndex();
    std::string listed;
    const mvFileEntry* entry = findIndexedFile(path, &listed);
    if (!entry) {
        reportNotFound(path, reportMissing);
        return 0;
    }
    if (!entry->inPackage) return loadPlainFile(path, entry->plainPath.empty() ? listed : entry->plainPath, reportMissing, data);
    mvFileHandle file = openForReading(entry->packagePath);
    if (!file) {
        reportNotFound(path, reportMissing);
        return 0;
    }
    return mvPackage(file.get(), entry->packagePath).readPackageEntry(path, *entry, data);
}

// ---- mvPackage ----

mvPackage::mvPackage(std::FILE* file, std::string path, std::string listedPath)
    : file_(file), path_(std::move(path)), listedPath_(listedPath.empty() ? path_ : std::move(listedPath)) {}

std::string mvPackage::entryPath(const std::string& packagePath, const std::string& name) {
    return packagePath.substr(0, packagePath.size() - 3) + "/" + name;
}

std::string mvPackage::entryKey(const std::string& entryPath) {
    return entryPath.starts_with("data/") ? entryPath.substr(5) : entryPath;
}

bool mvPackage::readPackageChunkHeader(Header& header, uint64_t& budget) {
    uint8_t bytes[8];
    if (budget < sizeof bytes || std::fread(bytes, 1, sizeof bytes, file_) != sizeof bytes) return false;
    header.id = loadLittleEndian<uint32_t>(bytes);
    header.size = loadLittleEndian<uint32_t>(bytes + 4);
    budget -= sizeof bytes;
    // A chunk that claims more than its level has left ends the level.
    if (header.size > budget) return false;
    budget -= header.size;
    return true;
}

bool mvPackage::skip(uint64_t count) {
    return fseeko(file_, off_t(count), SEEK_CUR) == 0;
}

bool mvPackage::readPackageDirectory(mvFileMap& index) {
    uint8_t header[8];
    if (fseeko(file_, 0, SEEK_SET) != 0 || std::fread(header, 1, sizeof header, file_) != sizeof header) {
        return false;
    }
    if (std::memcmp(header, "MV10", 4) != 0) return false;
    uint64_t budget = loadLittleEndian<uint32_t>(header + 4);
    Header chunk;
    while (readPackageChunkHeader(chunk, budget)) {
        if (chunk.id == ROOT_CHUNK) {
            // Only the first root is read; later top-level chunks are not.
            readRoot(chunk.size, index);
            break;
        }
        if (!skip(chunk.size)) break;
    }
    return true;
}

void mvPackage::readRoot(uint64_t budget, mvFileMap& index) {
    const off_t rootStart = ftello(file_);
    if (rootStart < 0) return;
    Header chunk;
    while (readPackageChunkHeader(chunk, budget)) {
        if (chunk.id == DIRECTORY_CHUNK) {
            // The directory opens with a value the engine does not use; only the first
            // directory is read.
            if (chunk.size >= 4 && skip(4)) readEntries(chunk.size - 4, uint64_t(rootStart), index);
            return;
        }
        if (!skip(chunk.size)) return;
    }
}

void mvPackage::readEntries(uint64_t budget, uint64_t rootStart, mvFileMap& index) {
    Header chunk;
    while (readPackageChunkHeader(chunk, budget)) {
        const bool isEntry = chunk.id == STORED_ENTRY || chunk.id == ZLIB_ENTRY;
        if (!isEntry || chunk.size < ENTRY_RECORD_SIZE) {
            if (!skip(chunk.size)) return;
            continue;
        }
        uint8_t record[ENTRY_RECORD_SIZE];
        if (std::fread(record, 1, sizeof record, file_) != sizeof record) return;
        const char* name = reinterpret_cast<const char*>(record + 16);
        mvFileEntry entry;
        entry.inPackage = 1;
        entry.packagePath = path_;
        entry.offset = rootStart + loadLittleEndian<uint32_t>(record + 4);
        entry.size = loadLittleEndian<uint32_t>(record + 8);
        entry.packedSize = loadLittleEndian<uint32_t>(record + 12);
        entry.chunkId = chunk.id;
        // A name without its 0 byte ends with the field.
        index.try_emplace(entryPath(listedPath_, std::string(name, strnlen(name, ENTRY_NAME_SIZE))), std::move(entry));
        if (!skip(chunk.size - ENTRY_RECORD_SIZE)) return;
    }
}

bool mvPackage::fileLength(uint64_t& length) {
    if (fseeko(file_, 0, SEEK_END) != 0) return false;
    const off_t end = ftello(file_);
    length = uint64_t(end);
    return end >= 0;
}

uint32_t mvPackage::readPackageEntry(const std::string& key, const mvFileEntry& entry, std::unique_ptr<uint8_t[]>& data) {
    const bool packed = entry.chunkId == ZLIB_ENTRY;
    const uint64_t storedSize = packed ? entry.packedSize : entry.size;
    uint64_t length = 0;
    bool sound = fileLength(length) && entry.offset <= length && storedSize <= length - entry.offset;
    if (packed) {
        sound = sound && entry.size <= MAX_INFLATED_SIZE && entry.size <= entry.packedSize * MAX_INFLATE_RATIO;
    }
    if (sound) {
        data = allocateText(entry.size);
        sound = data && fseeko(file_, off_t(entry.offset), SEEK_SET) == 0;
    }
    uint32_t count = 0;
    if (sound) {
        if (packed) {
            sound = inflate(entry, data.get(), count);
        } else {
            count = uint32_t(std::fread(data.get(), 1, entry.size, file_));
        }
    }
    if (!sound) {
        reportEngineError("File '" + key + "' in '" + path_ + "' is corrupted!");
        data = allocateText(0);
        count = 0;
    }
    if (data) data[count] = 0;
    return count;
}

bool mvPackage::inflate(const mvFileEntry& entry, uint8_t* destination, uint32_t& length) {
    std::vector<uint8_t> packed(entry.packedSize);
    if (std::fread(packed.data(), 1, packed.size(), file_) != packed.size()) return false;
    uLongf inflated = entry.size;
    if (uncompress(destination, &inflated, packed.data(), uLong(packed.size())) != Z_OK) return false;
    length = uint32_t(inflated);
    return true;
}
