// The skeleton's state machine, randomizers and bone noise, on an object whose skeleton has 3
// states and 1 channel and whose filter refuses chosen instances. Draws are seeded.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "core/mvFileIndex.h"
#include "core/mvRandom.h"
#include "scene/skeletonTesting.h"
#include "support/mvDataFiles.h"
#include "support/mvMathTesting.h"
#include "support/mvTempDirectory.h"

namespace {

// loadSkeleton gets its skeleton from createSkeleton, so overriding that is enough to give the
// object states and a channel. The filter returns null to refuse an entry and the entry itself to
// let it pass.
class StateObject : public mvObject {
public:
    using mvObject::mvObject;
    mvSkeleton* createSkeleton() override { return new mvSkeleton(this, 3, 1); }
    mvStateAnim* filterStateAnim(mvStateAnim* entry) override { return refused.count(entry->instance) ? nullptr : entry; }
    // Only compared by address; a test fills it before it switches states.
    std::set<const mvAnimationInstance*> refused;
};

// The numbers are sine and cosine of 22.5 degrees, half the angle of a 45 degree turn, as a
// quaternion stores it. The first key stays unturned, so the pose depends on the time.
std::vector<uint8_t> turning() {
    mvToolAnimation animation{"turn", 1, {{"shoulder", {mvToolKey{}, mvToolKey{}}, {}}}, {}};
    animation.tracks[0].keys[1].rotation[2] = 0.38268343f;  // a quarter turn about z, half way
    animation.tracks[0].keys[1].rotation[3] = 0.9238795f;
    return makeAnimationFile(animation);
}

}  // namespace

class SkeletonStatesTest : public SkeletonTest {
protected:
    SkeletonStatesTest() {
        resetAnimationCache();
        writeData("arm.skel", makeSkeletonFile(armSkeleton()));
        writeData("turn.anim", turning());
        resetFileIndex();
        object = new StateObject(&root);
        object->attachToOwner();
        object->usedBones = {1, 1, 1};
        object->loadSkeleton("arm.skel");
        skeleton = object->skeleton;
        // Five instances of one file: they differ in name, weight, speed and time, which is all
        // the state machine changes. Each starts with weight 1 and speed 1.
        for (const char* name : {"walk", "run", "idle1", "idle2", "idle3"}) skeleton->loadAnimation(name, "turn.anim", 0, 0);
    }
    ~SkeletonStatesTest() override {
        root.destroy();
        resetAnimationCache();
        resetFileIndex();
    }
    // The name must be loaded, since a missing one would dereference null. The reference ends with
    // unloadAnimation.
    mvAnimationInstance& instance(const char* name) { return *skeleton->findAnimation(name); }
    // A failed ASSERT leaves only this helper, not the calling test, which goes on with the
    // failure recorded.
    void add(int32_t state, const char* name, float weight, int32_t flags = 0, float speed = 1) {
        ASSERT_TRUE(skeleton->setStateAnim(state, {&instance(name), speed, weight, flags}));
    }
    // Runs whole frames until the time is reached. The default step of 0.25 is exact in a float,
    // so run(1.75f) is exactly seven frames; a step such as 0.05 may round to one frame more or
    // less.
    void run(float seconds, float dt = 0.25f) {
        for (float t = 0; t < seconds; t += dt) root.update(dt);
    }
    const mvStateRandomizer& slot(int32_t state, int32_t index) { return skeleton->state(state)->randomizers[index]; }

    mvTempDirectory directory;
    StateObject* object;
    mvSkeleton* skeleton;
};

TEST_F(SkeletonStatesTest, SwitchingToTheCurrentStateDoesNothingUnlessForced) {
    ASSERT_EQ(3, skeleton->stateCount());
    ASSERT_EQ(1, skeleton->channelCount());
    add(3, "walk", 1, START_BEGINNING, 2);
    EXPECT_TRUE(skeleton->setState(0, 3, false));
    EXPECT_EQ(2.0f, instance("walk").speed);
    // Changed by hand so that entering the state again would show: the entry would set the speed
    // back to 2 and the time to 0.
    instance("walk").speed = 5;
    instance("walk").time = 0.7f;
    skeleton->setState(0, 3, false);
    EXPECT_EQ(5.0f, instance("walk").speed);
    // A forced refresh enters the state again: speed and START_BEGINNING apply once more.
    skeleton->refreshStates();
    EXPECT_EQ(2.0f, instance("walk").speed);
    EXPECT_EQ(0.0f, instance("walk").time);
    EXPECT_EQ(3, skeleton->channelState(0));
}

TEST_F(SkeletonStatesTest, TheFirstSwitchSilencesEveryOtherStateAndFadesIn) {
    add(1, "walk", 1);
    add(2, "run", 1);
    add(3, "walk", 0.8f);
    add(3, "idle1", 0.6f);
    skeleton->setState(0, 3, false);
    EXPECT_EQ(0.0f, instance("run").weight);
    EXPECT_EQ(0.0f, instance("walk").weight);  // listed in state 1 too: silenced, then faded in
    EXPECT_EQ(1.0f, instance("idle1").weight); // only in state 3: fades from where it is
    // Half of the default fade of 1 s: walk goes from 0 towards 0.8 and stands at 0.4, idle1 goes
    // from 1 towards 0.6 and stands at 0.8.
    run(0.5f);
    EXPECT_FLOAT_EQ(0.4f, instance("walk").weight);
    EXPECT_FLOAT_EQ(0.8f, instance("idle1").weight);
    EXPECT_EQ(0.0f, instance("run").weight);
}

