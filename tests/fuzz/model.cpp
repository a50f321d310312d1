// Fuzzes the model reader: the input is a model file read into an object the way loadFromFile
// reads it (object or scene chunk first; references name files that do not exist).
#include <cstddef>
#include <cstdint>

#include "core/mvMemoryFile.h"
#include "platform/mvSystem.h"
#include "scene/mvObject.h"
#include "scene/mvReaderState.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setHeadless(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto* object = new mvObject(nullptr);
    {
        mvMemoryFile file(data, size);
        mvLoadScope load("fuzz.mesh");
        mvChunk top;
        if (file.readChunkHeader(top, nullptr)) {
            if (top.id == 0x02000000)
                object->readObjectHeader(file, top, true);
            else if (top.id == 0x02100000)
                object->readScene(file, top);
        }
    }
    object->destroyAndRelease();
    mvReaderState::resetForTests();
    return 0;
}
