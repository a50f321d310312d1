// Floating and fixed chase cameras: smoothing, look-back, vertical and orientation locks, the
// target as a weak reference, script members.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/mvConstants.h"
#include "engine/moduleTesting.h"
#include "render/mvChaseCamera.h"
#include "support/mvMathTesting.h"

namespace {

// Drives the floating and fixed chase cameras mostly by member name, as a script would, then
// compares the eye point, look direction and up vector with quaternions built by hand. The fixture
// attaches one camera of each kind and one target module to the same tree. A typical test places
// the target, sets it on a camera, calls update or reset and reads the getters. The floating
// camera swings towards its goal over time, while the fixed one takes the target's turn within a
// single update.
constexpr float QUARTER = 1.5707964f;

// A scene-object stand-in: its matrix is its world transform, plus a view turn.
class TargetModule : public mvModule, public mvCameraTarget {
public:
    explicit TargetModule(mvModule* owner) : mvModule(owner) {}
    // Tests that leave view at its default let the module matrix alone decide which way the target
    // faces.
    mvQuaternion getViewOrientation() const override { return view; }
    // Builds the whole matrix anew, so a second call replaces the first placement instead of
    // adding to it.
    void place(const mvQuaternion& turn, const mvVector3& position) { setMatrix(turn.toMatrix(position)); }

    mvQuaternion view;
};

// The results are compared with rotated unit vectors, so this also checks that the look-at point
// lies one unit ahead of the eye.
mvVector3 lookDirection(const mvCamera& camera) {
    return camera.getLookAt() - camera.getPosition();
}

class ChaseCameraTest : public TreeTest {
protected:
    // Returns the module with its own type, so a field can be created, attached and stored in one
    // initializer.
    template <class T>
    T* attach(T* module) {
        module->attachToOwner();
        return module;
    }
    static ValueRef floatValue(float f) { return ValueRef(makeVFloat(f)); }
    static void setFloat(mvModule& module, const std::string& name, float f) {
        set(module, name, makeVFloat(f));
    }
    static void setInt(mvModule& module, const std::string& name, int32_t i) { set(module, name, makeVInt(i)); }
    // The argument list holds bare pointers, so values must keep the references alive until the
    // call returns.
    static void callFloats(mvModule& module, const std::string& name, std::vector<float> floats) {
        std::vector<ValueRef> values;
        mvArgList args;
        for (float f : floats) {
            values.emplace_back(makeVFloat(f));
            args.push_back(values.back().get());
        }
        // The temporary takes whatever the method returns and drops it at the end of the
        // statement.
        ValueRef(module.callMethod(name, nullptr, args));
    }

