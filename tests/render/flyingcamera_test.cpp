// Flying camera: key movement, mouse look and script members.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "render/mvFlyingCamera.h"
#include "script/mvValueFactory.h"
#include "script/mvVariant.h"

namespace {

// Moves a flying camera with key and mouse events and checks its position, look-at point and up
// vector, then reaches its members by name as a script does. Held keys act only when update runs
// with a time step, while mouse moves turn the camera at once. Both build up from call to call, so
// the table loops reset the state before each case.
void expectVector(const mvVector3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-4);
    EXPECT_NEAR(v.y, y, 1e-4);
    EXPECT_NEAR(v.z, z, 1e-4);
}

class FlyingCameraTest : public ::testing::Test {
protected:
    // The camera has no owner, so each test gives up its own reference.
    void TearDown() override { camera->release(); }
    mvFlyingCamera* camera = new mvFlyingCamera(nullptr);
};

} // namespace

TEST_F(FlyingCameraTest, StartsAtTheOriginLookingDownZ) {
    expectVector(camera->getPosition(), 0, 0, 0);
    expectVector(camera->getLookAt(), 0, 0, -1);
    expectVector(camera->getUp(), 0, 1, 0);
    EXPECT_EQ(camera->getFov(), 60);
    EXPECT_EQ(camera->getDistance(), 100);
}

TEST_F(FlyingCameraTest, KeysMoveAlongTheLocalAxes) {
    // Letter codes follow on from KEY_A in alphabetical order.
    const int32_t W = KEY_A + ('W' - 'A');
    struct Case {
        std::initializer_list<int32_t> held;
        mvVector3 moved;
    } cases[] = {
        {{W}, {0, 0, -5}},
        {{W, KEY_SHIFT}, {0, 0, -20}},
        {{KEY_UP, W}, {0, 0, -5}},           // one row moves once
        {{KEY_LEFT, KEY_RIGHT}, {0, 0, 0}},  // opposite rows cancel
        {{KEY_DOWN}, {0, 0, 5}},
        {{KEY_A + ('D' - 'A')}, {5, 0, 0}},
    };
    for (const Case& c : cases) {
        camera->position = {0, 0, 0};
        // Dropping the focus lets go of the keys held by the previous case, which never sends a
        // key-up.
        camera->setFocus(false);
        for (int32_t key : c.held) camera->keyDown(key);
        // Half a second moves 5 units, so the default speed is 10 per second; shift makes it four
        // times as fast.
        ASSERT_TRUE(camera->update(0.5f));
        expectVector(camera->position, c.moved.x, c.moved.y, c.moved.z);
    }
    // The module matrix follows, so children move with the camera.
    EXPECT_NEAR(camera->matrix().m[12], 5, 1e-5);

    // Turned a quarter to the right, W moves along +x.
    camera->position = {0, 0, 0};
    camera->setFocus(false);
    // The view turns by twice the mouse angle, so pi/4 gives a quarter turn.
    camera->mouseMove(3.14159265f / 4, 0);
    camera->keyDown(W);
    camera->update(0.5f);
    expectVector(camera->position, 5, 0, 0);
}

TEST_F(FlyingCameraTest, MouseTurnsYawAboutTheWorldAndPitchAboutTheCamera) {
    const float eighth = 3.14159265f / 8;
    struct Case {
        float dx1, dy1, dx2, dy2;
        mvVector3 lookAt, up;
    } cases[] = {
        {eighth, 0, 0, 0, {0.7071f, 0, -0.7071f}, {0, 1, 0}},
        {0, eighth, 0, 0, {0, -0.7071f, -0.7071f}, {0, 0.7071f, -0.7071f}},
        {2 * eighth, 0, 0, eighth, {0.7071f, -0.7071f, 0}, {0.7071f, 0.7071f, 0}},
    };
    for (const Case& c : cases) {
        camera->orientation = mvQuaternion();
        camera->mouseMove(c.dx1, c.dy1);
        // In the last case the camera already looks along +x. Pitch about the world's x axis would
        // leave that direction alone; pitch about the camera's own axis lowers it by 45 degrees.
        camera->mouseMove(c.dx2, c.dy2);
        expectVector(camera->getLookAt(), c.lookAt.x, c.lookAt.y, c.lookAt.z);
        expectVector(camera->getUp(), c.up.x, c.up.y, c.up.z);
    }
}

TEST_F(FlyingCameraTest, ScriptMembers) {
    mvVariant* n[3] = {makeVFloat(1), makeVFloat(2), makeVFloat(3)};
    // Both calls return null, so only the position shows which one was accepted.
    EXPECT_EQ(camera->callMethod("setPosition", nullptr, {n[0], n[1]}), nullptr); // not a member
    expectVector(camera->position, 0, 0, 0);
    EXPECT_EQ(camera->callMethod("setPosition", nullptr, {n[0], n[1], n[2]}), nullptr);
    expectVector(camera->position, 1, 2, 3);
    for (mvVariant* v : n) v->release();

    mvVariant* speed = camera->callMethod("speed", nullptr, mvNoArgs);
    ASSERT_NE(speed, nullptr);
    // The returned value is tied to the field, so setting it changes the camera's speed.
    speed->setFloat(25);
    EXPECT_EQ(camera->speed, 25);
    speed->release();

    mvVariant* fov = makeVFloat(45);
    camera->setProperty("fov", fov);
    // Released before the check, so the camera must not depend on the caller's reference.
    fov->release();
    EXPECT_EQ(camera->getFov(), 45);
}