TEST_F(SkeletonStatesTest, SwitchingFadesWithTheSettingsOfTheStateEntered) {
    add(1, "walk", 1);
    add(2, "run", 1);
    // Gives state 2 a fade of 0.5 s. State 1 keeps the default, so the result tells whose setting
    // is used.
    skeleton->setStateData(2, 0.5f, 50, 0);
    skeleton->setState(0, 1, false);
    run(1);
    ASSERT_EQ(1.0f, instance("walk").weight);
    skeleton->setState(0, 2, false);
    // Half of state 2's fade. walk, which is leaving, is at 0.5 as well, so the state entered also
    // times the fade out; with state 1's 1 s it would be at 0.75.
    run(0.25f);
    EXPECT_FLOAT_EQ(0.5f, instance("walk").weight);
    EXPECT_FLOAT_EQ(0.5f, instance("run").weight);
    run(0.25f);
    EXPECT_EQ(0.0f, instance("walk").weight);
    EXPECT_EQ(1.0f, instance("run").weight);
}

TEST_F(SkeletonStatesTest, ARandomizerSwitchesWhenItsTimeHasPassedAndNeverToTheSameEntry) {
    for (const char* name : {"idle1", "idle2", "idle3"}) add(1, name, 1, SELECT_RANDOM0);
    // Equal lower and upper bounds make the countdown 2 s whatever is drawn, though the draw still
    // uses up a random number.
    skeleton->setStateRandomizer(1, 0, 2, 2, 0.5f, 50, 0);
    // The draws in their order: entering picks, then sets the countdown; each switch sets the
    // countdown, then picks among the entries other than the current one.
    mvSrand(7);
    const int32_t enterPick = mvRand() % 3;
    // These two results are dropped: one belongs to the countdown set on entering, the other to
    // the countdown set at the switch.
    mvRand();
    mvRand();
    int32_t switchPick = mvRand() % 2;
    // Draws from one fewer than the three entries and replaces a hit on the current one by the
    // last index. With 0 current, a draw of 0 becomes 2 and 1 stays 1; with 2 current, neither
    // draw can collide.
    if (switchPick == enterPick) switchPick = 2;
    // The same seed again, so the skeleton receives the numbers just predicted. A further mvRand
    // call in between, or a changed order of draws in the skeleton, breaks the prediction.
    mvSrand(7);
    skeleton->setState(0, 1, false);
    EXPECT_EQ(3, slot(1, 0).passingCount);
    EXPECT_EQ(enterPick, slot(1, 0).current);
    EXPECT_EQ(2.0f, slot(1, 0).countdown);
    run(1.75f);  // seven frames: 1.75 s
    EXPECT_EQ(enterPick, slot(1, 0).current);
    root.update(0.25f);  // 2 s have passed
    EXPECT_EQ(switchPick, slot(1, 0).current);
    for (int32_t change = 0; change < 6; ++change) {
        const int32_t before = slot(1, 0).current;
        // Eight frames of 0.25 s match one countdown, so each round holds exactly one switch.
        run(2);
        EXPECT_NE(before, slot(1, 0).current);
    }
    // setStateData switches the randomizer off.
    skeleton->setStateData(1, 1, 50, 0);
    skeleton->setState(0, 2, false);
    skeleton->setState(0, 1, false);
    // Read after state 1 is entered again, since entering may pick a new entry; only changes after
    // that count.
    const int32_t kept = slot(1, 0).current;
    run(5);
    EXPECT_EQ(kept, slot(1, 0).current);
}

TEST_F(SkeletonStatesTest, RefusedEntriesAreLeftAloneAndPassingOnesGatherInFront) {
    add(2, "run", 1, 0, 3);
    add(2, "idle1", 1, SELECT_RANDOM1);
    add(2, "idle2", 1, SELECT_RANDOM1, 4);
    // One refused entry is a plain one and the other sits first in its random slot, ahead of the
    // passing idle2.
    object->refused = {&instance("run"), &instance("idle1")};
    instance("run").weight = 0.25f;
    skeleton->setState(0, 2, false);
    // Neither the fade nor the entry's speed of 3 may touch a refused instance.
    EXPECT_EQ(0.25f, instance("run").weight);
    EXPECT_EQ(1.0f, instance("run").speed);
    EXPECT_EQ(1, slot(2, 1).passingCount);
    // idle2 was added second but now stands at index 0. The first passingCount entries are the
    // ones to pick from.
    EXPECT_EQ(&instance("idle2"), slot(2, 1).entries[0].instance);
    EXPECT_EQ(4.0f, instance("idle2").speed);
}

