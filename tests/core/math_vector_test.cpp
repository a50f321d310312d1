// mvVector3, mvIntVector3, mvBoundingBox and the scalar helpers.
#include <bit>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include "core/mvConstants.h"
#include "core/mvMathUtil.h"
#include "core/mvRandom.h"
#include "core/mvVector3.h"
#include "support/mvMathTesting.h"

namespace {

// Checks vector, box and scalar math against small inputs whose results can be worked out by hand,
// many of them in tables that a loop walks through. The last argument of vectorNear is the allowed
// error; it is 0 except where scaling to length 10 rounds, so a reordered calculation that changes
// the last bit can fail here. NaN and INF serve the tests of non-finite results. NaN compares
// unequal even to itself, so those results go through std::isnan. The tests share only these
// constants, and the random test seeds its generator before drawing from it.
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

TEST(Vector3, ArithmeticIsComponentWise) {
    const mvVector3 a(1, 2, 3), b(4, -5, 6);
    EXPECT_TRUE(vectorNear(a + b, {5, -3, 9}, 0));
    EXPECT_TRUE(vectorNear(a - b, {-3, 7, -3}, 0));
    EXPECT_TRUE(vectorNear(a * b, {4, -10, 18}, 0));
    EXPECT_TRUE(vectorNear(b / a, {4, -2.5f, 2}, 0));
    EXPECT_TRUE(vectorNear(a * 2, {2, 4, 6}, 0));
    EXPECT_FLOAT_EQ(12, a.dot(b));
    EXPECT_TRUE(vectorNear(VECTOR_X.cross(VECTOR_Y), VECTOR_Z, 0));
    // A factor of 2 runs past b: a + 2 * (b - a) = (1 + 6, 2 - 14, 3 + 6). Clamping the factor to
    // 1 would return b and fail.
    EXPECT_TRUE(vectorNear(a.lerp(b, 2), {7, -12, 9}, 0));
    // c goes from (1, 2, 3) to (5, -3, 9), (4, -4, 8) and then (8, -8, 16). The chained statement
    // needs += to return c itself; with a copy, the subtraction would be lost and c would end as
    // (10, -6, 18).
    mvVector3 c = a;
    (c += b) -= mvVector3(1, 1, 1);
    c *= 2;
    EXPECT_TRUE(vectorNear(c, {8, -8, 16}, 0));
    c.setZero();
    EXPECT_TRUE(c.isZero());
}

TEST(Vector3, NegationFlipsZeroSign) {
    const mvVector3 n = -mvVector3(0, 1, -2);
    // -0 == 0 is true, so only the sign bit tells a real negation from 0 - x, which gives +0.
    EXPECT_TRUE(std::signbit(n.x));
    EXPECT_EQ(-1, n.y);
    EXPECT_EQ(2, n.z);
}

TEST(Vector3, DivisionByZeroGivesIeeeResults) {
    const mvVector3 r = mvVector3(1, -1, 0) / mvVector3(0, 0, 0);
    EXPECT_EQ(INF, r.x);
    EXPECT_EQ(-INF, r.y);
    EXPECT_TRUE(std::isnan(r.z));
}

TEST(Vector3, LengthsAndDistances) {
    const mvVector3 a(3, 4, 0);
    EXPECT_EQ(5, a.length());
    EXPECT_EQ(25, a.lengthSquared());
    EXPECT_EQ(5, mvVector3(1, 1, 1).distance({4, 5, 1}));
    EXPECT_EQ(25, mvVector3(1, 1, 1).distanceSquared({4, 5, 1}));
    // Neither underflows nor overflows in the intermediate.
    EXPECT_FLOAT_EQ(1e-30f, mvVector3(1e-30f, 0, 0).length());
    // Squared as a float, 2e30 would be 4e60, beyond the float maximum of about 3.4e38, and the
    // 1e-30 above would square to 0. The length therefore can't come from a plain float sum of
    // squares.
    EXPECT_FLOAT_EQ(2e30f, mvVector3(0, 2e30f, 0).length());
}

// One input with its expected result for each scaling method. Clamping only shortens: (3, 4, 0)
// has length 5 and shrinks to length 1, while (0.3, 0.4, 0) has length 0.5 and stays as it is.
struct ScaleCase {
    mvVector3 in;
    mvVector3 normalized;
    mvVector3 withLength10;
    mvVector3 clampedTo1;
};

TEST(Vector3, ScalingHasNoToleranceAndKeepsZero) {
    const ScaleCase cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {{1e-30f, 0, 0}, {1, 0, 0}, {10, 0, 0}, {1e-30f, 0, 0}},
        {{3, 4, 0}, {0.6f, 0.8f, 0}, {6, 8, 0}, {0.6f, 0.8f, 0}},
        {{0.3f, 0.4f, 0}, {0.6f, 0.8f, 0}, {6, 8, 0}, {0.3f, 0.4f, 0}},
        {{0, -1e30f, 1e30f}, {0, -0.70710677f, 0.70710677f}, {0, -7.0710678f, 7.0710678f},
         {0, -0.70710677f, 0.70710677f}},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.in);
        EXPECT_TRUE(vectorNear(c.in.normalized(), c.normalized, 0));
        // Neighbouring floats near 7.07 are about 4.8e-7 apart, so this tolerance allows roughly
        // two rounding steps.
        EXPECT_TRUE(vectorNear(c.in.withLength(10), c.withLength10, 1e-6f));
        EXPECT_TRUE(vectorNear(c.in.clampedLength(1), c.clampedTo1, 0));
    }
}

