// Orientations as quaternions (x, y, z, w), w the scalar part. a * b turns by a first, then by
// b; rotate(v) equals the row vector v times toMatrix().
#pragma once

#include <cmath>
#include <type_traits>

#include "core/mvMatrix.h"
#include "core/mvVector3.h"

class mvPackedQuaternion;

class mvQuaternion {
public:
    float x, y, z, w;

    // The identity (0, 0, 0, 1) when true; w = 0 when false.
    constexpr explicit mvQuaternion(bool identity = true) : x(0), y(0), z(0), w(identity ? 1.0f : 0.0f) {}
    constexpr mvQuaternion(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
    // Rotation by angle (radians) about the normalised axis, clockwise seen from the axis tip;
    // a zero axis gives (0, 0, 0, cos(angle/2)).
    mvQuaternion(float angle, const mvVector3& axis);
    // The rotation in the upper-left 3x3 (the inverse of toMatrix, possibly negated).
    explicit mvQuaternion(const mvMatrix& m);
    // Unpacks a network record (defined with the packed forms).
    explicit mvQuaternion(const mvPackedQuaternion& packed);

    // Hamilton product.
    mvQuaternion operator*(const mvQuaternion& b) const {
        return {w * b.x + x * b.w + y * b.z - z * b.y, w * b.y + y * b.w + z * b.x - x * b.z,
                w * b.z + z * b.w + x * b.y - y * b.x, w * b.w - x * b.x - y * b.y - z * b.z};
    }
    // conjugate(b) * this.
    mvQuaternion relativeTo(const mvQuaternion& b) const { return b.conjugate() * *this; }
    // The rotation with its vector part scaled by f; w keeps its sign.
    mvQuaternion scaled(float f) const;
    mvMatrix toMatrix() const {
        mvMatrix r(true);
        r.m[0] = 1 - 2 * (y * y + z * z);
        r.m[1] = 2 * (x * y - w * z);
        r.m[2] = 2 * (x * z + w * y);
        r.m[4] = 2 * (x * y + w * z);
        r.m[5] = 1 - 2 * (x * x + z * z);
        r.m[6] = 2 * (y * z - w * x);
        r.m[8] = 2 * (x * z - w * y);
        r.m[9] = 2 * (y * z + w * x);
        r.m[10] = 1 - 2 * (x * x + y * y);
        return r;
    }
    mvMatrix toMatrix(const mvVector3& position) const {
        mvMatrix r = toMatrix();
        r.position() = position;
        return r;
    }
    // Unit length; the identity when the length is 0.00001 or less.
    mvQuaternion normalized() const {
        const double length = std::sqrt(double(x) * x + double(y) * y + double(z) * z + double(w) * w);
        if (!(length > 0.00001)) return mvQuaternion(true);
        return {float(x / length), float(y / length), float(z / length), float(w / length)};
    }
    constexpr mvQuaternion conjugate() const { return {-x, -y, -z, w}; }
    constexpr float dot(const mvQuaternion& b) const { return x * b.x + y * b.y + z * b.z + w * b.w; }
    // Along the shorter arc from this (t = 0) to b (t = 1), normalised.
    mvQuaternion slerp(const mvQuaternion& b, float t) const;
    // The vector part of conjugate(q) * (v, 0) * q. Both products are taken in full (the zero
    // terms too), so every sign and NaN comes out as the products give them.
    mvVector3 rotate(const mvVector3& v) const { return (conjugate() * mvQuaternion(v.x, v.y, v.z, 0) * *this).vector(); }
    constexpr mvVector3 vector() const { return {x, y, z}; }
};

static_assert(sizeof(mvQuaternion) == 16 && std::is_standard_layout_v<mvQuaternion> &&
              std::is_trivially_copyable_v<mvQuaternion>);
