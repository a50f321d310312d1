// Fuzzes the rigid body's network state: the input is a run of records (length byte, interval
// as a 32-bit float, then the state bytes) read by two bodies under a physics world, one of them
// active, with sub-steps between the records. Nothing they publish may become non-finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/mvBinary.h"
#include "physics/mvPhysObj.h"
#include "physics/mvPhysics.h"
#include "platform/mvSystem.h"

namespace {

bool finite(const mvVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

mvPhysObj* networked(mvPhysics* world, mvCollStyle style, bool active) {
    auto* body = new mvPhysObj(world);
    body->attachToOwner();
    body->setCollStyle(style);
    body->radius = 0.5f;
    body->meshBounds = {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    body->bounds = body->meshBounds;
    body->setMass(1);
    if (active) body->activate();
    return body;
}

void check(const mvPhysObj& body) {
    if (!finite(body.position) || !finite(body.gridBox.min) || !finite(body.gridBox.max) ||
        !std::isfinite(body.orientation.w))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setHeadless(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto* world = new mvPhysics(nullptr);
    world->stepTime = 1.0f / 512;
    mvPhysObj* bodies[2] = {networked(world, COLLSTYLE_ELLIPSOID, false), networked(world, COLLSTYLE_BOX, true)};
    size_t at = 0;
    for (int record = 0; at + 5 <= size && record < 64; ++record) {
        const size_t length = data[at];
        const float interval = loadLittleEndian<float>(data + at + 1);
        at += 5;
        const size_t available = length < size - at ? length : size - at;
        // A copy of exactly the bytes given, so that a read past them is caught.
        auto* bytes = new uint8_t[available ? available : 1];
        if (available) std::memcpy(bytes, data + at, available);
        mvPhysObj* body = bodies[record & 1];
        body->readState(bytes, int32_t(available), interval);
        delete[] bytes;
        at += available;
        world->update(1.0f / 512);
        check(*bodies[0]);
        check(*bodies[1]);
    }
    world->destroyAndRelease();
    return 0;
}
