// The skeleton's animation instances: loading and binding tracks to bones, the instance
// operations, and blending the bound tracks into a bone's pose.
#include <algorithm>

#include "engine/mvMain.h"
#include "scene/mvSkeleton.h"

// Map elements do not move, so the pointer stays good while other instances come and go, until
// unloadAnimation erases this one. Bindings, partners and state entries rely on that.
mvAnimationInstance* mvSkeleton::findAnimation(const std::string& instanceName) {
    const auto found = m_animations.find(instanceName);
    return found != m_animations.end() ? &found->second : nullptr;
}

// Creates the instance or restarts it with a new file. The reference from getCachedAnimation
// passes to the instance and is given back on replacement, on unloading or in the destructor.
void mvSkeleton::loadAnimation(const std::string& instanceName, const std::string& file, int32_t flags,
                               uint32_t groupMask) {
    // Read first: a missing file's report runs handlers, which may unload the instance this
    // replaces or delete this skeleton (the member call holds it).
    mvAnimation* animation = getCachedAnimation(file);
    if (isDestroyed()) {
        animation->release();
        return;
    }
    mvAnimation* replaced = nullptr;
    // Looked up only now, because a handler run during the read may have erased the instance.
    if (mvAnimationInstance* existing = findAnimation(instanceName)) {
        replaced = existing->animation;
        // The bindings point into the old animation's tracks, so they go before its reference is
        // released below.
        unbindTracks(existing);
    }
    // Rewritten in place: state entries and partners that point to the instance play the new file.
    mvAnimationInstance& instance = m_animations[instanceName];
    instance.enabled = true;
    instance.animation = animation;
    instance.flags = flags;
    instance.weight = 1;
    instance.speed = 1;
    instance.time = 0;
    instance.rampFrom = 0;
    instance.rampTo = 0;
    instance.rampRate = 0;
    instance.curvePower = 1;
    instance.easePower = 1;
    instance.rampProgress = 0;
    instance.loop = (flags & DONT_LOOP) == 0;
    instance.partners.clear();
    bindTracks(&instance, groupMask);
    if (replaced) replaced->release();
    // Last: the report's handlers may delete anything, this skeleton included.
    if (animation->invalid) mvMain::errorMsg("Invalid animation data in \"" + file + "\"");
}

// Every pointer to the instance is dropped from bones, partners and states before the erase
// destroys it.
void mvSkeleton::unloadAnimation(const std::string& instanceName) {
    const auto found = m_animations.find(instanceName);
    if (found == m_animations.end()) return;
    mvAnimationInstance* instance = &found->second;
    unbindTracks(instance);
    forgetInstance(instance);
    if (instance->animation) instance->animation->release();
    m_animations.erase(found);
}

void mvSkeleton::forgetInstance(const mvAnimationInstance* instance) {
    for (auto& [otherName, other] : m_animations) std::erase(other.partners, instance);
    const auto refers = [instance](const mvStateAnim& entry) { return entry.instance == instance; };
    for (mvSkeletonState& state : m_states) {
        std::erase_if(state.entries, refers);
        for (mvStateRandomizer& slot : state.randomizers) {
            // Runs backwards so that an erase shifts only entries already checked.
            for (int32_t i = int32_t(slot.entries.size()) - 1; i >= 0; --i) {
                if (!refers(slot.entries[size_t(i)])) continue;
                slot.entries.erase(slot.entries.begin() + i);
                // passingCount covers the entries at the front of the list, and current is an
                // index into it, so both follow the removal. With passingCount 3 and current 4,
                // removing entry 1 leaves 2 and 3; removing the current entry itself leaves -1.
                if (i < slot.passingCount) --slot.passingCount;
                if (slot.current == i)
                    slot.current = -1;
                else if (slot.current > i)
                    --slot.current;
            }
        }
    }
}

// A mask of 0 binds every track whose bone exists; otherwise the bone must share a bit with it.
// Tracks without a matching bone are ignored. Earlier bindings are not removed, so a second call
// without unbindTracks would make the same track count twice.
void mvSkeleton::bindTracks(mvAnimationInstance* instance, uint32_t groupMask) {
    for (const mvAnimationTrack& track : instance->animation->tracks) {
        mvBone* bone = findBone(track.boneName);
        if (bone && (groupMask == 0 || (bone->groups & groupMask) != 0)) bone->bindings.push_back({instance, &track, 1});
    }
}

