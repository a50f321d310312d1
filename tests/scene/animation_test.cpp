// Animation files, key sampling, the instance clock and weight ramps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "core/mvMemoryFile.h"
#include "scene/mvAnimation.h"
#include "tools/mvAnimationWriter.h"

namespace {

// Writes animations as files in memory with the tool writer, reads them back through the
// mvAnimation constructor and checks what arrives. The file tests follow the bytes: names, tracks
// and keys, then false counts and cut records. The sampling and instance tests reuse animations
// read the same way; an instance's advance() moves both its clock and its weight ramp. An
// AnimationRef owns the animation, so it has to outlive the raw pointers that tracks, test tables
// and instances hold to it.
struct AnimationDeleter {
    void operator()(mvAnimation* animation) const { animation->release(); }
};
using AnimationRef = std::unique_ptr<mvAnimation, AnimationDeleter>;

// The memory file ends with this call and the bytes are often a temporary of the caller, so what
// the tests read afterwards must be held by the animation itself.
AnimationRef readAnimation(const std::vector<uint8_t>& bytes) {
    mvMemoryFile file(bytes.data(), bytes.size());
    return AnimationRef(new mvAnimation(file));
}

// Four keys whose x values tell them apart: 1, 2, 4, 8.
mvToolAnimation fourKeys(float length) {
    mvToolTrack track{"arm", {}, {}};
    // The halfway values 1.5, 3 and 6, and 4.5 across the loop from 8 back to 1, differ from each
    // other and from the keys, so a sampled x tells which pair was blended.
    for (const float x : {1.0f, 2.0f, 4.0f, 8.0f}) {
        mvToolKey key;
        // Only x is set. The rest stays at the key's defaults, whose rotation reads back with w 1.
        key.position[0] = x;
        track.keys.push_back(key);
    }
    return {"wave", length, {track}, {}};
}

float sampledX(const mvAnimationTrack& track, float time, bool dontLoop) {
    mvVector3 position;
    mvQuaternion rotation;
    track.sample(time, position, rotation, dontLoop);
    return position.x;
}

}  // namespace

TEST(AnimationFile, ReadsNameLengthTracksAndKeys) {
    const AnimationRef animation = readAnimation(makeAnimationFile(fourKeys(2)));
    EXPECT_EQ("wave", animation->name);
    EXPECT_EQ(2.0f, animation->length);
    ASSERT_EQ(1u, animation->tracks.size());
    const mvAnimationTrack& track = animation->tracks[0];
    EXPECT_EQ("arm", track.boneName);
    // A track points back to the animation it was read into, so it is usable only while that
    // animation lives.
    EXPECT_EQ(animation.get(), track.owner);
    ASSERT_EQ(4u, track.keys.size());
    EXPECT_EQ(8.0f, track.keys[3].position.x);
    EXPECT_EQ(1.0f, track.keys[3].rotation.w);
}

TEST(AnimationFile, BrokenCountsRecordsAndNamesStayInsideTheirChunks) {
    mvToolAnimation manyTracks = fourKeys(1);
    manyTracks.declaredTracks = 1000000;  // bounded by the bytes of the head chunk
    mvToolAnimation negativeTracks = fourKeys(1);
    negativeTracks.declaredTracks = -5;
    mvToolAnimation fewerTracks = fourKeys(1);
    fewerTracks.tracks.push_back(fewerTracks.tracks[0]);
    fewerTracks.declaredTracks = 1;  // the second track chunk lies beyond the count
    mvToolAnimation manyKeys = fourKeys(1);
    manyKeys.tracks[0].declaredKeys = 0x7FFFFFFF;
    mvToolAnimation negativeKeys = fourKeys(1);
    negativeKeys.tracks[0].declaredKeys = -1;
    mvToolAnimation shortKey = fourKeys(1);
    // Three position floats and four rotation floats take 28 bytes, so a key cut to 27 cannot hold
    // them all.
    shortKey.tracks[0].keys[1].cutTo = 27;
    mvToolAnimation longName = fourKeys(1);
    // Longer than the 32 characters that are kept, so the name has to end at its field and not run
    // on into the data behind it.
    longName.tracks[0].bone = std::string(40, 'b');
    const struct {
        const char* what;
        mvToolAnimation animation;
        size_t tracks;
        size_t keys;  // of track 0
    } cases[] = {
        {"many tracks", manyTracks, 4, 4},  // as many as 44-byte records fit   {"negative tracks", negativeTracks, 0, 0},
        {"beyond count", fewerTracks, 1, 4}, {"many keys", manyKeys, 1, 4},
        {"negative keys", negativeKeys, 1, 0}, {"short key", shortKey, 1, 3},  // the cut chunk leaves room for three
        {"long name", longName, 1, 4},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const AnimationRef animation = readAnimation(makeAnimationFile(test.animation));
        ASSERT_EQ(test.tracks, animation->tracks.size());
        // The negative count leaves no track, and tracks[0] would then be out of range.
        if (test.tracks) {
            EXPECT_EQ(test.keys, animation->tracks[0].keys.size());
        }
    }
    // Tracks counted but never read move nothing.
    EXPECT_FALSE(readAnimation(makeAnimationFile(manyTracks))->tracks[3].contributes());
    // A short key is refused: it keeps the zero position and identity rotation.
    const AnimationRef cut = readAnimation(makeAnimationFile(shortKey));
    // This key was written with x 2, so 0 shows that nothing of the cut record was taken over.
    EXPECT_EQ(0.0f, cut->tracks[0].keys[1].position.x);
    EXPECT_EQ(1.0f, cut->tracks[0].keys[1].rotation.w);
    EXPECT_EQ(std::string(32, 'b'), readAnimation(makeAnimationFile(longName))->tracks[0].boneName);
    // Not an animation file, or an empty one: no tracks and length 0.
    EXPECT_TRUE(readAnimation({1, 2, 3})->tracks.empty());
    // An empty vector may hand over a null data pointer with size 0, which the reader has to
    // accept.
    EXPECT_EQ(0.0f, readAnimation({})->length);
}

