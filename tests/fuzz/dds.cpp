// Fuzzes the DDS reader: every byte it describes as image data must lie inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "render/mvDDS.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mvDdsResult result = parseDds(data, size, 16384);
    if (!result.ok) return 0;
    const mvDdsImage& image = result.image;
    if (image.data < data || image.data + image.dataSize > data + size) std::abort();
    unsigned sum = 0;
    for (uint64_t i = 0; i < image.dataSize; ++i) sum += image.data[i];
    for (const mvDdsLevel& level : image.levels) {
        if (level.offset + level.size > size) std::abort();
        sum += data[level.offset + level.size - 1];
    }
    return sum == 0xFFFFFFFF; // keeps the reads from being optimised away
}
