// The skeleton module: file reading, bone groups, the frame update and the debug view.
#include "scene/mvSkeleton.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/mvBinary.h"
#include "core/mvConstants.h"
#include "core/mvMemoryFile.h"
#include "engine/mvMain.h"
#include "render/mvVideo.h"

namespace {

constexpr uint32_t NAME_SIZE = 32;
constexpr uint32_t HEAD_SIZE = NAME_SIZE + 4;          // name, bone count
// 64 bytes in all: the parent is at offset 32, the position at 36 and the rotation at 48, with its
// w at 60.
constexpr uint32_t BONE_SIZE = NAME_SIZE + 4 + 12 + 16;  // name, parent, position, rotation

// A name that fills all 32 bytes has no terminator, so the scan stops at NAME_SIZE.
std::string nameField(const uint8_t* bytes) {
    const char* text = reinterpret_cast<const char*>(bytes);
    return std::string(text, strnlen(text, NAME_SIZE));
}

mvVector3 vectorAt(const uint8_t* bytes) {
    return {loadLittleEndian<float>(bytes), loadLittleEndian<float>(bytes + 4), loadLittleEndian<float>(bytes + 8)};
}

}  // namespace

// Negative counts become 0. There is one state more than stateCount, so state 0 exists even then:
// a count of 3 gives states 0 to 3.
mvSkeleton::mvSkeleton(mvModule* object, int32_t stateCount, int32_t channelCount)
    : mvModule(object),
      m_color(BLUE),
      m_states(size_t(std::max(stateCount, 0)) + 1),
      m_channelStates(size_t(std::max(channelCount, 0)), 0),
      m_stateCount(std::max(stateCount, 0)),
      m_channelCount(std::max(channelCount, 0)) {}

mvSkeleton::~mvSkeleton() {
    hideLines();
    releaseObjects();
    // The cache keeps a reference of its own: the animations stay for later loads.
    for (auto& [instanceName, instance] : m_animations)
        if (instance.animation) instance.animation->release();
}

void mvSkeleton::destroy() {
    releaseObjects();
    mvModule::destroy();
}

bool mvSkeleton::readFile(mvMemoryFile& file) {
    // The debug view counts one use per bone: it is rebuilt over the new bones.
    const bool shown = m_lineData != nullptr;
    // Must run while the old bones are still there: it takes one use back from each, and after the
    // reload it would take it from bones that never got it.
    hideLines();
    // Track bindings, group bits and use counts live in the bones and go with them, while the
    // instances and group names stay.
    m_bones.clear();
    bool valid = true;
    mvChunk top;
    if (file.readChunkHeader(top, nullptr)) {
        // A first chunk of another kind leaves the skeleton without bones but does not count as
        // invalid.
        if (top.id == CHUNK_SKELETON) valid = readBones(file, top);
        file.skipChunk(top);
    }
    // Only the first chunk is read; the rest is passed over, so a file cut short or damaged
    // anywhere is reported.
    file.skipToEnd();
    attachObjects(m_owner, true);
    if (shown) showLines();
    return valid && !file.broken();
}

bool mvSkeleton::readBones(mvMemoryFile& file, mvChunk& top) {
    const uint8_t* head = file.takeChunkBytes(top, HEAD_SIZE);
    if (!head) return false;
    name = nameField(head);
    const int32_t declared = loadLittleEndian<int32_t>(head + NAME_SIZE);
    // The most bones the chunk could hold, which caps the allocation whatever the file declares.
    // With 1000000 declared and room for 20, the array gets 20 bones and the count check at the
    // end returns false.
    const uint32_t fit = top.size / (mvMemoryFile::CHUNK_HEADER_SIZE + BONE_SIZE);
    m_bones.resize(declared > 0 ? std::min(uint32_t(declared), fit) : 0);
    bool valid = true;
    int32_t index = 0;
    mvChunk child;
    while (file.readChunkHeader(child, &top)) {
        // readBone stands before "&& valid" so that it still runs after an earlier bone failed. A
        // failed bone uses up its index too, which keeps later parent numbers right.
        if (child.id == CHUNK_BONE && index < boneCount()) valid = readBone(file, child, index++) && valid;
        file.skipChunk(child);
    }
    return valid && declared > 0 && index == declared;
}

