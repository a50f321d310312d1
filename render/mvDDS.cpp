// DDS image reader.
#include "render/mvDDS.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/mvBinary.h"

namespace {

// Header fields, as offsets from the start of the file.
constexpr size_t HEIGHT_OFFSET = 12;
constexpr size_t WIDTH_OFFSET = 16;
constexpr size_t MIPCOUNT_OFFSET = 28;
constexpr size_t FOURCC_OFFSET = 84;
constexpr size_t RED_MASK_OFFSET = 92;
constexpr size_t GREEN_MASK_OFFSET = 96;
constexpr size_t BLUE_MASK_OFFSET = 100;
constexpr size_t ALPHA_MASK_OFFSET = 104;

constexpr uint32_t fourCC(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 |
           uint32_t(uint8_t(code[2])) << 16 | uint32_t(uint8_t(code[3])) << 24;
}

// The FourCC codes the reader knows, with the format each gives or the message that rejects it.
struct FourCCEntry {
    uint32_t code;
    uint32_t format;
    uint32_t components;
    const char* message;
};

constexpr FourCCEntry FOURCC_TABLE[] = {
    {fourCC("DXT1"), MV_GL_COMPRESSED_DXT1, 3, nullptr},
    {fourCC("DXT3"), MV_GL_COMPRESSED_DXT3, 4, nullptr},
    {fourCC("DXT5"), MV_GL_COMPRESSED_DXT5, 4, nullptr},
    {fourCC("DXT2"), 0, 0, "DXT2 texture format is not supported!"},
    {fourCC("DXT4"), 0, 0, "DXT4 texture format is not supported!"},
};

uint32_t readU32(const uint8_t* bytes, size_t offset) {
    return loadLittleEndian<uint32_t>(bytes + offset);
}

// Bytes of one level: 4x4 blocks of 8 (DXT1) or 16 bytes, or whole pixels of 3 or 4 bytes.
uint64_t levelSize(const mvDdsImage& image, uint32_t width, uint32_t height) {
    if (image.compressed) {
        uint64_t blocks = uint64_t((width + 3ull) / 4) * ((height + 3ull) / 4);
        return blocks * (image.format == MV_GL_COMPRESSED_DXT1 ? 8 : 16);
    }
    return uint64_t(width) * height * (image.format == MV_GL_BGRA ? 4 : 3);
}

// Picks the pixel format; false (with a message for DXT2 and DXT4) when it is not usable.
bool readFormat(const uint8_t* bytes, mvDdsResult& result) {
    mvDdsImage& image = result.image;
    uint32_t code = readU32(bytes, FOURCC_OFFSET);
    for (const FourCCEntry& entry : FOURCC_TABLE) {
        if (entry.code != code) continue;
        if (entry.message) {
            result.message = entry.message;
            return false;
        }
        image.compressed = true;
        image.format = entry.format;
        image.components = entry.components;
        return true;
    }
    // Uncompressed: only the number of set bits in each mask counts, not its position.
    int red = std::popcount(readU32(bytes, RED_MASK_OFFSET));
    int green = std::popcount(readU32(bytes, GREEN_MASK_OFFSET));
    int blue = std::popcount(readU32(bytes, BLUE_MASK_OFFSET));
    int alpha = std::popcount(readU32(bytes, ALPHA_MASK_OFFSET));
    if (red != 8 || green != 8 || blue != 8 || (alpha != 8 && alpha != 0)) return false;
    image.compressed = false;
    image.format = alpha == 8 ? MV_GL_BGRA : MV_GL_BGR;
    image.components = 4;
    return true;
}

// Lists the levels the file holds completely, from level 0 down to 1x1 at most.
void listLevels(mvDdsImage& image, uint32_t fileMipCount, size_t length) {
    uint32_t width = image.width;
    uint32_t height = image.height;
    uint64_t offset = DDS_HEADER_SIZE;
    uint32_t stored = std::max<uint32_t>(fileMipCount, 1);
    for (uint32_t level = 0; level < stored; ++level) {
        uint64_t size = levelSize(image, width, height);
        if (size > length - offset) break;
        image.levels.push_back({width, height, offset, size});
        offset += size;
        if (width == 1 && height == 1) break;
        width = std::max<uint32_t>(width / 2, 1);
        height = std::max<uint32_t>(height / 2, 1);
    }
}

} // namespace

mvDdsResult parseDds(const uint8_t* bytes, size_t length, uint32_t maxSize) {
    mvDdsResult result;
    if (!bytes || length < 4 || std::memcmp(bytes, "DDS ", 4) != 0) return result;
    if (length < DDS_HEADER_SIZE) return result;
    if (!readFormat(bytes, result)) return result;

    mvDdsImage& image = result.image;
    image.width = readU32(bytes, WIDTH_OFFSET);
    image.height = readU32(bytes, HEIGHT_OFFSET);
    uint32_t fileMipCount = readU32(bytes, MIPCOUNT_OFFSET);
    image.mipCount = fileMipCount + 1;
    if (image.width == 0 || image.height == 0 || image.width > maxSize || image.height > maxSize)
        return result;

    // The upload reads the whole level-0 image: it must lie inside the file.
    image.dataSize = levelSize(image, image.width, image.height);
    if (image.dataSize > length - DDS_HEADER_SIZE) return result;
    image.data = bytes + DDS_HEADER_SIZE;
    listLevels(image, fileMipCount, length);
    result.ok = true;
    return result;
}
