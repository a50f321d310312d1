// Animation files, the animation cache and the instance clock.
#include "scene/mvAnimation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "core/mvBinary.h"
#include "core/mvMemoryFile.h"

namespace {

// Parses chunked animation files into tracks of keys, shares the parsed animations by path through
// one cache, and advances the time and weight of playing instances. Reading goes from the top
// chunk to its track chunks and from those to their key chunks; bad counts and poses raise the
// invalid flag and loading goes on. A cached animation lives by its reference count. Sampling
// divides by the animation's length and indexes the keys, so contributes must hold for a track
// before sample is called.
constexpr uint32_t NAME_SIZE = 32;
constexpr uint32_t HEAD_SIZE = NAME_SIZE + 8;        // name, track count, length
constexpr uint32_t TRACK_HEAD_SIZE = NAME_SIZE + 4;  // bone name, key count
constexpr uint32_t KEY_SIZE = 28;

// A fixed name field: the text up to its first NUL, never past the field.
std::string nameField(const uint8_t* bytes) {
    const char* text = reinterpret_cast<const char*>(bytes);
    return std::string(text, strnlen(text, NAME_SIZE));
}

// A declared count, bounded by the child chunks of at least recordSize payload bytes that fit
// in what is left of the chunk; a negative count reads 0. A count that had to be cut is invalid.
uint32_t boundedCount(int32_t declared, const mvChunk& chunk, uint32_t recordSize, bool& invalid) {
    if (declared <= 0) {
        invalid = invalid || declared < 0;
        return 0;
    }
    // The callers resize their vectors to the result, so this bound keeps a damaged count from
    // allocating more records than the chunk could hold.
    const uint32_t fit = chunk.size / (mvMemoryFile::CHUNK_HEADER_SIZE + recordSize);
    invalid = invalid || uint32_t(declared) > fit;
    return std::min(uint32_t(declared), fit);
}

class mvAnimationCache {
public:
    ~mvAnimationCache() { clear(); }
    void clear() {
        // Gives up only the entry's reference; an animation with other references outlives the
        // cache entry.
        for (auto& [path, animation] : entries) animation->release();
        entries.clear();
    }
    std::map<std::string, mvAnimation*> entries;
};

mvAnimationCache& animationCache() {
    static mvAnimationCache cache;
    return cache;
}

}  // namespace

bool isValidPose(const mvVector3& position, const mvQuaternion& rotation) {
    const float parts[] = {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w};
    if (!std::ranges::all_of(parts, [](float part) { return std::isfinite(part); })) return false;
    // Squares are summed in double: a component of 1e-30 squares to 1e-60, which is 0 in float.
    // The rotation need not have unit length, only a length above 0.
    const double x = rotation.x, y = rotation.y, z = rotation.z, w = rotation.w;
    return x * x + y * y + z * z + w * w > 0;
}

bool mvAnimationTrack::contributes() const {
    return !keys.empty() && owner && owner->length > 0;
}

// Looping spreads n keys over n intervals, the last one leading back to key 0; otherwise there are
// n - 1. With 4 keys, length 2 and time 1.75, looping gives s = 3.5, halfway from key 3 to key 0;
// dontLoop gives s = 2.625, between keys 2 and 3.
void mvAnimationTrack::sample(float time, mvVector3& position, mvQuaternion& rotation, bool dontLoop) const {
    const int32_t n = int32_t(keys.size());
    const int32_t spacing = dontLoop ? n - 1 : n;
    float s = time / owner->length * float(spacing);
    if (!(s >= 0)) s = 0;  // negative or NaN
    if (s > float(spacing)) s = float(spacing);
    const float lower = std::floor(s);
    int32_t i0 = int32_t(lower);
    int32_t i1 = int32_t(std::ceil(s));
    const float f = s - lower;
    // Past the keys: the looping spacing returns to key 0, the other holds the last key.
    const int32_t past = dontLoop ? n - 1 : 0;
    if (i0 >= n) i0 = past;
    if (i1 >= n) i1 = past;
    position = keys[size_t(i0)].position.lerp(keys[size_t(i1)].position, f);
    rotation = keys[size_t(i0)].rotation.slerp(keys[size_t(i1)].rotation, f);
}

