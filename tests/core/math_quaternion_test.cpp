// mvQuaternion: products, rotation sense, conversions to and from matrices, interpolation and
// the packed network forms.
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/mvConstants.h"
#include "core/mvMathUtil.h"
#include "core/mvPacked.h"
#include "core/mvQuaternion.h"
#include "support/mvMathTesting.h"

namespace {

TEST(Quaternion, ConstructorsAndProducts) {
    EXPECT_TRUE(quaternionNear(mvQuaternion(), QUATERNION_IDENTITY, 0));
    // Passing false gives four zeros, which is no rotation, unlike the default constructor's
    // identity.
    EXPECT_TRUE(quaternionNear(mvQuaternion(false), {0, 0, 0, 0}, 0));
    EXPECT_TRUE(quaternionNear(mvQuaternion(0, 0, 1, 0) * mvQuaternion(0, 0, 1, 0), {0, 0, 0, -1}, 0));
    // Fixes the order of the factors as well as the formula: x is 4*5 + 1*8 + 2*7 - 3*6 = 24, and
    // swapping the factors would change the sign of the last two terms.
    EXPECT_TRUE(quaternionNear(mvQuaternion(1, 2, 3, 4) * mvQuaternion(5, 6, 7, 8), {24, 48, 48, -6}, 0));
    // A zero axis keeps only the scalar part.
    EXPECT_TRUE(quaternionNear(mvQuaternion(1.0f, VECTOR_ZERO), {0, 0, 0, std::cos(0.5f)}, 0));
    // The axis of length 2 is normalized first, and the angle is halved: sin(0.15) and cos(0.15)
    // for 0.3.
    const mvQuaternion q(0.3f, mvVector3(0, 2, 0));
    EXPECT_TRUE(quaternionNear(q, {0, std::sin(0.15f), 0, std::cos(0.15f)}));
    EXPECT_TRUE(vectorNear(q.vector(), {0, std::sin(0.15f), 0}));
}

TEST(Quaternion, RotatesClockwiseSeenFromTheAxisTip) {
    const struct {
        mvVector3 axis, in, out;
    } cases[] = {
        {VECTOR_Z, VECTOR_X, VECTOR_NEG_Y},
        {VECTOR_Z, VECTOR_Y, VECTOR_X},
        {VECTOR_Y, VECTOR_NEG_Z, VECTOR_X},
        {VECTOR_X, VECTOR_NEG_Z, VECTOR_NEG_Y},
    };
    for (const auto& c : cases) {
        const mvQuaternion q(MV_PI / 2, c.axis);
        EXPECT_TRUE(vectorNear(q.rotate(c.in), c.out)) << c.axis << " " << c.in;
        // The matrix built from the same angle and axis must turn the same way, as code that mixes
        // the two forms relies on one sense of rotation.
        EXPECT_TRUE(vectorNear(mvMatrix(MV_PI / 2, c.axis).transformDirection(c.in), c.out));
    }
}

// Zero, too short (1e-6) and NaN input all give the identity, so the result can be used as a
// rotation without a check. In the last case the length is the square root of 30, and 1 divided by
// it is 0.18257418.
TEST(Quaternion, NormalizedFallsBackToIdentity) {
    EXPECT_TRUE(quaternionNear(mvQuaternion(0, 0, 0, 0).normalized(), QUATERNION_IDENTITY, 0));
    EXPECT_TRUE(quaternionNear(mvQuaternion(1e-6f, 0, 0, 0).normalized(), QUATERNION_IDENTITY, 0));
    EXPECT_TRUE(quaternionNear(mvQuaternion(NAN, 0, 0, 1).normalized(), QUATERNION_IDENTITY, 0));
    EXPECT_TRUE(quaternionNear(mvQuaternion(1, 2, 3, 4).normalized(),
                               {0.18257418f, 0.36514837f, 0.5477226f, 0.73029673f}, 0));
}

// The first three have w = 0, so the matrix trace gives nothing to divide by and the conversion
// must start from the largest diagonal element. Each axis takes that role once.
TEST(Quaternion, FromMatrixInvertsHalfTurns) {
    const mvQuaternion cases[] = {{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}};
    for (const mvQuaternion& q : cases) {
        EXPECT_TRUE(quaternionNear(mvQuaternion(q.toMatrix()), q, 0)) << q;
    }
}

TEST(Quaternion, ToMatrixWithPosition) {
    const mvMatrix m = mvQuaternion(0.5f, VECTOR_Y).toMatrix({1, 2, 3});
    EXPECT_TRUE(vectorNear(m.position(), {1, 2, 3}, 0));
    // The left factor applies first, so the second matrix takes the position away after the turn
    // and leaves the pure rotation.
    EXPECT_TRUE(matrixNear(m * mvMatrix(-m.position()), mvMatrix(0.5f, VECTOR_Y)));
}

TEST(Quaternion, SlerpTakesTheShorterArc) {
    const mvQuaternion q = mvQuaternion(0.7f, mvVector3(1, 2, 3));
    // All four signs flipped is the same rotation with an opposite dot product. Blending without a
    // sign change would pass through zero at t = 0.5, and even at t = 1 the result must have q's
    // signs.
    const mvQuaternion negated(-q.x, -q.y, -q.z, -q.w);
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        EXPECT_TRUE(quaternionNear(q.slerp(q, t), q)) << t;
        EXPECT_TRUE(quaternionNear(q.slerp(negated, t), q)) << t;
    }
    // Both turn about the same axis, so halfway between 0.2 and 1.0 is simply 0.6.
    const mvQuaternion a(0.2f, VECTOR_Z), b(1.0f, VECTOR_Z);
    EXPECT_TRUE(quaternionNear(a.slerp(b, 0.5f), mvQuaternion(0.6f, VECTOR_Z)));
    EXPECT_TRUE(quaternionNear(a.slerp(b, 0), a));
    EXPECT_TRUE(quaternionNear(a.slerp(b, 1), b));
}

