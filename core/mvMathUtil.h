// Scalar helpers shared by the math types: angles, powers of two, clamping and the one
// saturating float-to-int conversion every narrowing conversion goes through.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

inline constexpr float MV_PI = 3.14159265f;
inline constexpr float MV_TWO_PI = 6.28318531f;

// Truncates toward zero; NaN gives 0 and values beyond the int32 range saturate.
inline int32_t saturateToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Smallest power of two not below n; n <= 0 gives 0 and results are capped at 2^30 (the
// largest power of two an int32 holds).
inline int32_t nextPowerOfTwo(int32_t n) {
    constexpr int32_t largest = int32_t{1} << 30;
    if (n <= 0) return 0;
    if (n >= largest) return largest;
    return static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(n)));
}

// Angle of the 2D vector (x, y) in [0, 2pi); (0, 0) gives pi/2.
inline float angleOf(float x, float y) {
    const double length = std::sqrt(double(x) * x + double(y) * y);
    const float c = length > 0 ? float(x / length) : 0.0f;
    if (c >= 1) return 0;
    if (c <= -1) return MV_PI;
    return y >= 0 ? std::acos(c) : MV_TWO_PI - std::acos(c);
}

// One correction step toward (-pi, pi].
inline float wrapAngle(float a) {
    if (a <= -MV_PI) return a + MV_TWO_PI;
    if (a > MV_PI) return a - MV_TWO_PI;
    return a;
}

inline float lerp(float a, float b, float t) { return (1 - t) * a + t * b; }

template <typename T> constexpr T square(T x) { return x * x; }
template <typename T> constexpr T absValue(T x) { return x >= 0 ? x : -x; }
template <typename T> constexpr T maxValue(T a, T b) { return a > b ? a : b; }
template <typename T> constexpr T minValue(T a, T b) { return b > a ? a : b; }
template <typename T> constexpr int signOf(T x) { return x < 0 ? -1 : (x > 0 ? 1 : 0); }

// The upper bound is tested first, so lo > hi gives hi.
template <typename T> constexpr T clampValue(T x, T lo, T hi) {
    if (x >= hi) return hi;
    if (x <= lo) return lo;
    return x;
}
