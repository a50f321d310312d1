// Music from Ogg Vorbis files.
#include "audio/mvMusic.h"

#include <memory>

#include "audio/mvAudioDevice.h"
#include "audio/mvOggDecoder.h"
#include "core/mvMemoryFile.h"
#include "engine/mvMain.h"

mvMusic::~mvMusic() {
    // OpenAL refuses to delete a buffer a source still plays.
    setSourceHeld(false);
    // The base destructor gives back the source but deletes no buffers, so that happens here.
    // After destroy has already unloaded, the list is empty and this does nothing.
    unload();
}

void mvMusic::dropFailedBuffer() {
    if (m_failedBuffer == 0) return;
    // If play has since switched to another variant, the source no longer uses the failed buffer
    // and keeps playing.
    if (m_currentBuffer == m_failedBuffer) {
        setSourceHeld(false);
        m_currentBuffer = 0;
    }
    audioDevice().deleteBuffer(m_failedBuffer);
    m_failedBuffer = 0;
}

void mvMusic::load(const std::string& path) {
    dropFailedBuffer();
    if (!audioDevice().isOn()) {
        mvMain::errorMsg(soundsOffMessage(path));
        m_currentBuffer = 0;
        return;
    }
    mvDecodedMusic music;
    const mvOggResult result = decodeOggVorbis(std::make_unique<mvMemoryFile>(path, true), music);
    if (result == mvOggResult::NOT_OPENED || result == mvOggResult::TOO_MANY_CHANNELS) {
        mvMain::errorMsg("Opening music \"" + path + "\" failed");
        return;
    }
    m_currentBuffer = audioDevice().createBuffer();
    if (m_currentBuffer == 0) {
        mvMain::errorMsg(mvAudioDevice::MSG_CREATE_BUFFER_FAILED);
        return;
    }
    alGetError();
    if (result == mvOggResult::DECODED) {
        const ALenum format = music.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
        // The size fits ALsizei because the decoder stops with TOO_LONG before the PCM outgrows a
        // 32-bit int.
        alBufferData(m_currentBuffer, format, music.pcm.data(), ALsizei(music.pcm.size()), music.rate);
    }
    // A TOO_LONG result uploads nothing and ends here too, with a buffer that has no samples.
    if (result != mvOggResult::DECODED || alGetError() != AL_NO_ERROR) {
        // Kept first: a handler of the report that deletes this music gives the buffer back.
        m_failedBuffer = m_currentBuffer;
        mvMain::errorMsg("Loading music \"" + path + "\" failed");
        return;
    }
    m_variants.push_back(m_currentBuffer);
}

void mvMusic::unload() {
    // The failed buffer is in no list, so the loop below would miss it. The base unload comes last
    // because it clears the ids the loop needs.
    dropFailedBuffer();
    for (ALuint buffer : m_variants) audioDevice().deleteBuffer(buffer);
    mvSound::unload();
}
