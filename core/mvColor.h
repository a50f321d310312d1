// Colours: mvColor (four bytes in OpenGL's RGBA order), mvFloatColor (lights and materials)
// and mvColorRange (a two-colour gradient). The 32-bit script colour value holds red, blue,
// green and alpha from the most significant byte down; colour hex text is that value in eight
// hex digits.
#pragma once

#include <cstdint>
#include <type_traits>

class mvFloatColor;

class mvColor {
public:
    uint8_t r = 255, g = 255, b = 255, a = 255;

    constexpr mvColor() = default;
    // The low byte of each.
    constexpr mvColor(int32_t r, int32_t g, int32_t b, int32_t a)
        : r(uint8_t(r)), g(uint8_t(g)), b(uint8_t(b)), a(uint8_t(a)) {}
    // From a script colour value r<<24 | b<<16 | g<<8 | a.
    constexpr explicit mvColor(uint32_t value)
        : r(uint8_t(value >> 24)), g(uint8_t(value >> 8)), b(uint8_t(value >> 16)), a(uint8_t(value)) {}
    constexpr mvColor(const mvColor& rgb, int32_t a) : r(rgb.r), g(rgb.g), b(rgb.b), a(uint8_t(a)) {}
    // From colour hex text; text shorter than eight characters (or null) leaves opaque white.
    explicit mvColor(const char* hex);

    // Parses the first eight characters of colour hex text (non-digits count as 0). Text
    // shorter than eight characters writes nothing and returns false.
    bool parseHex(const char* hex);

    constexpr uint32_t toU32() const {
        return uint32_t(r) << 24 | uint32_t(b) << 16 | uint32_t(g) << 8 | a;
    }
    // Per byte (c * d) >> 8, alpha included, so white * white is 254.
    constexpr mvColor operator*(const mvColor& d) const {
        return mvColor((r * d.r) >> 8, (g * d.g) >> 8, (b * d.b) >> 8, (a * d.a) >> 8);
    }
    // r, g, b each (byte * s) >> 8; alpha unchanged.
    constexpr mvColor operator*(uint8_t s) const {
        return mvColor((r * s) >> 8, (g * s) >> 8, (b * s) >> 8, a);
    }
    constexpr bool operator==(const mvColor&) const = default;

    constexpr mvColor withAlpha(uint8_t alpha) const { return mvColor(*this, alpha); }
    // Alpha becomes the low byte of trunc(alpha * f): no clamping, 200 * 2 wraps to 144.
    mvColor withAlphaScaled(float f) const;
    constexpr mvColor inverted() const { return mvColor(255 - r, 255 - g, 255 - b, 255 - a); }
    constexpr int32_t brightness() const { return (r + g + b) / 3; }
    // r, g, b = byte * (scale / 255); alpha = byte / 255.
    mvFloatColor toFloatColor(float scale) const;
};

static_assert(sizeof(mvColor) == 4 && std::is_standard_layout_v<mvColor> &&
              std::is_trivially_copyable_v<mvColor>);

class mvFloatColor {
public:
    float r = 1, g = 1, b = 1, a = 1;

    constexpr mvFloatColor() = default;
    constexpr mvFloatColor(float r, float g, float b, float a) : r(r), g(g), b(b), a(a) {}
    constexpr explicit mvFloatColor(const mvColor& c)
        : r(c.r / 255.0f), g(c.g / 255.0f), b(c.b / 255.0f), a(c.a / 255.0f) {}

    // Each component limited to [0, 1].
    mvFloatColor saturated() const;
};

static_assert(sizeof(mvFloatColor) == 16 && std::is_standard_layout_v<mvFloatColor>);

class mvColorRange {
public:
    mvColor first, second;

    constexpr mvColorRange() = default;
    constexpr mvColorRange(const mvColor& first, const mvColor& second) : first(first), second(second) {}

    // Per byte the low 8 bits of trunc((1 - t) * first + t * second), alpha included.
    mvColor at(float t) const;
    constexpr mvColorRange operator*(const mvColor& c) const { return {first * c, second * c}; }
};
