/*
 * Flies a shot, applies its hit and shapes the quads that show it. An update first consumes the
 * hit recorded on the ray, then moves head and tail, and finally sets the ray for a later test. A
 * hit switches the bullet to its stuck state, in which the head stays put and the tail closes in.
 * Drawing is separate: it creates the render items when first needed and rewrites their corners
 * relative to the head.
 */
#include "vehicles/mvBullet.h"

#include <algorithm>

#include "core/mvRandom.h"
#include "physics/mvPhysObj.h"
#include "render/mvVideo.h"
#include "scene/mvCulling.h"
#include "vehicles/mvWeapon.h"

void mvBulletRay::onHit(float fraction, float, mvRayHit* record) {
    // A surface seen from behind or edge-on is passed.
    if (!record || record->normal.dot(worldDirections[0]) >= 0) return;
    hit = true;
    hitObject = mvWeak<mvCollisionObject>(record->object);
    hitMaterial = record->materialIndex;
    // Measured along the ray's unnormalized direction, so strike multiplies the two to find the
    // hit point.
    hitFraction = fraction;
}

mvBullet::mvBullet(mvModule* owner, mvBulletWeapon* weapon) : mvModule(owner), m_weapon(weapon) {
    // The weapon must not be null; this reference, released in the destructor, keeps the raw
    // pointer valid for the bullet's whole life.
    m_weapon->addRef();
    m_ray = new mvBulletRay(this);
    registerRays();
}

mvBullet::~mvBullet() { m_weapon->release(); }

void mvBullet::makeQuads() {
    makeQuad(m_bulletQuad, m_bulletVertices, 1.0f, m_weapon->bulletTexture);
    if (!isDestroyed()) makeQuad(m_trackQuad, m_trackVertices, 0.95f, m_weapon->trackTexture);
}

void mvBullet::makeQuad(mvPrimitiveData& quad, mvVertex* vertices, float t, const std::string& texture) {
    const float u[4] = {0, 1, 1, 0};
    const float v[4] = {0, 0, t, t};
    for (int32_t i = 0; i < 4; ++i) vertices[i] = mvVertex(mvVector3(), mvVector3(), mvColor(), u[i], v[i]);
    // Also marks the quad as made for prepareDraw, and is set before the item's creation can run
    // handlers.
    quad.vertices = vertices;
    quad.count = 4;
    quad.material.texture[0] = texture;
    if (mvVideo* const device = video()) device->createPrimitiveItem(this, &quad, QUAD_FLAGS);
}

void mvBullet::finish() { destroyAndRelease(); }

bool mvBullet::strike(float dt) {
    const mvVector3 start = m_ray->worldStarts[0];
    const mvVector3 direction = m_ray->worldDirections[0];
    // The head stops one unit short of the hit point, back along its flight.
    headPosition = start + direction * m_ray->hitFraction - headVelocity.normalized();
    if (mvCollisionObject* target = m_ray->hitObject.get()) {
        // A factor from 0.5 to 1.5: at speed 400 the damage lies between 200 and 600.
        const float k = float(mvRand()) / float(MV_RAND_MAX) + 0.5f;
        const mvVector3 impulse = headVelocity * k;
        const mvHeldModule held(target);
        auto* source = dynamic_cast<mvScriptObject*>(m_weapon->controller());
        target->damage(source, &headPosition, DAMAGE_BULLET, m_ray->hitMaterial, impulse.length());
        if (isDestroyed()) return false;
        // The handler may have deleted the target (or this bullet's world): look it up again.
        auto* body = dynamic_cast<mvPhysObj*>(m_ray->hitObject.get());
        if (body && !body->isDestroyed() && dt > 0) {
            // Dividing by dt makes the push times the step a quarter of the impulse whatever the
            // step length; with dt 0.02 the factor is 12.5.
            body->push(impulse * (0.25f / dt), headPosition - body->position);
        }
    }
    // The tail takes the head's speed to close the track, and without its ray the bullet cannot
    // strike again. With no video there is nothing left to show, so it ends at once.
    tailVelocity = headVelocity;
    life = STUCK_LIFE;
    unregisterRays();
    stuck = true;
    if (!video()) {
        finish();
        return false;
    }
    return true;
}

bool mvBullet::update(float dt) {
    // finish gives up a reference, so the bullet holds itself until update returns.
    const mvHeldModule self(this);
    life -= dt;
    if (m_ray->hit && !stuck && !strike(dt)) return true;
    if (!stuck) {
        // For the first 0.3 s the tail keeps its launch velocity; from then on it copies the
        // head's.
        if (life <= TAIL_DELAY_LIFE) tailVelocity = headVelocity;
        headVelocity.y -= GRAVITY * dt;
        headPosition += (firstUpdate ? tailVelocity : headVelocity) * dt;
    }
    tailVelocity.y -= GRAVITY * dt;
    tailPosition += tailVelocity * dt;
    // The tail never runs ahead of the head.
    if (!firstUpdate && (tailPosition - headPosition).dot(headVelocity) > 0) tailPosition = headPosition;
    setMatrix(mvMatrix(headPosition));
    // The head's share is 1.25 steps: at 400 m/s and dt 0.02, 10 m against a move of 8 m.
    m_ray->setRay(0, tailVelocity * dt, headVelocity * (1.25f * dt) + tailVelocity * dt);
    if (life <= 0) {
        finish();
        return true;
    }
    firstUpdate = false;
    return mvModule::update(dt);
}

bool mvBullet::prepareDraw() {
    mvVideo* device = video();
    if (!device) return false;
    if (!m_bulletQuad.vertices) {
        makeQuads();
        // What the items reported (an image that does not read) ran handlers.
        device = video();
        if (isDestroyed() || !device) return false;
    }
    const mvVector3 n = headVelocity.normalized();
    const mvVector3 d = tailPosition - headPosition;
    const float trackLength = d.length();
    const mvVector3 e = device->eye - headPosition;
    // Perpendicular to both the flight and the line to the eye, so the quads turn their broad side
    // to the viewer.
    const mvVector3 side = e.cross(n).normalized();
    mvVertex* bullet = m_bulletVertices;
    if (stuck) {
        // A square facing the eye, shrinking from half diagonal 10 to 0.
        const mvVector3 a = e.cross(mvVector3(1, 1, 1)).normalized();
        const mvVector3 b = e.cross(a).normalized();
        const float s = life * 20;
        bullet[0].position = a * s;
        bullet[1].position = b * s;
        bullet[2].position = a * -s;
        bullet[3].position = b * -s;
    } else {
        // Keeps a young bullet from outgrowing its track: with a track of 2 the half length is at
        // most 1.5.
        const float h = std::min(m_weapon->bulletLength, 0.75f * trackLength);
        const float w = m_weapon->bulletHalfWidth;
        bullet[0].position = n * h + side * w;
        bullet[1].position = n * h - side * w;
        bullet[2].position = n * -h - side * w;
        bullet[3].position = n * -h + side * w;
    }
    const float tw = m_weapon->trackHalfWidth;
    mvVertex* track = m_trackVertices;
    track[0].position = side * tw;
    track[1].position = side * -tw;
    track[2].position = d - side * tw;
    track[3].position = d + side * tw;
    const mvViewCone cone{device->eye, device->viewVector, device->viewSlope};
    // The sphere is centred on the head, so a radius of the track's length reaches the tail.
    return isSphereVisible(cone, headPosition, std::max(20.0f, trackLength), mvDrawLimits());
}

mvVector3 mvBullet::pointVelocity(const mvVector3&) { return headVelocity; }
