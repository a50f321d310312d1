// The airplane: surface authority and nose-wheel steering against speed, deflections from the
// controls (and a NaN control), throttles, the wheel brake, its list members, the autopilot
// child and the state bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "airplaneTesting.h"
#include "support/mvMathTesting.h"

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Through the networked-object interface, as the server asks.
std::vector<uint8_t> stateOf(mvNetObject& a) {
    // The 255 bytes are only room to write in. writeState reports through length how much it used,
    // and the vector is cut to that, so a test can compare its size.
    std::vector<uint8_t> bytes(255);
    int32_t length = 0;
    a.writeState(bytes.data(), &length, 0);
    bytes.resize(size_t(length));
    return bytes;
}

// Bytes 2 and 3 form one little-endian word of five control fields, three bits wide, with control
// 0 in the lowest bits. The size is not checked here, so the state must hold at least 4 bytes.
uint16_t fieldsOf(const std::vector<uint8_t>& state) { return loadLittleEndian<uint16_t>(state.data() + 2); }

// Fixture with a plane that has one wing per surface and one engine per throttle. It gets no mesh
// or mass and is not activated here, so deflections can be checked without flying; a test that
// needs airspeed does that setup itself.
class AirplaneSurfaceTest : public AirplaneTest {
protected:
    AirplaneSurfaceTest() {
        plane = airplane();
        left = wing(plane, {-3, 0, 0}, {0, 1, 0}, 1, {1, 0, 0});
        // The axis is opposite to the left wing's, so the same angle on both ailerons tips them in
        // opposite directions. That is why the tests expect equal signs left and right.
        right = wing(plane, {3, 0, 0}, {0, 1, 0}, 1, {-1, 0, 0});
        tail = wing(plane, {0, 0, 4}, {0, 1, 0}, 1, {1, 0, 0});
        fin = wing(plane, {0, 1, 4}, {1, 0, 0}, 1, {0, 1, 0});
        plane->ailerons = {mvWeak<mvWing>(left), mvWeak<mvWing>(right)};
        plane->elevators = {mvWeak<mvWing>(tail)};
        plane->rudder = mvWeak<mvWing>(fin);
        primary = attach(new mvEngine(plane));
        secondary = attach(new mvEngine(plane));
        plane->primaryEngines = {mvWeak<mvEngine>(primary)};
        plane->secondaryEngines = {mvWeak<mvEngine>(secondary)};
    }
    // Sets the controls by index (0 roll, 1 rudder, 2 elevator, 3 and 4 throttles, 5 brake), then
    // calls update directly, which passes them on to surfaces and engines without stepping the
    // world. A shorter list leaves the remaining controls as they were.
    void controls(std::vector<float> c) {
        for (size_t i = 0; i < c.size(); ++i) plane->setControl(int32_t(i), c[i]);
        plane->update(0.001f);
    }
    // Signed angle of the wing's rotation about its own axis. A unit quaternion holds axis *
    // sin(half) and cos(half), so the dot product gives the signed sine, and twice the atan2 gives
    // the full angle.
    static float angleOf(const mvWing& w) {
        return 2 * std::atan2(mvVector3(w.rotation.x, w.rotation.y, w.rotation.z).dot(w.axis), w.rotation.w);
    }

    // Plain pointers that do not keep their objects alive: a test that destroys a part must not
    // use its pointer afterwards.
    mvAirplane* plane;
    mvWing *left, *right, *tail, *fin;
    mvEngine *primary, *secondary;
};

TEST(AirplaneTables, AuthorityAndSteeringAgainstSpeed) {
    // Authority is flat at 0.25 up to a speed of 75 and depends on the magnitude, so flying
    // backward gives the same value.
    for (const float speed : {0.0f, 40.0f, 75.0f, -75.0f}) EXPECT_EQ(mvAirplane::authority(speed), 0.25f) << speed;
    EXPECT_FLOAT_EQ(mvAirplane::authority(175), 0.25f / 1.75f);
    EXPECT_FLOAT_EQ(mvAirplane::authority(-175), 0.25f / 1.75f);
    for (const float speed : {0.0f, 8.0f, -8.0f}) EXPECT_FLOAT_EQ(mvAirplane::steeringAngle(1, speed), 0.7f);
    // Half control to the other side would give -0.35 at low speed; at 18 a third of that is left.
    EXPECT_FLOAT_EQ(mvAirplane::steeringAngle(-0.5f, 18), -0.35f / 3);
}

