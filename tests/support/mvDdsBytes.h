// Builds DDS files in memory for tests: a 128-byte header with chosen fields, then payload bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct mvDdsBytes {
    std::string fourCC;               // empty: 0 (uncompressed, described by the masks)
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t mipCount = 0;
    uint32_t masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    size_t payload = 0;               // image bytes after the header

    // Uncompressed 32-bit BGRA or 24-bit BGR of the given size with a payload of exactly level 0.
    static mvDdsBytes bgra(uint32_t width, uint32_t height);
    static mvDdsBytes bgr(uint32_t width, uint32_t height);
    // A block-compressed image ("DXT1", "DXT3", "DXT5") with a payload of exactly level 0.
    static mvDdsBytes dxt(const std::string& fourCC, uint32_t width, uint32_t height);

    // The file: the header, then `payload` bytes of a fixed non-zero pattern.
    std::vector<uint8_t> build() const;
};
