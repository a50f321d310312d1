// The autopilot: its fill table (heading from the back axis, bank from the error, yaw, passed
// controls), its target heading, the glider it flies to a heading and a take-off.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "airplaneTesting.h"
#include "core/mvMathUtil.h"
#include "vehicles/mvPropeller.h"
#include "vehicles/mvTyre.h"

namespace {

// Decodes the six floats of the airplane layout; the buffer must hold at least 24 bytes.
std::array<float, 6> controlsOf(const uint8_t* buffer) {
    std::array<float, 6> c{};
    for (size_t i = 0; i < c.size(); ++i) c[i] = loadLittleEndian<float>(buffer + 4 * i);
    return c;
}

TEST_F(AirplaneTest, AutopilotFillTable) {
    mvAirplane* a = airplane();
    mvAutoPilot* pilot = a->autopilot();
    // The first value is the turn rate. It is 0 so that update does not move the target; the other
    // three are to turn up as pitch, primary throttle and brake.
    TestDriver* own = driver(mvControlType::AutoPilot, {0, 0.3f, 0.8f, 0.6f});
    pilot->setDriver(own);
    pilot->update(0.01f);
    struct Case {
        float heading;  // the airplane's, turned about +y (heading h is a turn of -h)
        float bank;     // left bank (positive roll) about the nose
        float target;
        float roll, yaw;
    };
    // The wanted bank is 3 times the heading error, up to 1.4922565; roll is twice the bank still
    // missing and yaw is the negated error, both limited to +-1. In the third row the bank is 3 *
    // 0.2 = 0.6, so roll is 2 * (0.6 - 0.5) = 0.2 and yaw -0.2.
    const Case cases[] = {
        {0, 0, 0, 0, 0},
        {0.1f, 0, 0.3f, 1, -0.2f},                        // error 0.2: bank 0.6, roll clamp(1.2)
        {0.1f, 0.5f, 0.3f, 0.2f, -0.2f},                  // bank 0.6 against a roll of 0.5
        {0.1f, 0, 3.1f, 1, -1},                           // error 3: bank 1.4922565
        {0.1f, 1.4922565f - 0.25f, 3.1f, 0.5f, -1},
        {0.1f, 0, MV_TWO_PI - 0.1f, -1, 0.2f},            // error -0.2 (the shorter way)
        {0.1f, -0.7f, MV_TWO_PI - 0.1f, 0.2f, 0.2f},
    };
    for (const Case& c : cases) {
        // The bank has to act before the heading turn. It then turns about the back axis itself
        // and leaves it in place, so the heading read from that axis stays right at steep banks.
        a->orientation = mvQuaternion(c.bank, mvVector3(0, 0, -1)) * mvQuaternion(-c.heading, mvVector3(0, 1, 0));
        pilot->targetHeading = c.target;
        std::array<uint8_t, 24> buffer{};
        // Byte 16 is control 4, the secondary throttle, preset to a value that the autopilot must
        // not overwrite.
        storeLittleEndian(buffer.data() + 16, 0.125f);
        pilot->fillControls(a, mvControlType::Airplane, buffer.data(), 24, 0.01f);
        const auto out = controlsOf(buffer.data());
        SCOPED_TRACE(testing::Message() << "heading " << c.heading << " bank " << c.bank << " target " << c.target);
        EXPECT_NEAR(heading(*a), std::fmod(c.heading + MV_TWO_PI, MV_TWO_PI), 1e-5f);
        EXPECT_NEAR(out[0], c.roll, 1e-4f);
        EXPECT_NEAR(out[1], c.yaw, 1e-5f);
        EXPECT_EQ(out[2], 0.3f);
        EXPECT_EQ(out[3], 0.8f);
        EXPECT_EQ(out[4], 0.125f) << "the secondary throttle is left alone";
        EXPECT_EQ(out[5], 0.6f);
    }
    // Another layout, or a buffer too short for the airplane's, is left bit for bit.
    std::array<uint8_t, 24> untouched;
    // Gives 24 different bytes, none of them 0, so a stray write of zeros or a shifted copy would
    // show.
    for (size_t i = 0; i < untouched.size(); ++i) untouched[i] = uint8_t(i * 37 + 1);
    // The last pair has the right code but is one float short of the airplane's 24 bytes.
    for (const auto& [code, length] : {std::pair{mvControlType::Car, 20}, std::pair{mvControlType::AutoPilot, 16},
                                        std::pair{mvControlType::Airplane, 20}}) {
        auto buffer = untouched;
        pilot->fillControls(a, code, buffer.data(), length, 0.01f);
        EXPECT_EQ(buffer, untouched) << std::hex << code << " " << length;
    }
    // The network client fills its channel blocks as the controlled module: no airplane to fly.
    auto* client = new mvModule(&root);
    client->attachToOwner();
    auto buffer = untouched;
    // Code and length both fit here, so the kind of module passed in is the one reason to leave
    // the buffer alone.
    pilot->fillControls(client, mvControlType::Airplane, buffer.data(), 24, 0.01f);
    EXPECT_EQ(buffer, untouched);
}

TEST_F(AirplaneTest, AutopilotTargetFollowsTheTurnRateAndStaysWrapped) {
    mvAirplane* a = airplane();
    mvAutoPilot* pilot = a->autopilot();
    TestDriver* own = driver(mvControlType::AutoPilot, {1, 0, 0, 0});
    pilot->setDriver(own);
    pilot->update(0.5f);  // fills the turn rate
    // An update turns the target by the rate filled earlier and then fills anew. The first call
    // therefore still turned by 0, and this one adds 1 * 0.5.
    pilot->update(0.5f);
    EXPECT_FLOAT_EQ(pilot->targetHeading, 0.5f);
    for (int i = 0; i < 100; ++i) {
        pilot->update(0.5f);
        EXPECT_GT(pilot->targetHeading, -MV_PI);
        EXPECT_LE(pilot->targetHeading, MV_PI);
    }
    // 101 turning updates of 0.5 make 50.5, which is about 0.2345 after eight full circles are
    // taken off. The tolerance allows for rounding that builds up over the steps.
    EXPECT_NEAR(pilot->targetHeading, std::remainder(50.5f, MV_TWO_PI), 1e-4f);
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        own->controls[0] = bad;
        pilot->update(0.5f);  // the rate filled before still turns
        // Read after the first update, because only then has the bad rate replaced the one that
        // was filled before it.
        const float before = pilot->targetHeading;
        pilot->update(0.5f);
        EXPECT_EQ(pilot->targetHeading, before);
    }
}

