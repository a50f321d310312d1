// Data files for tests: bytes written into the working directory under their data-index key,
// files and folders the engine ships (data/<key> of the source tree named by MV_SOURCE_DIR)
// copied under the same key, and chunk images.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/mvBinary.h"

// Write before the first load builds the data index.
inline void writeData(const std::string& key, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path path(key);
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Text under its key. A template, so that a braced byte list still means the bytes above.
template <std::convertible_to<std::string_view> Text>
inline void writeData(const std::string& key, const Text& text) {
    const std::string_view view(text);
    writeData(key, std::vector<uint8_t>(view.begin(), view.end()));
}

inline void copyShipped(const std::string& key) {
    const char* source = std::getenv("MV_SOURCE_DIR");
    const std::filesystem::path from = std::filesystem::path(source ? source : ".") / "data" / key;
    const std::filesystem::path to(key);
    if (to.has_parent_path()) std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive |
                                        std::filesystem::copy_options::overwrite_existing);
}

// One chunk: id, payload size, payload.
inline std::vector<uint8_t> chunkBytes(uint32_t id, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out;
    mvByteWriter writer(out);
    writer.writeU32(id);
    writer.writeU32(uint32_t(payload.size()));
    writer.writeBytes(payload);
    return out;
}
