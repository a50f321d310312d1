// Package images read through mvPackage: directory walk, keys, stored and zlib entries, and
// damaged packages that must neither crash nor read outside the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/mvBinary.h"
#include "core/mvFileIndex.h"
#include "engine/moduleTesting.h"
#include "support/mvPackageWriter.h"

namespace {

// A package image opened as a file in memory.
class PackageImage {
public:
    explicit PackageImage(const mvPackageWriter& writer, std::string path = "data/city.mv")
        : bytes_(writer.bytes()), path_(std::move(path)),
          file_(fmemopen(bytes_.data(), bytes_.size(), "rb")) {}
    ~PackageImage() { std::fclose(file_); }

    // The entries read, under the keys the data index gives them.
    mvFileMap directory() {
        mvFileMap paths;
        valid_ = mvPackage(file_, path_).readPackageDirectory(paths);
        mvFileMap index;
        for (auto& [path, entry] : paths) index.emplace(mvPackage::entryKey(path), std::move(entry));
        return index;
    }
    bool valid() const { return valid_; }

    // The content of key as loaded, or "<missing>".
    std::string load(const std::string& key) {
        const mvFileMap index = directory();
        const auto found = index.find(key);
        if (found == index.end()) return "<missing>";
        std::unique_ptr<uint8_t[]> data;
        const uint32_t size = mvPackage(file_, path_).readPackageEntry(key, found->second, data);
        EXPECT_NE(data, nullptr);
        EXPECT_EQ(data[size], 0) << "loaded text ends with a 0 byte";
        return std::string(reinterpret_cast<const char*>(data.get()), size);
    }

    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    std::string path_;
    std::FILE* file_;
    bool valid_ = false;
};

std::string keysOf(const mvFileMap& index) {
    std::string keys;
    for (const auto& [key, entry] : index) keys += key + ";";
    return keys;
}

TEST(Package, EntryKeys) {
    struct Case {
        const char* package;
        const char* name;
        const char* key;
    };
    const Case cases[] = {
        {"data/city.mv", "models/house.model", "city/models/house.model"},
        {"data.mv", "textures/sky.dds", "textures/sky.dds"},
        {"city.mv", "a.model", "city/a.model"},
        {"mods/data/x.mv", "a", "mods/data/x/a"},
        {"data/data/x.mv", "a", "data/x/a"},  // the prefix goes once
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mvPackage::entryKey(mvPackage::entryPath(c.package, c.name)), c.key) << c.package << " " << c.name;
    }
}

TEST(Package, StoredAndZlibEntriesLoad) {
    mvPackageWriter writer;
    writer.addStored("models/a.model", "stored content");
    writer.addZlib("scripts/b.script", std::string(5000, 'z') + "end");
    writer.addStored("empty.txt", "");
    writer.addZlib("empty.z", "");
    PackageImage image(writer);
    EXPECT_EQ(keysOf(image.directory()), "city/empty.txt;city/empty.z;city/models/a.model;city/scripts/b.script;");
    EXPECT_TRUE(image.valid());
    EXPECT_EQ(image.load("city/models/a.model"), "stored content");
    EXPECT_EQ(image.load("city/scripts/b.script"), std::string(5000, 'z') + "end");
    EXPECT_EQ(image.load("city/empty.txt"), "");
    EXPECT_EQ(image.load("city/empty.z"), "");
}

TEST(Package, EntryRecordIsIndexed) {
    mvPackageWriter writer;
    writer.addZlib("a", "hello hello hello");
    PackageImage image(writer);
    const mvFileMap index = image.directory();
    ASSERT_EQ(index.size(), 1u);
    const mvFileEntry& entry = index.begin()->second;
    EXPECT_EQ(entry.inPackage, 1);
    EXPECT_EQ(entry.packagePath, "data/city.mv");
    EXPECT_EQ(entry.chunkId, mvPackage::ZLIB_ENTRY);
    EXPECT_EQ(entry.size, 17u);
    // The content follows the root chunk: header 8 + root header 8 + directory 8 + 4 + 88.
    EXPECT_EQ(entry.offset, 8u + 8 + 8 + 4 + 88);
}

TEST(Package, FirstEntryOfAKeyWins) {
    mvPackageWriter writer;
    writer.addStored("a", "first");
    writer.addStored("a", "second");
    PackageImage image(writer);
    EXPECT_EQ(image.load("city/a"), "first");
}

TEST(Package, WrongMagicAddsNothing) {
    mvPackageWriter writer;
    writer.addStored("a", "x");
    writer.setMagic("MV11");
    PackageImage image(writer);
    EXPECT_TRUE(image.directory().empty());
    EXPECT_FALSE(image.valid());
}

TEST(Package, UnknownChunksAreSkipped) {
    mvPackageWriter writer;
    writer.addTopChunk(0x7777, std::vector<uint8_t>(13, 0xEE));
    writer.addStored("a", "alpha");
    mvPackageWriter::Entry padded;
    padded.chunkId = mvPackage::STORED_ENTRY;
    padded.name = "b";
    padded.content = mvPackageWriter::toBytes("beta");
    padded.size = 4;
    padded.chunkSize = 100;  // bytes after the record are passed over
    writer.addEntry(padded);
    mvPackageWriter::Entry shortChunk;  // too short for a record: not an entry
    shortChunk.chunkId = mvPackage::STORED_ENTRY;
    shortChunk.name = "short";
    shortChunk.chunkSize = 79;
    writer.addEntry(shortChunk);
    writer.addDirectoryChunk(0x1234, std::vector<uint8_t>(80, 0));
    writer.addStored("c", "gamma");  // after a skipped chunk: still read
    PackageImage image(writer);
    EXPECT_EQ(keysOf(image.directory()), "city/a;city/b;city/c;");
    EXPECT_EQ(image.load("city/b"), "beta");
    EXPECT_EQ(image.load("city/c"), "gamma");
}

