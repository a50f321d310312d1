// Turrets: turn and tilt toward the controller's aim within the limits, the achieved aim handed
// back, the barrel and the synced animation, the state bytes and what the members accept.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/mvBinary.h"
#include "core/mvFileIndex.h"
#include "core/mvMathUtil.h"
#include "scene/skeletonTesting.h"
#include "support/mvDataFiles.h"
#include "support/mvMathTesting.h"
#include "support/mvTempDirectory.h"
#include "vehicles/mvController.h"
#include "vehicles/mvRotatingObject.h"

namespace {

// A controller module that writes a fixed aim and keeps what the turret reports.
class AimController : public mvModule, public mvController {
public:
    explicit AimController(mvModule* owner) : mvModule(owner) {}
    // Every call is counted, but the aim goes out only for a Turret request of exactly 12 bytes,
    // as three little-endian floats at offsets 0, 4 and 8. The length check keeps the writes
    // inside the caller's buffer.
    void fillControls(mvModule*, uint32_t typeCode, uint8_t* buffer, int32_t length, float) override {
        ++fills;
        if (typeCode != mvControlType::Turret || length != 12) return;
        storeLittleEndian(buffer, wanted.x);
        storeLittleEndian(buffer + 4, wanted.y);
        storeLittleEndian(buffer + 8, wanted.z);
        // The hook runs last, so the buffer already holds a complete aim when the hook deletes the
        // turret that asked.
        if (onFill) onFill();
    }
    // The same 12-byte layout in the other direction: what arrives is the aim the turret reached,
    // which differs from wanted once a limit applies.
    void reportControls(mvModule*, uint32_t typeCode, uint8_t* buffer, int32_t length, float) override {
        if (typeCode != mvControlType::Turret || length != 12) return;
        reported = {loadLittleEndian<float>(buffer), loadLittleEndian<float>(buffer + 4),
                    loadLittleEndian<float>(buffer + 8)};
    }
    mvVector3 wanted{0, 0, -1};
    mvVector3 reported;
    int fills = 0;
    std::function<void()> onFill;
};

// Through the networked-object interface, as the server asks.
std::vector<uint8_t> stateOf(mvNetObject& turret) {
    // writeState gets room for 255 bytes and hands back the used length through the pointer.
    // Cutting the vector to it lets whole states be compared, size included.
    std::vector<uint8_t> bytes(255);
    int32_t length = 0;
    turret.writeState(bytes.data(), &length, 0);
    bytes.resize(size_t(length));
    return bytes;
}

class TurretTest : public SkeletonTest {
protected:
    template <class T> T* attach(T* module) {
        module->attachToOwner();
        return module;
    }
    mvRotatingObject* turret(mvModule* owner = nullptr) { return attach(new mvRotatingObject(owner ? owner : &root)); }
    // Each call makes a new controller under the root, and the turret then follows that one. An
    // earlier controller stays in the tree but is replaced.
    AimController* controller(mvRotatingObject* t, const mvVector3& wanted) {
        auto* c = attach(new AimController(&root));
        c->wanted = wanted;
        t->setController(c);
        return c;
    }
    // The tilt a view orientation about x holds.
    static float pitchOf(const mvRotatingObject& t) { return 2 * std::atan2(t.viewOrientation.x, t.viewOrientation.w); }
    // A turn by a about y has y = sin(a/2) and w = cos(a/2), so twice the atan2 gives a back. This
    // holds only while the orientation turns about y alone.
    static float yawOf(const mvRotatingObject& t) { return 2 * std::atan2(t.orientation.y, t.orientation.w); }
};

TEST_F(TurretTest, TurnsAndTiltsWithinTheLimits) {
    mvRotatingObject* t = turret();
    // With no controller the turret stays in its rest pose, facing -z.
    t->update(0.01f);
    EXPECT_NEAR(yawOf(*t), 0, 1e-6f);
    EXPECT_NEAR(pitchOf(*t), 0, 1e-6f);
    EXPECT_TRUE(vectorNear(t->aim, {0, 0, -1}));

    auto* barrel = attach(new mvObject(t));
    t->setVertical(barrel);
    // Straight up has no horizontal part, so the yaw comes from the angle of (0, 0), which is pi/2
    // here. The tilt asks for more than the limit and stops at -1; negative tilt is up.
    AimController* c = controller(t, {0, 1, 0});
    t->update(0.01f);
    EXPECT_NEAR(yawOf(*t), MV_PI / 2, 1e-5f) << "the angle of a zero-length vector";
    EXPECT_NEAR(pitchOf(*t), -1, 1e-5f);
    // Yaw pi/2 faces +x, so one radian of tilt gives about (0.54, 0.84, 0) and not the wanted (0,
    // 1, 0).
    const mvVector3 upOneRadian(std::cos(1.0f), std::sin(1.0f), 0);
    EXPECT_TRUE(vectorNear(t->aim, upOneRadian));
    EXPECT_TRUE(vectorNear(c->reported, upOneRadian)) << "the achieved aim goes back to the controller";
    EXPECT_TRUE(quaternionNear(barrel->orientation, t->viewOrientation));

    // Straight down meets the other limit, which is much tighter: 0.28 radians against 1 upward.
    c->wanted = {0, -1, 0};
    t->update(0.01f);
    EXPECT_NEAR(pitchOf(*t), 0.28f, 1e-5f);

    // Within the limits the achieved aim is the wanted one, under a turned owner too.
    auto* carrier = attach(new mvObject(&root));
    carrier->setOrientation(mvQuaternion(0.7f, mvVector3(0, 1, 0)) * mvQuaternion(0.2f, mvVector3(1, 0, 0)));
    carrier->update(0);
    mvRotatingObject* mounted = turret(carrier);
    // These aims rise about 0.29, 0.18 and 0.10 radians above the horizontal. The carrier's 0.2
    // pitch shifts each by at most that much, so all stay between 0.28 down and 1 up. None has
    // unit length, hence the normalized comparison.
    for (const mvVector3 wanted : {mvVector3(1, 0.3f, 0), mvVector3(-0.4f, 0.2f, -1), mvVector3(0.2f, 0.1f, 1)}) {
        controller(mounted, wanted);
        mounted->update(0.01f);
        EXPECT_TRUE(vectorNear(mounted->aim, wanted.normalized(), 1e-5f)) << wanted;
    }
}

TEST_F(TurretTest, KeepsItsAimForUnusableControls) {
    mvRotatingObject* t = turret();
    AimController* c = controller(t, {1, 0, 0});
    // A good aim along +x is taken first. It differs from the rest aim, so a turret that fell back
    // to -z would be noticed below.
    t->update(0.01f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const mvVector3 bad : {mvVector3(), mvVector3(nan, 0, 0), mvVector3(0, std::numeric_limits<float>::infinity(), 0)}) {
        c->wanted = bad;
        t->update(0.01f);
        EXPECT_TRUE(vectorNear(t->aim, {1, 0, 0})) << bad;
    }
    // A controller that deletes the turret while it fills.
    c->wanted = {0, 0, 1};
    // The turret goes in the middle of its own update, which must still return true. Nothing may
    // use t after that call.
    c->onFill = [t] { t->destroyAndRelease(); };
    EXPECT_TRUE(t->update(0.01f));
}

TEST_F(TurretTest, StateBytes) {
    mvRotatingObject* t = turret();
    // The state is the aim as three little-endian 16-bit numbers. The last pair, 0x8008, is -32760
    // and stands for z = -1; the 0x7FF8 in the next line is 32760 and stands for y = 1.
    EXPECT_EQ(stateOf(*t), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x00, 0x08, 0x80}));
    const std::vector<uint8_t> up{0x00, 0x00, 0xF8, 0x7F, 0x00, 0x00};
    t->readState(up.data(), 5, 0.1f);
    EXPECT_TRUE(vectorNear(t->aim, {0, 0, -1})) << "5 bytes are ignored";
    t->readState(std::vector<uint8_t>(6, 0).data(), 6, 0.1f);
    EXPECT_TRUE(vectorNear(t->aim, {0, 0, -1})) << "a zero aim is ignored";
    // A full state changes the aim at once. The tilt follows in the next update, where the limit
    // of -1 applies to it.
    t->readState(up.data(), 6, 0.1f);
    EXPECT_TRUE(vectorNear(t->aim, {0, 1, 0}));
    t->update(0.01f);
    EXPECT_NEAR(pitchOf(*t), -1, 1e-5f);
    // A turret with a controller ignores received aims.
    controller(t, {0, 0, -1});
    // This update takes the controller's forward aim, so the received upward one would show if it
    // were accepted.
    t->update(0.01f);
    t->readState(up.data(), 6, 0.1f);
    EXPECT_TRUE(vectorNear(t->aim, {0, 0, -1}));
}

