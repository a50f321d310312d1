// Little-endian writers for the data tools.
#include "tools/mvDataWriter.h"

#include <bit>
#include <cstdio>
#include <filesystem>

#include "platform/mvFileReplace.h"
#include "platform/mvFileSetReplace.h"

void appendU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void appendF32(std::vector<uint8_t>& out, float value) {
    appendU32(out, std::bit_cast<uint32_t>(value));
}

std::vector<uint8_t> makeDdsBgra(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels) {
    constexpr uint32_t CAPS = 0x1, HEIGHT = 0x2, WIDTH = 0x4, PITCH = 0x8, PIXELFORMAT = 0x1000;
    constexpr uint32_t ALPHAPIXELS = 0x1, RGB = 0x40, TEXTURE = 0x1000;
    std::vector<uint8_t> out = {'D', 'D', 'S', ' '};
    appendU32(out, 124);                                      // header size
    appendU32(out, CAPS | HEIGHT | WIDTH | PITCH | PIXELFORMAT);
    appendU32(out, height);
    appendU32(out, width);
    appendU32(out, width * 4);                                // pitch
    appendU32(out, 0);                                        // depth
    appendU32(out, 0);                                        // mipmap count
    for (int i = 0; i < 11; ++i) appendU32(out, 0);           // reserved
    appendU32(out, 32);                                       // pixel format size
    appendU32(out, RGB | ALPHAPIXELS);
    appendU32(out, 0);                                        // FourCC
    appendU32(out, 32);                                       // bits per pixel
    appendU32(out, 0x00FF0000);                               // red mask
    appendU32(out, 0x0000FF00);                               // green mask
    appendU32(out, 0x000000FF);                               // blue mask
    appendU32(out, 0xFF000000);                               // alpha mask
    appendU32(out, TEXTURE);
    for (int i = 0; i < 4; ++i) appendU32(out, 0);            // caps 2 to 4, reserved
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

std::vector<uint8_t> makeChunk(uint32_t id, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out;
    appendU32(out, id);
    appendU32(out, uint32_t(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

namespace {

std::string_view asText(const std::vector<uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void makeFolderOf(const std::string& path) {
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, error);
}

} // namespace

bool writeDataFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    makeFolderOf(path);
    std::string reason;
    if (!replaceFileContent(path, asText(bytes), reason)) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), reason.c_str());
        return false;
    }
    return true;
}

bool writeDataFiles(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
    std::vector<mvFileContent> set;
    for (const auto& [path, bytes] : files) {
        makeFolderOf(path);
        set.push_back({path, asText(bytes)});
    }
    std::string failed;
    std::string reason;
    if (!replaceFileSet(set, failed, reason)) {
        std::fprintf(stderr, "cannot write %s: %s\n", failed.c_str(), reason.c_str());
        return false;
    }
    return true;
}
