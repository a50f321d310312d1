// Fuzzes the model reader: the input is a model file read into an object the way loadFromFile
// reads it (object or scene chunk first). The object stands under a video device without GL
// whose mesh items read every mesh handed to them, as the OpenGL items do. Files the reader
// looks up (references, companion scripts) come from an empty private directory: none exist.
#include <cstddef>
#include <cstdint>

#include "core/mvMemoryFile.h"
#include "mvFuzzRecordingVideo.h"
#include "mvFuzzWorkDirectory.h"
#include "platform/mvSystem.h"
#include "scene/mvObject.h"
#include "scene/mvReaderState.h"

namespace {

mvModule* window = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setHeadless(true);
    mvFuzzWorkDirectory::enter();
    window = new mvModule(nullptr);
    auto* video = new mvFuzzRecordingVideo(window);
    video->attachToOwner();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto* object = new mvObject(window);
    object->attachToOwner();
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