    // Fields are initialised in the order they are declared and after the base class, so root
    // exists before any of these three.
    mvFloatingCamera* floating = attach(new mvFloatingCamera(&root));
    mvFixedCamera* fixed = attach(new mvFixedCamera(&root));
    TargetModule* target = attach(new TargetModule(&root));
};

TEST_F(ChaseCameraTest, NewCamerasLookAlongMinusZFromTheOrigin) {
    // The casts give both pointers one common type, without which the list in braces could not be
    // deduced.
    for (mvChaseCamera* camera : {static_cast<mvChaseCamera*>(floating), static_cast<mvChaseCamera*>(fixed)}) {
        EXPECT_TRUE(vectorNear(camera->getPosition(), VECTOR_ZERO));
        EXPECT_TRUE(vectorNear(camera->getLookAt(), VECTOR_NEG_Z));
        EXPECT_TRUE(vectorNear(camera->getUp(), VECTOR_Y));
        EXPECT_EQ(camera->getFov(), 60);
        EXPECT_EQ(camera->getDistance(), 100);
    }
    EXPECT_EQ(floating->smoothness, 0.1f);
}

TEST_F(ChaseCameraTest, SmoothingMakesUpNinetyPercentAfterOneSecondAndResetJumps) {
    callFloats(*floating, "setOrientation", {QUARTER, 0, 1, 0});
    floating->update(1);
    // With the default smoothness of 0.1, a step of one second leaves 0.1^1 of the turn, so 0.9 x
    // 90 = 81 degrees are made up.
    const mvQuaternion ninety(0.9f * QUARTER, VECTOR_Y);
    EXPECT_TRUE(vectorNear(lookDirection(*floating), ninety.rotate(VECTOR_NEG_Z), 1e-4f));

    EXPECT_EQ(call(*floating, "reset"), "<none>");
    EXPECT_TRUE(vectorNear(lookDirection(*floating), floating->orientation.rotate(VECTOR_NEG_Z)));
    EXPECT_TRUE(vectorNear(floating->currentOrientation.vector(), floating->orientation.vector()));
}

// Smoothness is read clamped to 0..1 and dt 0 keeps the current orientation, never NaN.
TEST_F(ChaseCameraTest, SmoothnessIsClampedAndZeroStepsKeepTheOrientation) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float smoothness, dt, madeUp; // fraction of the quarter turn made up
    } cases[] = {
        {0.1f, 0, 0},   {0, 0, 0},      {0, 0.5f, 1},  {1, 1, 0},    {-3, 1, 1},
        {7, 1, 0},      {nan, 1, 1},    {0.25f, 0.5f, 0.5f},          {0.1f, nan, 0},
    };
    // The expected fraction is 1 - smoothness^dt after clamping: 0.25 over half a second leaves
    // 0.25^0.5 = 0.5. A NaN smoothness counts as 0 and makes up the whole turn, while a NaN dt
    // counts as no time at all.
    for (const Case& c : cases) {
        // Each case needs a new camera, since the current orientation carries over from one update
        // to the next. It has no owner, so the loop destroys it itself.
        auto* camera = new mvFloatingCamera(nullptr);
        callFloats(*camera, "setOrientation", {QUARTER, 0, 1, 0});
        setFloat(*camera, "smoothness", c.smoothness);
        camera->update(c.dt);
        const mvVector3 expected = mvQuaternion(c.madeUp * QUARTER, VECTOR_Y).rotate(VECTOR_NEG_Z);
        EXPECT_TRUE(vectorNear(lookDirection(*camera), expected, 1e-4f)) << c.smoothness << " dt " << c.dt;
        camera->destroyAndRelease();
    }
}

TEST_F(ChaseCameraTest, LookbackOnATargetFacingMinusZLooksAlongPlusZ) {
    set(*floating, "target", makeVObject(target));
    set(*fixed, "target", makeVObject(target));
    for (mvChaseCamera* camera : {static_cast<mvChaseCamera*>(floating), static_cast<mvChaseCamera*>(fixed)}) {
        setInt(*camera, "lookback", 1);
        // Such a short step makes up only 1 - 0.1^0.02, about 4.5 percent of a swing. Facing fully
        // backwards after it shows that look-back is not smoothed.
        camera->update(0.02f);
        EXPECT_TRUE(vectorNear(lookDirection(*camera), VECTOR_Z, 1e-5f)) << camera->className();
        // Up stays +y, so the reversal is a half turn about the vertical and not a tip over the
        // top.
        EXPECT_TRUE(vectorNear(camera->getUp(), VECTOR_Y, 1e-5f)) << camera->className();
    }
}

TEST_F(ChaseCameraTest, VerticalLockKeepsUpVerticalBehindAPitchedTarget) {
    // Nose 40 degrees up, heading turned a quarter about the vertical.
    target->place(mvQuaternion(0.7f, VECTOR_X) * mvQuaternion(QUARTER, VECTOR_Y), {5, 2, 1});
    set(*floating, "target", makeVObject(target));
    setInt(*floating, "lockVertical", 1);
    // Five seconds in all leave 0.1^5 = 0.00001 of the swing, well inside the tolerance of 0.001.
    for (int i = 0; i < 100; ++i) floating->update(0.05f);
    EXPECT_TRUE(vectorNear(floating->getUp(), VECTOR_Y, 1e-3f));
    // The camera looks along the target's heading, levelled.
    mvVector3 heading = mvQuaternion(QUARTER, VECTOR_Y).rotate(VECTOR_NEG_Z);
    EXPECT_TRUE(vectorNear(lookDirection(*floating), heading, 1e-3f));

    // Without the lock it pitches with the target.
    setInt(*floating, "lockVertical", 0);
    // Reset skips the swing, so the pitched orientation shows without further updates.
    call(*floating, "reset");
    EXPECT_FALSE(vectorNear(floating->getUp(), VECTOR_Y, 1e-2f));
}

