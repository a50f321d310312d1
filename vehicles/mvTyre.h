// mvTyre: a sprung wheel of a tyre vehicle. Its suspension ray (mvTyreRay, listed in the
// vehicle's rays, so in the vehicle's frame) measures the compression each physics sub-step; its
// update pushes the vehicle with a spring-and-damper force at the contact point, works out the
// sideways grip it can deliver and places the wheel. The vehicle combines the grip of all tyres.
#pragma once

#include <cstdint>

#include "physics/mvPhysObj.h"
#include "physics/mvPhysRay.h"
#include "script/mvWeak.h"

class mvTyre;
class mvTyreVehicle;

// The role bits of a tyre's flags (the script constants CAR_* and AIRPLANE_*). One bit means
// different things to a car and an airplane.
namespace mvTyreFlag {
constexpr int32_t CarSteer = 1;
constexpr int32_t CarBrake = 2;
constexpr int32_t CarAccelerate = 4;
constexpr int32_t CarHandbrake = 8;  // read by nothing in the car
constexpr int32_t AirplaneSteer = 1;
constexpr int32_t AirplaneBrake = 2;
} // namespace mvTyreFlag

// One one-sided ray straight down the suspension. Its compression is 1 - the hit fraction and
// goes back to 0 at each cast, so a sub-step without a hit reads as off the ground. A ray whose
// top of travel lies below the vehicle's lowest point starts at that point instead (a one-sided
// ray starting under the ground would never see it again once the body sits on it); it keeps
// its end, and the compression still counts in suspension lengths from the top of travel, so it
// passes 1 when the ground is above that top. Before each cast it lets its tyre take the rest
// pose that nothing has set yet.
class mvTyreRay : public mvPhysRay {
public:
    // tyre owns the ray and outlives it.
    mvTyreRay(mvTyreVehicle* vehicle, mvTyre* tyre);

    void onHit(float fraction, float dt, mvRayHit* hit) override;
    void updateWorld(float dt) override;

    float compression = 0;
    // The ray's length over the suspension length: 1 unless its start was raised.
    float reachPerLength = 1;
    mvVector3 hitPoint;
    // The hit object's velocity at the hit point minus the vehicle's there.
    mvVector3 relativeVelocity;
    mvVector3 normal{0, 1, 0};
    // Whether the hit object is a body that moves (of a mass other than 0).
    bool onBody = false;
    mvWeak<mvTyreVehicle> vehicle;

private:
    mvTyre* m_tyre;
};

class mvTyre : public mvPhysObj {
public:
    // A tyre built under a tyre vehicle gets its ray at once; under any other owner it is inert
    // (no ray, no forces) until it joins a tyre vehicle.
    explicit mvTyre(mvModule* owner);
    ~mvTyre() override;

    const char* className() const override { return "mvTyre"; }
    static const mvMembers<mvTyre>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // Leaves the vehicle (its ray goes) while both are whole, then the body's destroy.
    void destroy() override;
    // Contact, spring, grip and stop force; places and steers the wheel; then the body's update.
    bool update(float dt) override;
    // Width, radius and base orientation from the model box, the rest pose, then "loaded".
    void onLoaded() override;

    // Makes vehicle (null: none) this tyre's vehicle: the old ray goes, a new one joins the
    // vehicle's rays. The tyre vehicle calls it as tyres join and leave.
    void joinVehicle(mvTyreVehicle* vehicle);
    mvTyreVehicle* vehicle() const { return m_vehicle.get(); }
    // A script changed what the tyre holds the vehicle with (its spring, grip or role): the
    // vehicle at rest wakes, a moving one counts its slow time again.
    void disturbVehicle();
    mvTyreRay* ray() const { return m_ray; }
    // The ray start and direction of the rest pose: where the spring carries this tyre's share of
    // the vehicle's weight, the wheel sits where it was placed. The start is raised to the
    // vehicle's lowest point when it lies below it.
    void computeRestPose();
    // The rest pose from the current suspension, position and width when nothing (setSuspension,
    // a loaded model) has set it since the ray was made: the ray's cast and the tyre's update
    // need one.
    void ensureRestPose();
    // The ray's compression of the last sub-step; 0 without a ray.
    float compression() const { return m_ray ? m_ray->compression : 0.0f; }

    int32_t flags = 0;
    mvVector3 restPosition;
    uint8_t inContact = 0;
    float width = 0.1f;
    float radius = 0.5f;
    float load = 0;
    float springLinear = 10000;
    float springQuadratic = 10000;
    float damping = 2500;
    float suspensionLength = 0.5f;
    float minCompression = 0;
    float grip = 1.5f;
    float frictionB = 1.0f;
    float frictionC = 0.75f;
    float steerAngle = 0;
    float slipWeight = 0;
    mvVector3 contactOffset;
    mvVector3 gripForce;
    mvVector3 stopForce;
    mvQuaternion baseOrientation;

private:
    void dropRay();
    // Spring force, grip, slip weight and stop force of a grounded tyre.
    void pushVehicle(mvTyreVehicle& vehicle, float steer, float dt);

    mvWeak<mvTyreVehicle> m_vehicle;
    mvTyreRay* m_ray = nullptr;  // in the vehicle's rays; deleted by this tyre
    uint8_t m_restPoseSet = 0;   // the ray holds a rest pose
};
