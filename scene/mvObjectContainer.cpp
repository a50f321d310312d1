// Containers and splits: the box query, the search by name and the culling of splits.
#include "scene/mvObjectContainer.h"

#include "render/mvVideo.h"
#include "scene/mvCulling.h"
#include "scene/mvObject.h"

// Spreads questions through the module tree: velocity goes up to the owner, while box queries and
// name searches go down through child containers, and a container whose bounds miss the box ends
// the query for its whole subtree.
mvObjectContainer::mvObjectContainer(mvModule* owner) : mvModule(owner) {}

mvVector3 mvObjectContainer::pointVelocity(const mvVector3& point) {
    // Offsets add up on the way: containers at x=2 and x=3 turn point x=1 into x=6.
    return m_owner ? m_owner->pointVelocity(point + position) : mvVector3(0, 0, 0);
}

bool mvObjectContainer::collectFromChildren(mvCandidateList* list, const mvBoundingBox* box) {
    bool any = false;
    for (size_t i = children().size(); i-- > 0;) {
        // The call stands left of ||, so a true from one child never skips the rest.
        if (mvObjectContainer* container = children()[i]->asObjectContainer())
            any = container->collectOverlapping(list, box) || any;
    }
    return any;
}

void mvObjectContainer::removeChild(mvModule* child) {
    // Must come first, so that the object hears before mvModule drops the child.
    tellSubtreeLeaving(this, *child);
    mvModule::removeChild(child);
}

void mvObjectContainer::tellSubtreeLeaving(mvModule* from, mvModule& subtree) {
    for (mvModule* module = from; module; module = module->owner()) {
        if (auto* object = dynamic_cast<mvObject*>(module)) {
            object->subtreeLeaving(subtree);
            return;
        }
        if (!module->asObjectContainer()) return;
    }
}

bool mvObjectContainer::collectOverlapping(mvCandidateList* list, const mvBoundingBox* box) {
    if (!bounds.intersects(*box)) return false;
    // The answer is dropped: a touched container reports true even when no child does.
    collectFromChildren(list, box);
    return true;
}

mvObject* mvObjectContainer::findObject(const std::string& name) {
    for (size_t i = children().size(); i-- > 0;)
        if (mvObjectContainer* container = children()[i]->asObjectContainer())
            if (mvObject* found = container->findObject(name)) return found;
    return nullptr;
}

mvSplit::mvSplit(mvModule* owner) : mvObjectContainer(owner) {}

bool mvSplit::prepareDraw() {
    const mvVideo* const device = video();
    // Without a video device nothing is culled.
    if (!device) return true;
    const mvViewCone cone{device->eye, device->viewVector, device->viewSlope};
    return isSphereVisible(cone, position, radius, mvDrawLimits{});
}

bool mvSplit::collectOverlapping(mvCandidateList* list, const mvBoundingBox* box) {
    if (!bounds.intersects(*box)) return false;
    return collectFromChildren(list, box);
}
