// Colour maps: texel lookup with truncation and clamping, the packed colour ints, files shorter
// than the image or missing, sizes that keep no buffer.
#include <climits>
#include <cmath>
#include <limits>

#include "items/effectsTesting.h"
#include "items/mvColorMap.h"

namespace {

// Writes a map's bytes as a data file and builds the map from it, so each test controls exactly
// which texels exist.
class ColorMaps : public EffectsTest {
protected:
    // A map of the file's bytes, attached under the root as the builtin does.
    mvColorMap* load(const std::string& key, const std::vector<uint8_t>& bytes, int32_t width, int32_t height) {
        writeData(key, bytes);
        // The reset follows the write and precedes the map's creation, so that the lookup by key
        // can find the new file.
        resetFileIndex();
        mvColorMap* map = createColorMap(key, width, height);
        map->attachToOwner();
        return map;
    }
};

// Texels (0, 0) = 1, 2, 3; (1, 0) = 4, 5, 6; (0, 1) = 7, 8, 9; (1, 1) = 10, 11, 12.
const std::vector<uint8_t> TWO_BY_TWO = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

TEST_F(ColorMaps, LookupsTruncateTowardZeroAndStickToTheEdges) {
    mvColorMap* map = load("maps/square.rgb", TWO_BY_TWO, 2, 2);
    EXPECT_EQ(map->owner(), root.get());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The column is u times (width - 1), truncated and then clamped, and the row likewise from v:
    // 0.99 x 1 gives 0, and 7 gives row 1. NaN, infinity and values too large for an int answer
    // index 0 instead of the nearest edge, so u = 1e10 reads column 0.
    struct Case {
        float u, v;
        mvColor texel;
    } cases[] = {
        {0, 0, mvColor(1, 2, 3, 255)},          {0.99f, 0.99f, mvColor(1, 2, 3, 255)},
        {1, 1, mvColor(10, 11, 12, 255)},       {-5, 7, mvColor(7, 8, 9, 255)},
        {1, 0, mvColor(4, 5, 6, 255)},          {nan, 0.5f, mvColor(1, 2, 3, 255)},
        {1e10f, 0, mvColor(1, 2, 3, 255)},      {-1e10f, 1, mvColor(7, 8, 9, 255)},
        {INFINITY, 1, mvColor(7, 8, 9, 255)},   {1.5f, nan, mvColor(4, 5, 6, 255)},
    };
    for (const Case& c : cases) EXPECT_EQ(map->get(c.u, c.v), c.texel) << c.u << ", " << c.v;
}

TEST_F(ColorMaps, OneTexelWideMapAnswersColumnZero) {
    mvColorMap* map = load("maps/column.rgb", {1, 1, 1, 2, 2, 2, 3, 3, 3}, 1, 3);
    // With width 1 the factor (width - 1) is 0, so u has no effect; v = 0.5 gives 0.5 x 2 = row 1.
    for (float u : {0.0f, 0.5f, 1.0f, 7.0f, -3.0f}) EXPECT_EQ(map->get(u, 0.5f), mvColor(2, 2, 2, 255)) << u;
    EXPECT_EQ(map->get(0, 1), mvColor(3, 3, 3, 255));
}

TEST_F(ColorMaps, GetAnswersThePackedColourIntWithExactlyTwoArguments) {
    mvColorMap* map = load("maps/primaries.rgb", {255, 0, 0, 0, 255, 0, 0, 0, 255}, 3, 1);
    // Red, blue, green, alpha from the most significant byte.
    EXPECT_EQ(callText(*map, "get", {0, 0}), std::to_string(int32_t(0xFF0000FFu)));
    // u = 0.5 of a width of 3 is column 1, pure green; its 255 lands in the third byte, after
    // blue, with alpha last.
    EXPECT_EQ(callText(*map, "get", {0.5f, 0}), std::to_string(0x0000FFFF));
    EXPECT_EQ(callText(*map, "get", {1, 0}), std::to_string(0x00FF00FF));
    // Other counts fall through to the module, which fires them as events.
    EXPECT_EQ(callText(*map, "get", {0}), "<none>");
    EXPECT_EQ(callText(*map, "get", {0, 0, 0}), "<none>");
}

TEST_F(ColorMaps, TexelsAFileDoesNotFillAreBlack) {
    mvColorMap* shortMap = load("maps/short.rgb", {9, 9, 9, 8}, 2, 2);
    EXPECT_EQ(shortMap->get(0, 0), mvColor(9, 9, 9, 255));
    // The file's fourth byte fills only the red of the second texel; the rest stays 0, and a short
    // file reports no error.
    EXPECT_EQ(shortMap->get(1, 0), mvColor(8, 0, 0, 255));
    EXPECT_EQ(shortMap->get(1, 1), mvColor(0, 0, 0, 255));
    EXPECT_TRUE(errors().empty());

    mvColorMap* missing = createColorMap("maps/none.rgb", 2, 2);
    missing->attachToOwner();
    // A missing file is reported, yet the map keeps its zeroed buffer and answers opaque black.
    EXPECT_TRUE(missing->hasData());
    EXPECT_EQ(missing->get(1, 1), mvColor(0, 0, 0, 255));
    EXPECT_EQ(errors(), std::vector<std::string>{"File \"maps/none.rgb\" not found!"});
}

TEST(ColorMapSize, ImageBytesAreCheckedBeforeTheyOverflow) {
    // Three bytes per texel: 65536 x 1365 x 3 = 268369920 is still accepted, and one more row is
    // refused with -1. An empty or negative size is 0 bytes, not an error.
    const struct {
        int32_t width, height;
        int64_t bytes;
    } cases[] = {{2, 2, 12}, {0, 2, 0}, {2, -1, 0}, {65536, 1365, 268369920}, {65536, 1366, -1},
                 {INT_MAX, 1, -1}, {INT_MAX, INT_MAX, -1}};
    for (const auto& c : cases) EXPECT_EQ(mvColorMap::imageBytes(c.width, c.height), c.bytes) << c.width << " x " << c.height;
}

TEST_F(ColorMaps, SizesWithoutAUsableBufferAnswerOpaqueWhite) {
    writeData("maps/big.rgb", TWO_BY_TWO);
    resetFileIndex();
    // The file exists, so only the size can be at fault. INT_MAX / 3 + 1 rows of one texel need
    // 2147483649 bytes, just past INT_MAX.
    const std::pair<int32_t, int32_t> sizes[] = {{0, 2}, {2, 0}, {-1, 5}, {5, -1}, {INT_MIN, INT_MIN},
                                                 {65536, 65536}, {1, INT_MAX / 3 + 1}, {INT_MAX, INT_MAX}};
    for (const auto& [width, height] : sizes) {
        mvColorMap* map = createColorMap("maps/big.rgb", width, height);
        map->attachToOwner();
        EXPECT_FALSE(map->hasData()) << width << " x " << height;
        EXPECT_EQ(map->get(0.5f, 0.5f), mvColor(255, 255, 255, 255));
        // Opaque white packs to four bytes of 255, which is -1 as a signed int.
        EXPECT_EQ(callText(*map, "get", {0, 0}), "-1");
    }
}

} // namespace