TEST_F(AirplaneSurfaceTest, ControlsDeflectTheSurfacesAndThrottleTheEngines) {
    // With authority 0.25 the ailerons get -0.25 * roll, the elevator -0.25 * pitch, and the
    // rudder 0.25 * (yaw + roll / 2). Here the rudder is 0.25 * (0 - 0.5) = -0.125.
    controls({-1, 0, 0.5f, 0.75f, 0.25f, 0});
    EXPECT_FLOAT_EQ(angleOf(*left), 0.25f) << "full left roll: ailerons +0.25";
    EXPECT_FLOAT_EQ(angleOf(*right), 0.25f);
    EXPECT_FLOAT_EQ(angleOf(*fin), -0.125f) << "and half of it on the rudder";
    EXPECT_FLOAT_EQ(angleOf(*tail), -0.125f);
    EXPECT_EQ(primary->acceleration, 0.75f);
    EXPECT_EQ(secondary->acceleration, 0.25f);
    // Roll and yaw add up on the rudder: 0.25 * (1 + 0.5) = 0.375, which is limited to the
    // authority of 0.25.
    controls({1, 1, 0, 0, 0, 0});
    EXPECT_FLOAT_EQ(angleOf(*fin), 0.25f) << "clamped from 0.375";
    EXPECT_FLOAT_EQ(angleOf(*left), -0.25f);
    // A NaN control leaves its surfaces alone; a NaN throttle counts as 0.
    controls({NaN, 0.5f, NaN, NaN, 0.5f, 0});
    EXPECT_FLOAT_EQ(angleOf(*left), -0.25f);
    EXPECT_FLOAT_EQ(angleOf(*tail), 0);
    // Yaw 0.5 alone would give 0.125, so the old 0.25 shows that a NaN roll holds back the whole
    // rudder update.
    EXPECT_FLOAT_EQ(angleOf(*fin), 0.25f) << "the rudder takes the roll too";
    EXPECT_EQ(primary->acceleration, 0);
    EXPECT_EQ(secondary->acceleration, 0.5f);
    // Authority falls with the airspeed (only measured while the body is active).
    plane->genMeshBox({2, 2, 2});
    plane->setMass(100);
    plane->activate();
    // The nose is -z, so this is 175 forward. No world step follows before update, so drag cannot
    // change the speed that is measured.
    plane->setVelocity(plane->orientation.rotate({0, 0, -175}));
    controls({1, 0, 1, 0, 0, 0});
    EXPECT_FLOAT_EQ(plane->speed, 175);
    EXPECT_FLOAT_EQ(plane->velocityLength, 175);
    EXPECT_FLOAT_EQ(angleOf(*left), -0.25f / 1.75f);
    EXPECT_FLOAT_EQ(angleOf(*tail), -0.25f / 1.75f);
}

TEST_F(AirplaneSurfaceTest, ListMembersTakeLiveObjectsOfTheirClass) {
    mvWing* extra = wing(plane, {}, {0, 1, 0}, 1, {1, 0, 0});
    mvWing* gone = wing(plane, {}, {0, 1, 0}, 1, {1, 0, 0});
    // The value is made while the wing still exists, so the list later holds a reference to an
    // object that has been destroyed.
    mvVariant* goneValue = makeVObject(gone);
    gone->destroyAndRelease();
    mvVariant* list = makeVArray();
    // Two live wings among entries that must be dropped: a handle given as a plain integer, an
    // engine, a destroyed wing and a string. The same list then serves the engine member, where
    // the engine is the one entry that fits.
    for (mvVariant* element : {makeVObject(extra), makeVInt(mvHandleRegistry::handleOf(left)), makeVObject(primary),
                               goneValue, makeVString("wing"), makeVObject(right)}) {
        // Using the current count as key appends. The list holds its own reference, so the one
        // from the make call is released; likewise each set call uses up one reference, hence
        // addRef until the last use of the list.
        list->setItem(std::to_string(list->count()), element);
        element->release();
    }
    set(*plane, "ailerons", list->addRef());
    ASSERT_EQ(plane->ailerons.size(), 2u);
    EXPECT_EQ(plane->ailerons[0].get(), extra);
    EXPECT_EQ(plane->ailerons[1].get(), right);
    set(*plane, "elevators", list->addRef());
    EXPECT_EQ(plane->elevators.size(), 2u);
    set(*plane, "primary_engines", list);
    ASSERT_EQ(plane->primaryEngines.size(), 1u);
    EXPECT_EQ(plane->primaryEngines[0].get(), primary);
    set(*plane, "secondary_engines", makeVObject(secondary));
    EXPECT_TRUE(plane->secondaryEngines.empty()) << "a value that is no array empties the list";
    set(*plane, "rudder", makeVObject(primary));
    EXPECT_EQ(plane->rudder.get(), nullptr);
    set(*plane, "rudder", makeVObject(tail));
    EXPECT_EQ(plane->rudder.get(), tail);
    // Deleted referents are skipped.
    tail->destroyAndRelease();
    right->destroyAndRelease();
    primary->destroyAndRelease();
    // The extra wing is now in both the aileron and the elevator list. Full roll and full pitch
    // both ask for -0.25, so the result does not depend on which list is applied last.
    controls({1, 1, 1, 1, 1, 1});
    EXPECT_FLOAT_EQ(angleOf(*extra), -0.25f);
}

