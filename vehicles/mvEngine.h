// mvEngine: a rotating engine. Each update it integrates its angular speed from power, throttle
// and the load added since the last update, burns fuel and drives the pitch and volume of its
// engine sound; it pushes nothing itself (a propeller turns its speed into thrust).
// mvRocketEngine: an engine that pushes its owner body along a direction at a point.
#pragma once

#include <cstdint>

#include "core/mvVector3.h"
#include "engine/mvModule.h"
#include "physics/mvBodyForce.h"
#include "script/mvWeak.h"

class mvSound;

class mvEngine : public mvModule {
public:
    // Speed floor of a running engine (radians per second).
    static constexpr float MIN_SPEED = 30;

    explicit mvEngine(mvModule* owner);

    const char* className() const override { return "mvEngine"; }
    static const mvMembers<mvEngine>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // While active: speed from the torque curve, the idle term and the load, fuel. Then rpm,
    // the sound's pitch and volume (two mvRand draws), the owner's matrix and the children.
    bool update(float dt) override;

    // ---- mvEngine, in this order ----
    // acceleration = value; 0 without fuel, when broken, or for a value that is not finite.
    virtual void setThrottle(float value);
    virtual void addLoad(float value);

    // The engine sound; null when none is set or it was deleted.
    mvSound* sound() const;
    void setSound(mvSound* sound);

    float power = 100000;
    float angularSpeed = 0;
    float acceleration = 0;
    float load = 0;
    int32_t rpm = 0;
    uint8_t active = 1;
    uint8_t broken = 0;
    float fuelAmount = 1;
    float fuelConsumption = 0;

protected:
    // The engine sits where its owner is, so the modules below it (its sound) follow the vehicle.
    void takeOwnerMatrix();
    // fuelAmount less what a throttle burns over dt, never below 0.
    void burnFuel(float dt);

    mvWeak<mvSound> m_sound;
};

class mvRocketEngine : public mvEngine, public mvBodyForce {
public:
    explicit mvRocketEngine(mvModule* owner);

    const char* className() const override { return "mvRocketEngine"; }
    static const mvMembers<mvRocketEngine>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // While active, pushes an owner body with direction x power x acceleration at position
    // (both turned by the owner's matrix) and burns fuel; the sound is audible while the
    // throttle is above 0, its volume following the throttle (one mvRand draw). No rpm.
    bool update(float dt) override;

    // Both in the owner body's axes, normalised when set by script.
    mvVector3 direction{0, 0, 1};
    mvVector3 position;
};
