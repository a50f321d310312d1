// Little-endian writers for the data tools.
#include "tools/mvDataWriter.h"

#include <bit>
#include <cstdio>
#include <exception>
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

// The folders of a write that the write made, so that a write that runs out of memory takes
// them away again: a tool that fails writes nothing, no empty folder either.
class MadeFolders {
public:
    // Makes the missing folders of the files' paths.
    explicit MadeFolders(const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            std::error_code error;
            std::filesystem::path folder = std::filesystem::path(path).parent_path();
            std::vector<std::filesystem::path> missing;
            for (; !folder.empty() && !std::filesystem::exists(folder, error); folder = folder.parent_path())
                missing.push_back(folder);
            for (auto it = missing.rbegin(); it != missing.rend() && std::filesystem::create_directory(*it, error); ++it)
                m_made.push_back(*it);
        }
    }
    MadeFolders(const MadeFolders&) = delete;
    MadeFolders& operator=(const MadeFolders&) = delete;
    // While an exception passes: each folder made, deepest first, when nothing was put in it.
    ~MadeFolders() {
        if (std::uncaught_exceptions() == 0) return;
        std::error_code error;
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) std::filesystem::remove(*it, error);
    }

private:
    std::vector<std::filesystem::path> m_made;
};

} // namespace

bool writeDataFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    const MadeFolders folders({path});
    std::string reason;
    if (!replaceFileContent(path, asText(bytes), reason)) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), reason.c_str());
        return false;
    }
    return true;
}

bool writeDataFiles(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
    std::vector<mvFileContent> set;
    std::vector<std::string> paths;
    for (const auto& [path, bytes] : files) {
        set.push_back({path, asText(bytes)});
        paths.push_back(path);
    }
    const MadeFolders folders(paths);
    std::string failed;
    std::string reason;
    if (!replaceFileSet(set, failed, reason)) {
        std::fprintf(stderr, "cannot write %s: %s\n", failed.c_str(), reason.c_str());
        return false;
    }
    return true;
}
