// PNG images of the frame: written with libpng's simplified API.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes width x height 8-bit RGB pixels, rows from the bottom up as GL reads them, as a PNG
// file. False with a message in error for a bad size, too little data or a failed write.
bool writePng(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& rgbBottomUp,
              std::string& error);

// Reads width x height pixels from the lower left of the current context's draw buffer (the
// back buffer before the swap) and writes them as a PNG file.
bool writeScreenshot(const std::string& path, int32_t width, int32_t height, std::string& error);
