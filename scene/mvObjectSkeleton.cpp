// The skeleton side of mvObject: making, loading and storing its skeleton, and the state
// machine's filter.
#include "core/mvMemoryFile.h"
#include "engine/mvMain.h"
#include "scene/mvObject.h"
#include "scene/mvSkeleton.h"
#include "script/mvValueFactory.h"

mvSkeleton* mvObject::createSkeleton() {
    return new mvSkeleton(this, 0, 0);
}

mvStateAnim* mvObject::filterStateAnim(mvStateAnim* entry) {
    return entry;
}

void mvObject::loadSkeleton(const std::string& path) {
    // A missing or empty file is skipped without a message; an existing skeleton stays.
    mvMemoryFile file(path, false);
    if (!file.data() || file.size() == 0) return;
    if (skeleton) {
        mvSkeleton* old = skeleton;
        skeleton = nullptr;
        old->destroyAndRelease();
        // The old skeleton's "delete" handlers may have deleted this object.
        if (isDestroyed()) return;
    }
    mvSkeleton* created = createSkeleton();
    created->attachToOwner();
    const bool valid = created->readFile(file);
    setSkeleton(created);
    // Last: the report's handlers may delete anything, this object included.
    if (!valid) mvMain::errorMsg("Invalid skeleton data in \"" + path + "\"");
}

void mvObject::setSkeleton(mvSkeleton* newSkeleton) {
    skeleton = newSkeleton;
}

mvSkeleton* mvObject::getSkeleton() {
    return skeleton;
}

mvVariant* mvObject::skeletonValue() const {
    return makeVObject(skeleton);
}

void mvObject::reattachSkeleton() {
    if (skeleton) skeleton->attachObjects(this, true);
}
