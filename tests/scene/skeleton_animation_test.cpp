// A skeleton's animation instances: binding, blending, the cache, reloads and unloads.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/mvFileIndex.h"
#include "scene/skeletonTesting.h"
#include "support/mvDataFiles.h"
#include "support/mvMathTesting.h"
#include "support/mvTempDirectory.h"

namespace {

// One track per named bone, two keys each: position x from `from` to `to`.
std::vector<uint8_t> slide(const std::vector<std::string>& bones, float from, float to, float length = 1) {
    // Only x is set, so the other key values keep their defaults. With equal `from` and `to` the
    // pose is the same at every time, which lets tests expect exact positions without caring about
    // the clock.
    mvToolAnimation animation{"slide", length, {}, {}};
    for (const std::string& bone : bones) {
        mvToolTrack track{bone, {mvToolKey{}, mvToolKey{}}, {}};
        track.keys[0].position[0] = from;
        track.keys[1].position[0] = to;
        animation.tracks.push_back(track);
    }
    return makeAnimationFile(animation);
}

}  // namespace

class SkeletonAnimationTest : public SkeletonTest {
protected:
    // The files are written before the index is reset, so that loadAnimation can find them. a, b
    // and c hold the shoulder at x 2, 6 and 10; only a also moves the elbow, and only long changes
    // over time.
    SkeletonAnimationTest() {
        resetAnimationCache();
        writeData("anims/a.anim", slide({"shoulder", "elbow"}, 2, 2));
        writeData("anims/b.anim", slide({"shoulder"}, 6, 6));
        writeData("anims/c.anim", slide({"shoulder"}, 10, 10));
        writeData("anims/long.anim", slide({"shoulder"}, 0, 4, 4));
        resetFileIndex();
        object = makeObject(&root);
        // One entry per bone of the arm, set before the skeleton is read.
        object->usedBones = {1, 1, 1};
        skeleton = readSkeleton(object, makeSkeletonFile(armSkeleton()));
    }
    // The tree goes first, so no skeleton still plays an animation when the cache is cleared. The
    // temporary directory is a member and outlives this body.
    ~SkeletonAnimationTest() override {
        root.destroy();
        resetAnimationCache();
        resetFileIndex();
    }
    // Poses are computed during an update, so a change of weight or flags shows only after one.
    // The step is a millisecond, to move the clocks as little as possible.
    mvVector3 posed(int32_t bone) {
        root.update(0.001f);
        return skeleton->bone(bone)->position;
    }

    mvTempDirectory directory;
    mvObject* object;
    mvSkeleton* skeleton;
};

TEST_F(SkeletonAnimationTest, WeightsAverageAndAdditiveInstancesAddTheirOffset) {
    skeleton->loadAnimation("a", "anims/a.anim", 0, 0);
    skeleton->loadAnimation("b", "anims/b.anim", 0, 0);
    skeleton->setAnimationWeight("b", 3);
    // a keeps its starting weight of 1 and b has 3, so x is (1 * 2 + 3 * 6) / 4 = 5.
    EXPECT_TRUE(vectorNear({(2 + 3 * 6) / 4.0f, 0, 0}, posed(0)));
    // An additive third adds p - rest, scaled by its weight, and counts in the sum.
    skeleton->loadAnimation("c", "anims/c.anim", ADDITIVE_BLEND, 0);
    // The shoulder rests at (0, 1, 0) and c's key is (10, 0, 0), so the offset is (10, -1, 0).
    // Added to the average of 5 this gives x 15 and y -1.
    EXPECT_TRUE(vectorNear({5 + (10 - 0), -1, 0}, posed(0)));
    // A disabled instance or a weight of 0 contributes nothing.
    skeleton->enableAnimation("c", false);
    // With c disabled and a weightless, only b is left, and dividing by its own weight gives 18 /
    // 3 = 6.
    skeleton->setAnimationWeight("a", 0);
    EXPECT_TRUE(vectorNear({6, 0, 0}, posed(0)));
    // The elbow has only a's track, now weightless: it keeps its last pose.
    EXPECT_TRUE(vectorNear({2, 0, 0}, posed(1)));
    EXPECT_TRUE(errors.empty());
}

TEST_F(SkeletonAnimationTest, GroupMasksSelectTheBonesTracksBindToAndBlendGroupWeighs) {
    // a.anim has tracks for shoulder and elbow, but the group holds only the elbow. The shoulder's
    // track therefore finds no bone it may bind to.
    skeleton->addBonesToGroup(skeleton->addGroup("upper"), {"elbow"});
    skeleton->loadAnimation("a", "anims/a.anim", 0, skeleton->getGroup("upper"));
    EXPECT_TRUE(skeleton->bone(0)->bindings.empty());
    ASSERT_EQ(1u, skeleton->bone(1)->bindings.size());
    skeleton->blendGroup("a", skeleton->getGroup("upper"), 0.25f);
    EXPECT_EQ(0.25f, skeleton->bone(1)->bindings[0].weight);
    skeleton->blendGroup("a", 0, 0.5f);  // no mask: nothing
    EXPECT_EQ(0.25f, skeleton->bone(1)->bindings[0].weight);
}

