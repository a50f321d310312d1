// Tone synthesis and the WAV and Ogg Vorbis writers.
#include "tools/mvSoundWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include <vorbis/vorbisenc.h>

#include "tools/mvDataWriter.h"
#include "tools/mvToolCommandLine.h"

// libvorbisenc keeps a setup block of every encoder with more than two channels; LeakSanitizer
// builds (the tests, mvmakesound under ASan) take its suppressions from here.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_encode_setup_init\n"; }

namespace {

void appendU16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void putU32(std::vector<uint8_t>& out, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[offset + size_t(i)] = uint8_t(value >> (8 * i));
}

void appendTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(tag[i]));
}

int32_t frameCount(const mvToneSpec& tone) {
    return std::max(0, int32_t(std::lround(double(tone.seconds) * tone.rate)));
}

// Sample i of the tone, -1 to 1.
float sampleAt(const mvToneSpec& tone, int32_t i) {
    const double t = double(i) / tone.rate;
    return float(tone.amplitude * std::exp(-tone.decay * t) * std::sin(2 * std::numbers::pi * tone.frequency * t));
}

// A WAV file with a format chunk of the given fields (and extra bytes) and the data bytes.
std::vector<uint8_t> makeWav(uint16_t formatTag, int32_t channels, int32_t rate, int32_t bits,
                             const std::vector<uint8_t>& extra, const std::vector<uint8_t>& data) {
    const uint32_t blockAlign = uint32_t(channels * bits / 8);
    std::vector<uint8_t> fmt;
    appendU16(fmt, formatTag);
    appendU16(fmt, uint16_t(channels));
    appendU32(fmt, uint32_t(rate));
    appendU32(fmt, uint32_t(rate) * blockAlign);
    appendU16(fmt, uint16_t(blockAlign));
    appendU16(fmt, uint16_t(bits));
    fmt.insert(fmt.end(), extra.begin(), extra.end());
    std::vector<uint8_t> out;
    appendTag(out, "RIFF");
    appendU32(out, uint32_t(4 + 8 + fmt.size() + 8 + data.size()));
    appendTag(out, "WAVE");
    appendTag(out, "fmt ");
    appendU32(out, uint32_t(fmt.size()));
    out.insert(out.end(), fmt.begin(), fmt.end());
    appendTag(out, "data");
    appendU32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Bytes per sample times channels times frames of silence.
std::vector<uint8_t> silence(int32_t channels, int32_t bits, int32_t frames) {
    return std::vector<uint8_t>(size_t(channels * bits / 8 * frames), 0);
}

// More than the encoder's working memory at the largest settings.
constexpr size_t ENCODER_ROOM = 16 * 1024 * 1024;

// Appends the pages the stream has ready (all of them when flushing).
void drainPages(ogg_stream_state& stream, std::vector<uint8_t>& out, bool flush) {
    ogg_page page;
    while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    }
}

} // namespace

std::vector<uint8_t> makeWavTone(const mvToneSpec& tone) {
    const int32_t frames = frameCount(tone);
    std::vector<uint8_t> data;
    data.reserve(size_t(frames * tone.channels * tone.bits / 8));
    for (int32_t i = 0; i < frames; ++i) {
        const float s = sampleAt(tone, i);
        for (int32_t c = 0; c < tone.channels; ++c) {
            if (tone.bits == 8)
                data.push_back(uint8_t(std::lround(128 + s * 127)));
            else
                appendU16(data, uint16_t(int16_t(std::lround(s * 32767))));
        }
    }
    return makeWav(1, tone.channels, tone.rate, tone.bits, {}, data);
}