void mvSkeleton::unbindTracks(const mvAnimationInstance* instance) {
    for (mvBone& bone : m_bones)
        std::erase_if(bone.bindings, [instance](const mvTrackBinding& binding) { return binding.instance == instance; });
}

void mvSkeleton::enableAnimation(const std::string& instanceName, bool on) {
    if (mvAnimationInstance* instance = findAnimation(instanceName)) instance->enabled = on;
}

// Only the time changes; speed, weight and any ramp go on as they were.
void mvSkeleton::rewindAnimation(const std::string& instanceName) {
    if (mvAnimationInstance* instance = findAnimation(instanceName)) instance->time = 0;
}

void mvSkeleton::playAnimation(const std::string& instanceName, float speed, bool loop) {
    if (mvAnimationInstance* instance = findAnimation(instanceName)) {
        instance->speed = speed;
        instance->loop = loop;
    }
}

void mvSkeleton::setAnimationWeight(const std::string& instanceName, float weight) {
    if (mvAnimationInstance* instance = findAnimation(instanceName)) instance->weight = weight;
}

void mvSkeleton::blendAnimation(const std::string& instanceName, float from, float to, float time, float curve,
                                float ease) {
    if (mvAnimationInstance* instance = findAnimation(instanceName)) instance->startRamp(from, to, time, curve, ease);
}

void mvSkeleton::blendGroup(const std::string& instanceName, uint32_t groupMask, float weight) {
    mvAnimationInstance* instance = findAnimation(instanceName);
    // Here 0 means no bone, so a misspelt group name changes nothing instead of reweighting the
    // whole skeleton.
    if (groupMask == 0 || !instance) return;
    for (mvBone& bone : m_bones) {
        if ((bone.groups & groupMask) == 0) continue;
        // This weight is per bone and multiplies the instance's own in blendTracks: 0.5 here with
        // an instance weight of 0.5 gives 0.25.
        for (mvTrackBinding& binding : bone.bindings)
            if (binding.instance == instance) binding.weight = weight;
    }
}

void mvSkeleton::syncAnimations(const std::string& a, const std::string& b) {
    mvAnimationInstance* first = findAnimation(a);
    mvAnimationInstance* second = findAnimation(b);
    // An instance is never made its own partner. Otherwise the link goes both ways, so either one
    // can reach the other.
    if (!first || !second || first == second) return;
    first->partners.push_back(second);
    second->partners.push_back(first);
}

// Mixes the bound tracks in binding order as a running weighted average. With three plain tracks
// of weight 1, the second is blended in by 1/2 and the third by 1/3, so each ends with a third of
// the position. If no track contributes, the pose is left as it came in.
void mvSkeleton::blendTracks(mvBone& bone) {
    float sum = 0;
    bool posed = false;
    for (const mvTrackBinding& binding : bone.bindings) {
        const mvAnimationInstance& instance = *binding.instance;
        const float w = instance.weight * binding.weight;
        // Skipping zero weights matters most for the first track, which would otherwise set the
        // pose in full.
        if (!instance.enabled || w == 0 || !binding.track->contributes()) continue;
        const bool dontLoop = (instance.flags & DONT_LOOP) != 0;
        if (!posed) {
            // The first contributing track sets the pose, whatever its flags.
            binding.track->sample(instance.time, bone.position, bone.rotation, dontLoop);
            // A lone track gives its whole pose even at weight 0.2; the weight counts only against
            // the tracks that follow.
            sum = w;
            posed = true;
            continue;
        }
        // Additive tracks raise the sum as well, so a plain track after them gets a smaller share:
        // plain, additive and plain at weight 1 each blend the last one by 1/3.
        sum += w;
        mvVector3 p;
        mvQuaternion q;
        binding.track->sample(instance.time, p, q, dontLoop);
        if (instance.flags & ADDITIVE_BLEND) {
            // Adds the weighted offset from rest instead of moving towards the sample: with rest
            // 2, sample 5 and weight 0.5 the position grows by 1.5. The rotation likewise applies
            // the turn between rest and sample, scaled by the weight.
            bone.position += (p - bone.restPosition) * w;
            bone.rotation = q.relativeTo(bone.restRotation).conjugate().scaled(w) * bone.rotation;
        } else {
            bone.position = bone.position.lerp(p, w / sum);
            bone.rotation = bone.rotation.slerp(q, w / sum);
        }
    }
}
