// Sounds: taking and giving back sources, range decisions, variants and the script members, on
// OpenAL Soft's null output (which plays in real time).
#include <cmath>

#include <gtest/gtest.h>

#include "audioTesting.h"
#include "core/mvRandom.h"

namespace {

// Follows an OpenAL source from the play() that takes it to the stop, deletion or idle time that
// gives it back. Two clocks are at work: the mixer runs in real time and is waited for with
// waitMixed(), while the modules see only the steps passed to update(), which the tests run back
// to back. Many checks ask OpenAL about the source directly, so the handle must be copied before
// the sound drops it. SetUp starts the device before it loads the tone, because a load without a
// device leaves the sound with no buffer.
class Sound : public AudioTest {
protected:
    // A started device and an audible owner with one sound that loaded a one-second tone.
    void SetUp() override {
        writeWav("snd/tone.wav");
        mvToneSpec shortTone;
        shortTone.seconds = 0.05f;
        writeWav("snd/short.wav", shortTone);
        for (int i = 0; i < 3; ++i) writeWav("snd/v" + std::to_string(i) + ".wav");
        enableSounds();
        owner = audibleOwner();
        sound = makeUnder<mvSound>(owner);
        sound->load("snd/tone.wav");
    }
    // Samples one mix of the device may run ahead of its clock.
    static constexpr double MIX_SLACK = 1024;

