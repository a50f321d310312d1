// Colour conversions: hex text, alpha scaling, float colours and gradients.
#include "core/mvColor.h"

#include "core/mvMathUtil.h"

namespace {

int32_t hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

// Bits above the low eight are dropped, not clamped, so 300 becomes 44.
uint8_t lowByte(float value) { return uint8_t(saturateToInt(value) & 0xFF); }

} // namespace

mvColor::mvColor(const char* hex) { parseHex(hex); }

bool mvColor::parseHex(const char* hex) {
    if (!hex) return false;
    // The length is checked before any digit is used, so short text leaves the colour as it was
    // and nothing past the terminator is read.
    for (int i = 0; i < 8; ++i) {
        if (hex[i] == '\0') return false;
    }
    uint32_t value = 0;
    // The first digit ends up in the top four bits: "FF8000FF" gives red 255, blue 128, green 0,
    // alpha 255.
    for (int i = 0; i < 8; ++i) value = value << 4 | uint32_t(hexDigit(hex[i]));
    *this = mvColor(value);
    return true;
}

mvColor mvColor::withAlphaScaled(float f) const { return mvColor(*this, lowByte(a * f)); }

mvFloatColor mvColor::toFloatColor(float scale) const {
    const float factor = scale / 255;
    return {r * factor, g * factor, b * factor, a / 255.0f};
}

mvFloatColor mvFloatColor::saturated() const {
    // NaN fails both comparisons and comes through unchanged.
    auto limit = [](float v) { return v >= 1 ? 1.0f : (v <= 0 ? 0.0f : v); };
    return {limit(r), limit(g), limit(b), limit(a)};
}

mvColor mvColorRange::at(float t) const {
    // A t outside 0 to 1 extrapolates and may wrap: 200 to 250 at t = 2 is 300, stored as 44.
    auto blend = [t](uint8_t from, uint8_t to) { return lowByte((1 - t) * from + t * to); };
    return mvColor(blend(first.r, second.r), blend(first.g, second.g), blend(first.b, second.b),
                   blend(first.a, second.a));
}
