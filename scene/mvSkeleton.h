// mvSkeleton: the bones of an object, read from a skeleton file, with named bone groups, the
// animation instances it plays and blends, its animation state machine and bone noise. A child
// module of its object: each frame it poses every bone something uses, sets the matrices of the
// sub-objects hanging on bones and keeps the skin matrices skinned meshes read. A debug view
// draws each bone as a line from its parent.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/mvColor.h"
#include "core/mvMatrix.h"
#include "core/mvQuaternion.h"
#include "core/mvVector3.h"
#include "engine/mvModule.h"
#include "render/mvRenderRecords.h"
#include "scene/mvAnimation.h"
#include "scene/mvSkeletonState.h"
#include "script/mvWeak.h"

class mvMemoryFile;
class mvObject;
class mvVideoItem;

// Chunk ids of a skeleton file.
inline constexpr uint32_t CHUNK_SKELETON = 0x2200000;
inline constexpr uint32_t CHUNK_BONE = 0x2201000;
inline constexpr uint32_t CHUNK_BONE_ATTACH = 0x2201010;

class mvBone {
public:
    std::string name;
    int32_t parent = -1;  // a bone before this one, or -1 for a root
    mvVector3 restPosition;
    mvQuaternion restRotation;
    // The local pose relative to the parent (a root: to the owner object).
    mvVector3 position;
    mvQuaternion rotation;
    mvVector3 noiseOffset;
    mvVector3 noiseVelocity;
    mvMatrix inverseRest;  // inverse of the rest matrix in the owner's own frame
    mvMatrix world;
    mvMatrix skin;         // inverseRest * world: owner-frame rest points to world
    std::vector<std::string> attachNames;
    std::vector<mvWeak<mvObject>> attached;
    std::vector<mvTrackBinding> bindings;
    int32_t useCount = 0;  // users of this bone or of a bone below it
    uint32_t groups = 0;
};

class mvSkeleton : public mvModule {
public:
    static constexpr int32_t MAX_GROUPS = 32;
    static constexpr uint32_t DEBUG_LINE_FLAGS = ITEM_DYNAMIC | ITEM_LINES;

    // A module of object (not yet among its children) with stateCount + 1 states and
    // channelCount channels, all in state 0.
    mvSkeleton(mvModule* object, int32_t stateCount, int32_t channelCount);
    ~mvSkeleton() override;

    const char* className() const override { return "mvSkeleton"; }
    static const mvMembers<mvSkeleton>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // The frame: randomizers, noise damping, instances, then every used bone; always true.
    bool update(float dt) override;
    // Shows the debug lines (a new item each time) or hides them (the item is deleted).
    void setVisible(bool visible) override;
    // Clears the skeleton and boneDriven of the objects this skeleton was handed to.
    void destroy() override;

    // Replaces every bone with those of a skeleton file, then attaches the owner's sub-objects.
    // False when the file is cut short or damaged (mvMemoryFile::broken) or is a skeleton whose
    // data break its format (a bone count that is not above 0 or names more bones than the
    // file holds, a parent that is the bone itself or not an earlier bone, a rest pose that is
    // not valid): what could be read stays, a bad parent making a root.
    bool readFile(mvMemoryFile& file);
    // Hands module and its object descendants the skeleton and ties sub-objects to bones by name
    // (never module itself when top).
    void attachObjects(mvModule* module, bool top);
    // Adds n to the use count of bone and of each ancestor.
    void addBoneUse(int32_t bone, int32_t n);
    mvBone* findBone(const std::string& boneName);
    int32_t boneCount() const { return int32_t(m_bones.size()); }
    mvBone* bone(int32_t index) { return index >= 0 && index < boneCount() ? &m_bones[size_t(index)] : nullptr; }
    // The skin matrix of a bone; null for a number outside the bones.
    const mvMatrix* skinMatrix(int32_t index) const {
        return index >= 0 && index < boneCount() ? &m_bones[size_t(index)].skin : nullptr;
    }

    // Bone groups: at most 32 names; a new name takes the bit numbered by the names before it.
    uint32_t addGroup(const std::string& groupName);
    uint32_t getGroup(const std::string& groupName) const;
    void setGroup(const std::string& groupName, uint32_t mask) { m_groups[groupName] = mask; }
    // Every bone named in boneNames joins the group bits.
    void addBonesToGroup(uint32_t bits, const std::vector<std::string>& boneNames);

