// The player as a controller (code, keys, mouse, dt -> buffer) and its keysets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/mvBinary.h"
#include "engine/engineRunTesting.h"
#include "engine/moduleTesting.h"
#include "render/mvFlyingCamera.h"
#include "vehicles/mvAutoPilot.h"
#include "vehicles/mvRotatingObject.h"
#include "support/mvMathTesting.h"
#include "vehicles/mvPlayer.h"

namespace {

// A control buffer of floats, each starting at a marker value.
struct Buffer {
    explicit Buffer(int32_t floats, float fill = 7) : bytes(size_t(floats) * 4) {
        for (int32_t i = 0; i < floats; ++i) set(i, fill);
    }
    float get(int32_t i) const { return loadLittleEndian<float>(bytes.data() + 4 * i); }
    void set(int32_t i, float v) { storeLittleEndian<float>(bytes.data() + 4 * i, v); }
    std::vector<uint8_t> bytes;
};

class DriverTest : public TreeTest {
protected:
    DriverTest() {
        player = new mvPlayer(&root);
        player->attachToOwner();
    }
    // n fills of dt each.
    void fill(uint32_t code, Buffer& buffer, float dt, int n = 1) {
        for (int i = 0; i < n; ++i) player->fillControls(player, code, buffer.bytes.data(), int32_t(buffer.bytes.size()), dt);
    }

