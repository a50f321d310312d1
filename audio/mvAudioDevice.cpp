// The audio device and its buffer cache.
#include "audio/mvAudioDevice.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include <AL/alut.h>

#include "core/mvBinary.h"
#include "core/mvMathUtil.h"
#include "core/mvMemoryFile.h"
#include "engine/mvMain.h"
#include "platform/mvSystem.h"

namespace {

// Whether the image is a RIFF WAVE file whose chunks up to "data" lie whole inside it, with a
// format chunk of at least 16 bytes before the data. The decoder reads past the end of an
// image cut inside any of them, so only such images reach it.
bool hasWholeWavChunks(const uint8_t* image, size_t size) {
    if (size < 12 || std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0)
        return false;
    bool format = false;
    for (size_t at = 12; size - at >= 8;) {
        const uint8_t* header = image + at;
        const uint32_t length = loadLittleEndian<uint32_t>(header + 4);
        at += 8;
        if (length > size - at) return false;
        if (std::memcmp(header, "data", 4) == 0) return format;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (length < 16) return false;
            format = true;
        }
        // Chunks of odd length are followed by a padding byte.
        at += length;
        if ((length & 1) != 0 && at < size) ++at;
    }
    return false;
}

} // namespace

void mvAudioDevice::init() {
    if (m_initialised) return;
    m_device = alcOpenDevice(nullptr);
    if (!m_device) {
        abandonStart();
        return;
    }
    m_context = alcCreateContext(m_device, nullptr);
    if (!m_context || alcGetError(m_device) != ALC_NO_ERROR) {
        abandonStart();
        return;
    }
    const bool current = alcMakeContextCurrent(m_context) == ALC_TRUE;
    if (!current || alcGetError(m_device) != ALC_NO_ERROR) {
        abandonStart();
        return;
    }
    // The WAV decoder, without a context of its own.
    m_alutStarted = alutInitWithoutContext(nullptr, nullptr) == AL_TRUE;
    if (!m_alutStarted) {
        abandonStart();
        return;
    }
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alGetError();
    m_initialised = true;
}

void mvAudioDevice::abandonStart() {
    showMessage(MSG_INIT_FAILED);
    if (m_alutStarted) alutExit();
    m_alutStarted = false;
    if (m_context) {
        if (alcGetCurrentContext() == m_context) alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_context);
    }
    if (m_device) alcCloseDevice(m_device);
    m_context = nullptr;
    m_device = nullptr;
}

void mvAudioDevice::shutdown() {
    if (m_initialised) {
        for (const auto& [path, buffer] : m_buffers) alDeleteBuffers(1, &buffer);
        alGetError();
        alutExit();
        m_alutStarted = false;
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_context);
        alcCloseDevice(m_device);
        m_context = nullptr;
        m_device = nullptr;
        m_initialised = false;
    }
    m_buffers.clear();
}

ALuint mvAudioDevice::getBuffer(const std::string& path) {
    if (!m_initialised) return 0;
    if (const auto found = m_buffers.find(path); found != m_buffers.end()) return found->second;
    const ALuint buffer = createBuffer();
    if (buffer == 0) {
        mvMain::errorMsg(MSG_CREATE_BUFFER_FAILED);
        return 0;
    }
    // A missing or empty file is reported by the loader and leaves the buffer without samples.
    const mvMemoryFile file(path, true);
    if (file.size() > 0 && !uploadWav(buffer, file.data(), file.size()))
        mvMain::errorMsg("Loading sound \"" + path + "\" failed");
    m_buffers.emplace(path, buffer);
    return buffer;
}

bool mvAudioDevice::uploadWav(ALuint buffer, const uint8_t* image, size_t size) {
    if (!m_initialised || size > size_t(std::numeric_limits<ALsizei>::max()) ||
        !hasWholeWavChunks(image, size))
        return false;
    alGetError();
    alutGetError();
    ALenum format = 0;
    ALsizei bytes = 0;
    ALfloat frequency = 0;
    void* pcm = alutLoadMemoryFromFileImage(image, ALsizei(size), &format, &bytes, &frequency);
    if (!pcm) return false;
    alBufferData(buffer, format, pcm, bytes, saturateToInt(frequency));
    std::free(pcm);
    return alGetError() == AL_NO_ERROR;
}

ALuint mvAudioDevice::createBuffer() {
    if (!m_initialised) return 0;
    ALuint buffer = 0;
    alGetError();
    alGenBuffers(1, &buffer);
    return alGetError() == AL_NO_ERROR ? buffer : 0;
}

ALuint mvAudioDevice::createSource() {
    if (!m_initialised) return 0;
    ALuint source = 0;
    alGetError();
    alGenSources(1, &source);
    return alGetError() == AL_NO_ERROR ? source : 0;
}

void mvAudioDevice::deleteBuffer(ALuint buffer) {
    if (!m_initialised || buffer == 0) return;
    alDeleteBuffers(1, &buffer);
    alGetError();
}

void mvAudioDevice::deleteSource(ALuint source) {
    if (!m_initialised || source == 0) return;
    alDeleteSources(1, &source);
    alGetError();
}

mvAudioDevice& audioDevice() {
    static mvAudioDevice device;
    return device;
}

void startAudioDevice() { audioDevice().init(); }

void shutdownAudioDevice() { audioDevice().shutdown(); }
