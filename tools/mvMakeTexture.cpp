// Writes the engine's fallback texture: a small opaque white uncompressed DDS image.
//   mvmaketexture <output.dds>
#include <cstdio>

#include "tools/mvDataWriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.dds>\n", argv[0]);
        return 2;
    }
    constexpr uint32_t SIZE = 8;
    std::vector<uint8_t> pixels(SIZE * SIZE * 4, 255);
    return writeDataFile(argv[1], makeDdsBgra(SIZE, SIZE, pixels)) ? 0 : 1;
}
