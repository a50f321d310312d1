// Weapons: mvWeapon is a scene object that takes its trigger bits from a controller (a two-byte
// control buffer, code 0x20000) and fires one shot per asked channel, paced by a shared 0.1 s
// cooldown that keeps its remainder; each shot fires "shoot". mvBulletWeapon also plays a shot
// sound, throws a shell particle and launches a bullet. The trigger byte is the network state.
#pragma once

#include <cstdint>
#include <string>

#include "core/mvNetObject.h"
#include "scene/mvObject.h"
#include "vehicles/mvController.h"

class mvParticleEmitter;
class mvSound;

class mvWeapon : public mvObject, public mvNetObject {
public:
    static constexpr float SHOT_INTERVAL = 0.1f;
    static constexpr int32_t CHANNEL_COUNT = 8;
    // The state: the trigger byte.
    static constexpr int32_t STATE_SIZE = 1;

    explicit mvWeapon(mvModule* owner);

    const char* className() const override { return "mvWeapon"; }
    static const mvMembers<mvWeapon>& members();
    const mvMemberTable* memberTable() const override { return &members(); }
    static const mvEventTable& declaredEvents();
    const mvEventTable* eventTable() const override { return &declaredEvents(); }

    // The object's update, the cooldown, the controller's fill, then the pending channels.
    bool update(float dt) override;

    // ---- mvWeapon, in this order ----
    // Fires "shoot".
    virtual void shoot(int32_t channel);
    // The trigger byte.
    void writeState(uint8_t* out, int32_t* length, int32_t counter) override;
    void readState(const uint8_t* data, int32_t length, float interval) override;
    mvStateForm stateForm() const override { return {mvStateKind::Weapon}; }

    // Sets both the offset and the cooldown; NaN and infinities are ignored.
    void setShootOffset(float offset);
    mvController* controller() const { return m_controller.get(); }
    void setController(mvController* controller) { m_controller = mvWeak<mvController>(controller); }

    uint32_t controlType = mvControlType::Weapon;
    // The control buffer: byte 0 the trigger bits, byte 1 unused by the weapon.
    uint8_t controls[2] = {0, 0};
    float cooldown = 0;
    float shootOffset = 0;
    uint8_t pendingShots = 0;

private:
    mvWeak<mvController> m_controller;
};

class mvBulletWeapon : public mvWeapon {
public:
    explicit mvBulletWeapon(mvModule* owner) : mvWeapon(owner) {}

    const char* className() const override { return "mvBulletWeapon"; }
    static const mvMembers<mvBulletWeapon>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // Sound, shell particle and bullet, then the weapon's "shoot". A weapon whose outermost
    // object is not in a physics world launches no bullet.
    void shoot(int32_t channel) override;

    // The object carrying the weapon farthest out: the weapon itself or an object above it.
    mvObject* outermostObject();

    float trackHalfWidth = 0.1f;
    float bulletHalfWidth = 1.0f;
    float bulletLength = 20;
    std::string bulletTexture = "effects/weapons/bullet.dds";
    std::string trackTexture = "effects/weapons/bullet_track.dds";
    mvWeak<mvSound> shootSound;
    mvWeak<mvParticleEmitter> shellParticles;
};