TEST_F(ChaseCameraTest, OrientationLockFreezesTheSwingButNotTheLookback) {
    set(*floating, "target", makeVObject(target));
    // The lock is set before the target turns, so the orientation that gets frozen is still the
    // initial one.
    setInt(*floating, "lockOrient", 1);
    target->place(mvQuaternion(QUARTER, VECTOR_Y), VECTOR_ZERO);
    // Unlocked, this step would make up 90 percent of the quarter turn.
    floating->update(1);
    EXPECT_TRUE(vectorNear(lookDirection(*floating), VECTOR_NEG_Z));
    setInt(*floating, "lookback", 1);
    floating->update(1);
    EXPECT_TRUE(vectorNear(lookDirection(*floating), VECTOR_Z, 1e-5f));
}

TEST_F(ChaseCameraTest, EyeIsTargetPositionPlusPivotPlusOffset) {
    target->place(QUATERNION_IDENTITY, {10, 20, 30});
    for (mvChaseCamera* camera : {static_cast<mvChaseCamera*>(floating), static_cast<mvChaseCamera*>(fixed)}) {
        set(*camera, "target", makeVObject(target));
        callFloats(*camera, "setPivot", {1, 2, 3});
        callFloats(*camera, "setPosition", {0, 4, 8});
        camera->update(0.02f);
        // Without any turn the parts simply add up: 10+1+0, 20+2+4 and 30+3+8.
        EXPECT_TRUE(vectorNear(camera->getPosition(), {11, 26, 41})) << camera->className();
    }
    // The pivot turns with the target, the offset with the camera.
    target->place(mvQuaternion(QUARTER, VECTOR_Y), {10, 20, 30});
    // Only the fixed camera is checked here, because the floating one would still be swinging
    // after 0.02 seconds.
    fixed->update(0.02f);
    const mvQuaternion turn(QUARTER, VECTOR_Y);
    EXPECT_TRUE(vectorNear(fixed->getPosition(), mvVector3(10, 20, 30) + turn.rotate({1, 2, 3}) + turn.rotate({0, 4, 8}), 1e-4f));
}

TEST_F(ChaseCameraTest, TargetTakesOnlyLiveSceneObjects) {
    RecordingModule* plain = make(&root, "plain");
    struct Case {
        const char* what;
        mvVariant* value;
        bool kept;
    } cases[] = {
        {"camera target", makeVObject(target), true},
        {"plain module", makeVObject(plain), false},
        {"zero", makeVInt(0), false},
        {"forged handle", makeVInt(999999), false},
        {"camera itself", makeVObject(fixed), false},
    };
    // The cases share one camera and their order matters: the plain module follows an accepted
    // target, so the null expected there shows that a refused value clears the old target instead
    // of keeping it.
    for (const Case& c : cases) {
        set(*floating, "target", c.value);
        EXPECT_EQ(floating->target(), c.kept ? target : nullptr) << c.what;
    }
    set(*floating, "target", makeVObject(target));
    ValueRef read = result(*floating, "target");
    // To a script the target reads as the module's handle.
    EXPECT_EQ(read->toInt(), target->handle());
}

// A deleted target leaves the camera without one: it then stands at pivot + offset.
TEST_F(ChaseCameraTest, DeletedTargetLeavesTheCameraWithoutTarget) {
    target->place(QUATERNION_IDENTITY, {100, 0, 0});
    set(*fixed, "target", makeVObject(target));
    callFloats(*fixed, "setPivot", {1, 0, 0});
    fixed->update(0.02f);
    EXPECT_TRUE(vectorNear(fixed->getPosition(), {101, 0, 0}));

    target->destroyAndRelease();
    // The fixture's pointer would dangle from here on.
    target = nullptr;
    // The target is gone before any update runs, so the camera need not be told of the deletion.
    EXPECT_EQ(fixed->target(), nullptr);
    EXPECT_EQ(result(*fixed, "target")->toInt(), 0);
    fixed->update(0.02f);
    // Only the pivot of (1, 0, 0) remains, as the offset is still zero.
    EXPECT_TRUE(vectorNear(fixed->getPosition(), {1, 0, 0}));
}

