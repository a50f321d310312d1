// mvMatrix: constructors, products, inversion, point transforms and removeRotation.
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "core/mvConstants.h"
#include "core/mvMathUtil.h"
#include "core/mvMatrix.h"
#include "core/mvQuaternion.h"
#include "support/mvMathTesting.h"

namespace {

// Fills m in storage order, four values to a row, so the translation is elements 12 to 14.
// Elements left out stay 0, and more than 16 would run past the array.
mvMatrix fromElements(std::initializer_list<float> elements) {
    mvMatrix r(false);
    int i = 0;
    for (float e : elements) r.m[i++] = e;
    return r;
}

TEST(Matrix, Constructors) {
    const mvMatrix identity(true), zero(false);
    for (int i = 0; i < 16; ++i) {
        // Multiples of 5 (0, 5, 10 and 15) are the diagonal of the 4 by 4 matrix.
        EXPECT_EQ(i % 5 == 0 ? 1 : 0, identity.m[i]) << i;
        EXPECT_EQ(0, zero.m[i]) << i;
    }
    EXPECT_TRUE(matrixNear(mvMatrix(), identity, 0));
    EXPECT_TRUE(matrixNear(mvMatrix(mvVector3(1, 2, 3)),
                           fromElements({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}), 0));
    EXPECT_TRUE(matrixNear(mvMatrix(mvVector3(1, 2, 3), mvVector3(4, 5, 6)),
                           fromElements({4, 0, 0, 0, 0, 5, 0, 0, 0, 0, 6, 0, 1, 2, 3, 1}), 0));
    // A single number scales the three axes but leaves element 15 at 1; scaling that too would
    // cancel out when a point is divided by w.
    EXPECT_TRUE(matrixNear(mvMatrix(2.0f), fromElements({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}), 0));
}

TEST(Matrix, RotationTurnsClockwiseSeenFromTheAxisTip) {
    const mvMatrix r(MV_PI / 2, VECTOR_Z);
    EXPECT_TRUE(vectorNear(r.transformPoint(VECTOR_X), VECTOR_NEG_Y));
    // Needs a small tolerance because the cosine of a rounded quarter turn is not exactly 0.
    EXPECT_TRUE(matrixNear(r, fromElements({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), 1e-7f));
}

// With a zero axis every term that contains the axis drops out, which leaves the cosine. The
// quaternion route differs: its vector part is 0, so normalizing cos(0.4) gives 1 and the matrix
// is the identity.
TEST(Matrix, ZeroAxisLeavesCosineOnTheDiagonal) {
    const float c = std::cos(0.8f);
    EXPECT_TRUE(matrixNear(mvMatrix(0.8f, VECTOR_ZERO),
                           fromElements({c, 0, 0, 0, 0, c, 0, 0, 0, 0, c, 0, 0, 0, 0, 1}), 0));
    EXPECT_TRUE(matrixNear(mvQuaternion(0.8f, VECTOR_ZERO).normalized().toMatrix(), mvMatrix(true), 0));
}

TEST(Matrix, ProductAppliesTheLeftFactorFirst) {
    const mvMatrix translate(mvVector3(1, 2, 3)), rotate(MV_PI / 2, VECTOR_Z);
    // (1, 0, 0) moves to (2, 2, 3), then turns to (2, -2, 3).
    EXPECT_TRUE(vectorNear((translate * rotate).transformPoint(VECTOR_X), {2, -2, 3}, 1e-6f));
    // In the other order (1, 0, 0) turns to (0, -1, 0) first and then moves to (1, 1, 3).
    EXPECT_TRUE(vectorNear((rotate * translate).transformPoint(VECTOR_X), {1, 1, 3}, 1e-6f));
}

TEST(Matrix, InverseOfASingularMatrixIsTheIdentity) {
    // The second row is twice the first, so the determinant is 0. A caller cannot tell this
    // fallback from the true inverse of an identity matrix.
    const mvMatrix singular = fromElements({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 5, 3, 0, 1, 1});
    EXPECT_TRUE(matrixNear(singular.inverse(), mvMatrix(true), 0));
    EXPECT_TRUE(matrixNear(mvMatrix(false).inverse(), mvMatrix(true), 0));
}

TEST(Matrix, InverseHandlesProjectiveMatrices) {
    // Element 11 is 1 and element 15 is 0, so a shortcut that assumes a last column of 0, 0, 0, 1
    // would give a wrong inverse.
    const mvMatrix projective = fromElements({1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 1, 0, 0, 4, 0});
    EXPECT_TRUE(matrixNear(projective.inverse() * projective, mvMatrix(true), 1e-6f));
}

TEST(Matrix, InverseOfRandomMatricesTimesTheMatrixIsTheIdentity) {
    std::mt19937 random(777);
    std::uniform_real_distribution<float> unit(-1, 1);
    for (int i = 0; i < 200; ++i) {
        mvMatrix a(false);
        for (float& e : a.m) e = unit(random);
        for (int d = 0; d < 16; d += 5) a.m[d] += 2;  // keep the condition number modest
        // Both orders are checked, since rounding affects the two products differently.
        EXPECT_TRUE(matrixNear(a.inverse() * a, mvMatrix(true), 1e-5f));
        EXPECT_TRUE(matrixNear(a * a.inverse(), mvMatrix(true), 1e-5f));
    }
}

TEST(Matrix, TransformPointDividesByW) {
    mvMatrix scaledW(true);
    // A w of 2 halves the point, (1, 1, 1) to 0.5 each.
    scaledW.m[15] = 2;
    EXPECT_TRUE(vectorNear(scaledW.transformPoint(VECTOR_ONE), {0.5f, 0.5f, 0.5f}, 0));
    EXPECT_TRUE(vectorNear(mvMatrix(mvVector3(1, 2, 3)).transformPoint(VECTOR_ONE), {2, 3, 4}, 0));
    // With w = 0 the result must be the zero vector, not infinities from the division.
    mvMatrix zeroW(true);
    zeroW.m[15] = 0;
    EXPECT_TRUE(vectorNear(zeroW.transformPoint(VECTOR_ONE), {0, 0, 0}, 0));
}

TEST(Matrix, TransformDirectionIgnoresTranslationAndColumnThree) {
    // The first component is 1 + 4 + 7 = 12. The 9s in the last column and the 50, 60, 70
    // translation are there to spoil the sum if they are used.
    mvMatrix m = fromElements({1, 2, 3, 9, 4, 5, 6, 9, 7, 8, 9, 9, 50, 60, 70, 9});
    EXPECT_TRUE(vectorNear(m.transformDirection({1, 1, 1}), {12, 15, 18}, 0));
}

TEST(Matrix, PositionIsAViewOfTheTranslation) {
    mvMatrix m(true);
    // position() gives access to elements 12 to 14 in place, so writes must show in both
    // directions.
    m.position() = {4, 5, 6};
    EXPECT_EQ(4, m.m[12]);
    EXPECT_EQ(6, m.m[14]);
    m.m[13] = 9;
    EXPECT_EQ(9, m.position().y);
}

// The half turns matter most: the rotation part then has a trace of -1 and the matching quaternion
// has w = 0, so a conversion that divides by w would break.
TEST(Matrix, RemoveRotationUndoesTheOwnerRotation) {
    const mvQuaternion q(0.9f, mvVector3(1, 1, 0));
    const struct {
        float angle;
        mvVector3 axis;
    } owners[] = {{0.3f, VECTOR_Y}, {2.0f, mvVector3(1, 2, 3)}, {MV_PI, VECTOR_Y}, {MV_PI, VECTOR_X},
                  {MV_PI, mvVector3(1, 1, 1)}, {0, VECTOR_Z}};
    for (const auto& o : owners) {
        const mvQuaternion owner(o.angle, o.axis);
        const mvMatrix ownerMatrix = owner.toMatrix({5, 6, 7});
        // An orientation composed with the owner's comes back unchanged.
        EXPECT_TRUE(sameRotation(ownerMatrix.removeRotation(q * owner), q, 1e-5f)) << o.angle << o.axis;
        // Removing the owner's rotation from itself must leave no rotation.
        const mvQuaternion r = ownerMatrix.removeRotation(owner);
        EXPECT_TRUE(sameRotation(r, QUATERNION_IDENTITY, 1e-5f)) << o.angle << o.axis;
    }
}

} // namespace
