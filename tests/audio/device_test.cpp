// The audio device: its start, the buffer cache and WAV decoding, on OpenAL Soft's null output.
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "audioTesting.h"

namespace {

using AudioDevice = AudioTest;

// The wave file is written before the first lookup, so the 0 handle comes from the device being
// off and not from a missing file. The calls made while it is off leave no cache entry and no
// error behind, which is why the same path still loads after enableSounds().
TEST_F(AudioDevice, GivesNothingBeforeEnableSoundsAndStartsOnce) {
    writeWav("snd/x.wav");
    EXPECT_EQ(audioDevice().getBuffer("snd/x.wav"), 0u);
    EXPECT_EQ(audioDevice().createBuffer(), 0u);
    EXPECT_EQ(audioDevice().createSource(), 0u);
    EXPECT_TRUE(audioDevice().cachedBuffers().empty());
    enableSounds();
    // The context is remembered because a second start that opened another one would replace the
    // current context and orphan the buffers made so far.
    ALCcontext* context = alcGetCurrentContext();
    startAudioDevice(); // a second start does nothing
    EXPECT_EQ(alcGetCurrentContext(), context);
    EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_INVERSE_DISTANCE_CLAMPED);
    EXPECT_NE(audioDevice().getBuffer("snd/x.wav"), 0u);
    EXPECT_TRUE(errors.empty());
}

TEST_F(AudioDevice, CachesByExactPathText) {
    writeWav("snd/x.wav");
    enableSounds();
    const ALuint first = audioDevice().getBuffer("snd/x.wav");
    // A fatal check, because with two handles of 0 the comparison below would pass although
    // nothing was cached.
    ASSERT_NE(first, 0u);
    // Not read again: the file may be gone.
    std::filesystem::remove("snd/x.wav");
    EXPECT_EQ(audioDevice().getBuffer("snd/x.wav"), first);
    // Another text naming the same file is an entry of its own (and loads on its own).
    resetFileIndex();
    // The file is back on disk, so the error expected below can only come from the spelling with
    // two slashes. That failed lookup still gets an entry, which makes the cache size 2.
    writeWav("snd/x.wav");
    const ALuint second = audioDevice().getBuffer("snd//x.wav");
    EXPECT_EQ(audioDevice().cachedBuffers().size(), 2u);
    EXPECT_NE(second, first);
    // The data index keys paths by their text too.
    EXPECT_EQ(errors, std::vector<std::string>{"File \"snd//x.wav\" not found!"});
}

TEST_F(AudioDevice, MissingFileReportsOnceAndCachesAnEmptyBuffer) {
    enableSounds();
    const ALuint buffer = audioDevice().getBuffer("snd/missing.wav");
    ASSERT_NE(buffer, 0u);
    // A non-zero handle of size 0 tells a failed load from a device that is off, where the handle
    // itself is 0.
    EXPECT_EQ(bufferInt(buffer, AL_SIZE), 0);
    EXPECT_EQ(audioDevice().getBuffer("snd/missing.wav"), buffer);
    EXPECT_EQ(errors, std::vector<std::string>{"File \"snd/missing.wav\" not found!"});
}

TEST_F(AudioDevice, DecodesPcmWavFiles) {
    struct Case {
        int32_t bits, channels, rate;
    };
    // The file names hold only bits and channels, so two cases that differ in rate alone would
    // overwrite each other's file.
    const Case cases[] = {{8, 1, 22050}, {16, 1, 44100}, {16, 2, 44100}};
    for (const Case& c : cases) {
        mvToneSpec tone;
        tone.bits = c.bits, tone.channels = c.channels, tone.rate = c.rate, tone.seconds = 0.25f;
        writeWav("snd/" + std::to_string(c.bits) + "_" + std::to_string(c.channels) + ".wav", tone);
    }
    enableSounds();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.channels) + " channels");
        const ALuint buffer =
            audioDevice().getBuffer("snd/" + std::to_string(c.bits) + "_" + std::to_string(c.channels) + ".wav");
        EXPECT_EQ(bufferInt(buffer, AL_FREQUENCY), c.rate);
        EXPECT_EQ(bufferInt(buffer, AL_CHANNELS), c.channels);
        EXPECT_EQ(bufferInt(buffer, AL_BITS), c.bits);
        // For 8-bit mono at 22050 Hz, 5512.5 frames round up to 5513 bytes; 16-bit stereo at 44100
        // Hz gives 11025 * 2 * 16 / 8 = 44100 bytes.
        EXPECT_EQ(bufferInt(buffer, AL_SIZE), std::lround(c.rate * 0.25) * c.channels * c.bits / 8);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(AudioDevice, MalformedWavFilesReportAndCacheAnEmptyBuffer) {
    for (const std::string& kind : badWavKinds())
        if (kind != "empty") writeData("bad/" + kind + ".wav", makeBadWav(kind));
    writeData("bad/empty.wav", std::vector<uint8_t>{});
    enableSounds();
    // Filled in loading order, so the comparison also proves that the second getBuffer() of each
    // path reported nothing.
    std::vector<std::string> expected;
    for (const std::string& kind : badWavKinds()) {
        SCOPED_TRACE(kind);
        const std::string path = "bad/" + kind + ".wav";
        const ALuint buffer = audioDevice().getBuffer(path);
        ASSERT_NE(buffer, 0u);
        EXPECT_EQ(bufferInt(buffer, AL_SIZE), 0);
        EXPECT_EQ(audioDevice().getBuffer(path), buffer);
        // An empty file is not decoded: nothing to report.
        if (kind != "empty") expected.push_back("Loading sound \"" + path + "\" failed");
    }
    EXPECT_EQ(errors, expected);
}

TEST_F(AudioDevice, ShutdownDeletesTheCacheAndAllowsANewStart) {
    writeWav("snd/x.wav");
    enableSounds();
    // Buffer names belong to one OpenAL device and a new device may hand out the same number
    // again, so the old and new handles are not compared with each other.
    const ALuint buffer = audioDevice().getBuffer("snd/x.wav");
    shutdownAudioDevice();
    EXPECT_FALSE(audioDevice().isOn());
    EXPECT_TRUE(audioDevice().cachedBuffers().empty());
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    enableSounds();
    EXPECT_NE(audioDevice().getBuffer("snd/x.wav"), 0u);
    EXPECT_NE(buffer, 0u);
}

} // namespace
