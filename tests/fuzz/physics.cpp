// Fuzzes the physics shapes built from model bytes: the input is read into a static object and
// into a rigid body under a physics world (as loadFromFile reads it), then a sphere and a box
// fall on them for a few sub-steps. Broken meshes must build only sound shapes. Files the reader
// looks up (references, companion scripts) come from an empty private directory: none exist.
#include <cstddef>
#include <cstdint>

#include "core/mvMemoryFile.h"
#include "mvFuzzWorkDirectory.h"
#include "physics/mvPhysObj.h"
#include "physics/mvPhysics.h"
#include "physics/mvStaticObj.h"
#include "platform/mvSystem.h"
#include "scene/mvReaderState.h"

namespace {

void readInto(mvObject& object, const uint8_t* data, size_t size) {
    mvMemoryFile file(data, size);
    mvLoadScope load("fuzz.model");
    mvChunk top;
    if (file.readChunkHeader(top, nullptr)) {
        if (top.id == 0x02000000)
            object.readObjectHeader(file, top, true);
        else if (top.id == 0x02100000)
            object.readScene(file, top);
    }
}

mvPhysObj* dropped(mvPhysics* world, mvCollStyle style, const mvVector3& position) {
    auto* body = new mvPhysObj(world);
    body->attachToOwner();
    body->setCollStyle(style);
    body->radius = 0.5f;
    body->meshBounds = {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    body->bounds = body->meshBounds;
    body->setMass(1);
    body->setPosition(position);
    body->activate();
    return body;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setHeadless(true);
    mvFuzzWorkDirectory::enter();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto* world = new mvPhysics(nullptr);
    world->stepTime = 1.0f / 512;
    auto* ground = new mvStaticObj(world);
    ground->attachToOwner();
    readInto(*ground, data, size);
    auto* body = new mvPhysObj(world);
    body->attachToOwner();
    readInto(*body, data, size);
    body->setMass(2);
    body->setPosition({0, 1, 0});
    body->activate();
    dropped(world, COLLSTYLE_ELLIPSOID, {0.2f, 2, 0.1f});
    dropped(world, COLLSTYLE_BOX, {-0.3f, 3, 0.2f});
    for (int i = 0; i < 16; ++i) world->update(1.0f / 512);
    world->destroyAndRelease();
    mvReaderState::resetForTests();
    return 0;
}