    mvPlayer* player;
};

TEST_F(DriverTest, CarKeys) {
    Buffer car(5, 0);
    car.set(4, 7);
    player->keyDown(KEY_LEFT);
    fill(mvControlType::Car, car, 0.05f, 5);
    EXPECT_NEAR(0.5f, car.get(0), 1e-5f);
    player->keyDown(KEY_RIGHT);
    fill(mvControlType::Car, car, 0.05f, 5);
    EXPECT_NEAR(0.5f, car.get(0), 1e-5f);  // both held: it stays
    player->keyUp(KEY_LEFT);
    player->keyUp(KEY_RIGHT);
    fill(mvControlType::Car, car, 0.05f, 5);
    EXPECT_NEAR(0.0f, car.get(0), 1e-5f);
    player->keyDown(KEY_UP);
    player->keyDown(KEY_SPACE);
    fill(mvControlType::Car, car, 0.05f);
    EXPECT_EQ(1.0f, car.get(1));
    EXPECT_EQ(0.0f, car.get(2));
    EXPECT_EQ(1.0f, car.get(3));
    EXPECT_EQ(7.0f, car.get(4));  // not the player's
    player->keyUp(KEY_UP);
    player->keyDown(KEY_DOWN);
    fill(mvControlType::Car, car, 0.05f);
    EXPECT_EQ(0.0f, car.get(1));
    EXPECT_EQ(1.0f, car.get(2));
}

TEST_F(DriverTest, AutopilotKeys) {
    Buffer autopilot(4, 0);
    autopilot.set(2, 0.4f);
    fill(mvControlType::AutoPilot, autopilot, 0.1f, 10);
    EXPECT_EQ(0.4f, autopilot.get(2));  // the lever stays
    player->keyDown(KEY_A);
    fill(mvControlType::AutoPilot, autopilot, 0.1f);
    EXPECT_NEAR(0.6f, autopilot.get(2), 1e-6f);
    fill(mvControlType::AutoPilot, autopilot, 0.1f, 5);
    EXPECT_EQ(1.0f, autopilot.get(2));
    player->keyUp(KEY_A);
    player->keyDown(KEY_Z);
    player->keyDown(KEY_UP);
    fill(mvControlType::AutoPilot, autopilot, 0.1f);
    EXPECT_NEAR(0.8f, autopilot.get(2), 1e-6f);
    EXPECT_NEAR(0.2f, autopilot.get(1), 1e-6f);
    EXPECT_EQ(0.0f, autopilot.get(3));
}

TEST_F(DriverTest, AirplaneKeys) {
    Buffer airplane(6, 0);
    player->keyDown(KEY_LEFT);                   // roll left
    player->keyDown(KEY_DOWN);                   // pull up
    player->keyDown(KEY_A + ('D' - 'A'));        // yaw right
    player->keyDown(KEY_A + ('W' - 'A'));
    player->keyDown(KEY_CONTROL);
    fill(mvControlType::Airplane, airplane, 0.1f);
    EXPECT_NEAR(0.3f, airplane.get(0), 1e-6f);
    EXPECT_NEAR(-0.3f, airplane.get(2), 1e-6f);
    EXPECT_NEAR(-0.3f, airplane.get(1), 1e-6f);
    EXPECT_EQ(1.0f, airplane.get(3));
    EXPECT_EQ(1.0f, airplane.get(4));
    EXPECT_EQ(0.0f, airplane.get(5));
    fill(mvControlType::Airplane, airplane, 1.0f / 30, 8);
    EXPECT_EQ(1.0f, airplane.get(0));  // a third of a second at rate 3, clamped
    player->keyUp(KEY_A + ('W' - 'A'));
    fill(mvControlType::Airplane, airplane, 0.1f);
    EXPECT_EQ(0.0f, airplane.get(3));  // full throttle only while held
    // With a decelerate key the primary throttle is a lever.
    player->bindings[BIND_AIRPLANE_DECELERATE] = KEY_A + ('Q' - 'A');
    player->keyDown(KEY_A + ('W' - 'A'));
    fill(mvControlType::Airplane, airplane, 0.1f, 2);
    player->keyUp(KEY_A + ('W' - 'A'));
    fill(mvControlType::Airplane, airplane, 0.1f, 3);
    EXPECT_NEAR(0.4f, airplane.get(3), 1e-6f);
    // A pitch that is no number starts again from 0.
    player->keyUp(KEY_DOWN);
    airplane.set(2, std::nanf(""));
    fill(mvControlType::Airplane, airplane, 0.1f);
    EXPECT_EQ(0.0f, airplane.get(2));
}

TEST_F(DriverTest, AirplaneMouseStick) {
    player->airplaneMouseCtrl = 1;
    Buffer airplane(6, 0);
    player->mouseMove(0.01f, 0);  // one window width per second at dt 0.01
    fill(mvControlType::Airplane, airplane, 0.01f);
    EXPECT_NEAR((1 - std::pow(0.01, 0.01)) * -4, airplane.get(0), 1e-5f);
    EXPECT_NEAR(-0.181f, airplane.get(0), 1e-3f);
    // At rest the stick decays to a hundredth in a second.
    airplane.set(0, 0.5f);
    airplane.set(2, -0.5f);
    player->mouseMove(0, 0);
    fill(mvControlType::Airplane, airplane, 0.01f, 100);
    EXPECT_NEAR(0.005f, airplane.get(0), 1e-5f);
    EXPECT_NEAR(-0.005f, airplane.get(2), 1e-5f);
    // Moving down pitches down, or up inverted.
    player->mouseMove(0, 0.01f);
    airplane.set(2, 0);
    fill(mvControlType::Airplane, airplane, 0.01f);
    EXPECT_LT(airplane.get(2), 0);
    player->airplaneInvertUpDown = 1;
    airplane.set(2, 0);
    fill(mvControlType::Airplane, airplane, 0.01f);
    EXPECT_GT(airplane.get(2), 0);
    // The speed is the motion over the time between motions, whatever the sub-steps.
    player->update(0.02f);
    player->update(0.02f);
    player->mouseMove(0.04f, 0);
    airplane.set(0, 0);
    fill(mvControlType::Airplane, airplane, 0.01f);
    EXPECT_NEAR((1 - std::pow(0.01, 0.01)) * -4, airplane.get(0), 1e-5f);
    // A sub-step of length 0 changes nothing.
    const float before = airplane.get(0);
    fill(mvControlType::Airplane, airplane, 0);
    EXPECT_EQ(before, airplane.get(0));
}

TEST_F(DriverTest, WeaponTrigger) {
    uint8_t trigger[2] = {9, 9};
    player->bindings[BIND_SHOOT] = KEY_A;
    player->fillControls(player, mvControlType::Weapon, trigger, 2, 0.01f);
    EXPECT_EQ(0, trigger[0]);
    EXPECT_EQ(0, trigger[1]);
    player->keyDown(KEY_MOUSE_LEFT);
    player->fillControls(player, mvControlType::Weapon, trigger, 2, 0.01f);
    EXPECT_EQ(1, trigger[0]);
    player->keyUp(KEY_MOUSE_LEFT);
    player->keyDown(KEY_A);
    player->fillControls(player, mvControlType::Weapon, trigger, 2, 0.01f);
    EXPECT_EQ(1, trigger[0]);
}

TEST_F(DriverTest, TurretAim) {
    Buffer turret(3, 0);
    turret.set(2, -1);
    player->mouseMove(0.1f, 0);
    fill(mvControlType::Turret, turret, 0.01f);
    // 0.4 rad to the right about +Y.
    EXPECT_TRUE(vectorNear({std::sin(0.4f), 0, -std::cos(0.4f)}, {turret.get(0), turret.get(1), turret.get(2)}, 1e-5f));
    // Later fills of the frame add nothing; the buffer's own aim is the start without a report.
    fill(mvControlType::Turret, turret, 0.01f, 3);
    EXPECT_TRUE(vectorNear({std::sin(0.4f), 0, -std::cos(0.4f)}, {turret.get(0), turret.get(1), turret.get(2)}, 1e-5f));
    // A reported aim is the start of the next fill.
    Buffer limited(3, 0);
    limited.set(2, -1);
    player->reportControls(player, mvControlType::Turret, limited.bytes.data(), 12, 0.01f);
    EXPECT_TRUE(vectorNear({0, 0, -1}, player->aim));
    player->mouseMove(0, 0.1f);  // down: the aim turns up about +X
    fill(mvControlType::Turret, turret, 0.01f);
    EXPECT_TRUE(vectorNear({0, std::sin(0.4f), -std::cos(0.4f)}, {turret.get(0), turret.get(1), turret.get(2)}, 1e-5f));

    // A tracked camera looking down -Z: its side axis is -X, so down turns the aim down.
    auto* viewport = new mvViewPort(&root);
    viewport->attachToOwner();
    auto* camera = new mvFlyingCamera(&root);
    camera->attachToOwner();
    viewport->setCamera(camera);
    player->trackViewport = mvWeak<mvViewPort>(viewport);
    player->reportControls(player, mvControlType::Turret, limited.bytes.data(), 12, 0.01f);
    player->mouseMove(0, 0.1f);
    fill(mvControlType::Turret, turret, 0.01f);
    EXPECT_TRUE(vectorNear({0, -std::sin(0.4f), -std::cos(0.4f)}, {turret.get(0), turret.get(1), turret.get(2)}, 1e-5f));
}

TEST_F(DriverTest, LayoutsItDoesNotKnowOrThatAreShortStayUntouched) {
    player->keyDown(KEY_LEFT);
    player->keyDown(KEY_UP);
    player->mouseMove(0.1f, 0.1f);
    const struct {
        uint32_t code;
        int32_t floats;
    } cases[] = {{mvControlType::Vehicle, 6}, {0x12345, 6}, {mvControlType::Car, 4}, {mvControlType::Airplane, 5},
                 {mvControlType::AutoPilot, 3}, {mvControlType::Turret, 2}};
    for (const auto& c : cases) {
        Buffer buffer(c.floats);
        const std::vector<uint8_t> before = buffer.bytes;
        fill(c.code, buffer, 0.1f);
        EXPECT_EQ(before, buffer.bytes) << std::hex << c.code;
    }
    uint8_t one = 9;
    player->keyDown(KEY_SPACE);
    player->fillControls(player, mvControlType::Weapon, &one, 1, 0.1f);
    EXPECT_EQ(9, one);
    player->fillControls(player, mvControlType::Car, nullptr, 20, 0.1f);
}

using PlayerKeyset = EngineRunTest;

TEST_F(PlayerKeyset, BindingsAndSettings) {
    writeBytes("keys.script", "$forward = 'W'; $endrun = 'Shift'; $mouseSensitivity = 2.5; $airplaneMouseCtrl = 1;");
    writeBytes("lower.script", "$forward = 'w'; $jump = 'Space';");
    start();
    auto* player = new mvPlayer(nullptr);
    ValueRef keys(makeVString("keys.script"));
    player->setProperty("keyset", keys.get());
    EXPECT_EQ(42, player->binding(BIND_FORWARD));
    EXPECT_EQ(KEY_SHIFT, player->binding(BIND_ENDRUN));
    EXPECT_EQ(2.5f, player->mouseSensitivity);
    EXPECT_EQ(1, player->airplaneMouseCtrl);
    EXPECT_EQ(KEY_DOWN, player->binding(BIND_BACKWARD));
    // A second keyset resets what it omits; a name no key has is reported and keeps the default.
    ValueRef lower(makeVString("lower.script"));
    player->setProperty("keyset", lower.get());
    EXPECT_EQ(KEY_UP, player->binding(BIND_FORWARD));
    EXPECT_EQ("Scripting error in \"lower.script\"\n$forward names no key: 'w'\n", readBytes("errors.txt"));
    writeBytes("errors.txt", "");
    EXPECT_EQ(KEY_SPACE, player->binding(BIND_JUMP));
    EXPECT_EQ(0, player->binding(BIND_ENDRUN));
    EXPECT_EQ(4.0f, player->mouseSensitivity);
    EXPECT_EQ(0, player->airplaneMouseCtrl);
    // A missing file is reported and every binding takes its default.
    player->setProperty("keyset", keys.get());
    ValueRef missing(makeVString("none.script"));
    player->setProperty("keyset", missing.get());
    EXPECT_EQ(KEY_UP, player->binding(BIND_FORWARD));
    EXPECT_EQ("File \"none.script\" not found!\n", readBytes("errors.txt"));
    for (size_t i = 0; i < playerBindings.size(); ++i) EXPECT_EQ(playerBindings[i].defaultCode, player->bindings[i]);
    player->destroyAndRelease();
}

} // namespace

