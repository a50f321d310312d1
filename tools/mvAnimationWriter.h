// Writers of skeleton and animation chunk files for mvmakemodel, the tests, benchmarks and
// examples. Every record can be written broken on purpose: a declared count other than the
// records written, a record cut short, a name filling its whole field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct mvToolBone {
    std::string name;
    int32_t parent = -1;
    float position[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};
    std::vector<std::string> attach;   // sub-objects the bone drives
    std::optional<uint32_t> cutTo;     // bytes of the 64-byte record actually written
};

struct mvToolSkeleton {
    std::string name;
    std::vector<mvToolBone> bones;
    std::optional<int32_t> declaredBones;  // the count in the head, when not the bones written
};

struct mvToolKey {
    float position[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};
    std::optional<uint32_t> cutTo;     // bytes of the 28-byte record actually written
};

struct mvToolTrack {
    std::string bone;
    std::vector<mvToolKey> keys;
    std::optional<int32_t> declaredKeys;
};

struct mvToolAnimation {
    std::string name;
    float length = 1;
    std::vector<mvToolTrack> tracks;
    std::optional<int32_t> declaredTracks;
};

// Names longer than 31 bytes fill the 32-byte field without a terminating NUL.
std::vector<uint8_t> makeSkeletonFile(const mvToolSkeleton& skeleton);
std::vector<uint8_t> makeAnimationFile(const mvToolAnimation& animation);