mvAnimation::mvAnimation(const std::string& path) {
    mvMemoryFile file(path, true);
    read(file);
}

mvAnimation::mvAnimation(mvMemoryFile& file) { read(file); }

void mvAnimation::release() {
    if (--references <= 0) delete this;
}

void mvAnimation::read(mvMemoryFile& file) {
    mvChunk top;
    if (file.readChunkHeader(top, nullptr)) {
        if (top.id == CHUNK_ANIMATION) readTracks(file, top);
        file.skipChunk(top);
    }
    // Only the first chunk is read; the rest is passed over, so a file cut short or damaged
    // anywhere is reported.
    file.skipToEnd();
    invalid = invalid || file.broken();
}

void mvAnimation::readTracks(mvMemoryFile& file, mvChunk& top) {
    const uint8_t* head = file.takeChunkBytes(top, HEAD_SIZE);
    if (!head) return;
    name = nameField(head);
    const uint32_t trackCount =
        boundedCount(loadLittleEndian<int32_t>(head + NAME_SIZE), top, TRACK_HEAD_SIZE, invalid);
    length = loadLittleEndian<float>(head + NAME_SIZE + 4);
    invalid = invalid || !(std::isfinite(length) && length > 0);
    tracks.resize(trackCount);
    uint32_t trackIndex = 0;
    mvChunk child;
    while (file.readChunkHeader(child, &top)) {
        if (child.id == CHUNK_ANIMATION_TRACK && trackIndex < trackCount) readTrack(file, child, tracks[trackIndex++]);
        // Runs for read, foreign and surplus chunks alike, since the next header is looked for
        // after the whole child, however much of it was taken.
        file.skipChunk(child);
    }
    // Tracks declared but not found stay without keys, so contributes is false for them.
    invalid = invalid || trackIndex < trackCount;
}

void mvAnimation::readTrack(mvMemoryFile& file, mvChunk& chunk, mvAnimationTrack& track) {
    // The track reads the length through this pointer, so it holds only while the animation stays
    // at its address.
    track.owner = this;
    const uint8_t* head = file.takeChunkBytes(chunk, TRACK_HEAD_SIZE);
    if (!head) return;
    track.boneName = nameField(head);
    const uint32_t keyCount = boundedCount(loadLittleEndian<int32_t>(head + NAME_SIZE), chunk, KEY_SIZE, invalid);
    track.keys.resize(keyCount);
    uint32_t keyIndex = 0;
    mvChunk child;
    while (file.readChunkHeader(child, &chunk)) {
        if (child.id == CHUNK_ANIMATION_KEY && keyIndex < keyCount) {
            if (const uint8_t* bytes = file.takeChunkBytes(child, KEY_SIZE)) {
                mvAnimationKey& key = track.keys[keyIndex];
                key.position = {loadLittleEndian<float>(bytes), loadLittleEndian<float>(bytes + 4),
                                loadLittleEndian<float>(bytes + 8)};
                key.rotation = {loadLittleEndian<float>(bytes + 12), loadLittleEndian<float>(bytes + 16),
                                loadLittleEndian<float>(bytes + 20), loadLittleEndian<float>(bytes + 24)};
                invalid = invalid || !isValidPose(key.position, key.rotation);
            }
            // A key whose bytes could not be taken still uses up its slot, so the keys after it
            // keep their places in time.
            ++keyIndex;
        }
        file.skipChunk(child);
    }
    invalid = invalid || keyIndex < keyCount;
}

