// What reaches the ears: sounds, music and the listener measured in OpenAL Soft's wave-file
// output. OpenAL plays in real time, so each test records well under a second or two.
#include <algorithm>
#include <numbers>
#include <set>

#include <gtest/gtest.h>

#include "waveTesting.h"

namespace {

constexpr float SILENT = 0.001f;

class Wave : public WaveOutputTest {
protected:
    void SetUp() override {
        mvToneSpec tone;
        tone.amplitude = 0.5f;
        writeWav("snd/tone.wav", tone);
        mvToneSpec stereo;
        stereo.channels = 2;
        writeOgg("music/tone.ogg", stereo);
        owner = audibleOwner();
    }
    // A looping 440 Hz tone at position, started while recording.
    mvSound* playTone(mvVector3 position, bool relative) {
        auto* sound = makeUnder<mvSound>(owner);
        sound->load("snd/tone.wav");
        sound->setRelative(relative);
        sound->setPosition(position);
        sound->play(true, true);
        return sound;
    }
    // RMS of a relative tone at position, over the middle of a 0.5 s recording.
    float toneLevel(mvVector3 position) {
        startRecording();
        mvSound* sound = playTone(position, true);
        waitMixed(0.5);
        sound->deleteModule();
        const mvStereoRecording recording = stopRecording();
        const double start = recording.onset(SILENT);
        EXPECT_GE(start, 0);
        return recording.rmsLeft(start + 0.1, start + 0.35);
    }

    mvModule* owner = nullptr;
};

TEST_F(Wave, GainFallsToATenthAtMaxDistance) {
    const float near = toneLevel({0, 0, -10});
    const float far = toneLevel({0, 0, -95});
    ASSERT_GT(near, 0.05f);
    EXPECT_NEAR(far / near, 0.105, 0.01);
}

TEST_F(Wave, PitchTwoDoublesTheFrequency) {
    startRecording();
    mvSound* sound = playTone({0, 0, -10}, true);
    sound->setPitch(2);
    waitMixed(0.4);
    const mvStereoRecording recording = stopRecording();
    const double start = recording.onset(SILENT);
    EXPECT_NEAR(recording.frequency(start + 0.05, start + 0.3), 880, 15);
}

TEST_F(Wave, AListenerTurnedAQuarterTurnHearsFromOneSide) {
    float louder[2] = {};
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side == 0 ? "turned left" : "turned right");
        auto* listener = makeUnder<mvListener>(&root);
        const float angle = side == 0 ? std::numbers::pi_v<float> / 2 : -std::numbers::pi_v<float> / 2;
        listener->setOrientation(mvQuaternion(angle, mvVector3(0, 1, 0)));
        startRecording();
        listener->update(0.05f);
        mvSound* sound = playTone({0, 0, -10}, false);
        waitMixed(0.4);
        sound->deleteModule();
        listener->deleteModule();
        const mvStereoRecording recording = stopRecording();
        const double start = recording.onset(SILENT);
        const float left = recording.rmsLeft(start + 0.05, start + 0.3);
        const float right = recording.rmsRight(start + 0.05, start + 0.3);
        EXPECT_TRUE(left >= 10 * right || right >= 10 * left) << left << " vs " << right;
        louder[side] = left > right ? -1 : 1;
    }
    EXPECT_EQ(louder[0], -louder[1]) << "the opposite turn swaps the sides";
}

TEST_F(Wave, AnOwnerThatIsNotAudibleKeepsItsSoundsSilent) {
    owner->setAudible(false);
    startRecording();
    playTone({0, 0, -10}, true);
    waitMixed(0.3);
    const mvStereoRecording recording = stopRecording();
    EXPECT_LT(recording.onset(SILENT), 0);
}

