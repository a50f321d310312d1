// Fuzzes the animation reader: a file read into tracks and keys, every track sampled with both
// key spacings and an instance run over it.
#include <cstddef>
#include <cstdint>

#include "core/mvMemoryFile.h"
#include "scene/mvAnimation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mvMemoryFile file(data, size);
    mvAnimation* animation = new mvAnimation(file);
    mvVector3 position;
    mvQuaternion rotation;
    for (const mvAnimationTrack& track : animation->tracks) {
        if (!track.contributes()) continue;
        for (const float time : {-1.0f, 0.0f, 0.37f, animation->length, animation->length * 2})
            for (const bool dontLoop : {false, true}) track.sample(time, position, rotation, dontLoop);
    }
    mvAnimationInstance instance;
    instance.animation = animation;
    for (const bool loop : {true, false}) {
        instance.loop = loop;
        instance.speed = loop ? 3.0f : -3.0f;
        for (int frame = 0; frame < 8; ++frame) instance.advance(0.05f);
    }
    volatile float sink = position.x + rotation.w + instance.time;
    (void)sink;
    animation->release();
    return 0;
}
