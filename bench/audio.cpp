// Audio on OpenAL Soft's null output: the per-frame update of 500 sounds of which 50 hold a
// source, against a bare loop making the same OpenAL calls; and decoding an Ogg Vorbis piece
// whole, against a bare ov_read loop over the same bytes. Ratios in docs/performance.md.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <AL/al.h>
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include "audio/mvAudioDevice.h"
#include "audio/mvOggDecoder.h"
#include "audio/mvSound.h"
#include "core/mvMemoryFile.h"
#include "engine/mvMain.h"
#include "tools/mvSoundWriter.h"

namespace {

// Both update benchmarks take their counts and positions from these two numbers, so changing one
// changes the engine run and the bare run alike.
constexpr int32_t SOUND_COUNT = 500;
constexpr int32_t AUDIBLE_COUNT = 50;

// The last argument of setenv is 0, so an ALSOFT_DRIVERS value already in the environment wins
// over "null". The variable has to be set before the device starts, because OpenAL Soft reads it
// when it initialises.
bool startNullAudio() {
    setenv("ALSOFT_DRIVERS", "null", 0);
    startAudioDevice();
    return audioDevice().isOn();
}

// A buffer of a one-second tone, uploaded outside the cache.
ALuint makeToneBuffer() {
    const std::vector<uint8_t> wav = makeWavTone({});
    const ALuint buffer = audioDevice().createBuffer();
    audioDevice().uploadWav(buffer, wav.data(), wav.size());
    return buffer;
}

// Sounds under an audible owner: the first AUDIBLE_COUNT looping in range, the others silent
// out of range.
class SoundField : public mvSound {
public:
    using mvSound::mvSound;
    // Writes the inherited fields directly, so all 500 sounds share one buffer and no sound file
    // is named. The buffer still belongs to the caller, which deletes it once the module tree is
    // destroyed.
    void give(ALuint buffer) {
        m_currentBuffer = buffer;
        m_variants.push_back(buffer);
    }
};

void updateSounds(benchmark::State& state) {
    if (!startNullAudio()) {
        state.SkipWithError("no OpenAL device");
        return;
    }
    const ALuint buffer = makeToneBuffer();
    mvMain root(0, nullptr);
    auto* owner = new mvModule(&root);
    owner->attachToOwner();
    owner->setAudible(true);
    std::vector<mvSound*> sounds;
    for (int32_t i = 0; i < SOUND_COUNT; ++i) {
        auto* sound = new SoundField(owner);
        sound->attachToOwner();
        sound->give(buffer);
        // x runs from 0 to 6 and z splits the set: sound 49 sits at (0, 0, -20) and sound 50 at
        // (1, 0, -500). An audible sound is therefore never more than about 21 units from the
        // origin.
        sound->setPosition({float(i % 7), 0, i < AUDIBLE_COUNT ? -20.0f : -500.0f});
        sound->play(true, true);
        sounds.push_back(sound);
    }
    // One iteration is a pass over all 500 sounds; creating and starting them stays outside the
    // timing.
    for (auto _ : state)
        for (mvSound* sound : sounds) sound->update(0.01f);
    // Counted from the sounds themselves after the loop, so the report shows how many really held
    // a source and not just how many were meant to.
    state.counters["held"] = double(std::count_if(sounds.begin(), sounds.end(),
                                                  [](const mvSound* s) { return s->isSourceHeld(); }));
    // The order matters: OpenAL refuses to delete a buffer that is still attached to a source, so
    // the sounds go first, then the buffer, and the device last.
    root.destroy();
    audioDevice().deleteBuffer(buffer);
    shutdownAudioDevice();
}
BENCHMARK(updateSounds)->Unit(benchmark::kMicrosecond);

// The same OpenAL calls on 50 sources, and the same range test of 500 positions.
void updateSoundsBare(benchmark::State& state) {
    if (!startNullAudio()) {
        state.SkipWithError("no OpenAL device");
        return;
    }
    const ALuint buffer = makeToneBuffer();
    std::vector<ALuint> sources(AUDIBLE_COUNT);
    alGenSources(AUDIBLE_COUNT, sources.data());
    for (ALuint source : sources) {
        alSourcei(source, AL_BUFFER, ALint(buffer));
        alSourcei(source, AL_LOOPING, AL_TRUE);
        alSourcePlay(source);
    }
    std::vector<float> z(SOUND_COUNT);
    for (int32_t i = 0; i < SOUND_COUNT; ++i) z[size_t(i)] = i < AUDIBLE_COUNT ? -20.0f : -500.0f;
    for (auto _ : state) {
        for (int32_t i = 0; i < SOUND_COUNT; ++i) {
            const float x = float(i % 7);
            const float distance = std::sqrt(x * x + z[size_t(i)] * z[size_t(i)]);
            // Nothing else uses the distance, so without this the compiler could drop the square
            // root and the bare loop would lose its range test.
            benchmark::DoNotOptimize(distance);
            // The choice is made by index, not by distance, so the 450 far positions cost only the
            // computation above.
            if (i >= AUDIBLE_COUNT) continue;
            // The state is fetched and ignored; the call is made for its cost, like the position,
            // velocity and error calls after it.
            ALint playing = 0;
            alGetSourcei(sources[size_t(i)], AL_SOURCE_STATE, &playing);
            alSource3f(sources[size_t(i)], AL_POSITION, x, 0, z[size_t(i)]);
            alSource3f(sources[size_t(i)], AL_VELOCITY, 0, 0, 0);
            alGetError();
        }
    }
    alDeleteSources(AUDIBLE_COUNT, sources.data());
    audioDevice().deleteBuffer(buffer);
    shutdownAudioDevice();
}
BENCHMARK(updateSoundsBare)->Unit(benchmark::kMicrosecond);

// Ten seconds of stereo at 44100 Hz.
const std::vector<uint8_t>& piece() {
    // Encoded once, on the first call; both decoding benchmarks then read the same bytes, which
    // stay in place until the program exits.
    static const std::vector<uint8_t> bytes = [] {
        mvToneSpec tone;
        tone.channels = 2;
        tone.seconds = 10;
        return makeOggTone(tone);
    }();
    return bytes;
}

void decodeMusic(benchmark::State& state) {
    for (auto _ : state) {
        mvDecodedMusic music;
        decodeOggVorbis(std::make_unique<mvMemoryFile>(piece().data(), piece().size()), music);
        benchmark::DoNotOptimize(music.pcm.data());
    }
}
BENCHMARK(decodeMusic)->Unit(benchmark::kMillisecond);

// ov_read over the bytes in place, appending each block.
struct BareSource {
    // Not owned: the vector must outlive the stream that reads through it, which the static in
    // piece() ensures.
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
};

// Follows the contract of fread: it returns whole items, not bytes, and 0 at the end of the data.
// With size 1, count 8500 and 3000 bytes left, it copies 3000 and returns 3000. The final test
// avoids dividing by a zero size.
size_t bareRead(void* out, size_t size, size_t count, void* from) {
    auto* source = static_cast<BareSource*>(from);
    const size_t n = std::min(size * count, source->bytes->size() - source->at);
    std::memcpy(out, source->bytes->data() + source->at, n);
    source->at += n;
    return size ? n / size : 0;
}

void decodeMusicBare(benchmark::State& state) {
    // Without a seek callback vorbisfile treats the stream as unseekable and reads it front to
    // back; without a close callback the source stays with this function.
    const ov_callbacks callbacks = {bareRead, nullptr, nullptr, nullptr};
    for (auto _ : state) {
        BareSource source{&piece()};
        OggVorbis_File stream;
        ov_open_callbacks(&source, &stream, nullptr, 0, callbacks);
        std::vector<uint8_t> pcm;
        char block[OGG_BLOCK_SIZE];
        int bitstream = 0;
        // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples. ov_read returns the
        // bytes written, 0 at the end and a negative value on an error, so either of the last two
        // ends the loop. Ten seconds of stereo come to about 44100 * 10 * 2 * 2 = 1,764,000 bytes.
        for (long got; (got = ov_read(&stream, block, OGG_BLOCK_SIZE, 0, 2, 1, &bitstream)) > 0;)
            pcm.insert(pcm.end(), block, block + got);
        ov_clear(&stream);
        benchmark::DoNotOptimize(pcm.data());
    }
}
BENCHMARK(decodeMusicBare)->Unit(benchmark::kMillisecond);

} // namespace
