// mvMusic: a sound whose buffers are whole Ogg Vorbis files decoded at load. The buffers belong
// to the music module (not to the audio device's cache) and go with it.
#pragma once

#include <string>

#include "audio/mvSound.h"

class mvMusic : public mvSound {
public:
    explicit mvMusic(mvModule* owner) : mvSound(owner) {}
    // Gives the source back, then deletes the buffers.
    ~mvMusic() override;
    const char* className() const override { return "mvMusic"; }

    // Decodes the file into a new buffer and adds it as a variant; while audio is off nothing is
    // read and the load is reported.
    void load(const std::string& path) override;
    // Deletes every buffer this module made.
    void unload() override;

private:
    // Deletes the buffer of a failed upload, first giving back a source that plays it.
    void dropFailedBuffer();

    // The buffer of the last upload OpenAL refused: current, silent and in no list.
    ALuint m_failedBuffer = 0;
};