// The flag sets the key spacing. Looping divides the length by the key count, 2 / 4 = 0.5, so time
// 1.75 is position 3.5 and blends key 3 with key 0: (8 + 1) / 2 = 4.5. With dontLoop the last key
// sits at the end and the spacing is 2 / 3, so time 1 is position 1.5: (2 + 4) / 2 = 3.
TEST(AnimationSampling, KeysAreSpacedByTheLoopFlagAndNeverLeft) {
    const AnimationRef animation = readAnimation(makeAnimationFile(fourKeys(2)));
    const mvAnimationTrack& track = animation->tracks[0];
    // Comparisons with NaN are false, so a plain test for a time below 0 or above the length lets
    // it through; it has to end at key 0 rather than in an index computed from it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float time;
        bool dontLoop;
        float x;
    } cases[] = {
        {1.75f, false, 4.5f},  // keys 3 and 0, f 0.5
        {1.0f, true, 3.0f},    // keys 1 and 2, f 0.5
        {0.5f, false, 2.0f},   // key 1 exactly
        {2.0f, false, 1.0f},   // index n is key 0
        {2.0f, true, 8.0f},    // the last key at the length
        {7.0f, false, 1.0f},   // beyond the length: held at the end of the spacing
        {7.0f, true, 8.0f},
        {-1.0f, false, 1.0f},  // before the start: key 0
        {nan, true, 1.0f},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.time << (test.dontLoop ? " DONT_LOOP" : " loop"));
        EXPECT_FLOAT_EQ(test.x, sampledX(track, test.time, test.dontLoop));
    }
    EXPECT_TRUE(track.contributes());
}

// Without keys, or with a length of 0 or less, there is no key spacing to divide by. contributes()
// tells callers to leave such a track out.
TEST(AnimationSampling, EmptyTracksAndLengthsNotAboveZeroContributeNothing) {
    const AnimationRef zeroLength = readAnimation(makeAnimationFile(fourKeys(0)));
    const AnimationRef negativeLength = readAnimation(makeAnimationFile(fourKeys(-1)));
    mvToolAnimation noKeys = fourKeys(1);
    noKeys.tracks[0].keys.clear();
    const AnimationRef keyless = readAnimation(makeAnimationFile(noKeys));
    EXPECT_FALSE(zeroLength->tracks[0].contributes());
    EXPECT_FALSE(negativeLength->tracks[0].contributes());
    EXPECT_FALSE(keyless->tracks[0].contributes());
}

