// Fixtures for human and player tests: a skeleton with head and eye bones and a few animations
// written into a temporary data folder, and a human (or player) that loads them.
#pragma once

#include <gtest/gtest.h>

#include "core/mvFileIndex.h"
#include "physics/physicsTesting.h"
#include "scene/mvAnimation.h"
#include "scene/mvSkeleton.h"
#include "support/mvDataFiles.h"
#include "support/mvTempDirectory.h"
#include "tools/mvAnimationWriter.h"
#include "vehicles/mvHuman.h"

inline mvToolBone humanBone(const char* name, int32_t parent, float y) {
    mvToolBone bone;
    bone.name = name;
    bone.parent = parent;
    bone.position[1] = y;
    return bone;
}

class HumanFixture : public PhysicsTest {
protected:
    HumanFixture() {
        resetAnimationCache();
        mvToolSkeleton skeleton{"human",
                                {humanBone("hips", -1, 1), humanBone("head", 0, 0.6f), humanBone("eyeL", 1, 0.1f),
                                 humanBone("eyeR", 1, 0.1f)},
                                {}};
        skeleton.bones[2].rotation[0] = 0.38268343f;  // the left eye rests turned about x
        skeleton.bones[2].rotation[3] = 0.9238795f;
        writeData("human.skel", makeSkeletonFile(skeleton));
        mvToolAnimation clip{"clip", 2, {{"hips", {mvToolKey{}, mvToolKey{}}, {}}}, {}};
        writeData("clip.anim", makeAnimationFile(clip));
        resetFileIndex();
    }
    ~HumanFixture() override {
        root.destroy();
        resetAnimationCache();
        resetFileIndex();
    }
    // The skeleton file and the animations "look", "walk", "happy", "angry", "plain".
    void giveSkeleton(mvHuman* human) {
        human->loadSkeleton("human.skel");
        ASSERT_NE(nullptr, human->skeleton);
        for (const char* name : {"look", "pitch", "walk", "happy", "angry", "plain"})
            human->skeleton->loadAnimation(name, "clip.anim", 0, 0);
    }
    mvAnimationInstance& animation(mvHuman* human, const char* name) { return *human->skeleton->findAnimation(name); }

    mvTempDirectory directory;
};
