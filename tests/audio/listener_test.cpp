// The listener: the current listener, tracking and what reaches OpenAL.
#include <numbers>

#include <gtest/gtest.h>

#include "audioTesting.h"
#include "core/mvQuaternion.h"

namespace {

using Listener = AudioTest;

// World position and facing are worked out in update(), so the test calls it before comparing both
// the listener's own values and those OpenAL holds.
TEST_F(Listener, TracksAModuleWithAnOffsetInItsFrame) {
    enableSounds();
    auto* vehicle = makeUnder<mvModule>(&root);
    // Turned half a turn about +Y and placed at (10, 0, 0).
    vehicle->setMatrix(mvQuaternion(std::numbers::pi_v<float>, mvVector3(0, 1, 0)).toMatrix(mvVector3(10, 0, 0)));
    auto* listener = makeUnder<mvListener>(&root);
    // The offset turns with the vehicle: half a turn about +Y takes (0, 2, 5) to (0, 2, -5), and
    // adding (10, 0, 0) gives the expected (10, 2, -5).
    listener->setPosition({0, 2, 5});
    set(*listener, "tracked", makeVObject(vehicle));
    EXPECT_EQ(listener->tracked(), vehicle);
    listener->update(0.05f);
    EXPECT_NEAR(listener->worldPosition().x, 10, 1e-4);
    EXPECT_NEAR(listener->worldPosition().y, 2, 1e-4);
    EXPECT_NEAR(listener->worldPosition().z, -5, 1e-4);
    ALfloat position[3] = {};
    // OpenAL packs two vectors here, first "at" and then "up", so index 2 is the z of the facing
    // and index 4 the y of up.
    ALfloat orientation[6] = {};
    alGetListenerfv(AL_POSITION, position);
    alGetListenerfv(AL_ORIENTATION, orientation);
    EXPECT_NEAR(position[2], -5, 1e-4);
    EXPECT_NEAR(orientation[2], 1, 1e-4) << "facing +Z, turned with the vehicle";
    EXPECT_NEAR(orientation[4], 1, 1e-4);
    // Anything but a module tracks nothing.
    set(*listener, "tracked", makeVInt(12345));
    EXPECT_EQ(listener->tracked(), nullptr);
    // A script that reads the member while nothing is tracked still gets a value, one that counts
    // as 0.
    ValueRef tracked = result(*listener, "tracked");
    ASSERT_TRUE(tracked);
    EXPECT_EQ(tracked->toInt(), 0);
}

TEST_F(Listener, TheNewestIsCurrentAndDeletingAnyLeavesNone) {
    auto* older = makeUnder<mvListener>(&root);
    auto* newer = makeUnder<mvListener>(&root);
    EXPECT_EQ(currentListener(), newer);
    // The older listener is not the current one, yet deleting it clears the current listener; the
    // newer one does not stay in place.
    older->deleteModule();
    EXPECT_EQ(currentListener(), nullptr);
    // Sounds then measure from the origin.
    newer->setPosition({0, 0, -90});
    enableSounds();
    newer->update(0.05f);
    auto* owner = audibleOwner();
    auto* sound = makeUnder<mvSound>(owner);
    sound->setPosition({0, 0, 50});
    EXPECT_FLOAT_EQ(sound->distanceToListener(), 0) << "worldPosition is set by update or play";
    sound->update(0.05f);
    EXPECT_FLOAT_EQ(sound->distanceToListener(), 50);
}

TEST_F(Listener, VolumeReachesOpenAlOnlyByAWriteWhileAudioIsOn) {
    auto* listener = makeUnder<mvListener>(&root);
    set(*listener, "volume", makeVFloat(0.5f));
    enableSounds();
    listener->update(0.05f);
    ALfloat gain = 0;
    alGetListenerf(AL_GAIN, &gain);
    // The write made before the start stayed in the field: neither the start nor update() sends
    // it, so OpenAL still has its default gain of 1.
    EXPECT_FLOAT_EQ(gain, 1);
    EXPECT_EQ(result(*listener, "volume")->toFloat(), 0.5f);
    set(*listener, "volume", makeVFloat(0.5f));
    // Writing the value the field already holds does reach OpenAL, so a setter that skipped equal
    // values would break this.
    alGetListenerf(AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.5f);
}

TEST_F(Listener, SetOrientationTakesRadiansAboutAnAxis) {
    enableSounds();
    auto* listener = makeUnder<mvListener>(&root);
    call(*listener, "setOrientation", {0, 0, 1, 0}); // angle 0
    listener->update(0.05f);
    ALfloat orientation[6] = {};
    alGetListenerfv(AL_ORIENTATION, orientation);
    // Without a turn the listener looks along -Z.
    EXPECT_FLOAT_EQ(orientation[2], -1);
    const mvQuaternion quarter(std::numbers::pi_v<float> / 2, mvVector3(0, 1, 0));
    listener->setOrientation(quarter);
    listener->update(0.05f);
    alGetListenerfv(AL_ORIENTATION, orientation);
    // The expected facing comes from the quaternion's own rotate(), so this checks that listener
    // and quaternion agree, not which way a positive angle turns.
    const mvVector3 at = quarter.rotate(mvVector3(0, 0, -1));
    EXPECT_NEAR(orientation[0], at.x, 1e-5);
    EXPECT_NEAR(orientation[2], at.z, 1e-5);
}

} // namespace
