// DDS reader: formats, masks, rejected files and the bounds of the level-0 image.
#include <gtest/gtest.h>

#include "render/mvDDS.h"
#include "support/mvDdsBytes.h"

namespace {

// Feeds parseDds with DDS files built in memory and checks either the image it describes or the
// refusal and its message. Bad files are made by changing header fields or by cutting built bytes
// short. The later tests check the list of mip levels, which holds only levels lying wholly inside
// the file. The image points into the caller's bytes, so these must outlive any use of its data.
constexpr uint32_t MAX_SIZE = 4096;

mvDdsResult parse(const std::vector<uint8_t>& bytes) {
    return parseDds(bytes.data(), bytes.size(), MAX_SIZE);
}

// Width and height keep the defaults of mvDdsBytes, so the caller's payload has to suit them: 64
// bytes at 4 per pixel, or 48 at 3, make 16 pixels.
mvDdsBytes withMasks(uint32_t r, uint32_t g, uint32_t b, uint32_t a, size_t payload) {
    mvDdsBytes d;
    d.masks[0] = r;
    d.masks[1] = g;
    d.masks[2] = b;
    d.masks[3] = a;
    d.payload = payload;
    return d;
}

struct AcceptedCase {
    const char* name;
    mvDdsBytes file;
    bool compressed;
    uint32_t format;
    uint32_t components;
    // Compressed sizes count whole 4x4 blocks: DXT1 at 64x64 is 16 x 16 x 8 = 2048, and DXT5 at
    // 5x3 rounds up to 2 x 1 x 16 = 32. BGR at 5x3 is 5 x 3 x 3 = 45, with no padding of rows.
    uint64_t dataSize;
};

TEST(DdsParse, AcceptsEachFormat) {
    const AcceptedCase cases[] = {
        {"DXT1 64x64", mvDdsBytes::dxt("DXT1", 64, 64), true, MV_GL_COMPRESSED_DXT1, 3, 2048},
        {"DXT3 8x8", mvDdsBytes::dxt("DXT3", 8, 8), true, MV_GL_COMPRESSED_DXT3, 4, 64},
        {"DXT5 5x3", mvDdsBytes::dxt("DXT5", 5, 3), true, MV_GL_COMPRESSED_DXT5, 4, 32},
        {"DXT1 1x1", mvDdsBytes::dxt("DXT1", 1, 1), true, MV_GL_COMPRESSED_DXT1, 3, 8},
        {"BGRA 3x2", mvDdsBytes::bgra(3, 2), false, MV_GL_BGRA, 4, 24},
        {"BGR 5x3", mvDdsBytes::bgr(5, 3), false, MV_GL_BGR, 4, 45},
        // Only the count of set bits matters, not where they sit.
        {"BGRA scattered masks", withMasks(0x0F0F0000, 0xF000000F, 0x00FF0000, 0x000000FF, 64),
         false, MV_GL_BGRA, 4, 64},
        {"BGR swapped masks", withMasks(0x000000FF, 0x0000FF00, 0x00FF0000, 0, 48), false,
         MV_GL_BGR, 4, 48},
    };
    for (const AcceptedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept in a local because the result points into these bytes.
        std::vector<uint8_t> bytes = c.file.build();
        mvDdsResult r = parse(bytes);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(c.compressed, r.image.compressed);
        EXPECT_EQ(c.format, r.image.format);
        EXPECT_EQ(c.components, r.image.components);
        EXPECT_EQ(c.file.width, r.image.width);
        EXPECT_EQ(c.file.height, r.image.height);
        EXPECT_EQ(c.dataSize, r.image.dataSize);
        // Pixels start after the 4-byte magic and the 124-byte header, and the equal address shows
        // that they are not copied.
        EXPECT_EQ(bytes.data() + 128, r.image.data);
        EXPECT_TRUE(r.message.empty());
    }
}

struct RejectedCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
    // The overflow case raises this limit; with the usual one its width would be refused before
    // the size is computed.
    uint32_t maxSize = MAX_SIZE;
};

std::vector<uint8_t> truncated(std::vector<uint8_t> bytes, size_t length) {
    bytes.resize(length);
    return bytes;
}

// Changes only the two header fields, so the payload need not match the new size.
std::vector<uint8_t> sized(mvDdsBytes d, uint32_t width, uint32_t height) {
    d.width = width;
    d.height = height;
    return d.build();
}

