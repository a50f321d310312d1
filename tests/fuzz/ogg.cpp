// Fuzzes music decoding: the bytes as an Ogg Vorbis file in memory, read through the engine's
// callbacks by libvorbisfile and decoded whole. Only mono and stereo streams give samples.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "audio/mvOggDecoder.h"
#include "core/mvMemoryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mvDecodedMusic music;
    const mvOggResult result = decodeOggVorbis(std::make_unique<mvMemoryFile>(data, size), music);
    const bool refused = result == mvOggResult::NOT_OPENED || result == mvOggResult::TOO_MANY_CHANNELS;
    if (refused && !music.pcm.empty()) std::abort();
    if (!refused && (music.channels < 1 || music.channels > 2 || music.pcm.size() % 2 != 0)) std::abort();
    return 0;
}
