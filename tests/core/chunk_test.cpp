// The chunk reader walking memory files: headers, budgets, taking and skipping payload.
#include <gtest/gtest.h>

#include <vector>

#include "core/mvBinary.h"
#include "core/mvMemoryFile.h"

namespace {

// Little-endian chunk images.
struct ChunkBytes {
    std::vector<uint8_t> bytes;
    mvByteWriter out{bytes};

    ChunkBytes& header(uint32_t id, uint32_t size) {
        out.writeU32(id);
        out.writeU32(size);
        return *this;
    }
    ChunkBytes& fill(size_t count, uint8_t value = 0xAB) {
        bytes.insert(bytes.end(), count, value);
        return *this;
    }
    mvMemoryFile file() const { return mvMemoryFile(bytes.data(), bytes.size()); }
};

TEST(Chunk, EmptyBufferHasNoHeader) {
    mvMemoryFile file(nullptr, 0);
    mvChunk chunk;
    EXPECT_FALSE(file.readChunkHeader(chunk, nullptr));
    EXPECT_EQ(file.position(), 0u);
    ASSERT_NE(file.data(), nullptr);
    EXPECT_EQ(file.data()[0], 0);
}

TEST(Chunk, HeaderLowersParentByHeaderAndPayload) {
    ChunkBytes image;
    image.header(1, 8 + 100 + 8).header(2, 100).fill(100).header(3, 0);
    mvMemoryFile file = image.file();
    mvChunk parent, child;
    ASSERT_TRUE(file.readChunkHeader(parent, nullptr));
    EXPECT_EQ(parent.id, 1u);
    ASSERT_TRUE(file.readChunkHeader(child, &parent));
    EXPECT_EQ(child.id, 2u);
    EXPECT_EQ(child.size, 100u);
    EXPECT_EQ(parent.size, 8u);  // 116 - 108, before any of the child's payload is read
    file.skipChunk(child);
    EXPECT_EQ(file.position(), 116u);
    ASSERT_TRUE(file.readChunkHeader(child, &parent));  // exactly 8 left: one more header
    EXPECT_EQ(child.id, 3u);
    EXPECT_EQ(parent.size, 0u);
    EXPECT_FALSE(file.readChunkHeader(child, &parent));
}

TEST(Chunk, ParentWithSevenBytesLeftReadsNoChild) {
    ChunkBytes image;
    image.header(1, 7).header(2, 0);
    mvMemoryFile file = image.file();
    mvChunk parent{1, 7}, child;
    file.readChunkHeader(parent, nullptr);
    parent.size = 7;
    EXPECT_FALSE(file.readChunkHeader(child, &parent));
    EXPECT_EQ(file.position(), 8u);
    EXPECT_EQ(parent.size, 7u);
}

TEST(Chunk, ExpectedIdConsumesTheHeaderEitherWay) {
    ChunkBytes image;
    image.header(5, 0).header(6, 0);
    mvMemoryFile file = image.file();
    mvChunk chunk;
    EXPECT_FALSE(file.readChunkHeader(chunk, nullptr, 6));
    EXPECT_EQ(chunk.id, 5u);
    EXPECT_EQ(file.position(), 8u);
    EXPECT_TRUE(file.readChunkHeader(chunk, nullptr, 6));
    EXPECT_EQ(file.position(), 16u);
}

// A size that passes its parent or the buffer ends that level without consuming anything, so
// no count wraps and the cursor never leaves the buffer.
TEST(Chunk, OversizedChunksEndTheirLevel) {
    struct Case {
        const char* what;
        uint32_t parentSize;   // 0: top level
        uint32_t childSize;
        size_t payloadBytes;
    };
    const Case cases[] = {
        {"past the buffer at top level", 0, 1000, 10},
        {"size 0xFFFFFFFF at top level", 0, 0xFFFFFFFFu, 10},
        {"past the parent", 20, 13, 40},
        {"past the buffer inside a parent", 1000, 500, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChunkBytes image;
        if (c.parentSize) image.header(1, c.parentSize);
        image.header(2, c.childSize).fill(c.payloadBytes);
        mvMemoryFile file = image.file();
        mvChunk parent{1, c.parentSize}, child;
        mvChunk* level = nullptr;
        if (c.parentSize) {
            uint8_t header[8];
            file.read(header, 8);  // the parent's own header; its budget is set by hand
            level = &parent;
        }
        const uint32_t before = file.position();
        EXPECT_FALSE(file.readChunkHeader(child, level));
        EXPECT_EQ(file.position(), before);
        if (level) {
            EXPECT_EQ(level->size, c.parentSize);
        }
    }
}

TEST(Chunk, TakeBytesNeedsThemInChunkAndBuffer) {
    ChunkBytes image;
    image.header(1, 8).fill(4, 0x11).fill(4, 0x22);
    mvMemoryFile file = image.file();
    mvChunk chunk;
    ASSERT_TRUE(file.readChunkHeader(chunk, nullptr));
    EXPECT_EQ(file.takeChunkBytes(chunk, 12), nullptr);
    EXPECT_EQ(file.position(), 8u);
    EXPECT_EQ(chunk.size, 8u);
    const uint8_t* bytes = file.takeChunkBytes(chunk, 4);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes, file.data() + 8);  // in place, not copied
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(chunk.size, 4u);
    file.skipChunk(chunk);
    EXPECT_EQ(file.position(), 16u);
    EXPECT_EQ(chunk.size, 0u);

    // A chunk record claiming more than the buffer holds still cannot pass its end.
    mvChunk lying{1, 1000};
    EXPECT_EQ(file.takeChunkBytes(lying, 1), nullptr);
    file.skipChunk(lying);
    EXPECT_EQ(file.position(), file.size());
}

TEST(Chunk, SkipAfterPartialReadGoesToPayloadEnd) {
    ChunkBytes image;
    image.header(1, 8).fill(8).header(2, 0);
    mvMemoryFile file = image.file();
    mvChunk chunk;
    ASSERT_TRUE(file.readChunkHeader(chunk, nullptr));
    EXPECT_EQ(file.takeChunkBytes(chunk, 12), nullptr);
    file.skipChunk(chunk);
    EXPECT_EQ(file.position(), 16u);
    EXPECT_TRUE(file.readChunkHeader(chunk, nullptr));
    EXPECT_EQ(chunk.id, 2u);
}

// Walks a file as the engine's readers do: the first chunk read, the rest passed over. Chunks
// with id 1 hold a 4-byte record, chunks with id 2 hold children.
void walk(mvMemoryFile& file, mvChunk& chunk) {
    if (chunk.id == 1) file.takeChunkBytes(chunk, 4);
    mvChunk child;
    if (chunk.id == 2)
        while (file.readChunkHeader(child, &chunk)) {
            walk(file, child);
            file.skipChunk(child);
        }
}

bool brokenAfterWalk(const ChunkBytes& image) {
    mvMemoryFile file = image.file();
    mvChunk top;
    if (file.readChunkHeader(top, nullptr)) {
        walk(file, top);
        file.skipChunk(top);
    }
    file.skipToEnd();
    return file.broken();
}

// A file is broken when the walk meets bytes the layout cannot hold: a header cut off by the
// end of the file or of its parent, a size past what encloses it, a record the chunk is too
// short for. Whole chunks of any id after the first are sound.
TEST(Chunk, BrokenMarksBytesTheLayoutCannotHold) {
    struct Case {
        const char* what;
        ChunkBytes image;
        bool broken;
    };
    Case cases[] = {
        {"empty", {}, false},
        {"nested chunks", {}, false},
        {"whole chunks after the first", {}, false},
        {"3 bytes", {}, true},
        {"a whole chunk and 5 bytes", {}, true},
        {"size past the file", {}, true},
        {"child past its parent", {}, true},
        {"5 bytes after the children", {}, true},
        {"record cut short", {}, true},
    };
    cases[1].image.header(2, 8 + 4 + 8 + 8 + 4).header(1, 4).fill(4).header(2, 8 + 4).header(1, 4).fill(4);
    cases[2].image.header(1, 4).fill(4).header(7, 3).fill(3).header(8, 0);
    cases[3].image.fill(3);
    cases[4].image.header(1, 4).fill(4).fill(5);
    cases[5].image.header(2, 100).header(1, 4).fill(4);
    cases[6].image.header(2, 12).header(1, 20).fill(20);
    cases[7].image.header(2, 12 + 5).header(1, 4).fill(4).fill(5);
    cases[8].image.header(2, 8 + 3).header(1, 3).fill(3);
    for (const Case& c : cases) EXPECT_EQ(brokenAfterWalk(c.image), c.broken) << c.what;
}

TEST(Chunk, ReadCopiesWhatIsLeft) {
    ChunkBytes image;
    image.fill(100, 0x33);
    mvMemoryFile file = image.file();
    std::vector<uint8_t> out(4096, 0);
    EXPECT_EQ(file.read(out.data(), 4096), 100u);
    EXPECT_EQ(out[99], 0x33);
    EXPECT_EQ(out[100], 0);
    EXPECT_EQ(file.read(out.data(), 4096), 0u);
    EXPECT_EQ(file.position(), 100u);
}

}  // namespace