// advance() adds speed times dt and then brings the time back into the length. At length 1, 2 +
// 0.5 wraps to 0.5, and 0.25 - 0.5 wraps to 0.75. Without the loop switch the time is held at 1 or
// 0 and the speed becomes 0, which is how a stopped instance is recognised. Length 0 gives nothing
// to wrap by, so the time runs on to 3.5.
TEST(AnimationInstance, TimeWrapsWithTheLoopSwitchOrStopsAtEitherEnd) {
    const AnimationRef one = readAnimation(makeAnimationFile(fourKeys(1)));
    const AnimationRef tiny = readAnimation(makeAnimationFile(fourKeys(0.01f)));
    const AnimationRef none = readAnimation(makeAnimationFile(fourKeys(0)));
    const struct {
        const char* what;
        mvAnimation* animation;
        bool loop;
        float start, speed, dt;
        float time, speedAfter;
    } cases[] = {
        {"wraps", one.get(), true, 2.0f, 1, 0.5f, 0.5f, 1},
        {"wraps backwards", one.get(), true, 0.25f, -1, 0.5f, 0.75f, -1},
        {"stops at the end", one.get(), false, 2.0f, 1, 0.5f, 1.0f, 0},
        {"stops at the start", one.get(), false, 0.25f, -1, 0.5f, 0.0f, 0},
        {"inside", one.get(), false, 0.25f, 1, 0.5f, 0.75f, 1},
        {"no length wraps nothing", none.get(), true, 3.0f, 1, 0.5f, 3.5f, 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        mvAnimationInstance instance;
        instance.animation = test.animation;
        instance.loop = test.loop;
        instance.time = test.start;
        instance.speed = test.speed;
        instance.advance(test.dt);
        EXPECT_FLOAT_EQ(test.time, instance.time);
        EXPECT_EQ(test.speedAfter, instance.speed);
    }
    // A large time on a short animation still wraps into the length.
    mvAnimationInstance late;
    late.animation = tiny.get();
    // Floats near 1e6 lie 0.0625 apart, so taking the length of 0.01 off again and again would
    // change nothing. The wrap has to find the remainder in one step; its exact value is left to
    // rounding and only the range is checked.
    late.time = 1e6f;
    // The loop switch is left at its default, which must be on: a clock stopped at the end would
    // show 0.01 and fail the strict upper check.
    late.advance(0.001f);
    EXPECT_GE(late.time, 0.0f);
    EXPECT_LT(late.time, 0.01f);
}

// The curve bends progress x by the exponent log(c) / log(1 - c), with c = curve / 100: 50 gives
// exponent 1, a straight line, and 25 gives about 4.8, a slow start. Ease 50 turns x 0.25 into 2 *
// 0.25 * 0.25 = 0.125 and leaves the middle at 0.5. The ends 0 and 100, where a logarithm is
// infinite, are settled at once, as are times of 0 or less.
TEST(AnimationInstance, RampsFollowCurveAndEase) {
    const struct {
        const char* what;
        float from, to, time, curve, ease;
        float after;  // seconds advanced
        float weight;
        bool running;
    } cases[] = {
        {"linear at half", 0, 1, 1, 50, 0, 0.5f, 0.5f, true},
        {"eased at half", 0, 1, 1, 50, 50, 0.5f, 0.5f, true},
        {"eased at a quarter", 0, 1, 1, 50, 50, 0.25f, 0.125f, true},
        {"slow start", 0, 1, 1, 25, 0, 0.5f, std::pow(0.5f, std::log(0.25f) / std::log(0.75f)), true},
        {"done", 0, 1, 1, 50, 0, 1.5f, 1, false},
        {"time 0 jumps", 0.2f, 0.7f, 0, 50, 0, 0, 0.7f, false},
        {"negative time jumps", 0.2f, 0.7f, -1, 50, 0, 0, 0.7f, false},
        {"curve 100 jumps", 0.2f, 0.7f, 1, 100, 0, 0, 0.7f, false},
        {"curve 0 stays", 0.2f, 0.7f, 1, 0, 0, 0.5f, 0.2f, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        mvAnimationInstance instance;
        // Equal to no start or target in the table, so a ramp that leaves the weight unwritten is
        // noticed.
        instance.weight = 0.9f;
        instance.startRamp(test.from, test.to, test.time, test.curve, test.ease);
        // No animation is attached, so the ramp has to advance without one. The jumping cases
        // advance by 0 and must already hold their target.
        instance.advance(test.after);
        EXPECT_NEAR(test.weight, instance.weight, 1e-6f);
        // A rate of 0 marks a ramp that has ended or never started.
        EXPECT_EQ(test.running, instance.rampRate != 0);
    }
}

// The lighter partner gets the heavier one's time scaled by the two lengths: walk at 0.25 of
// length 1 puts run at 0.5 of length 2.
TEST(AnimationInstance, TheHeavierPartnerSetsTheLighterOnesTimeByTheLengths) {
    const AnimationRef one = readAnimation(makeAnimationFile(fourKeys(1)));
    const AnimationRef two = readAnimation(makeAnimationFile(fourKeys(2)));
    const AnimationRef none = readAnimation(makeAnimationFile(fourKeys(0)));
    mvAnimationInstance walk, run, still;
    walk.animation = one.get();
    run.animation = two.get();
    still.animation = none.get();
    walk.partners = {&run};
    run.partners = {&walk};
    walk.time = 0.25f;
    run.weight = 0.5f;
    walk.syncPartners();
    run.syncPartners();
    EXPECT_FLOAT_EQ(0.5f, run.time);
    EXPECT_FLOAT_EQ(0.25f, walk.time);
    run.weight = 1;  // equal weights change neither
    // Copying from walk would pull this back to 0.5, so 1.5 shows that equal weights are left
    // alone.
    run.time = 1.5f;
    walk.syncPartners();
    EXPECT_FLOAT_EQ(1.5f, run.time);
    still.partners = {&walk};
    // Heavier than walk, so only the missing length keeps it from setting walk's time.
    still.weight = 2;
    still.time = 3;
    still.syncPartners();  // no length: syncs nobody
    EXPECT_FLOAT_EQ(0.25f, walk.time);
}