bool mvSkeleton::readBone(mvMemoryFile& file, mvChunk& chunk, int32_t index) {
    const uint8_t* record = file.takeChunkBytes(chunk, BONE_SIZE);
    if (!record) return false;
    mvBone& bone = m_bones[size_t(index)];
    bone.name = nameField(record);
    // Rest matrices build in file order: a parent that is not an earlier bone makes a root.
    const int32_t parent = loadLittleEndian<int32_t>(record + NAME_SIZE);
    // Only an earlier bone has its world matrix ready for the product below. For bone 3, parent 2
    // is kept, -1 is a proper root, and 5 or -2 gives a root and an invalid result.
    bone.parent = parent >= 0 && parent < index ? parent : -1;
    bool valid = parent >= -1 && parent < index;
    bone.restPosition = bone.position = vectorAt(record + NAME_SIZE + 4);
    const mvVector3 axis = vectorAt(record + NAME_SIZE + 16);
    bone.restRotation = bone.rotation = {axis.x, axis.y, axis.z, loadLittleEndian<float>(record + NAME_SIZE + 28)};
    valid = valid && isValidPose(bone.restPosition, bone.restRotation);
    const mvMatrix ownerMatrix = m_owner ? m_owner->matrix() : mvMatrix();
    bone.world = bone.rotation.toMatrix(bone.position) *
                 (bone.parent < 0 ? ownerMatrix : m_bones[size_t(bone.parent)].world);
    // Taking the owner's matrix out again makes the result independent of where the owner stands
    // during the load. For a root with rest matrix R and owner O, world is R * O and this is the
    // inverse of R, so in the rest pose skin comes out as O alone.
    bone.inverseRest = (bone.world * ownerMatrix.inverse()).inverse();
    mvChunk child;
    while (file.readChunkHeader(child, &chunk)) {
        if (child.id == CHUNK_BONE_ATTACH) {
            // An attachment name that is cut short is left out without making the bone invalid.
            if (const uint8_t* objectName = file.takeChunkBytes(child, NAME_SIZE))
                bone.attachNames.push_back(nameField(objectName));
        }
        file.skipChunk(child);
    }
    return valid;
}

// Counting the ancestors too keeps a parent posed whenever a bone below it is. With bone 2 under 1
// under 0, a call for bone 2 with n = 1 raises all three; the same call with -1 undoes it. An
// index outside the bones does nothing.
void mvSkeleton::addBoneUse(int32_t index, int32_t n) {
    // Parents always come before their bone, so the walk ends.
    while (index >= 0 && index < boneCount()) {
        mvBone& bone = m_bones[size_t(index)];
        bone.useCount += n;
        index = bone.parent;
    }
}

// The first bone in file order wins when names repeat. The pointer holds until readFile replaces
// the bones.
mvBone* mvSkeleton::findBone(const std::string& boneName) {
    for (mvBone& bone : m_bones)
        if (bone.name == boneName) return &bone;
    return nullptr;
}

uint32_t mvSkeleton::addGroup(const std::string& groupName) {
    // Names stored by setGroup share the map and count towards the limit. Stopping at 32 also
    // keeps the shift below within the 32 bits of the mask.
    if (m_groups.size() >= size_t(MAX_GROUPS)) {
        mvMain::errorMsg("Cannot add group '" + groupName + "'! Maximum number of bone-groups (" +
                         std::to_string(MAX_GROUPS) + ") exceeded!");
        // 0 is a mask without bits, so adding bones to it changes nothing. No member is touched
        // after the report, whose handlers may delete the skeleton.
        return 0;
    }
    // The first name gets 1, the second 2, the third 4.
    const uint32_t bit = 1u << m_groups.size();
    m_groups[groupName] = bit;
    return bit;
}

uint32_t mvSkeleton::getGroup(const std::string& groupName) const {
    const auto found = m_groups.find(groupName);
    // Callers read the 0 of an unknown name differently: bindTracks and the noise groups take it
    // as every bone, blendGroup as none.
    return found != m_groups.end() ? found->second : 0;
}

// Unlike findBone, this reaches all bones that share a name; names no bone has are passed over.
void mvSkeleton::addBonesToGroup(uint32_t bits, const std::vector<std::string>& boneNames) {
    for (const std::string& boneName : boneNames)
        for (mvBone& bone : m_bones)
            if (bone.name == boneName) bone.groups |= bits;
}

