// mvAudioDevice: the program's one OpenAL device and context, and the cache of sound buffers
// (one per WAV path). Until `enable_sounds` has started it, audio is off: every request gives 0
// and every deletion does nothing, so sound modules stay silent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include <AL/al.h>
#include <AL/alc.h>

class mvAudioDevice {
public:
    static constexpr const char* MSG_INIT_FAILED = "Audio initialization failed";
    static constexpr const char* MSG_CREATE_BUFFER_FAILED = "Creating sound buffer failed";

    mvAudioDevice() = default;
    mvAudioDevice(const mvAudioDevice&) = delete;
    mvAudioDevice& operator=(const mvAudioDevice&) = delete;

    // Opens the default device, makes a context current and sets the inverse-distance-clamped
    // model. A failure shows "Audio initialization failed", frees what was made and leaves audio
    // off, so a later call tries again. Nothing happens while audio is on.
    void init();
    // Deletes the cached buffers, then the context and the device; audio is off again and the
    // cache empty. The program's shutdown runs it after the module tree is gone.
    void shutdown();
    bool isOn() const { return m_initialised; }

    // The buffer cached under this exact path text, loading the WAV file on first use; 0 while
    // audio is off or when no buffer could be made. Failed loads are cached (an empty buffer).
    ALuint getBuffer(const std::string& path);
    // One new buffer or source; 0 while audio is off or when OpenAL has none to give.
    ALuint createBuffer();
    ALuint createSource();
    // Nothing while audio is off or for 0.
    void deleteBuffer(ALuint buffer);
    void deleteSource(ALuint source);

    // Decodes a WAV file image (PCM, 8 or 16 bits, mono or stereo) and uploads it into buffer.
    // False, the buffer left as it was, when the image is no such WAV or OpenAL refuses it.
    // Needs audio on.
    bool uploadWav(ALuint buffer, const uint8_t* image, size_t size);

    const std::map<std::string, ALuint>& cachedBuffers() const { return m_buffers; }

private:
    // Frees what a failed init made.
    void abandonStart();

    bool m_initialised = false;
    std::map<std::string, ALuint> m_buffers;
    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    bool m_alutStarted = false;
};

// The program's audio device.
mvAudioDevice& audioDevice();
// init of the program's audio device: the builtin "enable_sounds".
void startAudioDevice();
// shutdown of the program's audio device.
void shutdownAudioDevice();
