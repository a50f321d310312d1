// The skeleton side of mvObject: making, loading and storing its skeleton, and the state
// machine's filter. The skeleton classes fill these in; until they exist an object makes no
// skeleton, so a skeleton file is only looked for.
#include "core/mvMemoryFile.h"
#include "scene/mvObject.h"
#include "script/mvValueFactory.h"

mvSkeleton* mvObject::createSkeleton() {
    return nullptr;
}

mvStateAnim* mvObject::filterStateAnim(mvStateAnim* entry) {
    return entry;
}

void mvObject::loadSkeleton(const std::string& path) {
    // A missing or empty file is skipped without a message; an existing skeleton stays.
    const mvMemoryFile file(path, false);
    if (!file.data() || file.size() == 0) return;
    // Reading it into a new skeleton (createSkeleton) comes with the skeleton classes.
}

void mvObject::setSkeleton(mvSkeleton* newSkeleton) {
    skeleton = newSkeleton;
}

mvSkeleton* mvObject::getSkeleton() {
    return skeleton;
}

mvVariant* mvObject::skeletonValue() const {
    return makeVObject(nullptr);
}

void mvObject::reattachSkeleton() {}
