// The engine's 4x4 transform: 16 floats in OpenGL's load order, row vectors multiplied from
// the left, element (r, c) at 4r + c, translation in elements 12 to 14.
#pragma once

#include <type_traits>

#include "core/mvVector3.h"

class mvQuaternion;

class mvMatrix {
public:
    float m[16];

    // The identity when true, all zero (element 15 included) when false.
    explicit mvMatrix(bool identity = true) : m{} {
        if (identity) m[0] = m[5] = m[10] = m[15] = 1;
    }
    explicit mvMatrix(const mvVector3& translation);
    mvMatrix(const mvVector3& translation, const mvVector3& scale);
    // Uniform scale s on the diagonal, element 15 one.
    explicit mvMatrix(float s);
    // Rotation by angle (radians) about the normalised axis, clockwise seen from the axis tip;
    // a zero axis leaves cos(angle) on the diagonal.
    mvMatrix(float angle, const mvVector3& axis);

    // A * B transforms by A first, then by B.
    mvMatrix operator*(const mvMatrix& b) const {
        mvMatrix r(false);
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                float sum = 0;
                for (int k = 0; k < 4; ++k) sum += m[4 * row + k] * b.m[4 * k + column];
                r.m[4 * row + column] = sum;
            }
        }
        return r;
    }
    // The identity when the determinant is exactly zero.
    mvMatrix inverse() const;

    // Elements 12 to 14 viewed in place as a vector.
    mvVector3& position() { return *reinterpret_cast<mvVector3*>(&m[12]); }
    const mvVector3& position() const { return *reinterpret_cast<const mvVector3*>(&m[12]); }

    // [p 1] * M with the perspective division (w' near zero multiplies instead of dividing).
    mvVector3 transformPoint(const mvVector3& p) const {
        const float x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
        const float y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
        const float z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
        const float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
        if ((w >= 0 ? w : -w) > 0.00001f) return {x / w, y / w, z / w};
        return {x * w, y * w, z * w};
    }
    // [v] * the upper-left 3x3: no translation, no division.
    mvVector3 transformDirection(const mvVector3& v) const {
        return {v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
                v.x * m[2] + v.y * m[6] + v.z * m[10]};
    }
    // q with this matrix's rotation taken off: re-expresses an orientation in a new owner's frame.
    mvQuaternion removeRotation(const mvQuaternion& q) const;
};

static_assert(sizeof(mvMatrix) == 64 && std::is_standard_layout_v<mvMatrix> &&
              std::is_trivially_copyable_v<mvMatrix>);