TEST_F(AirplaneTest, AutopilotIsAChildMadeOnTheFirstRead) {
    mvAirplane* a = airplane();
    EXPECT_TRUE(a->children().empty());
    ValueRef first = result(*a, "autopilot");
    auto* pilot = objectFromValueAs<mvAutoPilot>(first.get());
    ASSERT_NE(pilot, nullptr);
    // A second read must return the same object; a new one would lose the target heading and the
    // driver of the first.
    EXPECT_EQ(objectFromValueAs<mvAutoPilot>(result(*a, "autopilot").get()), pilot);
    EXPECT_EQ(pilot->owner(), a);
    EXPECT_EQ(a->children().size(), 1u);
    EXPECT_EQ(a->driver(), nullptr) << "not seated";
    EXPECT_EQ(pilot->controls.typeCode, mvControlType::AutoPilot);
    // Four floats for the autopilot's own controls, against six for the airplane's.
    EXPECT_EQ(pilot->controls.lengthInBytes, 16u);
    EXPECT_EQ(a->controls.typeCode, mvControlType::Airplane);
    EXPECT_EQ(a->controls.lengthInBytes, 24u);
    set(*a, "driver", makeVObject(pilot));
    EXPECT_EQ(a->driver(), pilot);
    pilot->destroyAndRelease();
    EXPECT_EQ(a->driver(), nullptr) << "a deleted autopilot leaves its seat";
}

TEST_F(AirplaneTest, BrakesAgainstTheTravelOnly) {
    // The speed after half a second on three braked tyres, from a start speed, with a brake.
    const auto rolled = [this](float speed, float brake) {
        mvAirplane* a = airplane();
        a->genMeshBox({2, 1, 4});
        a->setMass(1000);
        a->sharedTyreCount = 3;
        // Gives the runs different places along x: 100, 120, -80 and 20 for the four calls below.
        a->setPosition({speed * 5 + brake * 20, TALL_CAR.restHeight, 0});
        for (const mvVector3 at : {mvVector3(0, -0.5f, -1.4f), mvVector3(-0.8f, -0.5f, 1.4f), mvVector3(0.8f, -0.5f, 1.4f)})
            makeTyre(a, at)->flags = mvTyreFlag::AirplaneBrake;
        a->activate();
        a->setDriver(driver(mvControlType::Airplane, {0, 0, 0, 0, 0, brake}));
        // Half a second to settle on the tyres comes first, with the brake already held, so the
        // speed set next is not disturbed by the drop.
        run(0.5f);
        a->setVelocity(a->orientation.rotate({0, 0, -speed}));
        run(0.5f);
        // Copied before the airplane is destroyed, as its members must not be read after that.
        const mvVector3 v = a->velocity;
        a->destroyAndRelease();
        return v;
    };
    // Forward is -z, so the sign is turned to get a positive forward speed.
    const float free = -rolled(20, 0).z;
    const float braked = -rolled(20, 1).z;
    EXPECT_GT(free, 19);
    EXPECT_LT(braked, free - 4) << "braked along the nose against the travel";
    EXPECT_LT(rolled(-20, 1).z, 16) << "backward travel is braked too";
    EXPECT_NEAR(rolled(0, 1).length(), 0, 0.05f) << "no brake force at rest";
}

