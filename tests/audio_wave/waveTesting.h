// OpenAL Soft's wave-file output for measurements: the process's config (stereo, 44100 Hz,
// 16-bit, no HRTF, dither or limiter, at most four sources, a file of its own) is set before the
// first OpenAL call, and the written file is read back as per-channel samples.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audioTesting.h"
#include "core/mvBinary.h"

// The samples of a 16-bit stereo WAV file written by the wave output, -1 to 1.
struct mvStereoRecording {
    static constexpr int32_t RATE = 44100;
    std::vector<float> left, right;

    // Frames of [from, to) seconds, clipped to the recording.
    size_t frameAt(double seconds) const {
        return std::min(left.size(), size_t(std::max(0.0, seconds) * RATE));
    }
    static float rms(const std::vector<float>& samples, size_t from, size_t to) {
        if (to <= from) return 0;
        double sum = 0;
        for (size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
        return float(std::sqrt(sum / double(to - from)));
    }
    float rmsLeft(double from, double to) const { return rms(left, frameAt(from), frameAt(to)); }
    float rmsRight(double from, double to) const { return rms(right, frameAt(from), frameAt(to)); }
    // Per 100 ms window, both channels.
    std::vector<float> windowRms() const {
        std::vector<float> out;
        for (size_t at = 0; at + RATE / 10 <= left.size(); at += RATE / 10) {
            const float l = rms(left, at, at + RATE / 10);
            const float r = rms(right, at, at + RATE / 10);
            out.push_back(std::sqrt((l * l + r * r) / 2));
        }
        return out;
    }
    // The first time (seconds) at which either channel passes level; -1 when none does.
    double onset(float level) const {
        for (size_t i = 0; i < left.size(); ++i)
            if (std::fabs(left[i]) > level || std::fabs(right[i]) > level) return double(i) / RATE;
        return -1;
    }
    // Frequency by rising zero crossings of the left channel over [from, to) seconds.
    double frequency(double from, double to) const {
        const size_t begin = frameAt(from), end = frameAt(to);
        size_t first = 0, last = 0, crossings = 0;
        for (size_t i = begin + 1; i < end; ++i) {
            if (left[i - 1] < 0 && left[i] >= 0) {
                if (crossings == 0) first = i;
                last = i;
                ++crossings;
            }
        }
        return crossings < 2 ? 0 : double(crossings - 1) * RATE / double(last - first);
    }
};

class WaveOutputTest : public AudioTest {
protected:
    static std::filesystem::path wavePath() {
        return std::filesystem::temp_directory_path() / ("mv_wave_" + std::to_string(getpid()) + ".wav");
    }
    static std::filesystem::path configPath() {
        return std::filesystem::temp_directory_path() / ("mv_wave_" + std::to_string(getpid()) + ".conf");
    }
    // Before the first OpenAL call of the process: OpenAL reads its config once.
    static void SetUpTestSuite() {
        std::ofstream(configPath()) << "[general]\nchannels=stereo\nfrequency=44100\nsample-type=int16\n"
                                       "hrtf=false\ndither=false\noutput-limiter=false\nsources=4\n"
                                       "[wave]\nfile=" << wavePath().string() << "\n";
        setenv("ALSOFT_DRIVERS", "wave", 1);
        setenv("ALSOFT_CONF", configPath().c_str(), 1);
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        std::filesystem::remove(configPath(), ignored);
        std::filesystem::remove(wavePath(), ignored);
    }

    // Starts the device; the wave file begins now. The tests wait on the mixer's clock
    // (waitMixed), so the recording holds what they check however late the mixer runs.
    void startRecording() {
        startAudioDevice();
        ASSERT_TRUE(audioDevice().isOn());
    }

    // Shuts the device down (the file gets its final header) and reads the file.
    static mvStereoRecording stopRecording() {
        shutdownAudioDevice();
        std::ifstream in(wavePath(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        mvStereoRecording recording;
        // Chunks after "RIFF" size "WAVE": the format (extensible) and the data.
        for (size_t at = 12; at + 8 <= bytes.size();) {
            const uint32_t length = loadLittleEndian<uint32_t>(&bytes[at + 4]);
            if (std::string(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at) + 4) == "data") {
                const size_t end = std::min(bytes.size(), at + 8 + length);
                for (size_t i = at + 8; i + 4 <= end; i += 4) {
                    recording.left.push_back(float(loadLittleEndian<int16_t>(&bytes[i])) / 32768);
                    recording.right.push_back(float(loadLittleEndian<int16_t>(&bytes[i + 2])) / 32768);
                }
                break;
            }
            at += 8 + length;
        }
        return recording;
    }
};