TEST_F(ChaseCameraTest, FlagsReadAsCopiesAndLookbackMarksTheViewChanged) {
    ValueRef before = result(*floating, "lookback");
    EXPECT_EQ(floating->viewChanged, 0);
    setInt(*floating, "lookback", 1);
    // The value read earlier keeps its old state, unlike the float members, whose values write
    // back to the camera.
    EXPECT_FALSE(before->toBool());
    EXPECT_TRUE(result(*floating, "lookback")->toBool());
    EXPECT_EQ(floating->viewChanged, 1);
    setInt(*floating, "lookback", 0);
    // Switching look-back off does not clear the mark; viewChanged stays 1 once set.
    EXPECT_EQ(floating->viewChanged, 1);

    setInt(*fixed, "lookback", 1);
    EXPECT_EQ(fixed->viewChanged, 1);
}

TEST_F(ChaseCameraTest, FloatMembersWriteThroughToTheFields) {
    for (const char* name : {"x", "y", "z", "distance", "fov"}) {
        ValueRef field = result(*fixed, name);
        ValueRef seven(makeVFloat(7));
        field->assignFrom(seven.get());
    }
    EXPECT_TRUE(vectorNear(fixed->offset, {7, 7, 7}));
    EXPECT_EQ(fixed->distance, 7);
    EXPECT_EQ(fixed->fov, 7);
    ValueRef smoothness = result(*floating, "smoothness");
    // The temporary reference lives until the end of the full statement, so its value outlasts the
    // assignment.
    smoothness->assignFrom(floatValue(0.5f).get());
    EXPECT_EQ(floating->smoothness, 0.5f);
}

TEST_F(ChaseCameraTest, WrongArgumentCountsAndMissingMembersFallThrough) {
    // setPosition takes three numbers and setOrientation an angle plus three axis parts; one too
    // few leaves the fields as they were.
    callFloats(*floating, "setPosition", {1, 2});
    callFloats(*floating, "setOrientation", {1, 0, 1});
    EXPECT_TRUE(vectorNear(floating->offset, VECTOR_ZERO));
    EXPECT_TRUE(vectorNear(floating->orientation.vector(), VECTOR_ZERO));
    // The fixed camera has no smoothing or locks.
    EXPECT_EQ(call(*fixed, "smoothness"), "<none>");
    EXPECT_EQ(call(*fixed, "lockVertical"), "<none>");
}

TEST_F(ChaseCameraTest, FixedResetLeavesTheLookbackToTheNextUpdate) {
    set(*fixed, "target", makeVObject(target));
    setInt(*fixed, "lookback", 1);
    target->place(mvQuaternion(QUARTER, VECTOR_Y), VECTOR_ZERO);
    call(*fixed, "reset");
    const mvVector3 ahead = mvQuaternion(QUARTER, VECTOR_Y).rotate(VECTOR_NEG_Z);
    // Reset lines the camera up with the turned target but ignores the flag, so it looks ahead
    // until the next update reverses it.
    EXPECT_TRUE(vectorNear(lookDirection(*fixed), ahead, 1e-5f));
    fixed->update(0.02f);
    EXPECT_TRUE(vectorNear(lookDirection(*fixed), ahead * -1.0f, 1e-5f));
}

TEST_F(ChaseCameraTest, ViewOrientationTurnsBeforeTheWorldOrientation) {
    target->view = mvQuaternion(0.5f, VECTOR_X);
    target->place(mvQuaternion(QUARTER, VECTOR_Y), VECTOR_ZERO);
    set(*fixed, "target", makeVObject(target));
    fixed->update(0.02f);
    // The order of the factors matters. Pitching first gives a direction tilted by 0.5 radians,
    // which the quarter turn then swings round; in the other order the look direction would lie
    // along the pitch axis and stay level.
    const mvVector3 expected = (mvQuaternion(0.5f, VECTOR_X) * mvQuaternion(QUARTER, VECTOR_Y)).rotate(VECTOR_NEG_Z);
    EXPECT_TRUE(vectorNear(lookDirection(*fixed), expected, 1e-5f));
}

} // namespace
