// DDS image reader: checks a DDS file held in memory and describes its level-0 image.
// GL-free; the texture cache uploads what it describes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// GL pixel formats the reader hands to the upload (values of the S3TC and BGRA extensions).
inline constexpr uint32_t MV_GL_COMPRESSED_DXT1 = 0x83F1;
inline constexpr uint32_t MV_GL_COMPRESSED_DXT3 = 0x83F2;
inline constexpr uint32_t MV_GL_COMPRESSED_DXT5 = 0x83F3;
inline constexpr uint32_t MV_GL_BGR = 0x80E0;
inline constexpr uint32_t MV_GL_BGRA = 0x80E1;

// Size of the fixed header before the level-0 image ("DDS " and a 124-byte description).
inline constexpr size_t DDS_HEADER_SIZE = 128;

// One mipmap level stored in the file: its dimensions and its bytes' offset from the file start.
struct mvDdsLevel {
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
};

// A parsed image. `data` points into the caller's buffer and is valid while that buffer is.
struct mvDdsImage {
    bool compressed = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t components = 0; // 3 for DXT1, else 4
    uint32_t format = 0;     // GL pixel format
    uint32_t mipCount = 0;   // the file's mipmap count plus 1
    const uint8_t* data = nullptr;
    uint64_t dataSize = 0;   // bytes of level 0
    std::vector<mvDdsLevel> levels; // the levels the file holds completely, level 0 first
};

// Result of parseDds: `ok` with `image` filled, or not ok with `message` holding the reader's own
// complaint (empty when the failure has none; the caller reports the file as invalid either way).
struct mvDdsResult {
    bool ok = false;
    mvDdsImage image;
    std::string message;
};

// Reads a DDS file. maxSize is the largest width or height the GL accepts.
mvDdsResult parseDds(const uint8_t* bytes, size_t length, uint32_t maxSize);
