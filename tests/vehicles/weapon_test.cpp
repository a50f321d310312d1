// Weapons and bullets: the trigger, the shared cooldown and offsets, the members, the state
// byte; bullets in flight, hits, damage and push, the tail, back faces, drawing and culling.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/mvSound.h"
#include "core/mvRandom.h"
#include "items/mvParticleEmitter.h"
#include "script/mvVObject.h"
#include "physics/physicsTesting.h"
#include "scene/skeletonTesting.h"
#include "support/mvMathTesting.h"
#include "vehicles/mvBullet.h"
#include "vehicles/mvWeapon.h"

namespace {

// A controller that sets the trigger byte it is told to.
class Trigger : public mvModule, public mvController {
public:
    explicit Trigger(mvModule* owner) : mvModule(owner) {}
    void fillControls(mvModule*, uint32_t typeCode, uint8_t* buffer, int32_t length, float) override {
        ++fills;
        if (typeCode == mvControlType::Weapon && length == 2) buffer[0] = bits;
    }
    uint8_t bits = 0;
    int32_t fills = 0;
};

class WeaponTest : public PhysicsTest {
protected:
    ~WeaponTest() override { root.destroy(); }

    template <class W = mvWeapon>
    W* makeWeapon(mvModule* owner, Trigger* trigger, const std::string& name = "w") {
        auto* weapon = new W(owner);
        weapon->attachToOwner();
        weapon->setController(trigger);
        weapon->addEventHandler("shoot", handler([this, name](const mvArgList&, mvVariant*) {
            log.push_back(name + " " + std::to_string(step));
            return nullptr;
        }));
        return weapon;
    }
    Trigger* makeTrigger() {
        auto* trigger = new Trigger(&root);
        trigger->attachToOwner();
        return trigger;
    }
    // Updates module n times, counting the steps from 1.
    void run(mvModule* module, int n, float dt) {
        for (int i = 0; i < n; ++i) {
            ++step;
            module->update(dt);
        }
    }
    int shots(const std::string& name = "w") const {
        return int(std::count_if(log.begin(), log.end(), [&](const std::string& line) { return line.rfind(name + " ", 0) == 0; }));
    }
    std::vector<mvBullet*> bullets(mvModule* world) const {
        std::vector<mvBullet*> found;
        for (mvModule* child : world->children())
            if (auto* bullet = dynamic_cast<mvBullet*>(child)) found.push_back(bullet);
        return found;
    }

