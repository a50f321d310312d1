// What the skeleton does with objects: handing itself to its owner's subtree, tying sub-objects
// to bones, driving them each frame, asking the owner's filter and letting go of them all.
#include <algorithm>

#include "scene/mvObject.h"
#include "scene/mvSkeleton.h"

void mvSkeleton::attachObjects(mvModule* module, bool top) {
    auto* object = dynamic_cast<mvObject*>(module);
    if (!object) return;
    object->setSkeleton(this);
    const mvWeak<mvObject> handle(object);
    if (std::ranges::find(m_handedTo, handle) == m_handedTo.end()) m_handedTo.push_back(handle);
    // Entries past the bones are ignored; counts only grow.
    const size_t used = std::min(object->usedBones.size(), m_bones.size());
    for (size_t i = 0; i < used; ++i)
        if (object->usedBones[i]) addBoneUse(int32_t(i), 1);
    if (!top) {
        for (size_t k = 0; k < m_bones.size(); ++k) {
            for (const std::string& attachName : m_bones[k].attachNames) {
                if (attachName != object->name) continue;
                m_bones[k].attached.emplace_back(object);
                object->boneDriven = 1;
                addBoneUse(int32_t(k), 1);
            }
        }
    }
    // By position: setSkeleton of a derived class may change the children.
    for (size_t i = 0; i < object->children().size(); ++i) attachObjects(object->children()[i], false);
}

void mvSkeleton::driveAttached(mvBone& bone) {
    // A sub-object deleted meanwhile is dropped, never called.
    std::erase_if(bone.attached, [](const mvWeak<mvObject>& weak) { return weak.get() == nullptr; });
    for (size_t i = 0; i < bone.attached.size(); ++i) {
        mvObject* object = bone.attached[i].get();
        if (!object) continue;
        object->setPosition(bone.position);
        object->setOrientation(bone.rotation);
        object->setMatrix(bone.world);
    }
}

bool mvSkeleton::passesFilter(const mvStateAnim& entry) {
    auto* object = dynamic_cast<mvObject*>(m_owner);
    return !object || object->filterStateAnim(const_cast<mvStateAnim*>(&entry)) != nullptr;
}

void mvSkeleton::releaseObjects() {
    for (mvBone& bone : m_bones) {
        for (const mvWeak<mvObject>& weak : bone.attached)
            if (mvObject* object = weak.get()) object->boneDriven = 0;
        bone.attached.clear();
    }
    for (const mvWeak<mvObject>& weak : m_handedTo)
        if (mvObject* object = weak.get(); object && object->skeleton == this) object->setSkeleton(nullptr);
    m_handedTo.clear();
}