TEST_F(SkeletonStatesTest, NumbersOutsideTheStatesChannelsAndSlotsAreRefused) {
    // A valid entry, so the refusals below come from the numbers. Channel 0, states up to 3 and
    // random slots 0 and 1 exist here.
    mvStateAnim entry{&instance("walk"), 1, 1, 0};
    EXPECT_FALSE(skeleton->setState(1, 1, false));
    EXPECT_FALSE(skeleton->setState(-1, 1, false));
    EXPECT_FALSE(skeleton->setState(0, 4, false));
    EXPECT_FALSE(skeleton->setStateAnim(4, entry));
    EXPECT_FALSE(skeleton->setStateAnim(-1, entry));
    EXPECT_FALSE(skeleton->setStateAnim(1, {nullptr, 1, 1, 0}));
    EXPECT_FALSE(skeleton->setStateRandomizer(1, 2, 0, 1, 1, 50, 0));
    EXPECT_FALSE(skeleton->setStateData(-1, 1, 50, 0));
    // The refused calls must also leave nothing behind: no state entered and no entry stored.
    EXPECT_EQ(0, skeleton->channelState(0));
    EXPECT_TRUE(skeleton->state(1)->entries.empty());
    // A plain object's skeleton has no channels at all.
    mvObject* plain = makeObject(&root);
    plain->loadSkeleton("arm.skel");
    ASSERT_NE(nullptr, plain->skeleton);
    EXPECT_FALSE(plain->skeleton->setState(0, 1, false));
    plain->skeleton->refreshStates();
    // State 0 takes settings even in a skeleton made without states; 1 is already out of range
    // there.
    EXPECT_TRUE(plain->skeleton->setStateData(0, 1, 50, 0));
    EXPECT_FALSE(plain->skeleton->setStateData(1, 1, 50, 0));
}

TEST_F(SkeletonStatesTest, UnloadingAnInstanceRemovesItsEntries) {
    add(1, "walk", 1);
    add(1, "idle1", 1, SELECT_RANDOM0);
    add(1, "idle2", 1, SELECT_RANDOM0);
    skeleton->setStateRandomizer(1, 0, 0.5f, 0.5f, 0.1f, 50, 0);
    skeleton->setState(0, 1, false);
    skeleton->unloadAnimation("walk");
    // Goes from the random slot, while walk went from the plain list; passingCount has to shrink
    // along with the slot's entries.
    skeleton->unloadAnimation("idle1");
    EXPECT_TRUE(skeleton->state(1)->entries.empty());
    EXPECT_EQ(1u, slot(1, 0).entries.size());
    EXPECT_EQ(1, slot(1, 0).passingCount);
    // Several countdowns of 0.5 s run out with a single entry left, so there is no other to switch
    // to. The refresh then enters the state with what remains.
    run(2);
    skeleton->refreshStates();
}

TEST_F(SkeletonStatesTest, NoiseMovesOnlyNoisyBonesAndAmountZeroKeepsThePoseExactly) {
    skeleton->addBonesToGroup(skeleton->addGroup("lower"), {"elbow"});
    // All five instances turn the shoulder with weight 1. Removing the other four leaves walk
    // alone, so the blended pose can equal its sample bit for bit.
    for (const char* name : {"run", "idle1", "idle2", "idle3"}) skeleton->unloadAnimation(name);
    skeleton->playAnimation("walk", 0, true);
    instance("walk").time = 0.5f;
    mvVector3 position;
    mvQuaternion posed;
    // Sampled straight from the track as the reference. The comparisons below rely on walk's time
    // staying at 0.5 s through all the updates.
    instance("walk").animation->tracks[0].sample(0.5f, position, posed, false);
    mvSrand(3);
    skeleton->noiseAmount = 1;
    run(1);
    EXPECT_NE(0, std::memcmp(&posed, &skeleton->bone(0)->rotation, sizeof posed));
    skeleton->noiseAmount = 0;
    run(0.25f);
    // Compared by bytes, not with a tolerance: an amount of 0 must bypass the noise and leave no
    // trace of the earlier frames.
    EXPECT_EQ(0, std::memcmp(&posed, &skeleton->bone(0)->rotation, sizeof posed));
    // Noise only on the elbow's group: the shoulder keeps its animated pose.
    skeleton->setNoiseGroups(skeleton->getGroup("lower"));
    skeleton->noiseAmount = 1;
    const mvQuaternion wrist = skeleton->bone(2)->rotation;  // no track, no noise: it stays
    run(2, 0.05f);
    EXPECT_EQ(0, std::memcmp(&posed, &skeleton->bone(0)->rotation, sizeof posed));
    EXPECT_EQ(0, std::memcmp(&wrist, &skeleton->bone(2)->rotation, sizeof wrist));
    const mvQuaternion& noisy = skeleton->bone(1)->rotation;
    // The elbow has no track in turn.anim, so any distance from its rest pose comes from the
    // noise. The dot product is the squared length, which must stay 1 for a rotation.
    EXPECT_FALSE(quaternionNear(skeleton->bone(1)->restRotation, noisy, 1e-4f));
    EXPECT_NEAR(1.0f, noisy.dot(noisy), 1e-5f);
}