TEST(Vector3, IsZeroTreatsNegativeZeroAsZeroAndNaNAsNot) {
    EXPECT_TRUE(mvVector3(0, -0.0f, 0).isZero());
    EXPECT_FALSE(mvVector3(NaN, 0, 0).isZero());
    // 1e-38 is below the smallest normal float, about 1.18e-38, yet it is not zero. A tolerance in
    // isZero, or flushing such values to zero, would break this.
    EXPECT_FALSE(mvVector3(0, 0, 1e-38f).isZero());
}

TEST(Vector3, NonFiniteComponentsDoNotTrap) {
    EXPECT_TRUE(mvVector3(NaN, 1, 0).normalized().isZero());  // a NaN length is not > 0
    // The length is infinite and so passes the > 0 test, but scaling infinity by it gives NaN.
    EXPECT_TRUE(std::isnan(mvVector3(INF, 0, 0).normalized().x));
    EXPECT_TRUE(std::isnan(mvVector3(0, 0, 0).lineDistanceSquared({1, 0, 0})));
    EXPECT_TRUE(mvIntVector3(0, 0, 0) == mvIntVector3(mvVector3(NaN, 0, 0)));
}

TEST(Vector3, LineDistanceAndProjection) {
    // The receiver is the direction of a line through the origin, and its length of 2 is
    // deliberately not 1. The projection must divide by the squared length: 7 * 2 / 4 = 3.5, times
    // (0, 0, 2) gives (0, 0, 7). What remains, (3, 4, 0), has the squared distance 25.
    const mvVector3 along(0, 0, 2);
    EXPECT_FLOAT_EQ(25, along.lineDistanceSquared({3, 4, 7}));
    EXPECT_TRUE(vectorNear(mvVector3(3, 4, 7).projectedOnto(along), {0, 0, 7}, 0));
}

TEST(IntVector3, TruncatesTowardZeroAndSaturates) {
    const mvIntVector3 k(mvVector3(1.7f, -1.7f, -0.2f));
    EXPECT_EQ(1, k.x);
    EXPECT_EQ(-1, k.y);
    // Rounding down would give -1 here.
    EXPECT_EQ(0, k.z);
    const mvIntVector3 big(mvVector3(1e20f, -1e20f, 3e9f));
    EXPECT_EQ(std::numeric_limits<int32_t>::max(), big.x);
    EXPECT_EQ(std::numeric_limits<int32_t>::min(), big.y);
    EXPECT_EQ(std::numeric_limits<int32_t>::max(), big.z);
}

