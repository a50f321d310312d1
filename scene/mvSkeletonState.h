// The records of a skeleton's animation state machine: per state its cross-fade settings, its
// main animation entries and two randomizer slots whose entries take turns.
#pragma once

#include <cstdint>
#include <vector>

class mvAnimationInstance;

// Flags of a state entry.
inline constexpr int32_t TRACK_WALKSPEED = 0x1;
inline constexpr int32_t STATUS_NORMAL = 0x2;
inline constexpr int32_t STATUS_HAPPY = 0x4;
inline constexpr int32_t STATUS_ANGRY = 0x8;
inline constexpr int32_t SELECT_RANDOM0 = 0x10000;
inline constexpr int32_t SELECT_RANDOM1 = 0x20000;
inline constexpr int32_t START_BEGINNING = 0x40000;

class mvStateAnim {
public:
    mvAnimationInstance* instance = nullptr;  // never null in a stored entry
    float speed = 0;
    float weight = 0;
    int32_t flags = 0;
};

class mvStateRandomizer {
public:
    float minTime = 0;
    float maxTime = 0;  // 0: the slot never changes its entry on its own
    float countdown = 0;
    int32_t current = -1;  // index into entries, -1 for none
    std::vector<mvStateAnim> entries;
    int32_t passingCount = 0;  // entries at the front that passed the filter on entering
};

class mvSkeletonState {
public:
    static constexpr int32_t RANDOMIZER_COUNT = 2;

    float blendTime = 1;
    float curve = 50;
    float ease = 0;
    float randomBlendTime = 0;
    float randomCurve = 0;
    float randomEase = 0;
    std::vector<mvStateAnim> entries;
    mvStateRandomizer randomizers[RANDOMIZER_COUNT];
};