// The vector part is scaled and w is rebuilt from unit length: 0.6 becomes 0.3, and w becomes
// -sqrt(1 - 0.09), with the old sign.
TEST(Quaternion, ScaledKeepsTheSignOfW) {
    const mvQuaternion negative(0.6f, 0, 0, -0.8f);
    const mvQuaternion half = negative.scaled(0.5f);
    EXPECT_FLOAT_EQ(0.3f, half.x);
    EXPECT_FLOAT_EQ(-std::sqrt(1 - 0.09f), half.w);
    // Three squares of 0.9 sum to 2.43, which leaves 1 - 2.43 below zero, so w must be 0 and not
    // the NaN of a negative root.
    EXPECT_EQ(0, mvQuaternion(0.9f, 0.9f, 0.9f, 0.1f).scaled(1).w);
}

TEST(Quaternion, RelativeToAndConjugate) {
    const mvQuaternion a(0.4f, VECTOR_X), b(1.1f, mvVector3(0, 1, 1));
    // Since the left factor turns first, this takes a off the front of a * b and leaves b.
    EXPECT_TRUE(quaternionNear((a * b).relativeTo(a), b));
    EXPECT_TRUE(quaternionNear(a * a.conjugate(), QUATERNION_IDENTITY));
    EXPECT_FLOAT_EQ(1, a.dot(a));
}

// Property tests over random rotations (fixed seed).
class QuaternionProperties : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so every one starts from this seed
    // and does not depend on which others ran.
    std::mt19937 random{12345};
    std::uniform_real_distribution<float> unit{-1, 1};

    // Values in braces are evaluated left to right, so x, y and z take the random numbers in that
    // order.
    mvVector3 randomVector() { return {unit(random), unit(random), unit(random)}; }
    // Angles reach 4 radians either way, past a half turn, so rotations with a negative w are
    // covered too.
    mvQuaternion randomRotation() { return mvQuaternion(unit(random) * 4, randomVector()); }
};

TEST_F(QuaternionProperties, ProductMatchesMatrixProduct) {
    for (int i = 0; i < 200; ++i) {
        const mvQuaternion a = randomRotation(), b = randomRotation();
        EXPECT_TRUE(matrixNear((a * b).toMatrix(), a.toMatrix() * b.toMatrix(), 2e-6f));
    }
}

TEST_F(QuaternionProperties, RotateMatchesMatrixAndComposes) {
    for (int i = 0; i < 200; ++i) {
        const mvQuaternion a = randomRotation(), b = randomRotation();
        const mvVector3 v = randomVector();
        EXPECT_TRUE(vectorNear(a.rotate(v), a.toMatrix().transformDirection(v), 2e-6f));
        // The product a * b must turn by a first and then by b, the same order as in the matrix
        // product.
        EXPECT_TRUE(vectorNear((a * b).rotate(v), b.rotate(a.rotate(v)), 2e-6f));
    }
}

