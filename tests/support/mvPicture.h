// A picture read back from a PNG the engine wrote, as pixels to count and compare; it prints as
// its size and its three most frequent colours, for failure messages.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/mvPngPixels.h"

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

struct Picture {
    std::vector<Rgb> pixels;
    int32_t count(Rgb colour) const { return int32_t(std::count(pixels.begin(), pixels.end(), colour)); }
    // Pixels mostly of a yellow text (glyph edges are blended with what lies under them).
    int32_t textPixels() const {
        return int32_t(std::count_if(pixels.begin(), pixels.end(), [](Rgb p) { return p.r > 128 && p.g > 128 && p.b < 100; }));
    }
};

// The picture of a PNG file; no pixels when it cannot be read.
inline Picture readPicture(const std::string& path) {
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> bytes = readPngRgb(path, width, height);
    Picture picture;
    for (size_t i = 0; i + 2 < bytes.size(); i += 3) picture.pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2]});
    return picture;
}

inline std::ostream& operator<<(std::ostream& out, const Picture& picture) {
    std::map<std::tuple<int, int, int>, int> counts;
    for (const Rgb& p : picture.pixels) ++counts[{p.r, p.g, p.b}];
    std::vector<std::pair<int, std::tuple<int, int, int>>> ranked;
    for (const auto& [colour, n] : counts) ranked.push_back({n, colour});
    std::sort(ranked.rbegin(), ranked.rend());
    out << picture.pixels.size() << " pixels:";
    for (size_t i = 0; i < ranked.size() && i < 3; ++i) {
        const auto& [r, g, b] = ranked[i].second;
        out << " (" << r << ", " << g << ", " << b << ") x " << ranked[i].first;
    }
    return out;
}