TEST_F(SkeletonAnimationTest, ReloadingKeepsTheInstanceAndUnloadingForgetsIt) {
    skeleton->loadAnimation("a", "anims/a.anim", 0, 0);
    skeleton->loadAnimation("b", "anims/b.anim", 0, 0);
    skeleton->syncAnimations("a", "b");
    // The pointer is kept across the reload on purpose: the check below is that the same instance
    // is reused, not replaced by a new one under the same name.
    mvAnimationInstance* a = skeleton->findAnimation("a");
    // Values that differ from the starting ones, so that the reset by the reload is visible.
    a->time = 0.5f;
    a->speed = 2;
    a->weight = 0.3f;
    skeleton->loadAnimation("a", "anims/c.anim", 0, 0);
    EXPECT_EQ(a, skeleton->findAnimation("a"));
    EXPECT_EQ(0.0f, a->time);
    EXPECT_EQ(1.0f, a->speed);
    EXPECT_EQ(1.0f, a->weight);
    EXPECT_TRUE(a->partners.empty());
    // Rebound at the end of the bone's list, after b.
    ASSERT_EQ(2u, skeleton->bone(0)->bindings.size());
    EXPECT_EQ(a, skeleton->bone(0)->bindings[1].instance);
    // c.anim has no elbow track, so the elbow's binding from the first load must be gone too, not
    // only the shoulder's.
    EXPECT_TRUE(skeleton->bone(1)->bindings.empty());
    // b still names a as its partner until a goes.
    skeleton->unloadAnimation("a");
    EXPECT_EQ(nullptr, skeleton->findAnimation("a"));
    EXPECT_TRUE(skeleton->findAnimation("b")->partners.empty());
    EXPECT_EQ(1u, skeleton->bone(0)->bindings.size());
    // b is updated once more without its former partner, which would fail if a binding or partner
    // still pointed at the unloaded instance.
    root.update(0.01f);
}

TEST_F(SkeletonAnimationTest, SkeletonsShareCachedAnimationsAndMissingFilesReportOnce) {
    mvObject* other = makeObject(&root);
    // Shorter than the skeleton's three bones: only the shoulder is marked as used, and it is the
    // only bone this test looks at.
    other->usedBones = {1};
    mvSkeleton* second = readSkeleton(other, makeSkeletonFile(armSkeleton()));
    skeleton->loadAnimation("a", "anims/b.anim", 0, 0);
    second->loadAnimation("a", "anims/b.anim", 0, 0);
    EXPECT_EQ(skeleton->findAnimation("a")->animation, second->findAnimation("a")->animation);
    // Unloading in one skeleton must not take the shared animation away from the other, which
    // still poses its shoulder at 6.
    skeleton->unloadAnimation("a");
    root.update(0.01f);
    EXPECT_TRUE(vectorNear({6, 0, 0}, second->bone(0)->position));
    skeleton->loadAnimation("x", "anims/none.anim", 0, 0);
    second->loadAnimation("x", "anims/none.anim", 0, 0);
    skeleton->loadAnimation("y", "./anims/none.anim", 0, 0);  // another text: another entry
    // Three failed loads give two reports: the second skeleton asks for the same text and finds
    // the failure already recorded. The path text is the key, so "./" makes a separate entry
    // although it names the same place.
    EXPECT_EQ((std::vector<std::string>{"File \"anims/none.anim\" not found!", "File \"./anims/none.anim\" not found!"}),
              errors);
    root.update(0.01f);
}

TEST_F(SkeletonAnimationTest, SyncedInstancesFollowTheHeavierOneInNameOrder) {
    skeleton->loadAnimation("a", "anims/long.anim", 0, 0);  // 4 s
    skeleton->loadAnimation("b", "anims/b.anim", 0, 0);     // 1 s
    // Partners share the fraction of their length, not the seconds. a weighs 1 against b's 0.5, so
    // a leads: 0.5 s of 4 s is 0.125, which puts b at 0.125 s of its 1 s.
    skeleton->syncAnimations("a", "b");
    skeleton->setAnimationWeight("b", 0.5f);
    skeleton->playAnimation("a", 1, true);
    skeleton->playAnimation("b", 0, true);
    root.update(0.5f);
    EXPECT_FLOAT_EQ(0.5f, skeleton->findAnimation("a")->time);
    EXPECT_FLOAT_EQ(0.125f, skeleton->findAnimation("b")->time);
    // a at 0.5 s of 4 s is a quarter of the way from key 0 (x 0) to key 1 (x 4): x 1, averaged
    // with b's 6 at half the weight.
    EXPECT_NEAR((1 + 0.5f * 6) / 1.5f, skeleton->bone(0)->position.x, 1e-5f);
}

