/*
 * Turns trigger bits into paced shots and exposes the weapon's settings to scripts. Each update
 * drains the cooldown, lets the controller refill the control buffer, latches the trigger bits
 * into pendingShots, and calls the virtual shoot() for a pending channel once the cooldown allows
 * it. The bullet weapon's override adds its effects and ends in the base version, which fires the
 * script event. Only the trigger byte is written to or read from the network state, so pending
 * bits and cooldown stay local.
 */
#include "vehicles/mvWeapon.h"

#include <cmath>

#include "audio/mvSound.h"
#include "core/mvRandom.h"
#include "items/mvParticleEmitter.h"
#include "physics/mvPhysics.h"
#include "script/mvValueFactory.h"
#include "vehicles/mvBullet.h"

namespace {

// A random fraction 0..1.
float randomFraction() { return float(mvRand()) / float(MV_RAND_MAX); }

} // namespace

// ---- mvWeapon ----

mvWeapon::mvWeapon(mvModule* owner) : mvObject(owner) {}

const mvMembers<mvWeapon>& mvWeapon::members() {
    using M = mvMember<mvWeapon>;
    // Writing "shooting" keeps the low eight bits: 255 reads back as -1, and 256 stores 0.
    // "shootOffset" goes through its setter because that also restarts the cooldown.
    static const mvMembers<mvWeapon> table(&mvObject::members(), {
        M::property("controller", [](mvWeapon& w) { return makeVObject(dynamic_cast<mvScriptObject*>(w.controller())); },
                    [](mvWeapon& w, mvVariant* v) {
                        // Only an object value names a controller: numbers act as none.
                        w.setController(v->typeId() == VT_OBJECT ? objectFromValueAs<mvController>(v) : nullptr);
                    }),
        M::property("shootOffset", [](mvWeapon& w) { return makeVFiniteFloatPtr(&w.shootOffset, &w); },
                    [](mvWeapon& w, mvVariant* v) { w.setShootOffset(v->toFloat()); }),
        // The trigger byte reads as a signed byte.
        M::property("shooting", [](mvWeapon& w) { return makeVInt(int8_t(w.controls[0])); },
                    [](mvWeapon& w, mvVariant* v) { w.controls[0] = uint8_t(v->toInt() & 0xFF); }),
    });
    return table;
}

const mvEventTable& mvWeapon::declaredEvents() {
    static const mvEventTable table(&mvObject::declaredEvents(), {
        {"shoot", "", "when the weapon fires a shot."},
    });
    return table;
}

void mvWeapon::setShootOffset(float offset) {
    // The offset seeds the cooldown: NaN would let every update fire, infinity never.
    if (!std::isfinite(offset)) return;
    shootOffset = offset;
    // With 0.5, an idle weapon stops draining just under 0.5, so the next trigger waits about half
    // a second for its shot.
    cooldown = offset;
}

bool mvWeapon::update(float dt) {
    if (!mvObject::update(dt)) return false;
    // A waiting shot drains the cooldown until it is below zero, an idle weapon only until it is
    // below shootOffset.
    if (pendingShots != 0) {
        if (cooldown >= 0) cooldown -= dt;
    } else if (cooldown >= shootOffset) {
        cooldown -= dt;
    }
    if (mvController* source = m_controller.get()) {
        const mvHeldModule self(this);
        source->fillControls(this, controlType, controls, 2, dt);
        if (isDestroyed()) return true;
    }
    // Bits are latched, so a tap during the cooldown still fires after the trigger is released.
    pendingShots |= controls[0];
    for (int32_t channel = 0; channel < CHANNEL_COUNT && !isDestroyed(); ++channel) {
        const uint8_t bit = uint8_t(1u << channel);
        if (!(pendingShots & bit) || cooldown > 0) continue;
        // Adding instead of assigning keeps the overshoot: a shot at -0.02 leaves 0.08, which also
        // makes the remaining channels wait.
        cooldown += SHOT_INTERVAL;
        const mvHeldModule self(this);
        shoot(channel);
        pendingShots &= uint8_t(~bit);
    }
    return true;
}

void mvWeapon::shoot(int32_t) {
    // The handler's result, if there is one, belongs to this call and must be released.
    if (mvVariant* result = fireEvent("shoot", &mvNoArgs)) result->release();
}

