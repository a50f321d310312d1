// Line, triangle and sphere queries.
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "core/mvGeometry.h"
#include "support/mvMathTesting.h"

namespace {

// Swapping the first two vectors flips the sign, and two parallel vectors, here (1, 2, 3) and its
// double, give 0.
TEST(Geometry, TripleProductIsTheDeterminant) {
    EXPECT_EQ(1, tripleProduct({1, 0, 0}, {0, 1, 0}, {0, 0, 1}));
    EXPECT_EQ(-1, tripleProduct({0, 1, 0}, {1, 0, 0}, {0, 0, 1}));
    EXPECT_EQ(0, tripleProduct({1, 2, 3}, {2, 4, 6}, {0, 0, 1}));
}

// The shape has a corner at the origin and sides e1 and e2. The result is the multiple of
// direction at which the line meets it: from z = 1 with direction -2 that is 0.5. Crossings behind
// the start are negative, and a miss is reported as -1. The point (0.9, 0.9) lies in the
// parallelogram but outside the triangle, as 0.9 + 0.9 is more than 1.
TEST(Geometry, LineAgainstTriangleAndParallelogram) {
    const mvVector3 e1(1, 0, 0), e2(0, 1, 0);
    const struct {
        mvVector3 start, direction;
        float triangle, parallelogram;
    } cases[] = {
        {{0.2f, 0.2f, 1}, {0, 0, -2}, 0.5f, 0.5f},
        {{0.2f, 0.2f, 1}, {0, 0, 2}, -0.5f, -0.5f},
        {{0.9f, 0.9f, 1}, {0, 0, -1}, -1, 1},
        {{0.2f, 0.2f, 1}, {1, 0, 0}, -1, -1},  // parallel
        {{1.5f, 0.2f, 1}, {0, 0, -1}, -1, -1},
        {{0.2f, -0.1f, 1}, {0, 0, -1}, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << " " << c.direction);
        EXPECT_FLOAT_EQ(c.triangle, intersectTriangle(e1, e2, c.start, c.direction));
        EXPECT_FLOAT_EQ(c.parallelogram, intersectParallelogram(e1, e2, c.start, c.direction));
    }
    // A degenerate triangle never reports a crossing.
    EXPECT_EQ(-1, intersectTriangle(e1, e1 * 2, {0.2f, 0, 1}, {0, 0, -1}));
}

// The line starts at the origin and the radius is 1. t1 is the far crossing and t2 the near one,
// in multiples of direction: a centre at z = 5 gives 6 and 4, and doubling the direction halves
// them to 3 and 2. A zero direction counts as a miss.
TEST(Geometry, LineAgainstSphere) {
    const struct {
        mvVector3 centre, direction;
        bool hit;
        float t1, t2;
    } cases[] = {
        {{0, 0, 5}, {0, 0, 1}, true, 6, 4},
        {{0, 0, 5}, {0, 0, 2}, true, 3, 2},
        {{0, 3, 5}, {0, 0, 1}, false, 0, 0},
        {{0, 0, 5}, {0, 0, 0}, false, 0, 0},
    };
    for (const auto& c : cases) {
        // The 99s must survive a miss, which shows that the outputs are written only on a hit.
        float t1 = 99, t2 = 99;
        EXPECT_EQ(c.hit, intersectSphere(c.centre, c.direction, 1, t1, t2)) << c.centre << c.direction;
        EXPECT_EQ(c.hit ? c.t1 : 99, t1);
        EXPECT_EQ(c.hit ? c.t2 : 99, t2);
    }
}

TEST(Geometry, ClosestPointInsideIsTheFootOfThePerpendicular) {
    // 7 is neither of the two flag values, so the checks prove that the call wrote the flag.
    uint8_t clamped = 7;
    // The query point is the origin, and the triangle is given as a corner relative to it plus two
    // edges. Here the foot is the corner plus 0.2 of one edge and 0.3 of the other, which is
    // inside, so the flag is 0.
    const mvVector3 p = closestPointOnTriangle({-0.2f, -0.3f, -1}, {1, 0, 0}, {0, 1, 0}, &clamped);
    EXPECT_EQ(0, clamped);
    EXPECT_TRUE(vectorNear(p, {0, 0, -1}));
    // Both edges lead away from the origin, so the nearest point is the corner itself and the flag
    // is 1. The flag pointer may be null.
    closestPointOnTriangle({1, 1, 0}, {1, 0, 0}, {0, 1, 0}, &clamped);
    EXPECT_EQ(1, clamped);
    EXPECT_TRUE(vectorNear(closestPointOnTriangle({1, 1, 0}, {1, 0, 0}, {0, 1, 0}, nullptr), {1, 1, 0}));
}

// Nearest point by dense sampling of the triangle.
float bruteForceDistanceSquared(const mvVector3& a, const mvVector3& e0, const mvVector3& e1) {
    constexpr int steps = 200;
    float best = INFINITY;
    for (int i = 0; i <= steps; ++i) {
        // Keeping i + j within steps keeps the two edge weights at a sum of 1 or less; the full
        // square would sample the parallelogram.
        for (int j = 0; i + j <= steps; ++j) {
            const mvVector3 p = a + e0 * (float(i) / steps) + e1 * (float(j) / steps);
            best = std::fmin(best, p.lengthSquared());
        }
    }
    return best;
}

TEST(Geometry, ClosestPointMatchesBruteForce) {
    std::mt19937 random(4242);
    std::uniform_real_distribution<float> unit(-2, 2);
    auto randomVector = [&] { return mvVector3(unit(random), unit(random), unit(random)); };
    for (int i = 0; i < 100; ++i) {
        const mvVector3 a = randomVector(), e0 = randomVector(), e1 = randomVector();
        uint8_t clamped = 7;
        const mvVector3 p = closestPointOnTriangle(a, e0, e1, &clamped);
        // p lies on the triangle: its coordinates along e0 and e1 are barycentric.
        const mvVector3 n = e0.cross(e1);
        // The offset from the corner, projected on the unit normal, is the distance from the
        // triangle's plane.
        EXPECT_NEAR(0, (p - a).dot(n) / n.length(), 1e-4f);
        const float brute = bruteForceDistanceSquared(a, e0, e1);
        // No sample can be nearer than the true closest point, so p may exceed the best sample
        // only by rounding.
        EXPECT_LE(p.lengthSquared(), brute + 1e-4f);
        // The sampling grid is 1/200 of an edge: its best lies within that of the true minimum.
        EXPECT_NEAR(std::sqrt(brute), p.length(), 0.05f);
        EXPECT_TRUE(clamped == 0 || clamped == 1);
    }
}

// Without an area there is no interior to hit, so the flag must be 1. In the flat case the sides
// cover x from -1 to 3 at y = 1, which makes (0, 1, 0) the nearest point.
TEST(Geometry, ClosestPointOnADegenerateTriangleIsOnItsSides) {
    const struct {
        mvVector3 a, e0, e1, nearest;
    } cases[] = {
        {{-1, 1, 0}, {2, 0, 0}, {4, 0, 0}, {0, 1, 0}},    // flat: all on one line
        {{2, 0, 0}, {0, 0, 0}, {0, 0, 0}, {2, 0, 0}},     // a single point
        {{-3, 2, 0}, {0, 0, 0}, {1, 0, 0}, {-2, 2, 0}},   // one zero edge
    };
    for (const auto& c : cases) {
        uint8_t clamped = 7;
        EXPECT_TRUE(vectorNear(closestPointOnTriangle(c.a, c.e0, c.e1, &clamped), c.nearest)) << c.a;
        EXPECT_EQ(1, clamped);
    }
}

} // namespace