TEST_F(AirplaneTest, GliderHoldsHeadingZero) {
    // A yaw of +0.5 is a heading of -0.5, and the target starts at 0. The glider has no engine, so
    // the height of 2000 gives it room to sink during the 35 seconds.
    mvAirplane* a = glider({0, 2000, 0}, 0.5f, 50);
    a->setDriver(a->autopilot());
    run(35);
    EXPECT_LT(a->velocity.z, 0);
    // Heading 0 flies along -z; a sideways part under 5% means the path is within about 0.05
    // radians of it.
    EXPECT_LT(std::fabs(a->velocity.x), 0.05f * std::fabs(a->velocity.z));
}

// A held turn used to push the target beyond the error's single wrap, and the airplane circled.
TEST_F(AirplaneTest, GliderSettlesAfterALongHeldTurn) {
    mvAirplane* a = glider({0, 2000, 0}, 0, 50);
    mvAutoPilot* pilot = a->autopilot();
    a->setDriver(pilot);
    TestDriver* own = driver(mvControlType::AutoPilot, {1, 0, 0, 0});
    pilot->setDriver(own);
    // Twenty seconds at rate 1 turn the target by about 20 radians, more than three circles, so it
    // wraps several times while the glider follows.
    run(20);
    own->controls[0] = 0;
    run(30);
    // The heading runs from 0 to two pi and the target from -pi to pi, so the two are compared on
    // the circle and not by plain subtraction.
    EXPECT_LT(headingError(heading(*a), pilot->targetHeading), 0.05f)
        << "heading " << heading(*a) << " target " << pilot->targetHeading;
}

TEST_F(AirplaneTest, TakesOffOnItsPropeller) {
    mvAirplane* a = airplane();
    a->genMeshBox({10, 2, 8});
    a->setMass(1000);
    a->sharedTyreCount = 3;
    // The take-off run goes toward -z, so the start lies at +400.
    a->setPosition({0, 2, 400});
    const mvVector3 wingNormal = mvVector3(0, 0.97f, 0.24f).normalized();
    // The main wings serve as ailerons here too. Their normals lean toward the tail, and their
    // axes are opposite so that one angle rolls the airplane.
    mvWing* left = wing(a, {-3, 0, 0}, wingNormal, 8, {-1, 0, 0});
    mvWing* right = wing(a, {3, 0, 0}, wingNormal, 8, {1, 0, 0});
    mvWing* tail = wing(a, {0, 0, 4}, {0, 1, 0}, 3, {1, 0, 0});
    mvWing* fin = wing(a, {0, 1, 4}, {1, 0, 0}, 2, {0, -1, 0});
    a->ailerons = {mvWeak<mvWing>(left), mvWeak<mvWing>(right)};
    a->elevators = {mvWeak<mvWing>(tail)};
    a->rudder = mvWeak<mvWing>(fin);
    auto* engine = attach(new mvEngine(a));
    auto* prop = attach(new mvPropeller(a));
    prop->setPosition({0, 0, -4.5f});
    prop->setEngine(engine);
    // The engine needs both links: this list brings it the throttle, and setEngine above ties the
    // propeller to it.
    a->primaryEngines = {mvWeak<mvEngine>(engine)};
    const mvVector3 wheels[3] = {{0, -1, -3}, {-2, -1, 1}, {2, -1, 1}};
    // The nose wheel, index 0, gets no brake flag; the two main wheels do.
    for (int i = 0; i < 3; ++i) makeTyre(a, wheels[i])->flags = i ? mvTyreFlag::AirplaneBrake : 0;
    a->activate();
    mvAutoPilot* pilot = a->autopilot();
    a->setDriver(pilot);
    // Full throttle with no turn, pitch or brake, so it has to leave the ground without pitch
    // input.
    pilot->setDriver(driver(mvControlType::AutoPilot, {0, 0, 1, 0}));
    float liftOff = -1;
    float worstHeading = 0;
    // Steps one at a time for at most 30 seconds. A negative liftOff means still on the ground and
    // ends the loop once it is set.
    for (int s = 0; s < 30 * SECOND && liftOff < 0; ++s) {
        steps(world, 1);
        worstHeading = std::max(worstHeading, headingError(heading(*a), 0));
        bool grounded = false;
        a->forEachTyre([&](mvTyre& t) { grounded = grounded || t.inContact; });
        // No tyre contact alone could be a bounce or the drop at the start, so the height must
        // also pass 3, above the starting height of 2.
        if (!grounded && a->position.y > 3) liftOff = float(s) / SECOND;
    }
    EXPECT_GT(liftOff, 0) << "speed " << a->speed << " height " << a->position.y;
    EXPECT_LT(worstHeading, 0.05f);
    EXPECT_GT(engine->rpm, 459) << "the engine ran up";
}

} // namespace