TEST(Package, NameWithoutZeroByteIsCutAt64) {
    const std::string longName(70, 'n');
    mvPackageWriter writer;
    writer.addStored(longName, "x");
    PackageImage image(writer);
    EXPECT_EQ(keysOf(image.directory()), "city/" + std::string(64, 'n') + ";");
}

// Entries that lie about where or how big their content is are corrupted: the load gives an
// empty text instead of reading outside the file or allocating without bound.
using PackageLoad = TreeTest;

TEST_F(PackageLoad, DamagedEntriesAreReportedAndGiveEmptyText) {
    struct Case {
        const char* what;
        uint32_t chunkId;
        uint32_t offset;
        uint32_t size;
        uint32_t packedSize;
    };
    const uint32_t contentOffset = 8 + 4 + 88;  // first content byte, from the root payload
    const Case cases[] = {
        {"stored, offset past the end", mvPackage::STORED_ENTRY, 0xFFFFFF00u, 4, 0},
        {"stored, size past the end", mvPackage::STORED_ENTRY, contentOffset, 0xFFFFFFFFu, 0},
        {"zlib, packed size past the end", mvPackage::ZLIB_ENTRY, contentOffset, 4, 0xFFFFFFF0u},
        {"zlib, size above the ratio cap", mvPackage::ZLIB_ENTRY, contentOffset, 1u << 29, 4},
        {"zlib, size above 1 GiB", mvPackage::ZLIB_ENTRY, contentOffset, 0xFFFFFFFFu, 0x00400000u},
        {"zlib, not a zlib stream", mvPackage::ZLIB_ENTRY, contentOffset, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mvPackageWriter writer;
        mvPackageWriter::Entry entry;
        entry.chunkId = c.chunkId;
        entry.name = "bad";
        entry.content = mvPackageWriter::toBytes("abcd");
        entry.offset = c.offset;
        entry.size = c.size;
        entry.packedSize = c.packedSize;
        writer.addEntry(entry);
        PackageImage image(writer);
        errors.clear();
        EXPECT_EQ(image.load("city/bad"), "");
        EXPECT_EQ(errors, (std::vector<std::string>{"File 'city/bad' in 'data/city.mv' is corrupted!"}));
    }
}

TEST_F(PackageLoad, DamagedZlibStreamIsReported) {
    mvPackageWriter writer;
    writer.addDamagedZlib("bad", std::string(300, 'q') + "tail");
    PackageImage image(writer);
    EXPECT_EQ(image.load("city/bad"), "");
    EXPECT_EQ(errors, (std::vector<std::string>{"File 'city/bad' in 'data/city.mv' is corrupted!"}));
}

TEST_F(PackageLoad, ZlibEntryLargerThanItsSizeIsCorrupted) {
    mvPackageWriter writer;
    writer.addZlib("grown", "0123456789");
    PackageImage image(writer);
    // Lower the record's size to 5: the stream inflates to more than that.
    std::vector<uint8_t>& bytes = image.bytes();
    storeLittleEndian<uint32_t>(bytes.data() + 8 + 8 + 8 + 4 + 8 + 8, 5);
    EXPECT_EQ(image.load("city/grown"), "");
    EXPECT_EQ(errors.size(), 1u);
}

TEST(Package, BudgetsEndEachLevel) {
    mvPackageWriter writer;
    writer.addStored("a", "alpha");
    PackageImage image(writer);
    std::vector<uint8_t>& bytes = image.bytes();
    // The directory chunk claims more than the root holds: the root level ends, nothing is read.
    const uint32_t directorySize = loadLittleEndian<uint32_t>(bytes.data() + 20);
    storeLittleEndian<uint32_t>(bytes.data() + 20, directorySize + 1000);
    EXPECT_TRUE(image.directory().empty());
    // The header's budget stops before the root: nothing is read either.
    storeLittleEndian<uint32_t>(bytes.data() + 20, directorySize);
    storeLittleEndian<uint32_t>(bytes.data() + 4, 7);
    EXPECT_TRUE(image.directory().empty());
    EXPECT_TRUE(image.valid());
}

TEST(Package, EntriesAfterTheDirectoryEndAreNotRead) {
    mvPackageWriter writer;
    writer.addStored("a", "alpha");
    writer.addStored("b", "beta");
    PackageImage image(writer);
    std::vector<uint8_t>& bytes = image.bytes();
    // Shrink the directory to its leading value and the first entry chunk; the second entry
    // chunk now lies in the root after the directory and must not be taken as an entry.
    storeLittleEndian<uint32_t>(bytes.data() + 20, 4 + 88);
    EXPECT_EQ(keysOf(image.directory()), "city/a;");
}

}  // namespace