// Broken skeleton and animation files load what can be read and are reported, as models are;
// the skeleton still poses and plays.
TEST_F(SkeletonAnimationTest, BrokenSkeletonAndAnimationFilesAreReported) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct SkeletonCase {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture. That is why the
        // NaN case spells out its value instead of using the local constant.
        void (*breakIt)(mvToolSkeleton&);
    };
    const SkeletonCase skeletons[] = {
        {"sound", [](mvToolSkeleton&) {}},
        {"no bones", [](mvToolSkeleton& s) { s.declaredBones = 0; }},
        {"negative count", [](mvToolSkeleton& s) { s.declaredBones = -5; }},
        {"huge count", [](mvToolSkeleton& s) { s.declaredBones = 100000000; }},
        {"own parent", [](mvToolSkeleton& s) { s.bones[1].parent = 1; }},
        {"parent out of range", [](mvToolSkeleton& s) { s.bones[2].parent = 7; }},
        {"parent below -1", [](mvToolSkeleton& s) { s.bones[2].parent = -2; }},
        {"nan position", [](mvToolSkeleton& s) { s.bones[1].position[0] = std::numeric_limits<float>::quiet_NaN(); }},
        {"zero quaternion", [](mvToolSkeleton& s) { s.bones[2].rotation[2] = s.bones[2].rotation[3] = 0; }},
        {"short record", [](mvToolSkeleton& s) { s.bones[1].cutTo = 40; }},
    };
    for (const SkeletonCase& c : skeletons) {
        mvToolSkeleton file = armSkeleton();
        c.breakIt(file);
        // The case name doubles as file name, and the loops below build the same path again, so
        // names must be unique and valid in a path.
        writeData(std::string("skeletons/") + c.what + ".skel", makeSkeletonFile(file));
    }
    struct AnimationCase {
        const char* what;
        int32_t declaredKeys;  // 0: as written
        float length;
        float keyX;
        float keyW;
    };
    const AnimationCase animations[] = {
        {"sound", 0, 1, 0, 1},      {"many keys", 1000000, 1, 0, 1}, {"negative keys", -3, 1, 0, 1},
        {"length 0", 0, 0, 0, 1},   {"length -3", 0, -3, 0, 1},      {"length nan", 0, nan, 0, 1},
        {"length inf", 0, inf, 0, 1}, {"nan key", 0, 1, nan, 1},     {"zero quaternion", 0, 1, 0, 0},
    };
    for (const AnimationCase& c : animations) {
        // Both keys start out equal and only the second is altered. A keyW of 1 leaves it sound; 0
        // leaves a quaternion with no length.
        mvToolTrack track{"elbow", {mvToolKey{}, mvToolKey{}}, {}};
        track.keys[1].position[0] = c.keyX;
        track.keys[1].rotation[3] = c.keyW;
        if (c.declaredKeys != 0) track.declaredKeys = c.declaredKeys;
        writeData(std::string("anims/") + c.what + ".anim", makeAnimationFile({"broken", c.length, {track}, {}}));
    }
    // All files of both tables are on disk by now; the index has to be renewed before the first of
    // them is loaded.
    resetFileIndex();

    for (const SkeletonCase& c : skeletons) {
        SCOPED_TRACE(c.what);
        errors.clear();
        const std::string path = std::string("skeletons/") + c.what + ".skel";
        mvObject* loaded = makeObject(&root);
        loaded->usedBones = {1, 1, 1};
        loaded->loadSkeleton(path);
        // Even a file that declares no bones leaves the object with a skeleton, so the calls that
        // follow need no special case.
        ASSERT_NE(nullptr, loaded->getSkeleton());
        loaded->getSkeleton()->loadAnimation("a", "anims/a.anim", 0, 0);
        root.update(0.01f);
        // The comparison goes through std::string because `what` is a char pointer, and comparing
        // pointers would not compare the text. Exactly one message is expected per broken file,
        // however many bones are affected; a.anim itself is sound and adds none.
        const std::vector<std::string> expected =
            c.what == std::string("sound") ? std::vector<std::string>{}
                                           : std::vector<std::string>{"Invalid skeleton data in \"" + path + "\""};
        EXPECT_EQ(expected, errors);
        // Removes the object before the next round, so that later updates run only the skeleton
        // under test and the fixture's own.
        loaded->destroyAndRelease();
    }
    for (const AnimationCase& c : animations) {
        SCOPED_TRACE(c.what);
        errors.clear();
        const std::string path = std::string("anims/") + c.what + ".anim";
        // Every case reuses the name "broken", so each file is loaded over the instance left by
        // the one before.
        skeleton->loadAnimation("broken", path, 0, 0);
        // Three frames make 1.2 s, more than the sound file's length of 1 s. The report must come
        // once, not once per frame.
        for (int frame = 0; frame < 3; ++frame) root.update(0.4f);
        const std::vector<std::string> expected =
            c.what == std::string("sound") ? std::vector<std::string>{}
                                           : std::vector<std::string>{"Invalid animation data in \"" + path + "\""};
        EXPECT_EQ(expected, errors);
    }
}