bool mvSkeleton::update(float dt) {
    updateRandomizers(dt);
    // A power of dt makes the damping independent of the frame rate: one step of 1 gives 0.7, and
    // two steps of 0.5 multiply to the same 0.7.
    const float damp = noiseAmount != 0 ? float(std::pow(double(0.7f), double(dt))) : 1.0f;
    for (auto& [instanceName, instance] : m_animations) {
        if (!instance.enabled) continue;
        instance.advance(dt);
        instance.syncPartners();
    }
    // File order puts parents first, so each bone finds its parent's world matrix already updated.
    // Bones without users are skipped and keep their last matrices.
    for (mvBone& bone : m_bones)
        if (bone.useCount != 0) poseBone(bone, damp, dt);
    if (m_lineData) updateLines();
    return true;
}

void mvSkeleton::poseBone(mvBone& bone, float damp, float dt) {
    const bool noisy = isNoisy(bone);
    // Starting from rest keeps last frame's noise out of a bone that no track sets this time.
    // Without noise such a bone simply keeps its last pose.
    if (noisy) {
        bone.position = bone.restPosition;
        bone.rotation = bone.restRotation;
    }
    blendTracks(bone);
    if (noisy) applyNoise(bone, damp, dt);
    const mvMatrix local = bone.rotation.toMatrix(bone.position);
    if (bone.parent >= 0)
        bone.world = local * m_bones[size_t(bone.parent)].world;
    else
        bone.world = m_owner ? local * m_owner->matrix() : local;
    bone.skin = bone.inverseRest * bone.world;
    driveAttached(bone);
}

void mvSkeleton::setColor(uint32_t packed) {
    m_color = mvColor(packed);
    // Recolours the lines already shown; m_color serves those built later.
    for (mvVertex& vertex : m_lineVertices) vertex.color = m_color;
}

void mvSkeleton::setVisible(bool visible) {
    mvModule::setVisible(visible);
    // Without a video device a request to show takes the hiding path, so no bone gains a use.
    if (visible && video())
        showLines();
    else
        hideLines();
}

void mvSkeleton::showLines() {
    if (m_lineData) {
        // Showing again: the old item goes before its vertices do.
        if (m_lineItem && std::ranges::find(m_videoItems, m_lineItem) != m_videoItems.end())
            deleteVideoItem(m_lineItem);
        m_lineItem = nullptr;
    } else {
        m_lineData = std::make_unique<mvPrimitiveData>();
        m_lineData->material.flags = 0;
        // Counted only when the line data is new, so showing twice still adds one use per bone,
        // the one hideLines takes back.
        for (mvBone& bone : m_bones) ++bone.useCount;
    }
    const auto withParent = std::ranges::count_if(m_bones, [](const mvBone& bone) { return bone.parent >= 0; });
    // Two vertices per bone with a parent: 5 bones with 1 root give 8. The line data points into
    // this array, so it may be resized only once the old item is gone.
    m_lineVertices.assign(size_t(2 * withParent), mvVertex({}, {}, m_color, 0, 0));
    m_lineData->vertices = m_lineVertices.data();
    m_lineData->count = int32_t(m_lineVertices.size());
    if (mvVideo* const device = video()) m_lineItem = device->createPrimitiveItem(this, m_lineData.get(), DEBUG_LINE_FLAGS);
}

void mvSkeleton::hideLines() {
    // Returning here when nothing is shown keeps the use counts from being lowered twice.
    if (!m_lineData) return;
    // The item may be gone already with the module's other items (clear, destroy).
    if (m_lineItem && std::ranges::find(m_videoItems, m_lineItem) != m_videoItems.end()) deleteVideoItem(m_lineItem);
    m_lineItem = nullptr;
    m_lineData.reset();
    m_lineVertices.clear();
    for (mvBone& bone : m_bones) --bone.useCount;
}

void mvSkeleton::updateLines() {
    size_t next = 0;
    for (const mvBone& bone : m_bones) {
        // Roots have no line and take no vertices, matching the count made in showLines.
        if (bone.parent < 0 || next + 1 >= m_lineVertices.size()) continue;
        m_lineVertices[next++].position = m_bones[size_t(bone.parent)].world.position();
        m_lineVertices[next++].position = bone.world.position();
    }
}