namespace {

TEST_F(DriverTest, ATurretTurnsOnceByAFramesMotion) {
    auto* turret = new mvRotatingObject(&root);
    turret->attachToOwner();
    turret->setController(player);
    player->mouseMove(0.1f, 0);
    // Four sub-steps of one frame: the motion turns the turret once.
    for (int i = 0; i < 4; ++i) turret->update(0.005f);
    EXPECT_TRUE(vectorNear({std::sin(0.4f), 0, -std::cos(0.4f)}, turret->aim, 1e-5f));
    EXPECT_TRUE(vectorNear(turret->aim, player->aim, 1e-6f));  // reported back
    player->mouseMove(0, 0);
    turret->update(0.005f);
    EXPECT_TRUE(vectorNear({std::sin(0.4f), 0, -std::cos(0.4f)}, turret->aim, 1e-5f));
    // Moving down turns the aim up until the turret's tilt limit; the report keeps the player's
    // aim at the limit.
    auto* straight = new mvRotatingObject(&root);
    straight->attachToOwner();
    turret->setController(nullptr);
    straight->setController(player);
    player->aim = mvVector3(0, 0, -1);
    for (int i = 0; i < 10; ++i) {
        player->mouseMove(0, 0.1f);
        straight->update(0.005f);
    }
    turret = straight;
    EXPECT_NEAR(std::sin(1.0f), turret->aim.y, 1e-4f);
    EXPECT_TRUE(vectorNear(turret->aim, player->aim, 1e-6f));
}

} // namespace

namespace {

TEST_F(DriverTest, AsTheAutopilotsDriverTheKeysMoveItsThrottleAndHeading) {
    auto* pilot = new mvAutoPilot(&root);
    pilot->attachToOwner();
    pilot->setDriver(player);
    player->keyDown(KEY_A);
    for (int i = 0; i < 3; ++i) pilot->update(0.1f);
    player->keyUp(KEY_A);
    for (int i = 0; i < 3; ++i) pilot->update(0.1f);
    EXPECT_NEAR(0.6f, pilot->control(mvAutoPilotControl::Throttle), 1e-5f);  // the lever stays
    player->keyDown(KEY_LEFT);
    for (int i = 0; i < 5; ++i) pilot->update(0.1f);
    EXPECT_GT(pilot->control(mvAutoPilotControl::TurnRate), 0.5f);
    EXPECT_GT(pilot->targetHeading, 0.0f);
}

} // namespace
