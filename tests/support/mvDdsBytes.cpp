// DDS files for tests.
#include "support/mvDdsBytes.h"

#include <cstring>

namespace {

void writeU32(std::vector<uint8_t>& out, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[offset + i] = uint8_t(value >> (8 * i));
}

} // namespace

mvDdsBytes mvDdsBytes::bgra(uint32_t width, uint32_t height) {
    mvDdsBytes d;
    d.width = width;
    d.height = height;
    d.masks[0] = 0x00FF0000;
    d.masks[1] = 0x0000FF00;
    d.masks[2] = 0x000000FF;
    d.masks[3] = 0xFF000000;
    // Widening the first factor makes the whole product size_t, so large sizes do not wrap at 32
    // bits.
    d.payload = size_t(width) * height * 4;
    return d;
}

mvDdsBytes mvDdsBytes::bgr(uint32_t width, uint32_t height) {
    // Colour masks stay as in BGRA; only alpha goes. Rows are not padded: 5 x 2 pixels take 30
    // bytes.
    mvDdsBytes d = bgra(width, height);
    d.masks[3] = 0;
    d.payload = size_t(width) * height * 3;
    return d;
}

mvDdsBytes mvDdsBytes::dxt(const std::string& fourCC, uint32_t width, uint32_t height) {
    mvDdsBytes d;
    d.fourCC = fourCC;
    d.width = width;
    d.height = height;
    // Sizes round up to whole 4 x 4 blocks: 5 x 4 pixels need 2 x 1 blocks, 16 bytes for DXT1 and
    // 32 for the others.
    d.payload = size_t((width + 3) / 4) * ((height + 3) / 4) * (fourCC == "DXT1" ? 8 : 16);
    return d;
}

std::vector<uint8_t> mvDdsBytes::build() const {
    // Header fields not written below, both flags words among them, stay zero, so a reader must
    // tell the format from fourCC and masks.
    std::vector<uint8_t> out(128 + payload, 0);
    std::memcpy(out.data(), "DDS ", 4);
    writeU32(out, 4, 124);
    writeU32(out, 12, height);
    writeU32(out, 16, width);
    writeU32(out, 28, mipCount);
    writeU32(out, 76, 32);
    for (size_t i = 0; i < fourCC.size() && i < 4; ++i) out[84 + i] = uint8_t(fourCC[i]);
    for (int i = 0; i < 4; ++i) writeU32(out, 92 + 4 * i, masks[i]);
    for (size_t i = 0; i < payload; ++i) out[128 + i] = uint8_t(i * 7 + 1);
    return out;
}