    mvModule* owner = nullptr;
    mvSound* sound = nullptr;
};

TEST_F(Sound, PlayTakesASourceThatStopGivesBackAtOnce) {
    sound->play(true, false);
    ASSERT_TRUE(sound->isSourceHeld());
    const ALuint source = sound->source();
    EXPECT_EQ(sourceInt(source, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(sourceInt(source, AL_BUFFER), ALint(sound->currentBuffer()));
    // A false first argument makes play() a stop, and the source goes at once, without the delay
    // that a finished sound gets.
    sound->play(false, false);
    EXPECT_FALSE(sound->isSourceHeld());
    EXPECT_EQ(sound->source(), 0u);
    EXPECT_FALSE(alIsSource(source));
}

TEST_F(Sound, StaysSilentWhenTheOwnerIsNotAudible) {
    owner->setAudible(false);
    sound->play(true, true);
    sound->update(0.05f);
    EXPECT_FALSE(sound->isSourceHeld());
    // The refused loop is not remembered, so a later update() has nothing to start.
    EXPECT_FALSE(sound->isLooping());
}

TEST_F(Sound, AFinishedSoundGivesItsSourceBackAfterHalfASecond) {
    // The variant loaded last is the first to play, so this picks the short tone and not the
    // one-second tone from SetUp.
    sound->load("snd/short.wav");
    sound->play(true, false);
    ASSERT_TRUE(sound->isSourceHeld());
    // Until the 50 ms tone has finished, however late the mixer runs.
    while (sourceInt(sound->source(), AL_SOURCE_STATE) == AL_PLAYING && !HasFatalFailure()) waitMixed(0.01);
    float idle = 0;
    // Idle time is the sum of the steps, not real time: about ten steps of 0.05 reach the half
    // second. The limit of 1 ends the loop if the source is never given back.
    while (sound->isSourceHeld() && idle < 1) {
        sound->update(0.05f);
        idle += 0.05f;
    }
    EXPECT_NEAR(idle, mvSound::RELEASE_DELAY, 0.1f);
}

TEST_F(Sound, RangeEndsAtMaxDistance) {
    sound->setPosition({0, 0, -100}); // exactly maxDistance from the origin (no listener)
    sound->play(true, false);
    EXPECT_FALSE(sound->isSourceHeld()) << "play needs a smaller distance";
    sound->setPosition({0, 0, -50});
    sound->play(true, true);
    ASSERT_TRUE(sound->isSourceHeld());
    sound->setPosition({0, 0, -100});
    // Twenty steps make a full second, twice the release delay, so at exactly 100 no idle time can
    // be adding up.
    for (int i = 0; i < 20; ++i) sound->update(0.05f);
    EXPECT_TRUE(sound->isSourceHeld()) << "a held source is idle only beyond maxDistance";
    sound->setPosition({0, 0, -101});
    // Nine steps make 0.45 s, short of the delay, and three more make 0.60 s. The checks stay
    // clear of 0.5 itself, where the rounding of added floats could decide either way.
    for (int i = 0; i < 9; ++i) sound->update(0.05f);
    EXPECT_TRUE(sound->isSourceHeld());
    for (int i = 0; i < 3; ++i) sound->update(0.05f);
    EXPECT_FALSE(sound->isSourceHeld());
}

TEST_F(Sound, PlaceAndPlayInOneFrameUsesTheNewPlace) {
    // The last update saw the sound in range; it has moved out since.
    sound->update(0.05f);
    sound->setPosition({0, 0, -500});
    // play() has to work out the place itself; the one stored by the last update() would still be
    // in range.
    sound->play(true, false);
    EXPECT_FALSE(sound->isSourceHeld());
    // Moved into range: the new source starts at the new place.
    owner->setMatrix(mvMatrix(mvVector3(3, 0, 0)));
    sound->setPosition({0, 0, -20});
    sound->play(true, false);
    ASSERT_TRUE(sound->isSourceHeld());
    ALfloat position[3] = {};
    alGetSourcefv(sound->source(), AL_POSITION, position);
    EXPECT_FLOAT_EQ(position[0], 3);
    EXPECT_FLOAT_EQ(position[2], -20);
}

TEST_F(Sound, LoopOutOfRangeGivesBackItsSourceAndRestartsFromTheBeginningWhenBack) {
    sound->play(true, true);
    ASSERT_TRUE(sound->isSourceHeld());
    // The loop moves on by about 6615 samples, well past MIX_SLACK, so a source that resumed where
    // it left off would fail the offset check at the end.
    waitMixed(0.15);
    sound->setPosition({0, 0, -200});
    for (int i = 0; i < 11 && sound->isSourceHeld(); ++i) sound->update(0.05f);
    EXPECT_FALSE(sound->isSourceHeld());
    // One more step out of range must not take a source again.
    sound->update(0.05f);
    EXPECT_FALSE(sound->isSourceHeld());
    sound->setPosition({0, 0, -10});
    // Read before the update() that restarts the loop, so the allowed offset cannot come out too
    // small.
    const double back = mixedSeconds();
    sound->update(0.05f);
    ASSERT_TRUE(sound->isSourceHeld());
    EXPECT_EQ(sourceInt(sound->source(), AL_LOOPING), AL_TRUE);
    // From the beginning: no further on than the mixer has mixed since.
    EXPECT_LE(sourceInt(sound->source(), AL_SAMPLE_OFFSET), (mixedSeconds() - back) * 44100 + MIX_SLACK);
}

TEST_F(Sound, SourceParametersAndDistanceWrites) {
    sound->setPitch(1.5f);
    sound->setVolume(0.5f);
    sound->setVolumeFactor(0.5f);
    sound->play(true, false);
    const ALuint source = sound->source();
    EXPECT_FLOAT_EQ(sourceFloat(source, AL_PITCH), 1.5f);
    // The gain is volume times volume factor, 0.5 * 0.5.
    EXPECT_FLOAT_EQ(sourceFloat(source, AL_GAIN), 0.25f);
    // With this rolloff the inverse distance model gives a tenth of the volume at maxDistance: 10
    // / (10 + 1 * 90) = 0.1.
    EXPECT_FLOAT_EQ(sourceFloat(source, AL_ROLLOFF_FACTOR), 1.0f); // 10 * 9 / (100 - 10)
    sound->setMaxDistance(40);
    EXPECT_FLOAT_EQ(sourceFloat(source, AL_MAX_DISTANCE), 40);
    // Either distance setter works the rolloff out again for a held source: 10 * 9 / (40 - 10) = 3
    // here, then 20 * 9 / (40 - 20) = 9 with the new minimum.
    EXPECT_FLOAT_EQ(sourceFloat(source, AL_ROLLOFF_FACTOR), 3.0f);
    sound->setMinDistance(20);
    EXPECT_FLOAT_EQ(sourceFloat(source, AL_REFERENCE_DISTANCE), 20);
    EXPECT_FLOAT_EQ(sourceFloat(source, AL_ROLLOFF_FACTOR), 9.0f);
    // Values OpenAL refuses are not sent; the fields keep what was written.
    sound->setMinDistance(40);
    // With both distances at 40 the formula would divide by zero, so the rolloff becomes 0.
    EXPECT_FLOAT_EQ(sourceFloat(source, AL_ROLLOFF_FACTOR), 0.0f);
    sound->setPitch(-1);
    sound->setVolume(std::nanf(""));
    EXPECT_FLOAT_EQ(sourceFloat(source, AL_PITCH), 1.5f);
    EXPECT_FLOAT_EQ(sourceFloat(source, AL_GAIN), 0.25f);
    EXPECT_FLOAT_EQ(sound->pitch(), -1);
    // OpenAL keeps an error until it is read, so this covers all the writes above.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(Sound, VariantsStartWithTheLastLoadedAndAreChosenAtRandomWhileHeld) {
    // A sound of its own, so that its variants are just these three files, without the tone from
    // SetUp.
    mvSound* shot = makeUnder<mvSound>(owner);
    for (int i = 0; i < 3; ++i) shot->load("snd/v" + std::to_string(i) + ".wav");
    ASSERT_EQ(shot->variants().size(), 3u);
    shot->play(true, false);
    EXPECT_EQ(sourceInt(shot->source(), AL_BUFFER), ALint(shot->variants()[2]));
    waitMixed(0.1);
    // Seeding twice with the same number lets the test draw in advance what play() will draw. This
    // holds only while play() takes its variant from the first mvRand() after the seed, modulo the
    // variant count.
    mvSrand(7);
    const int32_t pick = mvRand() % 3;
    mvSrand(7);
    const double replayed = mixedSeconds();
    // A play() on a sound that already holds a source draws a new variant and starts it from the
    // beginning, even if the draw gives the same buffer.
    shot->play(true, false);
    EXPECT_EQ(sourceInt(shot->source(), AL_BUFFER), ALint(shot->variants()[size_t(pick)]));
    EXPECT_EQ(shot->currentBuffer(), shot->variants()[size_t(pick)]);
    EXPECT_LE(sourceInt(shot->source(), AL_SAMPLE_OFFSET), (mixedSeconds() - replayed) * 44100 + MIX_SLACK)
        << "restarted";
    // One variant: the same buffer restarts.
    waitMixed(0.1);
    sound->play(true, false);
    sound->play(true, false);
    EXPECT_EQ(sourceInt(sound->source(), AL_BUFFER), ALint(sound->variants()[0]));
}

TEST_F(Sound, AnInaudibleLoopStaysSilentUntilMadeAudible) {
    sound->play(true, true);
    ASSERT_TRUE(sound->isSourceHeld());
    sound->setAudible(false);
    // Muting frees the source at once, with no update() and no delay.
    EXPECT_FALSE(sound->isSourceHeld());
    for (int i = 0; i < 5; ++i) sound->update(0.05f);
    sound->play(true, true);
    EXPECT_FALSE(sound->isSourceHeld());
    sound->setAudible(true);
    // setAudible(true) starts the loop by itself; no play() or update() comes between.
    EXPECT_TRUE(sound->isSourceHeld());
    EXPECT_FALSE(sound->isAudible()) << "the module's own flag stays";
}

TEST_F(Sound, DeletingPlayingSoundsOwnersAndTrackedModulesFreesTheirSources) {
    sound->play(true, true);
    const ALuint first = sound->source();
    sound->deleteModule();
    EXPECT_FALSE(alIsSource(first));

    // The second sound is not deleted directly: it has to free its source when its owner goes.
    mvSound* second = makeUnder<mvSound>(owner);
    second->load("snd/tone.wav");
    second->play(true, true);
    const ALuint secondSource = second->source();
    auto* listener = makeUnder<mvListener>(&root);
    listener->setTracked(owner);
    owner->deleteModule();
    EXPECT_FALSE(alIsSource(secondSource));
    EXPECT_EQ(listener->tracked(), nullptr);
    // Had the listener kept its pointer to the deleted owner, this update would read a module that
    // is gone.
    listener->update(0.05f);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(Sound, AudioOffKeepsEverythingSilent) {
    shutdownAudioDevice();
    mvSound* quiet = makeUnder<mvSound>(owner);
    // The device is off again by now, so this load gives the new sound no buffer, and neither
    // play() nor update() may take a source.
    quiet->load("snd/tone.wav");
    EXPECT_EQ(quiet->currentBuffer(), 0u);
    quiet->play(true, true);
    quiet->update(0.05f);
    EXPECT_FALSE(quiet->isSourceHeld());
}

TEST_F(Sound, ScriptMembers) {
    EXPECT_EQ(result(*sound, "pitch")->toFloat(), 1);
    EXPECT_EQ(result(*sound, "volume")->toFloat(), 1);
    EXPECT_EQ(result(*sound, "minDistance")->toFloat(), 10);
    EXPECT_EQ(result(*sound, "maxDistance")->toFloat(), 100);
    EXPECT_EQ(result(*sound, "relative")->typeId(), VT_BOOL);
    EXPECT_EQ(call(*sound, "relative"), "false");
    set(*sound, "volume", makeVFloat(0.25f));
    set(*sound, "relative", makeVBool(true));
    EXPECT_EQ(sound->volume(), 0.25f);
    EXPECT_EQ(call(*sound, "relative"), "true");
    // A write through the returned value changes the field only.
    ValueRef pitch = result(*sound, "pitch");
    ValueRef two(makeVFloat(2));
    pitch->assignFrom(two.get());
    EXPECT_EQ(sound->pitch(), 2.0f);
    call(*sound, "setPosition", {0, 0, -5});
    call(*sound, "play", {1});
    EXPECT_TRUE(sound->isSourceHeld());
    // A script's single argument to play asks for looping, unlike the two flags of the C++ method.
    EXPECT_TRUE(sound->isLooping());
    // Unlike play, stop works with three arguments and ignores them.
    call(*sound, "stop", {1, 2, 3});
    EXPECT_FALSE(sound->isSourceHeld());
    // Other counts are events.
    std::vector<std::string> fired;
    sound->addEventHandler("play", handler([&](const mvArgList& args, mvVariant*) {
        fired.push_back("play " + std::to_string(args.size()));
        return nullptr;
    }));
    call(*sound, "play", {1, 1});
    call(*sound, "play");
    EXPECT_EQ(fired, (std::vector<std::string>{"play 2", "play 0"}));
    // With two arguments or none the call goes to the handler in place of the built-in play, so no
    // source is taken.
    EXPECT_FALSE(sound->isSourceHeld());
}

} // namespace
