// Little-endian writers for the data tools: DDS images and chunk files.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

void appendU32(std::vector<uint8_t>& out, uint32_t value);
void appendF32(std::vector<uint8_t>& out, float value);

// An uncompressed 32-bit DDS file (masks of BGRA order) from width x height pixels, each four
// bytes blue, green, red, alpha, rows top to bottom. No mipmaps: the engine generates them.
std::vector<uint8_t> makeDdsBgra(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels);

// A chunk: id, payload size, payload.
std::vector<uint8_t> makeChunk(uint32_t id, const std::vector<uint8_t>& payload);

// Writes the bytes to path, creating missing directories; false (with a message on standard
// error) when it cannot, leaving what was at path as it was (platform/mvFileReplace.h).
bool writeDataFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Writes files that belong together, all or none (platform/mvFileSetReplace.h), creating missing
// directories; false with a message on standard error when one cannot be written, leaving every
// path as it was.
bool writeDataFiles(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files);
