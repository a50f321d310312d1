// Test helpers for audio: a root with recorded messages in a fresh working directory, sound
// files synthesised into it, the audio device started and shut down around each test, and
// sounds and music made as the builtins make them.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <gtest/gtest.h>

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

    // Seconds of sound the device has mixed (its clock): time that runs with the mixer, however
    // late a busy machine runs it. Audio must be on.
    static double mixedSeconds() {
        ALCdevice* device = alcGetContextsDevice(alcGetCurrentContext());
        static const auto clock =
            reinterpret_cast<LPALCGETINTEGER64VSOFT>(alcGetProcAddress(device, "alcGetInteger64vSOFT"));
        ALCint64SOFT nanoseconds = 0;
        if (clock) clock(device, ALC_DEVICE_CLOCK_SOFT, 1, &nanoseconds);
        return double(nanoseconds) / 1e9;
    }
    // Waits until the device has mixed `seconds` more than when called. The wait ends when the
    // mixer got there; its minute only stops a mixer that never would.
    static void waitMixed(double seconds) {
        ASSERT_TRUE(alcIsExtensionPresent(alcGetContextsDevice(alcGetCurrentContext()), "ALC_SOFT_device_clock"));
        const double until = mixedSeconds() + seconds;
        const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (mixedSeconds() < until) {
            ASSERT_LT(std::chrono::steady_clock::now(), guard) << "the mixer stopped";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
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
