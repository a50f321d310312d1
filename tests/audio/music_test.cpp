// Music: whole Ogg Vorbis files decoded into buffers the module owns, on the null output.
#include <algorithm>

#include <gtest/gtest.h>

#include "audioTesting.h"
#include "audio/mvOggDecoder.h"
#include "core/mvMemoryFile.h"

namespace {

// Loads Ogg Vorbis files through a music module and checks the OpenAL buffers that come out. The
// fixture writes good, empty, cut and unsuitable files and puts the module under an audible owner,
// but leaves the device off; its tests call enableSounds() themselves, since a load made before
// that yields no buffer. A load that succeeds adds one entry to variants(), while a refused one
// adds only error texts. The last test goes without the fixture and feeds the decoder from memory.
class Music : public AudioTest {
protected:
    void SetUp() override {
        mvToneSpec mono;
        mono.rate = 22050, mono.channels = 1, mono.seconds = 0.5f;
        writeOgg("music/mono.ogg", mono);
        mvToneSpec stereo;
        stereo.channels = 2, stereo.seconds = 0.5f;
        writeOgg("music/stereo.ogg", stereo);
        mvToneSpec longer = stereo;
        // Long enough to leave whole pages of audio in front of the cut.
        longer.seconds = 4;
        const std::vector<uint8_t> full = makeOggTone(longer);
        // Cut inside the last page.
        const char capture[] = "OggS";
        // The capture text opens every Ogg page, so its last occurrence starts the last page. The
        // array also holds a terminating zero, which + 4 leaves out of the search. Ten more bytes
        // are kept, less than the 27 a page header needs, so that page cannot be read.
        const auto lastPage = std::find_end(full.begin(), full.end(), capture, capture + 4);
        writeData("music/truncated.ogg", std::vector<uint8_t>(full.begin(), lastPage + 10));
        mvToneSpec six;
        six.channels = 6, six.seconds = 0.1f;
        writeOgg("music/six.ogg", six);
        mvToneSpec empty;
        // A tone of no length gives a file with no samples to play.
        empty.seconds = 0;
        writeOgg("music/empty.ogg", empty);
        // Wave data under an .ogg name, so that the content and not the name must decide.
        writeWav("music/not.ogg");
        owner = audibleOwner();
        music = makeUnder<mvMusic>(owner);
    }

    mvModule* owner = nullptr;
    mvMusic* music = nullptr;
};

TEST_F(Music, DecodesMonoAndStereoAtTheirOwnRates) {
    enableSounds();
    music->load("music/mono.ogg");
    music->load("music/stereo.ogg");
    ASSERT_EQ(music->variants().size(), 2u);
    const ALuint mono = music->variants()[0];
    const ALuint stereo = music->variants()[1];
    EXPECT_NE(mono, stereo);
    EXPECT_EQ(bufferInt(mono, AL_FREQUENCY), 22050);
    EXPECT_EQ(bufferInt(mono, AL_CHANNELS), 1);
    EXPECT_EQ(bufferInt(mono, AL_BITS), 16);
    // Half a second at 22050 Hz is 11025 frames of 2 bytes, 22050 bytes in all. The stereo file
    // has 22050 frames of 4 bytes, 88200 bytes.
    EXPECT_EQ(bufferInt(mono, AL_SIZE), 22050 / 2 * 2);
    EXPECT_EQ(bufferInt(stereo, AL_FREQUENCY), 44100);
    EXPECT_EQ(bufferInt(stereo, AL_CHANNELS), 2);
    EXPECT_EQ(bufferInt(stereo, AL_SIZE), 44100 / 2 * 4);
    EXPECT_TRUE(audioDevice().cachedBuffers().empty()) << "music buffers are the module's";
    EXPECT_TRUE(errors.empty());
}

TEST_F(Music, EmptyTruncatedAndRefusedFiles) {
    enableSounds();
    music->load("music/empty.ogg");
    ASSERT_EQ(music->variants().size(), 1u);
    // A file without samples is no failure: it takes a place among the variants and reports
    // nothing.
    EXPECT_EQ(bufferInt(music->variants()[0], AL_SIZE), 0);
    EXPECT_TRUE(errors.empty());
    music->load("music/truncated.ogg");
    ASSERT_EQ(music->variants().size(), 2u);
    const ALint truncated = bufferInt(music->variants()[1], AL_SIZE);
    EXPECT_GT(truncated, 0);
    // The uncut four seconds would fill 44100 * 4 * 4 = 705600 bytes.
    EXPECT_LT(truncated, 44100 * 4 * 4);
    music->load("music/six.ogg");
    music->load("music/not.ogg");
    music->load("music/missing.ogg");
    // None of the three refused files adds a variant. The missing one reports twice, first from
    // the file lookup and then from the opening of the music.
    EXPECT_EQ(music->variants().size(), 2u);
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "Opening music \"music/six.ogg\" failed",
                          "Opening music \"music/not.ogg\" failed",
                          "File \"music/missing.ogg\" not found!",
                          "Opening music \"music/missing.ogg\" failed",
                      }));
}

TEST_F(Music, LoadedBeforeEnableSoundsStaysSilent) {
    music->load("music/stereo.ogg");
    enableSounds();
    // Starting the device does not go back to earlier loads. With no variant, play() takes no
    // source, and only a second load changes that.
    EXPECT_TRUE(music->variants().empty());
    music->play(true, true);
    EXPECT_FALSE(music->isSourceHeld());
    music->load("music/stereo.ogg");
    music->play(true, true);
    EXPECT_TRUE(music->isSourceHeld());
}

TEST_F(Music, DestructionGivesBackTheSourceAndDeletesItsBuffers) {
    enableSounds();
    music->load("music/mono.ogg");
    music->load("music/stereo.ogg");
    music->setRelative(true);
    music->play(true, true);
    ASSERT_TRUE(music->isSourceHeld());
    // The names are copied because the module cannot be asked for them once it is deleted.
    const std::vector<ALuint> buffers = music->variants();
    const ALuint source = music->source();
    music->deleteModule();
    // OpenAL refuses to delete a buffer that is still attached to a source, so a clear error state
    // shows that the source let go of its buffers first.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_FALSE(alIsSource(source));
    for (ALuint buffer : buffers) EXPECT_FALSE(alIsBuffer(buffer));
}

TEST(OggDecoder, DecodesWholeFilesInMemory) {
    mvToneSpec tone;
    tone.channels = 2, tone.seconds = 0.25f;
    const std::vector<uint8_t> bytes = makeOggTone(tone);
    mvDecodedMusic music;
    EXPECT_EQ(decodeOggVorbis(std::make_unique<mvMemoryFile>(bytes.data(), bytes.size()), music),
              mvOggResult::DECODED);
    EXPECT_EQ(music.channels, 2);
    EXPECT_EQ(music.rate, 44100);
    // The size counts bytes: 11025 frames of two 16-bit samples make 44100.
    EXPECT_EQ(music.pcm.size(), size_t(44100 / 4 * 4));
    const uint8_t text[] = "OggS is not enough";
    // The result object still holds the first file's samples, so the empty pcm checked below shows
    // that a failed opening clears them.
    EXPECT_EQ(decodeOggVorbis(std::make_unique<mvMemoryFile>(text, sizeof text), music),
              mvOggResult::NOT_OPENED);
    EXPECT_TRUE(music.pcm.empty());
}

} // namespace