std::vector<uint8_t> makeOggTone(const mvToneSpec& tone) {
    // The encoder takes its working memory unchecked (a refused block would be written through):
    // it starts only with room for it, given back to it here.
    if (void* room = std::malloc(ENCODER_ROOM)) std::free(room);
    else throwOutOfMemory();
    vorbis_info info;
    vorbis_info_init(&info);
    std::vector<uint8_t> out;
    if (vorbis_encode_init_vbr(&info, tone.channels, tone.rate, 0.4f) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1); // a fixed serial number: the same bytes on every run

    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    drainPages(stream, out, true);
    const size_t headerSize = out.size();

    // A stream without samples is the headers alone: one frame is encoded and dropped, since
    // the encoder leaks when it is ended without any.
    constexpr int32_t STEP = 1024;
    const int32_t frames = std::max(1, frameCount(tone));
    for (int32_t done = 0; done <= frames;) {
        const int32_t count = std::min(STEP, frames - done);
        if (count > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, count);
            for (int32_t i = 0; i < count; ++i) {
                const float s = sampleAt(tone, done + i);
                for (int32_t c = 0; c < tone.channels; ++c) buffer[c][i] = s;
            }
        }
        vorbis_analysis_wrote(&dsp, count); // 0 marks the end of the stream
        done += count > 0 ? count : 1;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                drainPages(stream, out, false);
            }
        }
    }
    drainPages(stream, out, true);
    if (frameCount(tone) == 0) out.resize(headerSize);
    // A stream that could not grow has cleared itself and dropped what followed.
    const bool whole = ogg_stream_check(&stream) == 0;
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    if (!whole) throwOutOfMemory();
    return out;
}

const std::vector<std::string>& badWavKinds() {
    static const std::vector<std::string> kinds = {"text",  "empty", "short-header", "long-data", "short-fmt",
                                                   "unpadded", "float", "24bit", "extensible"};
    return kinds;
}

std::vector<uint8_t> makeBadWav(const std::string& kind) {
    constexpr int32_t RATE = 22050;
    constexpr int32_t FRAMES = 256;
    if (kind == "text") {
        const char* text = "This is a text file, not a sound.\n";
        return {text, text + std::strlen(text)};
    }
    if (kind == "empty") return {};
    if (kind == "short-header") {
        std::vector<uint8_t> wav = makeWav(1, 1, RATE, 16, {}, silence(1, 16, FRAMES));
        wav.resize(30);
        return wav;
    }
    if (kind == "long-data") {
        std::vector<uint8_t> wav = makeWav(1, 1, RATE, 16, {}, silence(1, 16, FRAMES));
        putU32(wav, 40, uint32_t(wav.size() - 44 + 2)); // the data chunk's size, 2 bytes too many
        return wav;
    }
    if (kind == "short-fmt") {
        std::vector<uint8_t> wav = makeWav(1, 1, RATE, 16, {}, silence(1, 16, FRAMES));
        // A 12-byte format chunk: block align and bits are cut off.
        wav.erase(wav.begin() + 32, wav.begin() + 36);
        wav[16] = 12;
        putU32(wav, 4, uint32_t(wav.size() - 8));
        return wav;
    }
    if (kind == "unpadded") {
        // A 17-byte format chunk without the padding byte after it: read as RIFF lays chunks
        // out, the next chunk starts inside "data" and claims gigabytes.
        std::vector<uint8_t> wav = makeWav(1, 1, RATE, 8, {0}, {});
        wav.push_back(0xFF);
        wav.push_back(0x6A);
        putU32(wav, 4, uint32_t(wav.size() - 8));
        return wav;
    }
    if (kind == "float") return makeWav(3, 1, RATE, 32, {}, silence(1, 32, FRAMES));
    if (kind == "24bit") return makeWav(1, 1, RATE, 24, {}, silence(1, 24, FRAMES));
    if (kind == "extensible") {
        // cbSize 22: valid bits, channel mask, the PCM sub-format GUID.
        std::vector<uint8_t> extra;
        appendU16(extra, 22);
        appendU16(extra, 16);
        appendU32(extra, 4);
        const uint8_t pcmGuid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        extra.insert(extra.end(), pcmGuid, pcmGuid + 16);
        return makeWav(0xFFFE, 1, RATE, 16, extra, silence(1, 16, FRAMES));
    }
    return {};
}