    void setColor(uint32_t packed);
    uint32_t color() const { return m_color.toU32(); }
    const mvPrimitiveData* lineData() const { return m_lineData.get(); }

    // Animations (instance operations do nothing for a name no instance has).
    mvAnimationInstance* findAnimation(const std::string& instanceName);
    void loadAnimation(const std::string& instanceName, const std::string& file, int32_t flags, uint32_t groupMask);
    void unloadAnimation(const std::string& instanceName);
    void bindTracks(mvAnimationInstance* instance, uint32_t groupMask);
    void unbindTracks(const mvAnimationInstance* instance);
    void enableAnimation(const std::string& instanceName, bool on);
    void rewindAnimation(const std::string& instanceName);
    void playAnimation(const std::string& instanceName, float speed, bool loop);
    void setAnimationWeight(const std::string& instanceName, float weight);
    void blendAnimation(const std::string& instanceName, float from, float to, float time, float curve, float ease);
    void blendGroup(const std::string& instanceName, uint32_t groupMask, float weight);
    void syncAnimations(const std::string& a, const std::string& b);

    // States: numbers outside 0..state count, channels outside 0..channel count - 1 and slots
    // other than 0 and 1 are refused (false) without effect.
    bool setStateData(int32_t state, float blendTime, float curve, float ease);
    // Appends the entry to the state's main list or its randomizer slot; an entry without an
    // instance is refused.
    bool setStateAnim(int32_t state, const mvStateAnim& entry);
    bool setStateRandomizer(int32_t state, int32_t slot, float minTime, float maxTime, float blendTime, float curve,
                            float ease);
    bool setState(int32_t channel, int32_t state, bool force);
    void refreshStates();
    void setNoiseGroups(uint32_t mask) { m_noiseGroups = mask; }
    int32_t stateCount() const { return m_stateCount; }
    int32_t channelCount() const { return m_channelCount; }
    int32_t channelState(int32_t channel) const {
        return channel >= 0 && channel < m_channelCount ? m_channelStates[size_t(channel)] : -1;
    }
    const mvSkeletonState* state(int32_t index) const {
        return index >= 0 && index <= m_stateCount ? &m_states[size_t(index)] : nullptr;
    }

    std::string name;
    float noiseAmount = 0;

private:
    // False when the record is cut short, its parent is no earlier bone or its pose is invalid.
    // The skeleton chunk's head and bones; false when they break the format (see readFile).
    bool readBones(mvMemoryFile& file, mvChunk& top);
    bool readBone(mvMemoryFile& file, mvChunk& chunk, int32_t index);
    void poseBone(mvBone& bone, float damp, float dt);
    void blendTracks(mvBone& bone);
    void applyNoise(mvBone& bone, float damp, float dt);
    bool isNoisy(const mvBone& bone) const {
        return noiseAmount != 0 && (m_noiseGroups == 0 || (bone.groups & m_noiseGroups) != 0);
    }
    void driveAttached(mvBone& bone);
    void updateLines();
    void showLines();
    void hideLines();
    void updateRandomizers(float dt);
    // Whether the owner object lets the entry play now.
    bool passesFilter(const mvStateAnim& entry);
    void forgetInstance(const mvAnimationInstance* instance);
    void releaseObjects();

    mvColor m_color;
    std::unique_ptr<mvPrimitiveData> m_lineData;
    std::vector<mvVertex> m_lineVertices;
    mvVideoItem* m_lineItem = nullptr;
    std::vector<mvBone> m_bones;
    std::map<std::string, mvAnimationInstance> m_animations;
    std::map<std::string, uint32_t> m_groups;
    std::vector<mvSkeletonState> m_states;
    std::vector<int32_t> m_channelStates;
    bool m_statesPrimed = false;
    int32_t m_stateCount;
    int32_t m_channelCount;
    uint32_t m_noiseGroups = 0;
    // Every object this skeleton was handed to, released again when it is destroyed.
    std::vector<mvWeak<mvObject>> m_handedTo;
};