void mvWeapon::writeState(uint8_t* out, int32_t* length, int32_t) {
    out[0] = controls[0];
    *length += STATE_SIZE;
}

void mvWeapon::readState(const uint8_t* data, int32_t length, float) {
    // Null or short data leaves the previous trigger bits in force.
    if (data && length >= STATE_SIZE) controls[0] = data[0];
}

// ---- mvBulletWeapon ----

const mvMembers<mvBulletWeapon>& mvBulletWeapon::members() {
    using M = mvMember<mvBulletWeapon>;
    // Widths are stored halved: a trackWidth of 0.2 becomes 0.1 on each side.
    static const mvMembers<mvBulletWeapon> table(&mvWeapon::members(), {
        M::setter("trackWidth", [](mvBulletWeapon& w, mvVariant* v) { w.trackHalfWidth = v->toFloat() * 0.5f; }),
        M::setter("bulletWidth", [](mvBulletWeapon& w, mvVariant* v) { w.bulletHalfWidth = v->toFloat() * 0.5f; }),
        M::setter("bulletLength", [](mvBulletWeapon& w, mvVariant* v) { w.bulletLength = v->toFloat(); }),
        M::setter("shootSound", [](mvBulletWeapon& w, mvVariant* v) {
            // Only an object value names a sound: numbers act as none.
            w.shootSound = mvWeak<mvSound>(v->typeId() == VT_OBJECT ? objectFromValueAs<mvSound>(v) : nullptr);
        }),
        M::setter("shellParticles", [](mvBulletWeapon& w, mvVariant* v) {
            auto* emitter = v->typeId() == VT_OBJECT ? objectFromValueAs<mvParticleEmitter>(v) : nullptr;
            w.shellParticles = mvWeak<mvParticleEmitter>(emitter);
        }),
        M::setter("bulletTexture", [](mvBulletWeapon& w, mvVariant* v) { w.bulletTexture = v->toText(); }),
        M::setter("trackTexture", [](mvBulletWeapon& w, mvVariant* v) { w.trackTexture = v->toText(); }),
    });
    return table;
}

mvObject* mvBulletWeapon::outermostObject() {
    mvObject* outer = this;
    while (auto* carrier = dynamic_cast<mvObject*>(outer->owner())) outer = carrier;
    return outer;
}

void mvBulletWeapon::shoot(int32_t channel) {
    mvObject* outer = outermostObject();
    // This may be null when nothing owns the outermost object; the cast below then fails and no
    // bullet is made.
    mvModule* world = outer->owner();
    if (mvSound* sound = shootSound.get()) sound->play(true, false);
    if (mvParticleEmitter* emitter = shellParticles.get()) {
        const mvHeldModule held(emitter);
        emitter->instantEmit(1);
    }
    // Bullets need a physics world to cast their rays in; elsewhere only the rest of the shot
    // happens.
    if (dynamic_cast<mvPhysics*>(world) && !isDestroyed() && !world->isDestroyed()) {
        // The bullet is owned by the world, not the weapon, and starts with zero length two units
        // along the weapon's local -Z.
        auto* bullet = new mvBullet(world, this);
        bullet->attachToOwner();
        const mvVector3 muzzle = matrix().transformPoint(mvVector3(0, 0, -2));
        bullet->headPosition = muzzle;
        bullet->tailPosition = muzzle;
        // The carrier's velocity at the weapon's place, the lever turned into world axes.
        const mvVector3 carried = outer->pointVelocity(outer->orientation.rotate(position));
        // Separate statements fix the order of the random draws, which constructor arguments would
        // leave unspecified.
        const float u1 = randomFraction();
        const float u2 = randomFraction();
        const float u3 = randomFraction();
        // Forward speed is 1425 to 1575 and sideways drift up to 12.5 per axis; three draws of 0.5
        // give (0, 0, -1500).
        const mvVector3 launch(25 * u3 - 12.5f, 25 * u2 - 12.5f, -1500 * (0.95f + 0.1f * u1));
        bullet->tailVelocity = carried;
        bullet->headVelocity = carried + matrix().transformDirection(launch);
        bullet->setVisible(true);
    }
    // Called last, so "shoot" handlers run after the launch, and also when no bullet was made.
    mvWeapon::shoot(channel);
}