// The sound's frames follow the mixer's clock, and each step waits until the mixer has mixed
// what the step needs: the recording shows the loop, its silence and its return whatever the
// load, in order.
TEST_F(Wave, ALoopOutOfRangeFallsSilentAndRestartsWhenBack) {
    startRecording();
    mvSound* sound = playTone({0, 0, -10}, true);
    waitMixed(0.3);
    sound->setPosition({0, 0, -150});
    // Out of range: the loop plays on (attenuated to its maximum distance) until its source
    // goes, half a second of frames later.
    for (double last = mixedSeconds(); sound->isSourceHeld() && !HasFatalFailure();) {
        waitMixed(0.02);
        const double now = mixedSeconds();
        sound->update(float(now - last));
        last = now;
    }
    // Everything mixed from here on is mixed without the source.
    waitMixed(0.4);
    sound->setPosition({0, 0, -10});
    sound->update(0.02f);
    ASSERT_TRUE(sound->isSourceHeld());
    waitMixed(0.4);
    const std::vector<float> windows = stopRecording().windowRms();
    // Windows of 0.1 s: sound, then at least three silent ones in a row, then sound again.
    const auto loud = [](float level) { return level > 0.05f; };
    const auto sounding = std::find_if(windows.begin(), windows.end(), loud);
    ASSERT_NE(sounding, windows.end()) << "the loop played";
    const auto quiet = [](float level) { return level < SILENT; };
    const auto silence = std::search_n(sounding, windows.end(), 3, 0.0f,
                                       [&](float level, float) { return quiet(level); });
    ASSERT_NE(silence, windows.end()) << "the loop fell silent";
    EXPECT_NE(std::find_if(silence, windows.end(), loud), windows.end()) << "the loop came back";
}

TEST_F(Wave, StereoOggMusicPlaysAtItsOwnPitch) {
    startRecording();
    auto* music = makeUnder<mvMusic>(owner);
    music->load("music/tone.ogg");
    music->setRelative(true);
    music->play(true, false);
    waitMixed(0.4);
    const mvStereoRecording recording = stopRecording();
    const double start = recording.onset(SILENT);
    ASSERT_GE(start, 0);
    EXPECT_NEAR(recording.frequency(start + 0.05, start + 0.3), 440, 10);
    EXPECT_TRUE(errors.empty());
}

TEST_F(Wave, ListenerVolumeWrittenBeforeEnableSoundsWaitsForTheNextWrite) {
    auto* listener = makeUnder<mvListener>(&root);
    listener->setVolume(0);
    startRecording();
    listener->update(0.05f);
    playTone({0, 0, -10}, true);
    waitMixed(0.3);
    listener->setVolume(0);
    waitMixed(0.5);
    const mvStereoRecording recording = stopRecording();
    const double start = recording.onset(SILENT);
    ASSERT_GE(start, 0) << "the early write reached OpenAL";
    EXPECT_GT(recording.rmsLeft(start + 0.05, start + 0.2), 0.05f);
    // The end of the recording was mixed after the second write, however late the mixer ran.
    const double end = double(recording.left.size()) / mvStereoRecording::RATE;
    EXPECT_LT(recording.rmsLeft(end - 0.2, end), SILENT);
}

TEST_F(Wave, SourcesRunOutAndNoSoundTakesAnotherOnesSource) {
    startRecording();
    std::vector<mvSound*> sounds;
    for (int i = 0; i < 6; ++i) sounds.push_back(playTone({0, 0, -10}, true));
    for (mvSound* sound : sounds) sound->update(0.05f);
    std::vector<ALuint> held;
    for (mvSound* sound : sounds)
        if (sound->isSourceHeld()) held.push_back(sound->source());
    ASSERT_EQ(held.size(), 4u);
    for (ALuint source : held) {
        EXPECT_TRUE(alIsSource(source));
        EXPECT_EQ(sourceInt(source, AL_SOURCE_STATE), AL_PLAYING);
    }
    EXPECT_EQ(std::set<ALuint>(held.begin(), held.end()).size(), 4u);
    // The sounds without one are silent, not holding a name of 0 or of another sound.
    sounds[5]->deleteModule();
    sounds[4]->deleteModule();
    for (ALuint source : held) EXPECT_TRUE(alIsSource(source));
    stopRecording();
}

} // namespace
