// Synthesised sound data for the demo, the tests and the fuzz seeds: sine tones as PCM WAV
// files and as Ogg Vorbis files, and malformed WAV variants.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct mvToneSpec {
    int32_t rate = 44100;
    int32_t channels = 1;
    int32_t bits = 16;      // WAV only: 8 (unsigned) or 16 (signed)
    float frequency = 440;  // Hz
    float seconds = 1;      // 0 gives no samples
    float amplitude = 0.5f; // of full scale
    float decay = 0;        // exponential fade per second (a chime); 0 holds the level
};

// A RIFF WAVE file of PCM samples; every channel carries the same tone.
std::vector<uint8_t> makeWavTone(const mvToneSpec& tone);
// An Ogg Vorbis file (VBR quality 0.4) of the tone; 0 seconds gives the headers alone.
std::vector<uint8_t> makeOggTone(const mvToneSpec& tone);

// The malformed WAV variants: "text", "empty", "short-header" (cut inside the header),
// "long-data" (the data chunk claims more than the file holds), "short-fmt" (a 12-byte format
// chunk), "unpadded" (an odd-sized chunk without its padding byte), "float" (32-bit IEEE
// float), "24bit" and "extensible" (WAVE_FORMAT_EXTENSIBLE).
const std::vector<std::string>& badWavKinds();
// The variant of that name; empty for an unknown name.
std::vector<uint8_t> makeBadWav(const std::string& kind);
