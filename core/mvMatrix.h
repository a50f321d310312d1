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
    explicit mvMatrix(bool identity = true);
    explicit mvMatrix(const mvVector3& translation);
    mvMatrix(const mvVector3& translation, const mvVector3& scale);
    // Uniform scale s on the diagonal, element 15 one.
    explicit mvMatrix(float s);
    // Rotation by angle (radians) about the normalised axis, clockwise seen from the axis tip;
    // a zero axis leaves cos(angle) on the diagonal.
    mvMatrix(float angle, const mvVector3& axis);

    // A * B transforms by A first, then by B.
    mvMatrix operator*(const mvMatrix& b) const;
    // The identity when the determinant is exactly zero.
    mvMatrix inverse() const;

    // Elements 12 to 14 viewed in place as a vector.
    mvVector3& position() { return *reinterpret_cast<mvVector3*>(&m[12]); }
    const mvVector3& position() const { return *reinterpret_cast<const mvVector3*>(&m[12]); }

    // [p 1] * M with the perspective division (w' near zero multiplies instead of dividing).
    mvVector3 transformPoint(const mvVector3& p) const;
    // [v] * the upper-left 3x3: no translation, no division.
    mvVector3 transformDirection(const mvVector3& v) const;
    // q with this matrix's rotation taken off: re-expresses an orientation in a new owner's frame.
    mvQuaternion removeRotation(const mvQuaternion& q) const;
};

static_assert(sizeof(mvMatrix) == 64 && std::is_standard_layout_v<mvMatrix> &&
              std::is_trivially_copyable_v<mvMatrix>);
