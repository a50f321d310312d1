// Plain geometric value types: mvVector3 (points, directions, sizes), mvIntVector3 (keys of the
// physics grid's cells) and mvBoundingBox (axis-aligned bounds).
#pragma once

#include <cmath>
#include <compare>
#include <cstdint>
#include <type_traits>

class mvPackedVector3;

class mvVector3 {
public:
    float x = 0, y = 0, z = 0;

    constexpr mvVector3() = default;
    constexpr mvVector3(float x, float y, float z) : x(x), y(y), z(z) {}
    // Unpacks a network record with the range both sides know (defined with the packed forms).
    mvVector3(const mvPackedVector3& packed, float range);

    constexpr mvVector3 operator+(const mvVector3& b) const { return {x + b.x, y + b.y, z + b.z}; }
    constexpr mvVector3 operator-(const mvVector3& b) const { return {x - b.x, y - b.y, z - b.z}; }
    constexpr mvVector3 operator-() const { return {-x, -y, -z}; }
    constexpr mvVector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr mvVector3 operator*(const mvVector3& b) const { return {x * b.x, y * b.y, z * b.z}; }
    // Component-wise; zero components give IEEE infinities or NaN.
    constexpr mvVector3 operator/(const mvVector3& b) const { return {x / b.x, y / b.y, z / b.z}; }

    constexpr mvVector3& operator+=(const mvVector3& b) {
        x += b.x, y += b.y, z += b.z;
        return *this;
    }
    constexpr mvVector3& operator-=(const mvVector3& b) {
        x -= b.x, y -= b.y, z -= b.z;
        return *this;
    }
    constexpr mvVector3& operator*=(float s) {
        x *= s, y *= s, z *= s;
        return *this;
    }

    constexpr float dot(const mvVector3& b) const { return x * b.x + y * b.y + z * b.z; }
    constexpr mvVector3 cross(const mvVector3& b) const {
        return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x};
    }
    constexpr float lengthSquared() const { return x * x + y * y + z * z; }
    // Computed in double, so tiny and huge vectors neither underflow nor overflow.
    float length() const { return float(lengthInDouble()); }
    float distance(const mvVector3& b) const { return (*this - b).length(); }
    constexpr float distanceSquared(const mvVector3& b) const { return (*this - b).lengthSquared(); }

    constexpr void setZero() { x = y = z = 0; }
    // -0 counts as zero; a NaN component does not.
    constexpr bool isZero() const { return x == 0 && y == 0 && z == 0; }

    // No tolerance: any non-zero length is scaled, however short; a zero vector gives zero.
    mvVector3 normalized() const {
        const double length = lengthInDouble();
        return length > 0 ? scaledBy(1 / length) : mvVector3();
    }
    mvVector3 withLength(float newLength) const {
        const double length = lengthInDouble();
        return length > 0 ? scaledBy(newLength / length) : mvVector3();
    }
    // A copy when no longer than maxLength (or zero), otherwise scaled to maxLength.
    mvVector3 clampedLength(float maxLength) const {
        const double length = lengthInDouble();
        if (length <= maxLength || length == 0) return *this;
        return scaledBy(maxLength / length);
    }

    constexpr mvVector3 lerp(const mvVector3& b, float t) const { return *this * (1 - t) + b * t; }
    // Squared distance of p from the line through the origin along this (non-zero) vector.
    constexpr float lineDistanceSquared(const mvVector3& p) const {
        return cross(p).lengthSquared() / lengthSquared();
    }
    // The component of this vector along d.
    constexpr mvVector3 projectedOnto(const mvVector3& d) const { return d * (dot(d) / d.dot(d)); }

private:
    // The small operations of the physics step are defined here so that they inline there.
    double lengthInDouble() const { return std::sqrt(double(x) * x + double(y) * y + double(z) * z); }
    mvVector3 scaledBy(double factor) const { return {float(x * factor), float(y * factor), float(z * factor)}; }
};

// Vertex arrays and the translation row of mvMatrix view floats as vectors in place.
static_assert(sizeof(mvVector3) == 12 && std::is_standard_layout_v<mvVector3> &&
              std::is_trivially_copyable_v<mvVector3>);

class mvIntVector3 {
public:
    int32_t x = 0, y = 0, z = 0;

    constexpr mvIntVector3() = default;
    constexpr mvIntVector3(int32_t x, int32_t y, int32_t z) : x(x), y(y), z(z) {}
    // Truncates each component toward zero (saturating; NaN gives 0).
    explicit mvIntVector3(const mvVector3& v);

    // Lexicographic: x decides, then y, then z.
    constexpr auto operator<=>(const mvIntVector3&) const = default;
};

class mvBoundingBox {
public:
    mvVector3 min, max;

    void setZero();
    // min above max on every axis, so the first addPoint or addBox gives exactly its extent.
    mvBoundingBox& setEmpty() {
        min = {1e32f, 1e32f, 1e32f};
        max = {-1e32f, -1e32f, -1e32f};
        return *this;
    }
    // The bounds of a triangle.
    void set(const mvVector3& a, const mvVector3& b, const mvVector3& c);
    void addPoint(const mvVector3& p) {
        if (p.x > max.x) max.x = p.x;
        if (p.y > max.y) max.y = p.y;
        if (p.z > max.z) max.z = p.z;
        if (p.x < min.x) min.x = p.x;
        if (p.y < min.y) min.y = p.y;
        if (p.z < min.z) min.z = p.z;
    }
    void addBox(const mvBoundingBox& b);

    bool isPoint() const;
    // Points on the boundary are inside.
    bool contains(const mvVector3& p) const {
        return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y && min.z <= p.z && p.z <= max.z;
    }
    // Boxes that only touch intersect.
    bool intersects(const mvBoundingBox& b) const {
        return min.x <= b.max.x && b.min.x <= max.x && min.y <= b.max.y && b.min.y <= max.y && min.z <= b.max.z &&
               b.min.z <= max.z;
    }
    mvVector3 center() const { return (min + max) * 0.5f; }
    mvVector3 size() const { return max - min; }
    mvBoundingBox operator+(const mvVector3& v) const { return {min + v, max + v}; }

    // Corner k (0..7) of the collision box order: bit 0 selects max z, bit 1 max x, bit 2
    // max y; corner 0 is min, corner 7 max. BOX_EDGES and BOX_FACES index these corners.
    mvVector3 corner(int32_t index) const {
        return {(index & 2) ? max.x : min.x, (index & 4) ? max.y : min.y, (index & 1) ? max.z : min.z};
    }
};
