// Ogg Vorbis decoding over a memory file.
#include "audio/mvOggDecoder.h"

#include <algorithm>
#include <limits>

#include <vorbis/vorbisfile.h>

#include "core/mvMemoryFile.h"

namespace {

// Copies whole elements from the file's read position; 0 for an element size of 0.
size_t musicRead(void* destination, size_t size, size_t count, void* source) {
    if (size == 0) return 0;
    auto* file = static_cast<mvMemoryFile*>(source);
    const size_t left = (file->size() - file->position()) / size;
    const size_t elements = std::min({count, left, size_t(std::numeric_limits<uint32_t>::max()) / size});
    return file->read(destination, uint32_t(elements * size)) / size;
}

// The stream is not seekable.
int musicSeek(void*, ogg_int64_t, int) { return -1; }

int musicClose(void* source) {
    delete static_cast<mvMemoryFile*>(source);
    return 0;
}

long musicTell(void* source) { return long(static_cast<mvMemoryFile*>(source)->position()); }

const ov_callbacks MUSIC_CALLBACKS = {musicRead, musicSeek, musicClose, musicTell};

// The most PCM bytes an OpenAL buffer takes (its size is an int).
constexpr size_t MAX_PCM_BYTES = size_t(std::numeric_limits<int32_t>::max());

} // namespace

mvOggResult decodeOggVorbis(std::unique_ptr<mvMemoryFile> file, mvDecodedMusic& out) {
    out = mvDecodedMusic();
    OggVorbis_File stream;
    // On failure the file stays ours (freed by the unique_ptr); once open, closing the stream
    // frees it through musicClose.
    if (ov_open_callbacks(file.get(), &stream, nullptr, 0, MUSIC_CALLBACKS) < 0)
        return mvOggResult::NOT_OPENED;
    file.release();
    const vorbis_info* info = ov_info(&stream, -1);
    if (!info || info->channels < 1 || info->channels > 2) {
        ov_clear(&stream);
        return mvOggResult::TOO_MANY_CHANNELS;
    }
    out.channels = info->channels;
    out.rate = int32_t(std::min<long>(info->rate, std::numeric_limits<int32_t>::max()));
    char block[OGG_BLOCK_SIZE];
    mvOggResult result = mvOggResult::DECODED;
    int bitstream = 0;
    // Zero ends the stream; a negative result (a hole, damage) ends the decoding too.
    for (long got; (got = ov_read(&stream, block, OGG_BLOCK_SIZE, 0, 2, 1, &bitstream)) > 0;) {
        if (out.pcm.size() + size_t(got) > MAX_PCM_BYTES) {
            result = mvOggResult::TOO_LONG;
            break;
        }
        out.pcm.insert(out.pcm.end(), block, block + got);
    }
    ov_clear(&stream);
    return result;
}
