// Approximate comparisons of the math value types for tests: EXPECT_TRUE(vectorNear(a, b)).
#pragma once

#include <cmath>
#include <ostream>

#include <gtest/gtest.h>

#include "core/mvMatrix.h"
#include "core/mvQuaternion.h"
#include "core/mvVector3.h"

inline std::ostream& operator<<(std::ostream& out, const mvVector3& v) {
    return out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

inline std::ostream& operator<<(std::ostream& out, const mvQuaternion& q) {
    return out << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}

// Elements come out in storage order: a bar follows indexes 3, 7 and 11, and the closing bracket
// follows index 15.
inline std::ostream& operator<<(std::ostream& out, const mvMatrix& m) {
    out << "[";
    for (int i = 0; i < 16; ++i) out << m.m[i] << (i == 15 ? "]" : (i % 4 == 3 ? " | " : ", "));
    return out;
}

// Stops at the first component out of tolerance and names only that one. Both arrays must hold at
// least count floats.
inline ::testing::AssertionResult floatsNear(const float* a, const float* b, int count, float tolerance) {
    for (int i = 0; i < count; ++i) {
        // Written as a negated <= so that a NaN fails: every comparison with NaN is false, and a
        // plain > would let it pass. A difference equal to the tolerance still passes.
        if (!(std::fabs(a[i] - b[i]) <= tolerance)) {
            return ::testing::AssertionFailure() << "component " << i << ": " << a[i] << " vs " << b[i];
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult vectorNear(const mvVector3& a, const mvVector3& b, float tolerance = 1e-5f) {
    const float fa[] = {a.x, a.y, a.z}, fb[] = {b.x, b.y, b.z};
    // The values are appended to a success too, so a failing EXPECT_FALSE also shows them.
    return floatsNear(fa, fb, 3, tolerance) << " in " << a << " vs " << b;
}

inline ::testing::AssertionResult quaternionNear(const mvQuaternion& a, const mvQuaternion& b,
                                                 float tolerance = 1e-5f) {
    const float fa[] = {a.x, a.y, a.z, a.w}, fb[] = {b.x, b.y, b.z, b.w};
    return floatsNear(fa, fb, 4, tolerance) << " in " << a << " vs " << b;
}

// Equal up to sign: q and -q are the same rotation.
inline ::testing::AssertionResult sameRotation(const mvQuaternion& a, const mvQuaternion& b,
                                               float tolerance = 1e-5f) {
    // With a = (0, 0, 0, 1) and b = (0, 0, 0, -1) this first test fails at component 3, and the
    // negated b below then matches. When both fail, the message comes from the second test and
    // shows b with its signs flipped.
    if (quaternionNear(a, b, tolerance)) return ::testing::AssertionSuccess();
    return quaternionNear(a, mvQuaternion(-b.x, -b.y, -b.z, -b.w), tolerance);
}

inline ::testing::AssertionResult matrixNear(const mvMatrix& a, const mvMatrix& b, float tolerance = 1e-5f) {
    return floatsNear(a.m, b.m, 16, tolerance) << " in " << a << " vs " << b;
}
