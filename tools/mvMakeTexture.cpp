// Writes the textures the engine ships, uncompressed DDS images:
//   mvmaketexture <output.dds>             the fallback texture, opaque white
//   mvmaketexture <output.dds> colormap    the colour map of generated meshes, a light grey grid
//   mvmaketexture <output.dds> normalmap   the normal map of generated meshes, flat (128, 128, 255)
//   mvmaketexture <output.dds> clouds      the sky's texture, pale grey clouds that tile both ways
//   mvmaketexture <output.dds> bullet      a bullet's glow, warm white fading out from the centre
//   mvmaketexture <output.dds> track       a bullet's track, grey, fading across and toward the tail
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/mvDataWriter.h"
#include "tools/mvToolCommandLine.h"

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
constexpr uint32_t CLOUD_SIZE = 64;

// A fixed pseudo-random value 0..1 of a lattice point.
float latticeValue(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

// Value noise with a lattice of cells x cells over the texture, wrapping at its edges.
float periodicNoise(uint32_t x, uint32_t y, uint32_t cells, uint32_t seed) {
    const float step = float(CLOUD_SIZE) / float(cells);
    const float fx = float(x) / step, fy = float(y) / step;
    const uint32_t x0 = uint32_t(fx), y0 = uint32_t(fy);
    const uint32_t x1 = (x0 + 1) % cells, y1 = (y0 + 1) % cells;
    auto smooth = [](float t) { return t * t * (3 - 2 * t); };
    const float tx = smooth(fx - float(x0)), ty = smooth(fy - float(y0));
    const float top = latticeValue(x0, y0, seed) * (1 - tx) + latticeValue(x1, y0, seed) * tx;
    const float bottom = latticeValue(x0, y1, seed) * (1 - tx) + latticeValue(x1, y1, seed) * tx;
    return top * (1 - ty) + bottom * ty;
}

// Three octaves, 200 (clear) to 255 (thick cloud).
uint8_t cloudTexel(uint32_t x, uint32_t y) {
    const float n = 0.55f * periodicNoise(x, y, 4, 1) + 0.3f * periodicNoise(x, y, 8, 2) + 0.15f * periodicNoise(x, y, 16, 3);
    const float cover = std::clamp((n - 0.35f) / 0.5f, 0.0f, 1.0f);
    return uint8_t(200.0f + 55.0f * cover + 0.5f);
}

// 1 at the centre of a size x size image, 0 at the inscribed circle and beyond.
float centreness(uint32_t x, uint32_t y, uint32_t size) {
    const float h = float(size) / 2;
    const float dx = (float(x) + 0.5f - h) / h, dy = (float(y) + 0.5f - h) / h;
    return std::max(0.0f, 1 - std::sqrt(dx * dx + dy * dy));
}

constexpr uint32_t EFFECT_SIZE = 32;

using PixelPick = uint8_t (*)(uint32_t x, uint32_t y, uint32_t channel);

struct TextureKind {
    const char* name;
    uint32_t size;
    PixelPick pick;
};

const TextureKind TEXTURE_KINDS[] = {
    {"white", 8, [](uint32_t, uint32_t, uint32_t) -> uint8_t { return 255; }},
    // Lines of 160 every 16 texels on a field of 208.
    {"colormap", 64,
     [](uint32_t x, uint32_t y, uint32_t c) -> uint8_t {
         if (c == ALPHA) return 255;
         return x % 16 == 0 || y % 16 == 0 ? 160 : 208;
     }},
    {"normalmap", 8, [](uint32_t, uint32_t, uint32_t c) -> uint8_t { return c == ALPHA || c == BLUE ? 255 : 128; }},
    {"clouds", CLOUD_SIZE, [](uint32_t x, uint32_t y, uint32_t c) -> uint8_t { return c == ALPHA ? 255 : cloudTexel(x, y); }},
    // Blue, green, red (255, 230, 150); alpha the square of the centreness.
    {"bullet", EFFECT_SIZE,
     [](uint32_t x, uint32_t y, uint32_t c) -> uint8_t {
         static constexpr uint8_t colour[3] = {150, 230, 255};
         if (c != ALPHA) return colour[c];
         const float k = centreness(x, y, EFFECT_SIZE);
         return uint8_t(255.0f * k * k + 0.5f);
     }},
    // Across the track (x) a tent, along it (y, from the bullet) fading to a quarter.
    {"track", EFFECT_SIZE,
     [](uint32_t x, uint32_t y, uint32_t c) -> uint8_t {
         if (c != ALPHA) return 220;
         const float across = 1 - std::fabs((float(x) + 0.5f) / EFFECT_SIZE * 2 - 1);
         const float along = 1 - 0.75f * (float(y) + 0.5f) / EFFECT_SIZE;
         return uint8_t(160.0f * across * along + 0.5f);
     }},
};

std::string usage() {
    std::string kinds;
    for (const TextureKind& kind : TEXTURE_KINDS) kinds.append(kinds.empty() ? "" : "|").append(kind.name);
    return "Usage: mvmaketexture OUTPUT.dds [" + kinds + "]\n       mvmaketexture --help\n";
}

int makeTexture(int argc, char** argv) {
    std::string output, kind = "white";
    std::vector<std::string> kindNames;
    for (const TextureKind& k : TEXTURE_KINDS) kindNames.push_back(k.name);
    mvCommandLine table;
    table.addArgument("OUTPUT", mvArgumentValue::fileName(output));
    table.addArgument("KIND", mvArgumentValue::name(kind, kindNames), false);
    if (const std::optional<int> answered = readToolCommandLine(table, argc, argv, "mvmaketexture", usage())) return *answered;
    const TextureKind& chosen = *std::ranges::find(TEXTURE_KINDS, kind, &TextureKind::name);
    return writeDataFile(output, makeDdsBgra(chosen.size, chosen.size, image(chosen.size, chosen.pick))) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    return runTool("mvmaketexture", makeTexture, argc, argv);
}
