/*
 * Keeps bundles of rays in their owner's space and poses them in the world for casting. A bundle
 * joins its owner's list when built and leaves it when destroyed; the owner deletes those still
 * listed. Registration makes the owner known to the physics world that is its module's parent.
 */
#include "physics/mvPhysRay.h"

#include <algorithm>
#include <bit>

#include "engine/mvModule.h"
#include "physics/mvPhysics.h"

// Pinned to the bit: eight float steps above 1, about 1.00000095.
static_assert(std::bit_cast<uint32_t>(RAY_START_BEST) == 0x3F800008u);

mvPhysRay::mvPhysRay(int32_t count, bool oneSided, mvRayObject* owner) : mvPhysRay(count, oneSided, owner, nullptr) {}

// The arrays are sized from the clamped member, since a negative parameter cast to size_t would
// ask for a huge array.
mvPhysRay::mvPhysRay(int32_t count, bool oneSided, mvRayObject* owner, mvRankingRay* ranking)
    : owner(owner), ownerModule(dynamic_cast<mvModule*>(owner)), count(std::max(count, 0)),
      localStarts(size_t(this->count)), localDirections(size_t(this->count)), worldStarts(size_t(this->count)),
      worldDirections(size_t(this->count)), oneSided(oneSided ? 1 : 0), ranking(ranking) {
    if (owner) owner->rays.add(this);
}

mvPhysRay::~mvPhysRay() {
    if (owner) owner->rays.remove(this);
}

void mvPhysRay::setRay(int32_t index, const mvVector3& start, const mvVector3& direction) {
    if (index < 0 || index >= count) return;
    const size_t i = size_t(index);
    localStarts[i] = start;
    localDirections[i] = direction;
    // The old world ray no longer matches; it stays zero until updateWorld poses it again.
    worldStarts[i] = mvVector3();
    worldDirections[i] = mvVector3();
}

void mvPhysRay::onHit(float, float, mvRayHit*) {}

void mvPhysRay::updateWorld(float) {
    if (!ownerModule) return;
    const mvMatrix& m = ownerModule->matrix();
    worldBox.setEmpty();
    for (size_t i = 0; i < size_t(count); ++i) {
        worldStarts[i] = m.transformPoint(localStarts[i]);
        worldDirections[i] = m.transformDirection(localDirections[i]);
        worldBox.addPoint(worldStarts[i]);
        // The direction is not normalised, so start plus direction is the ray's end: start y 5 and
        // direction y -2 span 3 to 5.
        worldBox.addPoint(worldStarts[i] + worldDirections[i]);
    }
}

mvRayObject::~mvRayObject() {
    // First to last; a copy, as each leaves the list as it goes.
    const std::vector<mvPhysRay*> bundles = rays.items();
    for (mvPhysRay* bundle : bundles) delete bundle;
}

void mvRayObject::registerRays() {
    if (registered) return;
    auto* module = dynamic_cast<mvModule*>(this);
    auto* world = module ? dynamic_cast<mvPhysics*>(module->owner()) : nullptr;
    // The flag stays 0 here, so a later call can still register.
    if (!world) return;
    world->addRayObject(this);
    registered = 1;
}

void mvRayObject::unregisterRays() {
    if (!registered) return;
    auto* module = dynamic_cast<mvModule*>(this);
    if (auto* world = module ? dynamic_cast<mvPhysics*>(module->owner()) : nullptr) world->removeRayObject(this);
    registered = 0;
}