TEST(DdsParse, RejectsBadFiles) {
    std::vector<uint8_t> notDds = mvDdsBytes::bgra(2, 2).build();
    // Replaces the space that ends the magic "DDS ".
    notDds[3] = 'X';
    mvDdsBytes dxt2 = mvDdsBytes::dxt("DXT2", 4, 4);
    mvDdsBytes dxt4 = mvDdsBytes::dxt("DXT4", 4, 4);
    // The short files miss their level 0 by one byte: 3x3 BGRA needs 36, 5x3 BGR 45, and both DXT
    // cases 32. In the last case 65536 x 65536 x 4 is 2^34, which wraps to 0 in 32 bits and would
    // then seem to fit.
    const RejectedCase cases[] = {
        {"empty", {}, ""},
        {"three bytes", {'D', 'D', 'S'}, ""},
        {"wrong magic", notDds, ""},
        {"127 bytes", truncated(mvDdsBytes::bgra(1, 1).build(), 127), ""},
        {"DXT2", dxt2.build(), "DXT2 texture format is not supported!"},
        {"DXT4", dxt4.build(), "DXT4 texture format is not supported!"},
        {"DXT2 in 127 bytes", truncated(dxt2.build(), 127), ""},
        {"565 masks", withMasks(0xF800, 0x07E0, 0x001F, 0, 32).build(), ""},
        {"alpha of 4 bits", withMasks(0xFF0000, 0xFF00, 0xFF, 0xF000000, 64).build(), ""},
        {"no masks", withMasks(0, 0, 0, 0, 64).build(), ""},
        {"width 0", sized(mvDdsBytes::bgra(1, 1), 0, 1), ""},
        {"height 0", sized(mvDdsBytes::dxt("DXT1", 4, 4), 4, 0), ""},
        {"wider than the GL allows", sized(mvDdsBytes::bgra(1, 1), MAX_SIZE + 1, 1), ""},
        {"taller than the GL allows", sized(mvDdsBytes::dxt("DXT5", 4, 4), 4, MAX_SIZE + 1), ""},
        // Level 0 must lie inside the file.
        {"BGRA one byte short", truncated(mvDdsBytes::bgra(3, 3).build(), 128 + 35), ""},
        {"BGR one byte short", truncated(mvDdsBytes::bgr(5, 3).build(), 128 + 44), ""},
        {"DXT1 one byte short", truncated(mvDdsBytes::dxt("DXT1", 8, 8).build(), 128 + 31), ""},
        {"DXT5 one byte short", truncated(mvDdsBytes::dxt("DXT5", 5, 3).build(), 128 + 31), ""},
        {"header only", truncated(mvDdsBytes::dxt("DXT1", 4, 4).build(), 128), ""},
        // 65535 x 65535 x 4 overflows 32 bits; the size is computed in 64.
        {"size wraps in 32 bits", sized(mvDdsBytes::bgra(1, 1), 65536, 65536), "", 1u << 30},
    };
    for (const RejectedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // For the empty case data() may be null, so the length has to be tested before a byte is
        // read.
        mvDdsResult r = parseDds(c.bytes.data(), c.bytes.size(), c.maxSize);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(c.message, r.message);
    }
}

TEST(DdsParse, HeaderOfExactly128BytesPassesTheLengthTest) {
    // The DXT2 message comes after the length test: 128 bytes reach it, 127 do not.
    std::vector<uint8_t> bytes = truncated(mvDdsBytes::dxt("DXT2", 4, 4).build(), 128);
    EXPECT_EQ("DXT2 texture format is not supported!", parse(bytes).message);
}

TEST(DdsParse, ListsTheLevelsTheFileHolds) {
    mvDdsBytes d = mvDdsBytes::dxt("DXT1", 16, 8);
    d.mipCount = 5;
    d.payload = 64 + 16 + 8 + 8 + 8; // 16x8, 8x4, 4x2, 2x1, 1x1
    // The built bytes are gone after this statement. Reading the levels is still fine, as they
    // hold offsets, but image.data must not be followed.
    mvDdsResult r = parse(d.build());
    ASSERT_TRUE(r.ok);
    // The reported count is the header's plus one. The levels vector, not this number, tells what
    // can be read.
    EXPECT_EQ(6u, r.image.mipCount);
    // Each offset is the one before plus its size: 128 + 64 = 192, then 192 + 16 = 208. Levels
    // smaller than a block still take a full 8 bytes.
    const mvDdsLevel expected[] = {
        {16, 8, 128, 64}, {8, 4, 192, 16}, {4, 2, 208, 8}, {2, 1, 216, 8}, {1, 1, 224, 8}};
    // Must stop the test on a mismatch, since the loop indexes five levels.
    ASSERT_EQ(5u, r.image.levels.size());
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].width, r.image.levels[i].width);
        EXPECT_EQ(expected[i].height, r.image.levels[i].height);
        EXPECT_EQ(expected[i].offset, r.image.levels[i].offset);
        EXPECT_EQ(expected[i].size, r.image.levels[i].size);
    }
}

TEST(DdsParse, LevelsStopWhereTheFileEndsOrAt1x1) {
    mvDdsBytes cut = mvDdsBytes::bgra(4, 4);
    cut.mipCount = 3;
    cut.payload = 64 + 15; // level 1 (2x2, 16 bytes) is one byte short
    mvDdsResult r = parse(cut.build());
    ASSERT_TRUE(r.ok);
    // A level that is cut short is left out whole, yet the file is accepted because level 0 fits.
    EXPECT_EQ(1u, r.image.levels.size());

    mvDdsBytes many = mvDdsBytes::bgr(2, 2);
    many.mipCount = 0xFFFFFFFF;
    many.payload = 1000;
    r = parse(many.build());
    ASSERT_TRUE(r.ok);
    // One more than 0xFFFFFFFF wraps to 0.
    EXPECT_EQ(0u, r.image.mipCount);
    // 2x2 and 1x1 take only 12 + 3 of the 1000 bytes; the list ends at 1x1 whatever the header
    // claims.
    EXPECT_EQ(2u, r.image.levels.size());
}

} // namespace
