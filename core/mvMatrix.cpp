// Matrix construction, inversion and rotation removal.
#include "core/mvMatrix.h"

#include <cmath>

#include "core/mvQuaternion.h"

mvMatrix::mvMatrix(const mvVector3& translation) : mvMatrix(true) { position() = translation; }

mvMatrix::mvMatrix(const mvVector3& translation, const mvVector3& scale) : m{} {
    m[0] = scale.x, m[5] = scale.y, m[10] = scale.z, m[15] = 1;
    position() = translation;
}

mvMatrix::mvMatrix(float s) : m{} { m[0] = m[5] = m[10] = s, m[15] = 1; }

mvMatrix::mvMatrix(float angle, const mvVector3& axis) : m{} {
    const mvVector3 n = axis.normalized();
    const float x = n.x, y = n.y, z = n.z;
    const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    m[0] = c + x * x * t, m[1] = x * y * t - z * s, m[2] = x * z * t + y * s;
    m[4] = y * x * t + z * s, m[5] = c + y * y * t, m[6] = y * z * t - x * s;
    m[8] = z * x * t - y * s, m[9] = z * y * t + x * s, m[10] = c + z * z * t;
    m[15] = 1;
}

// Adjugate over determinant, in double: products of two floats are exact there, so a
// singular matrix of float entries far more often meets the exact zero test.
mvMatrix mvMatrix::inverse() const {
    double a[16];
    for (int i = 0; i < 16; ++i) a[i] = m[i];
    // 2x2 minors of rows 0-1 (s) and rows 2-3 (c).
    const double s0 = a[0] * a[5] - a[4] * a[1], s1 = a[0] * a[6] - a[4] * a[2];
    const double s2 = a[0] * a[7] - a[4] * a[3], s3 = a[1] * a[6] - a[5] * a[2];
    const double s4 = a[1] * a[7] - a[5] * a[3], s5 = a[2] * a[7] - a[6] * a[3];
    const double c5 = a[10] * a[15] - a[14] * a[11], c4 = a[9] * a[15] - a[13] * a[11];
    const double c3 = a[9] * a[14] - a[13] * a[10], c2 = a[8] * a[15] - a[12] * a[11];
    const double c1 = a[8] * a[14] - a[12] * a[10], c0 = a[8] * a[13] - a[12] * a[9];
    const double determinant = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    if (determinant == 0) return mvMatrix(true);
    const double f = 1 / determinant;
    const double r[16] = {
        (a[5] * c5 - a[6] * c4 + a[7] * c3) * f,   (-a[1] * c5 + a[2] * c4 - a[3] * c3) * f,
        (a[13] * s5 - a[14] * s4 + a[15] * s3) * f, (-a[9] * s5 + a[10] * s4 - a[11] * s3) * f,
        (-a[4] * c5 + a[6] * c2 - a[7] * c1) * f,  (a[0] * c5 - a[2] * c2 + a[3] * c1) * f,
        (-a[12] * s5 + a[14] * s2 - a[15] * s1) * f, (a[8] * s5 - a[10] * s2 + a[11] * s1) * f,
        (a[4] * c4 - a[5] * c2 + a[7] * c0) * f,   (-a[0] * c4 + a[1] * c2 - a[3] * c0) * f,
        (a[12] * s4 - a[13] * s2 + a[15] * s0) * f, (-a[8] * s4 + a[9] * s2 - a[11] * s0) * f,
        (-a[4] * c3 + a[5] * c1 - a[6] * c0) * f,  (a[0] * c3 - a[1] * c1 + a[2] * c0) * f,
        (-a[12] * s3 + a[13] * s1 - a[14] * s0) * f, (a[8] * s3 - a[9] * s1 + a[10] * s0) * f,
    };
    mvMatrix result(false);
    for (int i = 0; i < 16; ++i) result.m[i] = float(r[i]);
    return result;
}

// The matrix's rotation comes from the quaternion-from-matrix conversion, which stays exact for
// a half turn, where a trace-only formula yields a zero quaternion.
mvQuaternion mvMatrix::removeRotation(const mvQuaternion& q) const {
    return (q * mvQuaternion(*this).conjugate()).normalized();
}