TEST_F(TurretTest, MembersTakeOnlyTheirKinds) {
    mvRotatingObject* t = turret();
    auto* c = attach(new AimController(&root));
    set(*t, "controller", makeVObject(c));
    // Each refused value below is written over an accepted one, so the null that follows shows
    // that a wrong kind clears the member and does not leave the old value.
    EXPECT_EQ(t->controller(), c);
    EXPECT_EQ(objectFromValueAs<mvModule>(result(*t, "controller").get()), c);
    set(*t, "controller", makeVInt(mvHandleRegistry::handleOf(c)));
    EXPECT_EQ(t->controller(), nullptr) << "a number is no controller";
    set(*t, "controller", makeVObject(t));
    EXPECT_EQ(t->controller(), nullptr) << "a turret is no controller";
    auto* barrel = attach(new mvObject(t));
    set(*t, "vertical", makeVObject(barrel));
    EXPECT_EQ(t->vertical(), barrel);
    set(*t, "vertical", makeVObject(c));
    EXPECT_EQ(t->vertical(), nullptr) << "a controller is no object";
    set(*t, "controller", makeVObject(c));
    // The turret must not keep a pointer to a deleted controller: both the getter and the script
    // property turn null, and the next update runs without one.
    c->destroyAndRelease();
    EXPECT_EQ(t->controller(), nullptr);
    EXPECT_EQ(objectFromValueAs<mvModule>(result(*t, "controller").get()), nullptr);
    EXPECT_TRUE(t->update(0.01f));
}

