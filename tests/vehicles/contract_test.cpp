// The conventions vehicles rely on, from the layers below: rotation direction, angles, clamping,
// the random generator, the control codes and the script constants.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "core/mvMathUtil.h"
#include "core/mvQuaternion.h"
#include "core/mvRandom.h"
#include "engine/mvEngineConstants.h"
#include "vehicles/mvController.h"

TEST(VehicleContract, MathConventions) {
    // A positive angle about +Y turns the nose (-Z) to the right (+X).
    const mvVector3 nose = mvQuaternion(MV_PI / 2, mvVector3(0, 1, 0)).rotate(mvVector3(0, 0, -1));
    EXPECT_NEAR(nose.x, 1, 1e-6);
    EXPECT_NEAR(nose.y, 0, 1e-6);
    EXPECT_NEAR(nose.z, 0, 1e-6);
    EXPECT_FLOAT_EQ(angleOf(0, 0), MV_PI / 2);
    EXPECT_NEAR(wrapAngle(-7), -0.7168147f, 1e-5);  // one step only
    EXPECT_FLOAT_EQ(wrapAngle(-20), -20 + MV_TWO_PI);
    EXPECT_EQ(clampValue(5.0f, 3.0f, 1.0f), 1.0f);  // upper bound first
    EXPECT_TRUE(std::isnan(clampValue(NAN, -1.0f, 1.0f)));
    mvSrand(1);
    for (int i = 0; i < 1000; ++i) {
        const int32_t r = mvRand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
    }
}

TEST(VehicleContract, ControlCodesAndLengths) {
    const struct {
        uint32_t code;
        uint32_t length;
    } table[] = {{0x10000, 0}, {0x10100, 20}, {0x10200, 24}, {0x10210, 16}, {0x20000, 2}, {0x30100, 12}, {0x10001, 0}};
    for (const auto& row : table) EXPECT_EQ(controlLength(row.code), row.length) << std::hex << row.code;
    EXPECT_EQ(mvControlType::Car, 0x10100u);
    EXPECT_EQ(mvControlType::Turret, 0x30100u);
}

TEST(VehicleContract, ScriptConstants) {
    std::map<std::string, int32_t> constants;
    for (const mvEngineConstant& c : engineIntConstants()) constants[c.name] = c.value;
    const std::map<std::string, int32_t> expected = {
        {"CAR_STEER", 1}, {"CAR_BRAKE", 2}, {"CAR_ACCELERATE", 4}, {"CAR_HANDBRAKE", 8},
        {"AIRPLANE_STEER", 1}, {"AIRPLANE_BRAKE", 2}, {"HUMAN_STAND", 1}, {"HUMAN_RAISEUP", 19},
        {"HUMAN_WALK_LEFT", 16}, {"STATUS_NORMAL", 2}, {"STATUS_HAPPY", 4}, {"STATUS_ANGRY", 8},
        {"TRACK_WALKSPEED", 1}, {"DAMAGE_BULLET", 1}};
    for (const auto& [name, value] : expected) EXPECT_EQ(constants[name], value) << name;
}