mvAnimation* getCachedAnimation(const std::string& path) {
    std::map<std::string, mvAnimation*>& entries = animationCache().entries;
    auto found = entries.find(path);
    // An invalid animation is cached too, so its file is not read again for this path until the
    // cache is reset. The path is compared as text: two spellings of one file make two entries.
    if (found == entries.end()) found = entries.emplace(path, new mvAnimation(path)).first;
    // This reference is the caller's, to be given back with release.
    found->second->addRef();
    return found->second;
}

void resetAnimationCache() { animationCache().clear(); }

void mvAnimationInstance::startRamp(float from, float to, float rampTime, float curve, float ease) {
    const float c = curve * 0.01f;
    // A time that is not above 0 (NaN too) jumps at once: a negative rate would never end.
    if (!(rampTime > 0) || c >= 1) {
        weight = to;
        rampRate = 0;
        return;
    }
    // Tested after the time, so a ramp without time jumps to its target even with curve 0.
    if (c <= 0) {
        weight = from;
        rampRate = 0;
        return;
    }
    weight = from;
    rampFrom = from;
    rampTo = to;
    rampRate = 1 / rampTime;
    // Chosen so that the curve passes through x = c at progress 1 - c. Curve 25 gives a power of
    // about 4.82, and 0.75 to that power is 0.25; curve 75 gives the mirrored shape, reaching 0.75
    // at progress 0.25. Exactly 50 is linear.
    curvePower = curve == 50 ? 1.0f : std::log(c) / std::log(1 - c);
    // Ease 50 gives a power of 2. At 100 the formula would divide by zero, so a huge power stands
    // in, which makes the ramp nearly a step at its middle.
    if (ease <= 0)
        easePower = 1;
    else if (ease >= 100)
        easePower = 1e11f;
    else
        easePower = 1 / (1 - 0.01f * ease);
    rampProgress = 0;
}

float mvAnimationInstance::length() const { return animation ? animation->length : 0.0f; }

void mvAnimationInstance::advance(float dt) {
    time += speed * dt;
    const float span = length();
    if (span > 0) {
        if (loop) {
            // fmod, not repeated subtraction: a large time never stalls the wrap.
            if (time >= span || time < 0) {
                // fmod keeps the sign of time, so backward play needs the correction below: with
                // span 2, -0.5 becomes 1.5.
                time = std::fmod(time, span);
                if (time < 0) time += span;
                if (!(time < span)) time = 0;  // rounding up to the length, or NaN
            }
        } else if (time > span) {
            // Speed 0 holds the instance at the end it ran into; setting time back is not enough
            // to play it again, speed must be set too.
            time = span;
            speed = 0;
        } else if (time < 0) {
            time = 0;
            speed = 0;
        }
    }
    if (rampRate == 0) return;
    rampProgress += rampRate * dt;
    // Ending here lands exactly on the target and keeps 1 - p from going negative, where pow with
    // a fractional power gives NaN.
    if (rampProgress >= 1) {
        rampRate = 0;
        weight = rampTo;
        return;
    }
    const float p = rampProgress;
    float x = p;
    if (curvePower > 1)
        x = std::pow(p, curvePower);
    else if (curvePower < 1)
        x = 1 - std::pow(1 - p, 1 / curvePower);
    // Bends each half about the midpoint, where both give 0.5: with power 2, 0.25 becomes 0.125
    // and 0.75 becomes 0.875.
    if (easePower != 1) x = x <= 0.5f ? 0.5f * std::pow(2 * x, easePower) : 1 - 0.5f * std::pow(2 - 2 * x, easePower);
    weight = (1 - x) * rampFrom + x * rampTo;
}

void mvAnimationInstance::syncPartners() const {
    const float span = length();
    if (!(span > 0)) return;
    // The heavier instance sets the pace: at time 0.5 of length 2, a lighter partner of length 3
    // is put at 0.75. Equal weights change nothing.
    for (mvAnimationInstance* partner : partners)
        if (weight > partner->weight) partner->time = time * partner->length() / span;
}
