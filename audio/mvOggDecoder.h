// Decodes a whole Ogg Vorbis file held in memory into 16-bit little-endian signed PCM, with
// libvorbisfile reading through the engine's own callbacks over the memory file.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class mvMemoryFile;

enum class mvOggResult {
    DECODED,       // pcm holds every sample decoded (a damaged stream: those before the damage)
    NOT_OPENED,    // not an Ogg Vorbis stream
    TOO_MANY_CHANNELS,
    TOO_LONG,      // more PCM than one OpenAL buffer takes
};

struct mvDecodedMusic {
    int32_t channels = 0;
    int32_t rate = 0;
    std::vector<uint8_t> pcm;
};

// Bytes of PCM one decoding step asks for.
constexpr int32_t OGG_BLOCK_SIZE = 32768;

// Decodes file (taken over and freed in any case) into out. A chained stream decodes as one run
// with the first link's channel count and rate.
mvOggResult decodeOggVorbis(std::unique_ptr<mvMemoryFile> file, mvDecodedMusic& out);
