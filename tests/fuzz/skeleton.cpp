// Fuzzes the skeleton reader: a file read into a skeleton of an object with a sub-object, every
// bone used, then the frame update with noise and the debug lines' positions.
#include <cstddef>
#include <cstdint>

#include "core/mvMemoryFile.h"
#include "platform/mvSystem.h"
#include "scene/mvObject.h"
#include "scene/mvSkeleton.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setHeadless(true);
    auto* object = new mvObject(nullptr);
    auto* hand = new mvObject(object);
    hand->attachToOwner();
    hand->name = "hand";
    object->usedBones.assign(300, 1);
    auto* skeleton = new mvSkeleton(object, 2, 1);
    skeleton->attachToOwner();
    mvMemoryFile file(data, size);
    skeleton->readFile(file);
    object->setSkeleton(skeleton);
    skeleton->noiseAmount = 0.5f;
    for (int32_t frame = 0; frame < 3; ++frame) object->update(0.02f);
    skeleton->addBoneUse(skeleton->boneCount() - 1, 1);
    object->destroyAndRelease();
    return 0;
}
