// Fuzzes the scene reader across files: the input holds up to three files, split at the marker
// "FILE", written as a.scene, b.scene and c.mesh; a.scene is loaded, and references among the
// three reach nesting, cycles and models.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "core/mvFileIndex.h"
#include "mvFuzzWorkDirectory.h"
#include "platform/mvSystem.h"
#include "scene/mvObject.h"
#include "scene/mvReaderState.h"

namespace {

const char* const FILE_NAMES[3] = {"a.scene", "b.scene", "c.mesh"};

void writeFile(const char* name, const uint8_t* bytes, size_t count) {
    std::ofstream(name, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes), std::streamsize(count));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setHeadless(true);
    mvFuzzWorkDirectory::enter();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        size_t end = size;
        if (i < 2)
            for (size_t at = start; at + 4 <= size; ++at)
                if (std::memcmp(data + at, "FILE", 4) == 0) {
                    end = at;
                    break;
                }
        writeFile(FILE_NAMES[i], data + start, end - start);
        start = end + 4 <= size ? end + 4 : size;
    }
    resetFileIndex();
    auto* object = new mvObject(nullptr);
    object->loadFromFile("a.scene", 0);
    object->destroyAndRelease();
    mvReaderState::resetForTests();
    return 0;
}