TEST(IntVector3, OrdersLexicographically) {
    struct Case {
        mvIntVector3 a, b;
        bool less;
    };
    // The first differing component decides: in {1, 3, 0} against {1, 2, 9}, y settles it and z is
    // not consulted. Equal triples must give false, as sorted containers require of a less-than.
    const Case cases[] = {
        {{1, 2, 3}, {1, 2, 4}, true},  {{-1, 5, 5}, {0, 0, 0}, true}, {{1, 3, 0}, {1, 2, 9}, false},
        {{1, 2, 3}, {1, 2, 3}, false}, {{0, -1, 9}, {0, 0, -9}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.less, c.a < c.b) << c.a.x << "," << c.a.y << "," << c.a.z;
}

TEST(BoundingBox, EmptyBoxTakesTheFirstExtentExactly) {
    mvBoundingBox box;
    // An empty box must not already hold the origin; otherwise min would stay at (0, 0, 0) after
    // this point.
    box.setEmpty().addPoint({1, 2, 3});
    EXPECT_TRUE(box.isPoint());
    EXPECT_TRUE(vectorNear(box.min, {1, 2, 3}, 0));
    box.addPoint({-1, 5, 3});
    EXPECT_TRUE(vectorNear(box.min, {-1, 2, 3}, 0));
    EXPECT_TRUE(vectorNear(box.max, {1, 5, 3}, 0));
    EXPECT_FALSE(box.isPoint());

    mvBoundingBox other;
    other.setEmpty();
    other.addBox(box);
    EXPECT_TRUE(vectorNear(other.min, box.min, 0));
    EXPECT_TRUE(vectorNear(other.max, box.max, 0));
}

TEST(BoundingBox, SetBoundsATriangleAndMoves) {
    mvBoundingBox box;
    box.set({1, 5, -2}, {3, -1, 0}, {2, 2, 7});
    EXPECT_TRUE(vectorNear(box.min, {1, -1, -2}, 0));
    EXPECT_TRUE(vectorNear(box.max, {3, 5, 7}, 0));
    EXPECT_TRUE(vectorNear(box.center(), {2, 2, 2.5f}, 0));
    EXPECT_TRUE(vectorNear(box.size(), {2, 6, 9}, 0));
    const mvBoundingBox moved = box + mvVector3(1, 1, 1);
    EXPECT_TRUE(vectorNear(moved.min, {2, 0, -1}, 0));
    EXPECT_TRUE(vectorNear(moved.max, {4, 6, 8}, 0));
    box.setZero();
    EXPECT_TRUE(box.isPoint());
    EXPECT_TRUE(box.min.isZero());
}

TEST(BoundingBox, BoundariesCountAsInside) {
    const mvBoundingBox unit{{0, 0, 0}, {1, 1, 1}};
    EXPECT_TRUE(unit.contains({1, 1, 1}));
    EXPECT_TRUE(unit.contains({0, 0.5f, 1}));
    EXPECT_FALSE(unit.contains({0, 0.5f, 1.01f}));
    // The boxes share only the corner (1, 1, 1), and that is enough to intersect.
    EXPECT_TRUE(unit.intersects({{1, 1, 1}, {2, 2, 2}}));
    EXPECT_FALSE(unit.intersects({{1, 1, 1.01f}, {2, 2, 2}}));
    EXPECT_TRUE(unit.intersects({{-1, -1, -1}, {2, 2, 2}}));
}

TEST(BoundingBox, CornersFollowTheCollisionBoxOrder) {
    const mvBoundingBox box{{-1, -2, -3}, {1, 2, 3}};
    EXPECT_TRUE(vectorNear(box.corner(0), box.min, 0));
    EXPECT_TRUE(vectorNear(box.corner(7), box.max, 0));
    // The corner index is a bit mask in which a set bit picks max over min: bit 0 for z, bit 1 for
    // x and bit 2 for y.
    EXPECT_TRUE(vectorNear(box.corner(1), {-1, -2, 3}, 0));
    EXPECT_TRUE(vectorNear(box.corner(2), {1, -2, -3}, 0));
    EXPECT_TRUE(vectorNear(box.corner(4), {-1, 2, -3}, 0));
}

TEST(BoxTables, EdgesAreTheTwelveDistinctBoxEdges) {
    std::set<std::pair<int32_t, int32_t>> seen;
    for (const auto& edge : BOX_EDGES) {
        // Corner indexes that differ in one bit differ along one axis, so they are joined by an
        // edge. Corners 1 and 3 give 1 ^ 3 = 2, a step along x; equal ends give 0, which fails.
        EXPECT_TRUE(std::has_single_bit(uint32_t(edge[0] ^ edge[1]))) << edge[0] << "-" << edge[1];
        seen.insert({edge[0], edge[1]});
    }
    EXPECT_EQ(12u, seen.size());
}

TEST(BoxTables, FacesSpanTwoDistinctAxesFromMinOrMaxCorner) {
    for (int f = 0; f < 6; ++f) {
        const int32_t* face = BOX_FACES[f];
        EXPECT_EQ(f < 3 ? 0 : 7, face[0]);
        // Both neighbours of the first corner must lie one edge away, on different axes; with da
        // equal to db the three corners would not span a face.
        const int32_t da = face[0] ^ face[1], db = face[0] ^ face[2];
        EXPECT_TRUE(std::has_single_bit(uint32_t(da)) && std::has_single_bit(uint32_t(db)) && da != db);
    }
}

TEST(ScalarHelpers, NextPowerOfTwo) {
    // Zero and negative input give 0. Above 1 << 30 the result stays at 1 << 30, since the next
    // power, 2^31, does not fit in int32_t.
    const int32_t cases[][2] = {{1, 1},      {2, 2},          {3, 4},           {480, 512},
                                {640, 1024}, {0, 0},          {-5, 0},          {1 << 30, 1 << 30},
                                {(1 << 30) + 1, 1 << 30},     {std::numeric_limits<int32_t>::max(), 1 << 30}};
    for (const auto& c : cases) EXPECT_EQ(c[1], nextPowerOfTwo(c[0])) << c[0];
}

TEST(ScalarHelpers, SaturateToInt) {
    const struct {
        double in;
        int32_t out;
    } cases[] = {{1.9, 1},
                 {-1.9, -1},
                 {3e9, std::numeric_limits<int32_t>::max()},
                 {-3e9, std::numeric_limits<int32_t>::min()},
                 {std::numeric_limits<double>::quiet_NaN(), 0},
                 {-std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::min()}};
    for (const auto& c : cases) EXPECT_EQ(c.out, saturateToInt(c.in)) << c.in;
}

TEST(ScalarHelpers, AngleOf) {
    // Each row is x, y and the angle. Angles run on past pi instead of turning negative, so (0,
    // -1) gives 1.5 pi, where atan2 would give -pi / 2. The zero vector gives pi / 2.
    const float cases[][3] = {{1, 0, 0},        {0, 1, MV_PI / 2},      {-1, 0, MV_PI},
                              {0, -1, 1.5f * MV_PI}, {1, -1, 1.75f * MV_PI}, {0, 0, MV_PI / 2},
                              {1e-30f, 0, 0}};
    for (const auto& c : cases) EXPECT_NEAR(c[2], angleOf(c[0], c[1]), 1e-6f) << c[0] << "," << c[1];
}

TEST(ScalarHelpers, WrapAngleTakesOneStep) {
    // One full turn is added or subtracted: -4 + 6.2831855 = 2.2831855. The range excludes -pi and
    // includes pi, so -pi moves to pi while pi stays.
    const float cases[][2] = {{-4, 2.2831855f}, {3.2f, -3.0831854f}, {MV_PI, MV_PI}, {-MV_PI, MV_PI},
                              {7, 0.7168145f},  {1, 1}};
    for (const auto& c : cases) EXPECT_NEAR(c[1], wrapAngle(c[0]), 1e-6f) << c[0];
}

TEST(ScalarHelpers, SmallHelpers) {
    EXPECT_EQ(1, clampValue(5.0f, 0.0f, 1.0f));
    EXPECT_EQ(0, clampValue(-1.0f, 0.0f, 1.0f));
    EXPECT_EQ(0.5f, clampValue(0.5f, 0.0f, 1.0f));
    EXPECT_EQ(3, clampValue(7, 5, 3));  // the upper bound is tested first
    EXPECT_EQ(2.5f, lerp(0, 10, 0.25f));
    EXPECT_EQ(9, square(-3));
    EXPECT_EQ(2.5f, absValue(-2.5f));
    EXPECT_EQ(3u, maxValue(2u, 3u));
    EXPECT_EQ(-4, minValue(-4, 3));
    EXPECT_EQ(-1, signOf(-0.5f));
    EXPECT_EQ(0, signOf(0));
    EXPECT_EQ(1, signOf(7));
}

TEST(Random, IsTheSharedLinearCongruentialSequence) {
    mvSrand(1);
    // The values and their order are fixed for seed 1, so a change to the generator's arithmetic
    // fails here.
    const int32_t expected[] = {41, 18467, 6334, 26500, 19169};
    for (int32_t e : expected) EXPECT_EQ(e, mvRand());
    mvSrand(0xFFFFFFFFu);
    for (int i = 0; i < 1000; ++i) {
        const int32_t r = mvRand();
        ASSERT_TRUE(r >= 0 && r <= MV_RAND_MAX);
    }
}

} // namespace
