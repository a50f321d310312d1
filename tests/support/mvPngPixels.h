// The pixels of a PNG file, for tests that read back pictures the engine wrote.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

// Three bytes (red, green, blue) a pixel, rows from the top; empty when the file cannot be read.
inline std::vector<uint8_t> readPngRgb(const std::string& path, uint32_t& width, uint32_t& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) == 0) return {};
    width = image.width;
    height = image.height;
    return bytes;
}
