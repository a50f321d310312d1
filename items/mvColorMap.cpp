// Colour maps.
#include "items/mvColorMap.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/mvMemoryFile.h"
#include "engine/mvMain.h"
#include "script/mvValueFactory.h"

namespace {

// Truncation toward zero of (extent - 1) * t into 0 .. extent - 1. A product that is NaN or
// outside the int range stands for the smallest int, and so selects 0.
int32_t texelIndex(int32_t extent, float t) {
    const float product = float(extent - 1) * t;
    int32_t index = INT32_MIN;
    if (!std::isnan(product) && product >= -2147483648.0f && product < 2147483648.0f)
        index = static_cast<int32_t>(product);
    if (index >= extent - 1) return extent - 1;
    if (index <= 0) return 0;
    return index;
}

} // namespace

int64_t mvColorMap::imageBytes(int32_t width, int32_t height) {
    if (width < 1 || height < 1) return 0;
    // Both sides are below 2^31, so the texel count fits; the bytes are checked before the
    // product that could pass 2^63.
    const int64_t texels = int64_t{width} * height;
    return texels <= MAX_BYTES / 3 ? texels * 3 : -1;
}

mvColorMap::mvColorMap(const std::string& path, int32_t width, int32_t height)
    : mvModule(mvMain::instance()), m_width(width), m_height(height) {
    const int64_t bytes = imageBytes(width, height);
    if (bytes > 0) m_data = std::make_unique<uint8_t[]>(size_t(bytes));
    mvMemoryFile file(path, true);
    if (m_data && file.data()) std::memcpy(m_data.get(), file.data(), size_t(std::min<int64_t>(file.size(), bytes)));
}

const mvMembers<mvColorMap>& mvColorMap::members() {
    using M = mvMember<mvColorMap>;
    static const mvMembers<mvColorMap> table(&mvModule::members(), {
        M::method("get", 2, [](mvColorMap& map, const mvArgList& args) {
            const float u = args[0]->toFloat();
            const float v = args[1]->toFloat();
            return makeVInt(static_cast<int32_t>(map.get(u, v).toU32()));
        }),
    });
    return table;
}

mvColor mvColorMap::get(float u, float v) const {
    if (!m_data) return mvColor(255, 255, 255, 255);
    const int32_t x = texelIndex(m_width, u);
    const int32_t y = texelIndex(m_height, v);
    const uint8_t* texel = m_data.get() + (int64_t{y} * m_width + x) * 3;
    return mvColor(texel[0], texel[1], texel[2], 255);
}

mvColorMap* createColorMap(const std::string& path, int32_t width, int32_t height) {
    return new mvColorMap(path, width, height);
}