    int step = 0;
};

TEST_F(WeaponTest, HeldTriggerFiresTenShotsASecondAtAnyRateFromTen) {
    Trigger* trigger = makeTrigger();
    mvWeapon* weapon = makeWeapon(&root, trigger);
    trigger->bits = 1;
    run(weapon, 1, 0.04f);
    EXPECT_EQ(1, shots());  // the first update with the trigger down
    run(weapon, 74, 0.04f);
    EXPECT_NEAR(30, shots(), 1);
    trigger->bits = 0;
    // A channel still pending fires once more; nothing after that.
    const int fired = shots() + (weapon->pendingShots ? 1 : 0);
    run(weapon, 10, 0.04f);
    EXPECT_EQ(fired, shots());
    EXPECT_EQ(85, trigger->fills);

    // Below ten updates a second each update fires once.
    log.clear();
    trigger->bits = 1;
    run(weapon, 5, 0.2f);
    EXPECT_EQ(5, shots());
}

TEST_F(WeaponTest, ATriggerDuringTheCooldownIsRemembered) {
    Trigger* trigger = makeTrigger();
    mvWeapon* weapon = makeWeapon(&root, trigger);
    trigger->bits = 1;
    const float dt = 0.03125f;
    run(weapon, 1, dt);  // the cooldown runs from -dt: 0.1 - dt left
    trigger->bits = 0;
    run(weapon, 1, dt);
    trigger->bits = 1;  // one update only, while cooling down
    run(weapon, 1, dt);
    trigger->bits = 0;
    EXPECT_EQ(1, weapon->pendingShots);
    run(weapon, 10, dt);
    EXPECT_EQ((std::vector<std::string>{"w 1", "w 4"}), log);
    EXPECT_EQ(0, weapon->pendingShots);
}

TEST_F(WeaponTest, ChannelsShareTheCooldown) {
    Trigger* trigger = makeTrigger();
    mvWeapon* weapon = makeWeapon(&root, trigger);
    trigger->bits = 3;
    run(weapon, 1, 0.04f);
    EXPECT_EQ(1, shots());          // channel 0 first; channel 1 waits
    EXPECT_EQ(2, weapon->pendingShots);
    trigger->bits = 0;
    run(weapon, 1, 0.04f);
    EXPECT_EQ(1, shots());
    run(weapon, 1, 0.04f);
    EXPECT_EQ(2, shots());
    // A credit of 0.1 s or more lets both fire in one update.
    weapon->cooldown = -0.1f;
    trigger->bits = 3;
    run(weapon, 1, 0.0f);
    EXPECT_EQ(4, shots());
}

TEST_F(WeaponTest, OffsetsStaggerWeaponsOnOneTrigger) {
    Trigger* trigger = makeTrigger();
    auto* carrier = new mvModule(&root);
    carrier->attachToOwner();
    mvWeapon* first = makeWeapon(carrier, trigger, "a");
    mvWeapon* second = makeWeapon(carrier, trigger, "b");
    set(*second, "shootOffset", makeVFloat(0.05f));
    EXPECT_EQ(0.05f, second->cooldown);
    // A write through the value read changes the offset only.
    ValueRef offset = result(*first, "shootOffset");
    offset->setFloat(0.05f);
    EXPECT_EQ(0.05f, first->shootOffset);
    EXPECT_EQ(0.0f, first->cooldown);
    first->shootOffset = 0;
    trigger->bits = 1;
    run(carrier, 40, 0.015625f);
    // Children update from the last: b, then a, in each step.
    std::vector<std::string> order;
    for (const std::string& line : log) order.push_back(line.substr(0, 1));
    ASSERT_GE(order.size(), 6u);
    EXPECT_EQ("a", order[0]);
    for (size_t i = 1; i < order.size(); ++i) EXPECT_NE(order[i - 1], order[i]) << i;
    EXPECT_EQ("b 4", log[1]);  // the offset's idle countdown ran before the trigger
}

TEST_F(WeaponTest, ANegativeOffsetBuildsACredit) {
    Trigger* trigger = makeTrigger();
    mvWeapon* weapon = makeWeapon(&root, trigger);
    set(*weapon, "shootOffset", makeVFloat(-0.3f));
    run(weapon, 10, 0.05f);  // idle: the countdown stops once below the offset
    EXPECT_NEAR(-0.35f, weapon->cooldown, 1e-6f);
    trigger->bits = 1;
    run(weapon, 4, 0.01f);
    EXPECT_EQ(4, shots());  // one per update while the credit lasts
    run(weapon, 1, 0.01f);
    EXPECT_EQ(4, shots());
}

// NaN would let every update fire and an infinity would fire never or always: such writes, to
// the member or through the value read from it, leave the offset 0.05, and the weapon keeps its
// rate.
TEST_F(WeaponTest, NonFiniteOffsetsAreIgnored) {
    const float nonFinite[] = {std::nanf(""), INFINITY, -INFINITY};
    for (const bool throughValue : {false, true}) {
        for (const float value : nonFinite) {
            SCOPED_TRACE(std::to_string(value) + (throughValue ? " through the value" : " to the member"));
            log.clear();
            Trigger* trigger = makeTrigger();
            mvWeapon* weapon = makeWeapon(&root, trigger);
            set(*weapon, "shootOffset", makeVFloat(0.05f));
            if (throughValue) result(*weapon, "shootOffset")->setFloat(value);
            else set(*weapon, "shootOffset", makeVFloat(value));
            EXPECT_EQ(0.05f, weapon->shootOffset);
            EXPECT_EQ(0.05f, weapon->cooldown);
            trigger->bits = 1;
            run(weapon, 100, 0.01f);  // one second
            EXPECT_NEAR(10, shots(), 1);
            weapon->destroyAndRelease();
            trigger->destroyAndRelease();
        }
    }
}

TEST_F(WeaponTest, ADisabledWeaponWaits) {
    Trigger* trigger = makeTrigger();
    auto* carrier = new mvModule(&root);
    carrier->attachToOwner();
    mvWeapon* weapon = makeWeapon(carrier, trigger);
    weapon->cooldown = 0.5f;
    weapon->setEnabled(false);
    trigger->bits = 1;
    run(carrier, 10, 0.1f);
    EXPECT_EQ(0, shots());
    EXPECT_EQ(0.5f, weapon->cooldown);
    EXPECT_EQ(0, trigger->fills);
}

TEST_F(WeaponTest, MembersAndState) {
    Trigger* trigger = makeTrigger();
    mvWeapon* weapon = makeWeapon(&root, nullptr);
    EXPECT_EQ(nullptr, objectFromValue(result(*weapon, "controller").get()));
    set(*weapon, "controller", makeVObject(trigger));
    EXPECT_EQ(trigger, weapon->controller());
    set(*weapon, "controller", makeVInt(trigger->handle()));  // a number is no object
    EXPECT_EQ(nullptr, weapon->controller());
    set(*weapon, "controller", makeVObject(weapon));          // no controller
    EXPECT_EQ(nullptr, weapon->controller());
    set(*weapon, "shooting", makeVInt(200));
    EXPECT_EQ("-56", call(*weapon, "shooting"));

    uint8_t out[4] = {};
    int32_t length = 0;
    weapon->writeState(out, &length, 0);
    EXPECT_EQ(1, length);
    EXPECT_EQ(200, out[0]);
    const uint8_t in[] = {5, 9};
    weapon->readState(in, 0, 0.1f);
    EXPECT_EQ(200, weapon->controls[0]);
    weapon->readState(in, 2, 0.1f);
    EXPECT_EQ(5, weapon->controls[0]);
    // The weapon's trigger byte fires it without a controller.
    run(weapon, 1, 0.01f);
    EXPECT_EQ(1, shots());
}

TEST_F(WeaponTest, BulletWeaponMembers) {
    auto* weapon = makeWeapon<mvBulletWeapon>(&root, nullptr);
    set(*weapon, "trackWidth", makeVFloat(0.5f));
    set(*weapon, "bulletWidth", makeVFloat(3));
    set(*weapon, "bulletLength", makeVFloat(7));
    set(*weapon, "bulletTexture", makeVString("b.dds"));
    EXPECT_EQ(0.25f, weapon->trackHalfWidth);
    EXPECT_EQ(1.5f, weapon->bulletHalfWidth);
    EXPECT_EQ(7.0f, weapon->bulletLength);
    EXPECT_EQ("b.dds", weapon->bulletTexture);
    // Not readable: the names go on to the base classes (an event).
    EXPECT_EQ("<none>", call(*weapon, "bulletLength"));
    auto* emitter = new mvParticleEmitter(&root);
    emitter->attachToOwner();
    set(*weapon, "shellParticles", makeVObject(emitter));
    EXPECT_EQ(emitter, weapon->shellParticles.get());
    set(*weapon, "shellParticles", makeVObject(weapon));
    EXPECT_EQ(nullptr, weapon->shellParticles.get());
    set(*weapon, "shellParticles", makeVInt(emitter->handle()));
    EXPECT_EQ(nullptr, weapon->shellParticles.get());
    auto* sound = new mvSound(&root);
    sound->attachToOwner();
    set(*weapon, "shootSound", makeVObject(sound));
    EXPECT_EQ(sound, weapon->shootSound.get());
    set(*weapon, "shootSound", makeVObject(emitter));  // not a sound
    EXPECT_EQ(nullptr, weapon->shootSound.get());
}

// ---- bullets ----

TEST_F(WeaponTest, ABulletIntoEmptySpaceGoesAfterItsLife) {
    mvPhysics* world = makeWorld();
    Trigger* trigger = makeTrigger();
    auto* weapon = makeWeapon<mvBulletWeapon>(world, trigger);
    trigger->bits = 1;
    world->update(H);
    trigger->bits = 0;
    ASSERT_EQ(1u, bullets(world).size());
    mvBullet* bullet = bullets(world)[0];
    EXPECT_EQ(1, shots());
    EXPECT_TRUE(bullet->isVisible());
    EXPECT_TRUE(vectorNear(mvVector3(0, 0, -2), bullet->headPosition));
    EXPECT_LE(std::fabs(bullet->headVelocity.z + 1500), 75.1f);
    EXPECT_LE(std::fabs(bullet->headVelocity.x), 12.5f);
    EXPECT_TRUE(vectorNear(bullet->headVelocity, bullet->pointVelocity({5, 5, 5}), 0));
    const mvHeldModule held(bullet);
    int updates = 0;
    while (!bullet->isDestroyed() && updates < 2000) {
        world->update(H);
        ++updates;
    }
    EXPECT_NEAR(1.3f * 512, float(updates), 2);
    EXPECT_TRUE(bullets(world).empty());
    EXPECT_TRUE(world->rayObjects().empty());
    (void)weapon;
}

TEST_F(WeaponTest, TheTailFollowsTheCarrierForAThirdOfASecond) {
    mvPhysics* world = makeWorld();
    auto* weapon = makeWeapon<mvBulletWeapon>(world, nullptr);
    auto* bullet = new mvBullet(world, weapon);
    bullet->attachToOwner();
    bullet->headVelocity = {0, 0, -100};
    bullet->tailVelocity = {10, 0, 0};
    const float dt = 0.0625f;
    bullet->update(dt);
    // The first update moves the head with the carrier's velocity.
    EXPECT_NEAR(0.625f, bullet->headPosition.x, 1e-5f);
    EXPECT_NEAR(0.0f, bullet->headPosition.z, 1e-5f);
    for (int i = 0; i < 3; ++i) bullet->update(dt);
    EXPECT_NEAR(2.5f, bullet->tailPosition.x, 1e-4f);
    EXPECT_EQ(10.0f, bullet->tailVelocity.x);
    bullet->update(dt);  // 0.3 s gone: the tail moves with the bullet
    EXPECT_EQ(0.0f, bullet->tailVelocity.x);
    EXPECT_NEAR(2.5f, bullet->tailPosition.x, 1e-4f);
    EXPECT_NEAR(-100.0f, bullet->tailVelocity.z, 1e-3f);
    EXPECT_NEAR(-9.81f * 0.3125f, bullet->headVelocity.y, 1e-4f);
}

TEST_F(WeaponTest, AHitDamagesAndPushesABody) {
    mvPhysics* world = makeWorld();
    world->gravity = mvVector3();
    RecordingBody* target = box(world, {0, 0, -50}, {4, 4, 4}, 100, "target");
    std::vector<float> amounts;
    Trigger* trigger = makeTrigger();
    target->addEventHandler("damage", handler([&](const mvArgList& args, mvVariant*) {
        EXPECT_EQ(4u, args.size());
        EXPECT_EQ(trigger, objectFromValueAs<mvModule>(args[0]));
        EXPECT_EQ(1, args[1]->toInt());
        amounts.push_back(args[3]->toFloat());
        return nullptr;
    }));
    auto* weapon = makeWeapon<mvBulletWeapon>(world, trigger);
    target->activate();
    world->update(H);
    mvSrand(3);
    trigger->bits = 1;
    world->update(H);
    trigger->bits = 0;
    const float speed = bullets(world)[0]->headVelocity.length();
    for (int i = 0; i < 40 && amounts.empty(); ++i) world->update(H);
    ASSERT_EQ(1u, amounts.size());
    EXPECT_GE(amounts[0], speed * 0.5f - 0.01f);
    EXPECT_LE(amounts[0], speed * 1.5f + 0.01f);
    // No video: the bullet is gone at its hit; the body was woken and pushed away.
    EXPECT_TRUE(bullets(world).empty());
    EXPECT_TRUE(target->active);
    world->update(H);
    EXPECT_LT(target->velocity.z, -1.0f);
    (void)weapon;
}

TEST_F(WeaponTest, ATargetDeletedByItsDamageHandlerIsNotPushed) {
    mvPhysics* world = makeWorld();
    world->gravity = mvVector3();
    RecordingBody* target = box(world, {0, 0, -30}, {4, 4, 4}, 100, "target");
    int damages = 0;
    target->addEventHandler("damage", handler([target, &damages](const mvArgList&, mvVariant*) {
        ++damages;
        target->deleteModule();
        return nullptr;
    }));
    target->activate();
    world->update(H);
    auto* weapon = makeWeapon<mvBulletWeapon>(world, nullptr);
    // Two bullets that hit the same target in one sub-step.
    for (int i = 0; i < 2; ++i) {
        auto* bullet = new mvBullet(world, weapon);
        bullet->attachToOwner();
        bullet->headPosition = bullet->tailPosition = {0, 0, -2};
        bullet->headVelocity = {0, 0, -1500};
    }
    for (int i = 0; i < 40; ++i) world->update(H);
    EXPECT_EQ(1, damages);
    EXPECT_TRUE(bullets(world).empty());
}

TEST_F(WeaponTest, BackFacesArePassed) {
    mvPhysics* world = makeWorld();
    world->gravity = mvVector3();
    staticMesh(world, TestMesh::ground(100, 0));
    auto* weapon = makeWeapon<mvBulletWeapon>(world, nullptr);
    const struct {
        float startY, velocityY;
        bool hits;
    } shots[] = {{-5, 1000, false}, {5, -1000, true}};
    for (const auto& shot : shots) {
        auto* bullet = new mvBullet(world, weapon);
        bullet->attachToOwner();
        bullet->headPosition = bullet->tailPosition = {0, shot.startY, 0};
        bullet->headVelocity = {0, shot.velocityY, 0};
        const mvHeldModule held(bullet);
        for (int i = 0; i < 20 && !bullet->isDestroyed(); ++i) world->update(H);
        EXPECT_EQ(shot.hits, bullet->isDestroyed()) << shot.startY;
        EXPECT_EQ(shot.hits, bullet->ray()->hit);
        if (shot.hits) {
            EXPECT_NEAR(1.0f, bullet->headPosition.y, 1e-3f);  // one unit short
        } else {
            bullet->destroyAndRelease();
        }
    }
}

TEST_F(WeaponTest, ABulletWithoutAWorldIsNotLaunched) {
    Trigger* trigger = makeTrigger();
    auto* carrier = new mvModule(&root);
    carrier->attachToOwner();
    auto* weapon = makeWeapon<mvBulletWeapon>(carrier, trigger);
    trigger->bits = 1;
    run(weapon, 1, 0.01f);
    EXPECT_EQ(1, shots());  // "shoot" still fires
    EXPECT_TRUE(bullets(carrier).empty());
}

TEST_F(WeaponTest, QuadsAndCulling) {
    auto* video = new RecordingVideo(&root);
    video->attachToOwner();
    mvPhysics* world = makeWorld();
    world->gravity = mvVector3();
    auto* weapon = makeWeapon<mvBulletWeapon>(world, nullptr);
    weapon->bulletTexture = "bullet.dds";
    auto* bullet = new mvBullet(world, weapon);
    bullet->attachToOwner();
    // The quads' items are made at the first draw, once the bullet is in its world.
    EXPECT_TRUE(video->flags.empty());
    bullet->headPosition = {0, 0, 0};
    bullet->tailPosition = {0, 0, 8};
    bullet->headVelocity = {0, 0, -100};
    video->eye = {10, 0, 0};
    video->viewVector = {-1000, 0, 0};
    video->viewSlope = 1;
    EXPECT_TRUE(bullet->prepareDraw());
    ASSERT_EQ((std::vector<uint32_t>{0x86u, 0x86u}), video->flags);
    EXPECT_EQ("bullet.dds", bullet->bulletQuad().material.texture[0]);
    EXPECT_EQ(weapon->trackTexture, bullet->trackQuad().material.texture[0]);
    EXPECT_FLOAT_EQ(0.95f, bullet->trackQuad().vertices[2].v);
    // Half length min(20, 0.75 x 8) = 6 along the flight; half width 1 across the eye line.
    const mvVertex* quad = bullet->bulletQuad().vertices;
    EXPECT_TRUE(vectorNear({0, 1, -6}, quad[0].position));
    EXPECT_TRUE(vectorNear({0, -1, -6}, quad[1].position));
    EXPECT_TRUE(vectorNear({0, -1, 6}, quad[2].position));
    EXPECT_TRUE(vectorNear({0, 1, 6}, quad[3].position));
    const mvVertex* track = bullet->trackQuad().vertices;
    EXPECT_TRUE(vectorNear({0, 0.1f, 0}, track[0].position));
    EXPECT_TRUE(vectorNear({0, -0.1f, 8}, track[2].position));
    // Behind the eye beyond the sphere of radius 20: culled; within it: drawn.
    video->eye = {-30, 0, 0};
    EXPECT_FALSE(bullet->prepareDraw());
    video->eye = {-15, 0, 0};
    EXPECT_TRUE(bullet->prepareDraw());
    // Stuck: a square facing the eye, half diagonal life x 20.
    bullet->stuck = true;
    bullet->life = 0.25f;
    video->eye = {0, 0, 10};
    bullet->prepareDraw();
    EXPECT_NEAR(5.0f, quad[0].position.length(), 1e-4f);
    EXPECT_NEAR(0.0f, quad[0].position.dot({0, 0, 1}), 1e-4f);
    EXPECT_NEAR(0.0f, quad[0].position.dot(quad[1].position), 1e-4f);
}

} // namespace
