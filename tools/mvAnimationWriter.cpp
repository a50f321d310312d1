// Skeleton and animation chunk files.
#include "tools/mvAnimationWriter.h"

#include <algorithm>

#include "tools/mvDataWriter.h"

namespace {

// Serialises a skeleton or an animation into one nested chunk, built from the inside out: each
// child goes through makeChunk, which puts its id and byte size in front, and is then appended to
// its parent's payload. Sizes are taken from the bytes really present, so a cut record or a false
// count still sits in chunks whose sizes are right. Bones hold attach chunks; tracks hold key
// chunks.
constexpr uint32_t CHUNK_SKELETON = 0x2200000;
constexpr uint32_t CHUNK_BONE = 0x2201000;
constexpr uint32_t CHUNK_BONE_ATTACH = 0x2201010;
constexpr uint32_t CHUNK_ANIMATION = 0x2300000;
constexpr uint32_t CHUNK_ANIMATION_TRACK = 0x2301000;
constexpr uint32_t CHUNK_ANIMATION_KEY = 0x2301010;

void appendName(std::vector<uint8_t>& out, const std::string& name) {
    // The resize zero-fills the whole field first, so a short name is padded and leaves no stale
    // bytes.
    const size_t at = out.size();
    out.resize(at + 32, 0);
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 32), out.begin() + ptrdiff_t(at));
}

void appendFloats(std::vector<uint8_t>& out, const float* values, int count) {
    for (int i = 0; i < count; ++i) appendF32(out, values[i]);
}

void cut(std::vector<uint8_t>& record, const std::optional<uint32_t>& cutTo) {
    // Only ever shortens: a limit at or past the record's size changes nothing, and 0 empties it.
    if (cutTo && *cutTo < record.size()) record.resize(*cutTo);
}

}  // namespace

std::vector<uint8_t> makeSkeletonFile(const mvToolSkeleton& skeleton) {
    std::vector<uint8_t> payload;
    appendName(payload, skeleton.name);
    // A declared count of 0 is written as 0, since value_or falls back only when none is set.
    appendU32(payload, uint32_t(skeleton.declaredBones.value_or(int32_t(skeleton.bones.size()))));
    for (const mvToolBone& bone : skeleton.bones) {
        std::vector<uint8_t> record;
        appendName(record, bone.name);
        // The parent -1 is stored as 0xFFFFFFFF.
        appendU32(record, uint32_t(bone.parent));
        appendFloats(record, bone.position, 3);
        appendFloats(record, bone.rotation, 4);
        // Cut before the attach chunks are added, so only the fixed fields shrink: with cutTo 36
        // the name and parent stay, and the attach chunks follow directly.
        cut(record, bone.cutTo);
        for (const std::string& objectName : bone.attach) {
            std::vector<uint8_t> attach;
            appendName(attach, objectName);
            const std::vector<uint8_t> chunk = makeChunk(CHUNK_BONE_ATTACH, attach);
            record.insert(record.end(), chunk.begin(), chunk.end());
        }
        const std::vector<uint8_t> chunk = makeChunk(CHUNK_BONE, record);
        payload.insert(payload.end(), chunk.begin(), chunk.end());
    }
    return makeChunk(CHUNK_SKELETON, payload);
}

std::vector<uint8_t> makeAnimationFile(const mvToolAnimation& animation) {
    std::vector<uint8_t> payload;
    appendName(payload, animation.name);
    appendU32(payload, uint32_t(animation.declaredTracks.value_or(int32_t(animation.tracks.size()))));
    appendF32(payload, animation.length);
    for (const mvToolTrack& track : animation.tracks) {
        std::vector<uint8_t> record;
        appendName(record, track.bone);
        // An uncut key takes 36 bytes, 8 of chunk header and 28 of values, so two keys make a
        // track payload of 36 + 72 = 108.
        appendU32(record, uint32_t(track.declaredKeys.value_or(int32_t(track.keys.size()))));
        for (const mvToolKey& key : track.keys) {
            std::vector<uint8_t> values;
            appendFloats(values, key.position, 3);
            appendFloats(values, key.rotation, 4);
            cut(values, key.cutTo);
            const std::vector<uint8_t> chunk = makeChunk(CHUNK_ANIMATION_KEY, values);
            record.insert(record.end(), chunk.begin(), chunk.end());
        }
        const std::vector<uint8_t> chunk = makeChunk(CHUNK_ANIMATION_TRACK, record);
        payload.insert(payload.end(), chunk.begin(), chunk.end());
    }
    return makeChunk(CHUNK_ANIMATION, payload);
}
