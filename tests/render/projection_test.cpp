// Projection arithmetic: the culling slope and the world-to-2D screen matrix.
#include <gtest/gtest.h>

#include <cmath>

#include "render/mvProjection.h"

TEST(Projection, ViewSlopeEnclosesTheCorners) {
    EXPECT_NEAR(viewSlopeFor(60, 640, 480), 0.96225f, 1e-5);
    EXPECT_NEAR(viewSlopeFor(90, 100, 100), std::sqrt(2.0f), 1e-5);
}

TEST(Projection, ScreenMatrixMapsWorldPointsToViewportCoordinates) {
    // 800 x 600, no camera: 60 degrees, far 100, view identity; 2D y runs 0..0.75.
    const float width = 800, height = 600, t = std::tan(30 * 0.017453292f);
    const mvMatrix screen = screenMatrixFor(mvMatrix(), perspectiveMatrix(60, width / height, 0.1f, 100), width, height);
    struct Case {
        mvVector3 world;
        float x, y;
    } cases[] = {
        {{0, 0, -1}, 0.5f, 0.375f},              // centre
        {{0, 0, -50}, 0.5f, 0.375f},             // depth does not move the centre
        {{0, t, -1}, 0.5f, 0.0f},                // top edge
        {{0, -2 * t, -2}, 0.5f, 0.75f},          // bottom edge
        {{t * width / height, 0, -1}, 1.0f, 0.375f}, // right edge
    };
    for (const Case& c : cases) {
        const mvVector3 p = screen.transformPoint(c.world);
        EXPECT_NEAR(p.x, c.x, 1e-5) << c.world.x << " " << c.world.y << " " << c.world.z;
        EXPECT_NEAR(p.y, c.y, 1e-5) << c.world.x << " " << c.world.y << " " << c.world.z;
    }
}

TEST(Projection, LookAtMovesTheEyeToTheOrigin) {
    // Eye at (10, 0, 0) looking along +x: the point (20, 0, 0) lies straight ahead.
    const mvMatrix view = lookAtMatrix({10, 0, 0}, {11, 0, 0}, {0, 1, 0});
    const mvVector3 ahead = view.transformPoint({20, 0, 0});
    EXPECT_NEAR(ahead.x, 0, 1e-5);
    EXPECT_NEAR(ahead.y, 0, 1e-5);
    EXPECT_NEAR(ahead.z, -10, 1e-5);
    const mvVector3 above = view.transformPoint({10, 3, 0});
    EXPECT_NEAR(above.y, 3, 1e-5);
}
