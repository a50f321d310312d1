// Writes the textures the engine ships, uncompressed DDS images:
//   mvmaketexture <output.dds>             the fallback texture, opaque white
//   mvmaketexture <output.dds> colormap    the colour map of generated meshes, a light grey grid
//   mvmaketexture <output.dds> normalmap   the normal map of generated meshes, flat (128, 128, 255)
#include <cstdio>
#include <cstring>

#include "tools/mvDataWriter.h"

namespace {

// SIZE x SIZE pixels, blue, green, red, alpha each.
std::vector<uint8_t> image(uint32_t size, uint8_t (*pick)(uint32_t x, uint32_t y, uint32_t channel)) {
    std::vector<uint8_t> pixels(size * size * 4);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x)
            for (uint32_t c = 0; c < 4; ++c) pixels[(y * size + x) * 4 + c] = pick(x, y, c);
    return pixels;
}

constexpr uint32_t BLUE = 0, ALPHA = 3;

} // namespace

int main(int argc, char** argv) {
    const char* kind = argc == 3 ? argv[2] : "white";
    uint32_t size = 8;
    uint8_t (*pick)(uint32_t, uint32_t, uint32_t) = nullptr;
    if (std::strcmp(kind, "white") == 0) {
        pick = [](uint32_t, uint32_t, uint32_t) -> uint8_t { return 255; };
    } else if (std::strcmp(kind, "colormap") == 0) {
        // Lines of 160 every 16 texels on a field of 208.
        size = 64;
        pick = [](uint32_t x, uint32_t y, uint32_t c) -> uint8_t {
            if (c == ALPHA) return 255;
            return x % 16 == 0 || y % 16 == 0 ? 160 : 208;
        };
    } else if (std::strcmp(kind, "normalmap") == 0) {
        pick = [](uint32_t, uint32_t, uint32_t c) -> uint8_t { return c == ALPHA || c == BLUE ? 255 : 128; };
    }
    if (argc < 2 || argc > 3 || !pick) {
        std::fprintf(stderr, "usage: %s <output.dds> [white|colormap|normalmap]\n", argv[0]);
        return 2;
    }
    return writeDataFile(argv[1], makeDdsBgra(size, size, image(size, pick))) ? 0 : 1;
}
