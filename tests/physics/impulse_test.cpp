// The contact impulse: the mended form against the literal one, friction for slides whose
// components cancel, and the normals whose components sum to 0.
#include <cmath>

#include <gtest/gtest.h>

#include "support/mvMathTesting.h"
#include "physics/mvContactImpulse.h"

namespace {

// A power of two, so dividing by it adds no rounding error of its own.
constexpr float H = 1.0f / 512;

// A ball of radius 0.5 and mass 1 (inertia of a unit box: 1/6 on each axis).
mvImpulseBody ball() { return {mvQuaternion(), mvVector3(1, 1, 1) * (2.0f / 12), mvVector3(1, 1, 1)}; }

// Runs the same contacts through both forms; the mended one is what a call without a form argument
// gets. The rows take pushes straight on, sliding and on a slanted normal.
TEST(ContactImpulse, MendedAndLiteralAgreeOnAxisAlignedRows) {
    const mvImpulseBody body = ball();
    struct Row {
        mvVector3 n, vrel, rA;
        bool axisAligned;
    } rows[] = {
        {{0, 1, 0}, {0, -3, 0}, {0, -0.5f, 0}, true},
        {{0, 1, 0}, {2, -3, 0}, {0, -0.5f, 0}, true},     // sliding along x
        {{1, 0, 0}, {-1, 0, 0.5f}, {-0.5f, 0, 0}, true},  // a wall, sliding along z
        {{0, 0, -1}, {0, 1, 2}, {0, 0, 0.5f}, true},
        {{0.6f, 0.8f, 0}, {0, -1, 0}, {-0.3f, -0.4f, 0}, false},  // a slanted normal: J agrees
    };
    for (const Row& row : rows) {
        const mvContactImpulse mended = contactImpulse(row.n, row.vrel, row.rA, body, {}, nullptr, 0.02f, H);
        const mvContactImpulse literal =
            contactImpulse(row.n, row.vrel, row.rA, body, {}, nullptr, 0.02f, H, mvImpulseForm::Literal);
        // The tolerance is relative because magnitudes grow with 1 / H: at 1000 it allows 0.1.
        EXPECT_NEAR(mended.magnitude, literal.magnitude, 1e-4f * literal.magnitude) << row.n;
        // On the slanted normal only the magnitudes are held to agree, not the direction or length
        // of the whole push.
        if (row.axisAligned) {
            EXPECT_TRUE(vectorNear(mended.push, literal.push, 1e-4f * literal.push.length())) << row.n;
        }
    }
    // With a rigid other body too.
    const mvImpulseBody other = ball();
    // The contact lies 0.5 below the first body's centre and 0.5 above the other's, with the
    // normal pointing from the other body to the first.
    const mvContactImpulse mended =
        contactImpulse({0, 1, 0}, {1, -2, 0}, {0, -0.5f, 0}, body, {0, 0.5f, 0}, &other, 0.04f, H);
    const mvContactImpulse literal = contactImpulse({0, 1, 0}, {1, -2, 0}, {0, -0.5f, 0}, body, {0, 0.5f, 0}, &other,
                                                    0.04f, H, mvImpulseForm::Literal);
    EXPECT_NEAR(mended.magnitude, literal.magnitude, 1e-4f * literal.magnitude);
}

TEST(ContactImpulse, SlidesWhoseComponentsCancelStillFeelFriction) {
    const mvImpulseBody body = ball();
    const mvVector3 n(0, 1, 0), rA(0, -0.5f, 0);
    // The length of the slide (1, 0, -1), so both calls have the same slip speed and the same
    // approach speed of 1 and differ only in the slide's direction.
    const float speed = std::sqrt(2.0f);
    const mvContactImpulse diagonal =
        contactImpulse(n, {1, -1, -1}, rA, body, {}, nullptr, 0.02f, H);  // slide (1, 0, -1)
    const mvContactImpulse straight = contactImpulse(n, {speed, -1, 0}, rA, body, {}, nullptr, 0.02f, H);
    EXPECT_FLOAT_EQ(diagonal.friction, straight.friction);
    EXPECT_GT(diagonal.friction, 0);
    // Taking n times the magnitude off the push leaves its sideways part. Only lengths are
    // compared, since the two slides point 45 degrees apart.
    EXPECT_NEAR((diagonal.push - n * diagonal.magnitude).length(), (straight.push - n * straight.magnitude).length(),
                1e-3f);
    // The literal form loses the friction of the diagonal slide.
    const mvContactImpulse literal =
        contactImpulse(n, {1, -1, -1}, rA, body, {}, nullptr, 0.02f, H, mvImpulseForm::Literal);
    EXPECT_EQ(literal.friction, 0);
}

TEST(ContactImpulse, NormalWhoseComponentsSumToZeroPushes) {
    const mvImpulseBody body = ball();
    const mvVector3 n = mvVector3(-1, 1, 0).normalized();  // a 45 degree ramp facing -x
    // Straight below the centre along the normal, so a push along n has no lever arm and turns
    // nothing.
    const mvVector3 rA = n * -0.5f;
    const mvContactImpulse mended = contactImpulse(n, {0, -1, 0}, rA, body, {}, nullptr, 0.02f, H);
    EXPECT_GT(mended.magnitude, 0);
    EXPECT_GT(mended.push.dot(n), 0);
    const mvContactImpulse literal =
        contactImpulse(n, {0, -1, 0}, rA, body, {}, nullptr, 0.02f, H, mvImpulseForm::Literal);
    EXPECT_EQ(literal.magnitude, 0);
}

TEST(ContactImpulse, UnusableInertiaTakesNoAngularPart) {
    mvImpulseBody body = ball();
    body.inertia = {0, 0, 0};
    // The contact is 0.3 off the centre along x, so rA x n is (0, 0, 0.3): an angular part, if one
    // were taken, would show in the magnitude.
    const mvContactImpulse result = contactImpulse({0, 1, 0}, {1, -2, 0}, {0.3f, -0.5f, 0}, body, {}, nullptr, 0.02f, H);
    EXPECT_TRUE(std::isfinite(result.magnitude));
    // 2.02 is the approach speed of 2 plus the 0.02 passed in; with mass 1 the result is about
    // 1137.66.
    EXPECT_NEAR(result.magnitude, 1.1f * 2.02f / H, 1e-2f);
    // Each axis is divided on its own: 1 / 2 gives 0.5, while the zero and NaN axes give 0 instead
    // of infinity or NaN.
    EXPECT_TRUE(vectorNear(divideByInertia({1, 2, 3}, {2, 0, std::nanf("")}), {0.5f, 0, 0}));
}

TEST(ContactImpulse, LockedAxesKeepTheMendedPushFinite) {
    mvImpulseBody body = ball();
    // Two such values multiplied give 1e40, beyond the float range, so a product of them would
    // turn infinite.
    body.axisMass = {1e20f, 1e20f, 1e20f};
    body.inertia = {1e20f, 1e20f, 1e20f};
    const mvContactImpulse result = contactImpulse({0, 1, 0}, {0, -1, 0}, {0, -0.5f, 0}, body, {}, nullptr, 0.02f, H);
    EXPECT_TRUE(std::isfinite(result.magnitude));
    // Finite is not enough: a result that vanished to 0 would let the body sink in unopposed.
    EXPECT_GT(result.magnitude, 0);
}

} // namespace
