// The data the engine ships under data/ is what the engine expects to read.
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "render/mvDDS.h"

namespace {

// A file that cannot be opened gives an empty vector, not an error. Binary mode keeps the bytes
// untranslated.
std::vector<uint8_t> readShipped(const std::string& key) {
    const char* source = std::getenv("MV_SOURCE_DIR");
    std::ifstream file(std::string(source ? source : ".") + "/data/" + key, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// With 255 in all four channels, one loop over the bytes checks both the white and the opacity.
TEST(ShippedData, DefaultTextureIsOpaqueWhite) {
    std::vector<uint8_t> bytes = readShipped("textures/default.dds");
    mvDdsResult r = parseDds(bytes.data(), bytes.size(), 16384);
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.image.compressed);
    EXPECT_EQ(MV_GL_BGRA, r.image.format);
    for (uint64_t i = 0; i < r.image.dataSize; ++i) ASSERT_EQ(255, r.image.data[i]) << i;
}

TEST(ShippedData, GeneratedMeshMapsAreAGreyGridAndAFlatNormal) {
    std::vector<uint8_t> bytes = readShipped("textures/colormap.dds");
    mvDdsResult r = parseDds(bytes.data(), bytes.size(), 16384);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(MV_GL_BGRA, r.image.format);
    // Four bytes a pixel, in the order blue, green, red, alpha. Equal colour bytes make a grey.
    for (uint64_t i = 0; i < r.image.dataSize; i += 4) {
        ASSERT_EQ(r.image.data[i], r.image.data[i + 1]);
        ASSERT_EQ(r.image.data[i], r.image.data[i + 2]);
        ASSERT_GE(r.image.data[i], 128) << i; // light grey
        ASSERT_EQ(r.image.data[i + 3], 255);
    }
    // Compares pixel (0, 0) with pixel (1, 1), one row down and one to the right. In an image 256
    // wide that is byte 4 * 257 = 1028.
    EXPECT_NE(r.image.data[0], r.image.data[4 * (r.image.width + 1)]); // a line and the field

    bytes = readShipped("textures/normalmap.dds");
    r = parseDds(bytes.data(), bytes.size(), 16384);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(MV_GL_BGRA, r.image.format);
    // A normal map stores -1..1 as 0..255, so 128 is about 0 and 255 is 1. Each pixel thus points
    // straight out along z.
    for (uint64_t i = 0; i < r.image.dataSize; i += 4) {
        ASSERT_EQ(r.image.data[i], 255); // blue: z
        ASSERT_EQ(r.image.data[i + 1], 128);
        ASSERT_EQ(r.image.data[i + 2], 128);
    }
}

TEST(ShippedData, FontImageIsASquareWhiteAtlas) {
    std::vector<uint8_t> bytes = readShipped("fonts/verdana/normal.dds");
    mvDdsResult r = parseDds(bytes.data(), bytes.size(), 16384);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.image.width, r.image.height); // glyph w/h in texture units is the pixel aspect
    EXPECT_EQ(MV_GL_BGRA, r.image.format);
    bool covered = false;
    for (uint64_t i = 0; i < r.image.dataSize; i += 4) {
        ASSERT_EQ(255, r.image.data[i]);
        // The glyph shapes are in alpha. Without this flag a fully transparent image would pass as
        // well.
        covered = covered || r.image.data[i + 3] != 0;
    }
    EXPECT_TRUE(covered);
}

} // namespace
