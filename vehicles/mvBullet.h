// mvBullet: the short-lived module a bullet weapon launches per shot. Owned by the physics
// world, it flies under gravity for at most 1.3 s, tests the stretch ahead with one ray per
// physics step, damages and pushes what it hits, then stays half a second while its flash
// shrinks and its track catches up. With a video it draws two camera-facing quads: the bullet,
// stretched along its velocity, and the track back to a tail that follows more slowly.
#pragma once

#include <memory>

#include "engine/mvModule.h"
#include "physics/mvPhysRay.h"
#include "render/mvRenderRecords.h"
#include "script/mvWeak.h"

class mvBulletWeapon;
class mvCollisionObject;

// One one-sided ray; records the last hit reported that faces the ray.
class mvBulletRay : public mvPhysRay {
public:
    explicit mvBulletRay(mvRayObject* owner) : mvPhysRay(1, true, owner) {}
    void onHit(float fraction, float dt, mvRayHit* hit) override;

    bool hit = false;
    float hitFraction = 0;
    mvWeak<mvCollisionObject> hitObject;
    int32_t hitMaterial = 0;
};

class mvBullet : public mvModule, public mvRayObject {
public:
    static constexpr float LIFE = 1.3f;
    static constexpr float STUCK_LIFE = 0.5f;
    static constexpr float TAIL_DELAY_LIFE = 1.0f;  // the tail follows the carrier until then
    static constexpr float GRAVITY = 9.81f;
    static constexpr int32_t DAMAGE_BULLET = 1;
    static constexpr uint32_t QUAD_FLAGS = ITEM_DYNAMIC | ITEM_QUADS | ITEM_TRANSPARENT;

    // Holds the weapon; with a video both quads become render items; the ray registers with
    // the owner, the physics world.
    mvBullet(mvModule* owner, mvBulletWeapon* weapon);
    ~mvBullet() override;

    const char* className() const override { return "mvBullet"; }

    bool update(float dt) override;
    // Rewrites the quads for the eye; false when culled. The first one makes the quads' render
    // items: the bullet is whole and in its world by then, so their reports may run handlers.
    bool prepareDraw() override;
    // The head's velocity, for any point.
    mvVector3 pointVelocity(const mvVector3& point) override;

    mvBulletWeapon* weapon() const { return m_weapon; }
    mvBulletRay* ray() const { return m_ray; }
    const mvPrimitiveData& bulletQuad() const { return m_bulletQuad; }
    const mvPrimitiveData& trackQuad() const { return m_trackQuad; }

    float life = LIFE;
    mvVector3 headPosition;
    mvVector3 headVelocity;
    mvVector3 tailPosition;
    mvVector3 tailVelocity;
    bool stuck = false;
    bool firstUpdate = true;

private:
    // The bullet quad, then the track quad unless the first one's reports destroyed the bullet.
    void makeQuads();
    void makeQuad(mvPrimitiveData& quad, mvVertex* vertices, float t, const std::string& texture);
    // Damage and push at the hit; false when the bullet is gone.
    bool strike(float dt);
    void finish();

    mvBulletWeapon* m_weapon;  // one reference held
    mvBulletRay* m_ray;        // owned by the ray list
    mvVertex m_bulletVertices[4];
    mvVertex m_trackVertices[4];
    mvPrimitiveData m_bulletQuad;
    mvPrimitiveData m_trackQuad;
};
