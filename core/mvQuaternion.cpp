// Quaternion construction, scaling and interpolation.
#include "core/mvQuaternion.h"

#include <cmath>

// The half angle is used because rotate() applies the quaternion on both sides of the vector.
mvQuaternion::mvQuaternion(float angle, const mvVector3& axis) {
    const mvVector3 n = axis.normalized() * std::sin(angle / 2);
    x = n.x, y = n.y, z = n.z;
    w = std::cos(angle / 2);
}

// Chooses the largest of w, x, y, z to divide by, so half turns (trace -1) stay exact.
mvQuaternion::mvQuaternion(const mvMatrix& matrix) {
    const float* m = matrix.m;
    const float trace = m[0] + m[5] + m[10] + 1;
    // For a pure rotation this sum is 4w², so w serves as divisor whenever its magnitude exceeds
    // 0.05; s is then 4|w|.
    if (trace > 0.01f) {
        const float s = 2 * std::sqrt(trace);
        *this = {(m[9] - m[6]) / s, (m[2] - m[8]) / s, (m[4] - m[1]) / s, s / 4};
    } else if (m[0] > m[5] && m[0] > m[10]) {
        // A half turn about x has diagonal 1, -1, -1, giving s = 4 and x = 1.
        const float s = 2 * std::sqrt(m[0] + 1 - m[5] - m[10]);
        *this = {s / 4, (m[4] + m[1]) / s, (m[2] + m[8]) / s, (m[9] - m[6]) / s};
    } else if (m[5] > m[10]) {
        const float s = 2 * std::sqrt(m[5] + 1 - m[0] - m[10]);
        *this = {(m[4] + m[1]) / s, s / 4, (m[9] + m[6]) / s, (m[2] - m[8]) / s};
    } else {
        const float s = 2 * std::sqrt(m[10] + 1 - m[0] - m[5]);
        *this = {(m[2] + m[8]) / s, (m[9] + m[6]) / s, s / 4, (m[4] - m[1]) / s};
    }
}

mvQuaternion mvQuaternion::scaled(float f) const {
    const float sx = f * x, sy = f * y, sz = f * z;
    // Scaling can push the vector part past unit length; w is then 0 and the result is not
    // normalised.
    const float radicand = 1 - sx * sx - sy * sy - sz * sz;
    float sw = radicand > 0 ? std::sqrt(radicand) : 0.0f;
    if (w < 0) sw = -sw;
    return {sx, sy, sz, sw};
}

mvQuaternion mvQuaternion::slerp(const mvQuaternion& b, float t) const {
    float d = dot(b);
    // q and -q are the same rotation, so flipping the sign of b's weight takes the shorter arc.
    const bool negate = d < 0;
    if (negate) d = -d;
    float wq = 1 - t, wb = t;
    // At d = 1 the sine is zero, and rounding above 1 would make acos NaN, so the linear weights
    // stay.
    if (d < 1) {
        const float angle = std::acos(d);
        const float sine = std::sin(angle);
        wq = std::sin((1 - t) * angle) / sine;
        wb = std::sin(t * angle) / sine;
    }
    if (negate) wb = -wb;
    return mvQuaternion(wq * x + wb * b.x, wq * y + wb * b.y, wq * z + wb * b.z, wq * w + wb * b.w)
        .normalized();
}