TEST_F(QuaternionProperties, AngleAxisMatchesMatrixAndSurvivesTheRoundTrip) {
    for (int i = 0; i < 200; ++i) {
        // Up to 6 radians either way, close to a full turn of about 6.28.
        const float angle = unit(random) * 6;
        const mvVector3 axis = randomVector();
        const mvQuaternion q(angle, axis);
        EXPECT_TRUE(matrixNear(q.toMatrix(), mvMatrix(angle, axis), 2e-6f));
        // Small traces divide by a small s: float rounding of the matrix grows a little.
        EXPECT_TRUE(sameRotation(mvQuaternion(q.toMatrix()), q, 3e-5f));
    }
}

// Components are multiplied by 32760 and the fraction is dropped: 0.99999 gives 32759.67 and is
// stored as 32759, where rounding would give 32760. Unpacking divides by the same number, so 32760
// comes back as exactly 1.
TEST(PackedQuaternion, TruncatesTowardZero) {
    const mvPackedQuaternion p(mvQuaternion(0.5f, -0.5f, 0.99999f, -1));
    EXPECT_EQ(16380, p.x);
    EXPECT_EQ(-16380, p.y);
    EXPECT_EQ(32759, p.z);
    EXPECT_EQ(-32760, p.w);
    EXPECT_EQ(0, mvPackedQuaternion(mvQuaternion(0.00001f, 0, 0, 1)).x);
    mvPackedQuaternion stored;
    stored.x = 32760, stored.y = -16380;
    const mvQuaternion q(stored);
    EXPECT_EQ(1.0f, q.x);
    EXPECT_EQ(-0.5f, q.y);
}

// 2 * 32760 = 65520 does not fit in 16 bits and would wrap. The limits are symmetric, -32767 and
// not -32768, and NaN becomes 0.
TEST(PackedQuaternion, OutOfRangeComponentsSaturate) {
    const mvPackedQuaternion p(mvQuaternion(2, -2, NAN, 1e30f));
    EXPECT_EQ(32767, p.x);
    EXPECT_EQ(-32767, p.y);
    EXPECT_EQ(0, p.z);
    EXPECT_EQ(32767, p.w);
}

TEST(PackedVector3, PacksWithTheSharedRange) {
    // Each component is divided by the range before packing: 3 / 10 * 32760 = 9828, and 0.1 gives
    // 327.6, cut to 327. The range is not stored, so the reader must pass the same one.
    const mvPackedVector3 p(mvVector3(3, -7, 0.1f), 10);
    EXPECT_EQ(9828, p.x);
    EXPECT_EQ(-22932, p.y);
    EXPECT_EQ(327, p.z);
    mvPackedVector3 stored;
    stored.x = 32760, stored.y = -32760, stored.z = 16380;
    EXPECT_TRUE(vectorNear(mvVector3(stored, 50), {50, -50, 25}, 1e-4f));
    // A component just over the range is not cut to 32760: 11 / 10 * 32760 = 36036 is over the
    // 16-bit maximum, so 32767 is stored.
    const mvPackedVector3 beyond(mvVector3(11, -1e9f, 5), 10);
    EXPECT_EQ(32767, beyond.x);
    EXPECT_EQ(-32767, beyond.y);
    // With a range of 0, components other than zero go to the limit of their own sign, while 0 / 0
    // must give 0.
    const mvPackedVector3 noRange(mvVector3(1, 0, -1), 0);
    EXPECT_EQ(32767, noRange.x);
    EXPECT_EQ(0, noRange.y);
    EXPECT_EQ(-32767, noRange.z);
}

TEST(PackedForms, WireFormatIsLittleEndian) {
    std::vector<uint8_t> bytes;
    mvByteWriter out(bytes);
    mvPackedQuaternion(mvQuaternion(0.5f, -0.5f, 0, 1)).write(out);
    mvPackedVector3(mvVector3(1, 0, 0), 1).write(out);
    // Low byte first: 16380 is 0x3FFC, written FC 3F, and -16380 is 0xC004, written 04 C0. The
    // quaternion takes 8 bytes and the vector 6, with nothing between them.
    const std::vector<uint8_t> expected = {0xFC, 0x3F, 0x04, 0xC0, 0, 0, 0xF8, 0x7F,
                                           0xF8, 0x7F, 0, 0, 0, 0};
    EXPECT_EQ(expected, bytes);

    // The bytes carry no type marks, so reads must follow the order of the writes.
    mvByteReader in(bytes);
    mvPackedQuaternion q;
    mvPackedVector3 v;
    EXPECT_TRUE(q.read(in));
    EXPECT_TRUE(v.read(in));
    EXPECT_EQ(-16380, q.y);
    EXPECT_EQ(32760, v.x);
    EXPECT_FALSE(v.read(in));  // nothing left: fails with zeros
    EXPECT_EQ(0, v.x);
}

} // namespace
