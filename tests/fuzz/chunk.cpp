// Fuzzes the chunk reader the way the engine's readers walk a file: headers at every level,
// fixed fields taken from payloads, the rest skipped. The cursor must stay in the buffer.
#include <cstdint>
#include <cstring>

#include "core/mvMemoryFile.h"

namespace {

void walk(mvMemoryFile& file, mvChunk* parent, int depth) {
    mvChunk chunk;
    while (file.readChunkHeader(chunk, parent)) {
        // Take a field whose width depends on the id, then descend into the payload.
        const uint32_t field = chunk.id & 0x3F;
        const uint8_t* bytes = file.takeChunkBytes(chunk, field);
        if (bytes) {
            uint8_t copy[64];
            std::memcpy(copy, bytes, field);
        }
        if (depth < 8 && (chunk.id & 0x100)) walk(file, &chunk, depth + 1);
        file.skipChunk(chunk);
        if (file.position() > file.size()) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mvMemoryFile file(data, size);
    walk(file, nullptr, 0);
    uint8_t rest[256];
    while (file.read(rest, sizeof rest) > 0) {
    }
    return 0;
}
