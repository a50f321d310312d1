// Fixtures for skeleton tests: a root with recorded messages, a video device that records the
// primitive items it is asked for, objects, and skeletons read from tool-made bytes.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "core/mvMemoryFile.h"
#include "engine/moduleTesting.h"
#include "render/mvVideo.h"
#include "scene/mvObject.h"
#include "scene/mvSkeleton.h"
#include "tools/mvAnimationWriter.h"

// Hands out plain items and remembers the vertex count each was made with.
class RecordingVideo : public mvVideo {
public:
    using mvVideo::mvVideo;
    mvVideoItem* createPrimitiveItem(mvModule* owner, mvPrimitiveData* data, uint32_t itemFlags) override {
        counts.push_back(data->count);
        flags.push_back(itemFlags);
        return new mvVideoItem(owner, true);
    }
    std::vector<int32_t> counts;
    std::vector<uint32_t> flags;
};

inline mvToolBone toolBone(const char* name, int32_t parent, float x, float y, float z,
                           std::vector<std::string> attach = {}) {
    mvToolBone bone;
    bone.name = name;
    bone.parent = parent;
    bone.position[0] = x;
    bone.position[1] = y;
    bone.position[2] = z;
    bone.attach = std::move(attach);
    return bone;
}

// A three-bone arm: shoulder (root) at (0, 1, 0), elbow 1 along x, wrist 1 further, the wrist
// turned a quarter about z.
inline mvToolSkeleton armSkeleton() {
    mvToolSkeleton skeleton{"arm", {toolBone("shoulder", -1, 0, 1, 0), toolBone("elbow", 0, 1, 0, 0),
                                    toolBone("wrist", 1, 1, 0, 0)}, {}};
    skeleton.bones[2].rotation[2] = 0.70710677f;
    skeleton.bones[2].rotation[3] = 0.70710677f;
    return skeleton;
}

class SkeletonTest : public TreeTest {
protected:
    // A plain object under the root, as "new_object" makes it.
    mvObject* makeObject(mvModule* owner, const std::string& name = "") {
        auto* object = new mvObject(owner);
        object->attachToOwner();
        object->name = name;
        return object;
    }
    // A skeleton read into object from bytes, as loadSkeleton does it from a file.
    mvSkeleton* readSkeleton(mvObject* object, const std::vector<uint8_t>& bytes, int32_t states = 0,
                             int32_t channels = 0) {
        auto* skeleton = new mvSkeleton(object, states, channels);
        skeleton->attachToOwner();
        mvMemoryFile file(bytes.data(), bytes.size());
        skeleton->readFile(file);
        object->setSkeleton(skeleton);
        return skeleton;
    }
};