TEST_F(AirplaneSurfaceTest, StateBytes) {
    controls({0, 0, 0, 1, 0.5f, 1});
    primary->angularSpeed = 300;
    // Written straight into the field, so the byte can be checked without a moving body: 100 * 1.2
    // = 120. The engine byte is 300 * 0.4 = 120.
    plane->speed = 100;
    std::vector<uint8_t> state = stateOf(*plane);
    ASSERT_EQ(state.size(), 4u + 21u) << "no tyres: the prefix, then the body's";
    EXPECT_EQ(state[0], 120);
    EXPECT_EQ(state[1], 120);
    // A control c is stored as (c + 1) * 3 without its fraction: 0 gives 3, 1 gives 6, and 0.5
    // gives 4.5, stored as 4. So 3 + 3 * 8 + 3 * 64 + 6 * 512 + 4 * 4096 = 19675. The brake has no
    // field.
    EXPECT_EQ(fieldsOf(state), 19675);
    struct SpeedCase {
        float speed;
        uint8_t byte;
    };
    // 212 * 1.2 = 254.4 still fits and gives 254; 300 would give 360 and is capped at 255.
    for (const SpeedCase c : {SpeedCase{-5, 0}, SpeedCase{300, 255}, SpeedCase{NaN, 0}, SpeedCase{212, 254}}) {
        plane->speed = c.speed;
        EXPECT_EQ(stateOf(*plane)[0], c.byte) << c.speed;
    }
    // Controls are clamped to their ranges first: nothing spills into the next field.
    controls({5, -5, NaN, 2, -1, 0});
    // Throttles have a lower limit of 0, so -1 is stored as 3, the same as a NaN control.
    EXPECT_EQ(fieldsOf(stateOf(*plane)), 6 + 0 * 8 + 3 * 64 + 6 * 512 + 3 * 4096);

    // Reading: controls only while driverless, the engine's speed with its active flag cleared.
    mvAirplane* mirror = airplane();
    auto* engine = attach(new mvEngine(mirror));
    mirror->primaryEngines = {mvWeak<mvEngine>(engine)};
    // Set beforehand to show that reading a state leaves the brake as it is.
    mirror->setControl(mvAirplaneControl::Brake, 0.5f);
    std::vector<uint8_t> block = {120, 100, 0, 0};
    storeLittleEndian<uint16_t>(block.data() + 2, 19675);
    mirror->readState(block.data(), 3, 0.1f);
    EXPECT_EQ(mirror->speed, 0) << "a block under 4 bytes is ignored";
    mirror->readState(block.data(), 4, 0.1f);
    EXPECT_FLOAT_EQ(mirror->speed, 100);
    EXPECT_EQ(engine->angularSpeed, 250);
    EXPECT_EQ(engine->active, 0);
    // Reading turns a field f into f / 3 - 1, so the 0.5 that was stored as 4 comes back as 1/3.
    const float expected[6] = {0, 0, 0, 1, 1.0f / 3, 0.5f};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(mirror->control(i), expected[i]) << i;
    // A forged field 7 reads as 6; a driver keeps its own controls.
    storeLittleEndian<uint16_t>(block.data() + 2, 0x7FFF);
    mirror->readState(block.data(), 4, 0.1f);
    EXPECT_FLOAT_EQ(mirror->control(0), 1);
    // This driver has no values, so its length check fails and it writes nothing. Control 0 thus
    // keeps the earlier 1, while fields of 0 would have read as -1.
    mirror->setDriver(driver(mvControlType::Airplane, {}));
    storeLittleEndian<uint16_t>(block.data() + 2, 0);
    mirror->readState(block.data(), 4, 0.1f);
    EXPECT_FLOAT_EQ(mirror->control(0), 1);
    // Without a primary engine the engine byte is 0 and ignored.
    mirror->primaryEngines.clear();
    EXPECT_EQ(stateOf(*mirror)[1], 0);
    engine->angularSpeed = 40;
    // The block's engine byte is still 100, which would set 250 if the engine were still listed.
    mirror->readState(block.data(), 4, 0.1f);
    EXPECT_EQ(engine->angularSpeed, 40);
}

} // namespace
