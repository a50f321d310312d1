// Fuzzes the WAV decoding of the sound-buffer cache: the bytes as a file image, decoded and
// uploaded into a buffer of OpenAL Soft's null output. A refused image leaves the buffer empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "audio/mvAudioDevice.h"
#include "platform/mvSystem.h"

namespace {

bool startAudio() {
    setHeadless(true);
    setenv("ALSOFT_DRIVERS", "null", 0);
    startAudioDevice();
    std::atexit(shutdownAudioDevice);
    return audioDevice().isOn();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool on = startAudio();
    if (!on) std::abort();
    mvAudioDevice& device = audioDevice();
    const ALuint buffer = device.createBuffer();
    if (buffer == 0) std::abort();
    ALint bytes = 0;
    if (!device.uploadWav(buffer, data, size)) {
        alGetBufferi(buffer, AL_SIZE, &bytes);
        if (bytes != 0) std::abort();
    }
    device.deleteBuffer(buffer);
    return 0;
}