class TurretAnimationTest : public TurretTest {
protected:
    TurretAnimationTest() {
        // The animation cache is emptied before and after each test, so a tilt.anim read by one
        // test does not serve the next.
        resetAnimationCache();
        mvToolAnimation animation{"tilt", 2.6f, {}, {}};
        animation.tracks.push_back(mvToolTrack{"shoulder", {mvToolKey{}, mvToolKey{}}, {}});
        writeData("anims/tilt.anim", makeAnimationFile(animation));
        // The index is reset once the file has been written and before loadAnimation asks for it
        // by path.
        resetFileIndex();
        object = makeObject(&root);
        skeleton = readSkeleton(object, makeSkeletonFile(armSkeleton()));
        skeleton->loadAnimation("tilt", "anims/tilt.anim", 0, 0);
    }
    ~TurretAnimationTest() override {
        // The tree goes first, while the directory member and the cache are still there; only then
        // are the cache and the index reset.
        root.destroy();
        resetAnimationCache();
        resetFileIndex();
    }
    // Calls the method with the first argCount of three prepared arguments, so argCount may be at
    // most 3. The ValueRefs hold the values through the call, also the one that resize drops from
    // the list.
    void sync(mvRotatingObject& t, mvVariant* first, const char* name, int argCount = 2) {
        ValueRef held(first), text(makeVString(name)), extra(makeVInt(0));
        mvArgList args{held.get(), text.get(), extra.get()};
        args.resize(size_t(argCount));
        ValueRef none(t.callMethod("syncVertWithAnim", nullptr, args));
    }

    mvTempDirectory directory;
    // Both pointers belong to the tree under root. The skeleton's dangles once a test deletes it.
    mvObject* object;
    mvSkeleton* skeleton;
};

TEST_F(TurretAnimationTest, TiltDrivesTheSyncedAnimationTime) {
    mvRotatingObject* t = turret();
    // The aim is 0.5 radians above the horizontal, straight ahead.
    AimController* c = controller(t, {0, std::sin(0.5f), -std::cos(0.5f)});
    sync(*t, makeVObject(skeleton), "tilt");
    mvAnimationInstance* instance = skeleton->findAnimation("tilt");
    ASSERT_EQ(t->syncedAnimation(), instance);
    t->update(0.01f);
    // Time runs from the lowest tilt upward over a range of 1.3: (0.28 + 0.5) / 1.3 * 2.6 = 1.56.
    // As the limits span only 1.28, the highest tilt gives 2.56, just short of the full 2.6.
    EXPECT_NEAR(instance->time, (0.28f + 0.5f) / 1.3f * 2.6f, 1e-5f);
    c->wanted = {0, 1, 0};
    t->update(0.01f);
    EXPECT_NEAR(instance->time, 1.28f / 1.3f * 2.6f, 1e-5f) << "the highest tilt";
    // Three arguments go to the object's members (an event); the sync stays.
    sync(*t, makeVObject(skeleton), "missing", 3);
    EXPECT_EQ(t->syncedAnimation(), instance);
    sync(*t, makeVObject(skeleton), "missing");
    EXPECT_EQ(t->syncedAnimation(), nullptr) << "an unknown name clears it";
    sync(*t, makeVObject(skeleton), "tilt");
    // The valid sync one line earlier gives this call something to clear.
    sync(*t, makeVObject(object), "tilt");
    EXPECT_EQ(t->syncedAnimation(), nullptr) << "only a skeleton names animations";
    // Unloading the instance or deleting the skeleton drops it.
    sync(*t, makeVObject(skeleton), "tilt");
    skeleton->unloadAnimation("tilt");
    EXPECT_EQ(t->syncedAnimation(), nullptr);
    EXPECT_TRUE(t->update(0.01f));
    // Unloading ended the old instance, so the animation is loaded and synced again before the
    // skeleton itself is deleted.
    skeleton->loadAnimation("tilt", "anims/tilt.anim", 0, 0);
    sync(*t, makeVObject(skeleton), "tilt");
    skeleton->destroyAndRelease();
    EXPECT_EQ(t->syncedAnimation(), nullptr);
    EXPECT_TRUE(t->update(0.01f));
}

} // namespace
