// Animations: evenly spaced keys of local position and rotation per bone name, read once from an
// animation file and shared through the program-wide cache; the named instances a skeleton plays
// them through (time, speed, loop, weight and its ramp, synced partners); the bindings of an
// instance's tracks to bones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/mvQuaternion.h"
#include "core/mvVector3.h"

class mvMemoryFile;
class mvAnimation;
struct mvChunk;

// Animation load flags.
inline constexpr int32_t ADDITIVE_BLEND = 0x10000;
inline constexpr int32_t DONT_LOOP = 0x20000;

// Chunk ids of an animation file.
inline constexpr uint32_t CHUNK_ANIMATION = 0x2300000;
inline constexpr uint32_t CHUNK_ANIMATION_TRACK = 0x2301000;
inline constexpr uint32_t CHUNK_ANIMATION_KEY = 0x2301010;

class mvAnimationKey {
public:
    mvVector3 position;
    mvQuaternion rotation;
};

// Whether a pose read from a file (a bone's rest pose, a key) can be used: every component
// finite and a rotation of nonzero length.
bool isValidPose(const mvVector3& position, const mvQuaternion& rotation);

class mvAnimationTrack {
public:
    // Interpolates the keys at time. Keys sit at k * L / n, or k * L / (n - 1) with dontLoop;
    // the interval after the last key of a looping spacing runs back to key 0. Indices past the
    // keys read key 0 (looping spacing) or the last key. Only tracks that contribute are
    // sampled (see contributes).
    void sample(float time, mvVector3& position, mvQuaternion& rotation, bool dontLoop) const;
    // A track without keys, or of an animation whose length is not above 0, moves nothing.
    bool contributes() const;

    mvAnimation* owner = nullptr;
    std::string boneName;
    std::vector<mvAnimationKey> keys;
};

class mvAnimation {
public:
    // Reference count 1, then reads the file (a missing one reports "File \"<path>\" not
    // found!" and leaves no tracks and length 0).
    explicit mvAnimation(const std::string& path);
    // Reads from a loaded file; the same rules.
    explicit mvAnimation(mvMemoryFile& file);
    mvAnimation(const mvAnimation&) = delete;
    mvAnimation& operator=(const mvAnimation&) = delete;

    void addRef() { ++references; }
    // At 0 the animation is deleted.
    void release();

    int32_t references = 1;
    std::string name;
    float length = 0;
    std::vector<mvAnimationTrack> tracks;
    // The file is cut short or damaged (mvMemoryFile::broken), or is an animation whose data
    // break its format: a track or key count that is negative or names more records than the
    // file holds, a length that is not a finite number above 0, or a key that is not a valid
    // pose. What could be read stays.
    bool invalid = false;

private:
    ~mvAnimation() = default;
    void read(mvMemoryFile& file);
    // The animation chunk's head and tracks.
    void readTracks(mvMemoryFile& file, mvChunk& top);
    void readTrack(mvMemoryFile& file, mvChunk& chunk, mvAnimationTrack& track);
};

// The cached animation of path (the text as given), read on the first request; the result
// carries one reference for its receiver. The cache holds a reference of its own, so an
// animation stays until the program ends.
mvAnimation* getCachedAnimation(const std::string& path);
// Test only: gives up the cache's references and empties it.
void resetAnimationCache();

// A skeleton's named use of an animation.
class mvAnimationInstance {
public:
    mvAnimationInstance() = default;
    mvAnimationInstance(const mvAnimationInstance&) = delete;
    mvAnimationInstance& operator=(const mvAnimationInstance&) = delete;

    // Weight ramp from -> to over time seconds; curve 50 runs linearly, less starts slowly, more
    // starts fast; ease above 0 smooths both ends. Time 0 or curve 100 jumps to `to`, curve 0
    // stays at `from`.
    void startRamp(float from, float to, float time, float curve, float ease);
    // Time (wrapped by the loop switch, or held in 0..L with speed 0 at either end) and the
    // weight ramp; the partners are synced by the skeleton.
    void advance(float dt);
    // Sets each partner's time when this instance is heavier.
    void syncPartners() const;
    float length() const;

    bool enabled = true;
    mvAnimation* animation = nullptr;
    int32_t flags = 0;
    float weight = 1;
    float speed = 1;
    float time = 0;
    float rampFrom = 0;
    float rampTo = 0;
    float rampRate = 0;
    float curvePower = 1;
    float easePower = 1;
    float rampProgress = 0;
    bool loop = true;
    std::vector<mvAnimationInstance*> partners;
};

// One track of an instance moving one bone.
class mvTrackBinding {
public:
    mvAnimationInstance* instance;
    const mvAnimationTrack* track;
    float weight = 1;
};
