// Test helpers for audio: a root with recorded messages in a fresh working directory, sound
// files synthesised into it, the audio device started and shut down around each test, and
// sounds and music made as the builtins make them.
#pragma once

#include <string>
#include <vector>

#include <AL/al.h>

#include "audio/mvAudioDevice.h"
#include "audio/mvListener.h"
#include "audio/mvMusic.h"
#include "audio/mvSound.h"
#include "core/mvFileIndex.h"
#include "engine/moduleTesting.h"
#include "support/mvDataFiles.h"
#include "support/mvTempDirectory.h"
#include "tools/mvSoundWriter.h"

class AudioTest : public TreeTest {
protected:
    AudioTest() { resetFileIndex(); }
    ~AudioTest() override {
        // Modules first (they give their sources and music buffers back), then the device.
        root.destroy();
        shutdownAudioDevice();
        resetFileIndex();
    }

    // Starts audio; the test fails when no device opened.
    void enableSounds() {
        startAudioDevice();
        ASSERT_TRUE(audioDevice().isOn()) << "OpenAL opened no device (ALSOFT_DRIVERS=null?)";
    }

    // A tone under key (written before the data index is built: write every file first).
    static void writeWav(const std::string& key, mvToneSpec tone = {}) { writeData(key, makeWavTone(tone)); }
    static void writeOgg(const std::string& key, mvToneSpec tone = {}) { writeData(key, makeOggTone(tone)); }

    template <class T> T* makeUnder(mvModule* owner) {
        T* module = new T(owner);
        module->attachToOwner();
        return module;
    }
    // An audible module to own sounds.
    mvModule* audibleOwner() {
        auto* owner = makeUnder<mvModule>(&root);
        owner->setAudible(true);
        return owner;
    }

    static ALint bufferInt(ALuint buffer, ALenum parameter) {
        ALint value = -1;
        alGetBufferi(buffer, parameter, &value);
        return value;
    }
    static ALint sourceInt(ALuint source, ALenum parameter) {
        ALint value = -1;
        alGetSourcei(source, parameter, &value);
        return value;
    }
    static float sourceFloat(ALuint source, ALenum parameter) {
        ALfloat value = -1;
        alGetSourcef(source, parameter, &value);
        return value;
    }

    mvTempDirectory directory;
};
