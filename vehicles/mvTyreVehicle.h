// mvTyreVehicle: a vehicle resting on tyres (its mvTyre children). Each tyre springs the body up
// at its contact point; the vehicle combines the tyres' sideways grip into one force and torque.
// Its rays are cast only while it is active. Its network state is one compression byte per tyre,
// then the body's state.
#pragma once

#include <cstdint>
#include <vector>

#include "core/mvOrderedSet.h"
#include "physics/mvPhysRay.h"
#include "vehicles/mvVehicle.h"

class mvTyre;

class mvTyreVehicle : public mvVehicle, public mvRayObject {
public:
    explicit mvTyreVehicle(mvModule* owner);

    const char* className() const override { return "mvTyreVehicle"; }
    static const mvMembers<mvTyreVehicle>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // A tyre child joins the tyre list (and this vehicle's rays) before the vehicle's addChild;
    // the vehicle is disturbed, as by a tyre that leaves.
    void addChild(mvModule* child) override;
    // A tyre child leaves the list and takes its ray along, then the vehicle's removeChild; what
    // it carried is gone, so the vehicle is disturbed (one at rest wakes and settles on the tyres
    // left).
    void removeChild(mvModule* child) override;
    // A tyre switched off springs and grips no more (switched on, again): the vehicle is
    // disturbed.
    void childSwitched(mvModule* child) override;
    // Leaving the physics world takes the rays off its list, so that a later activate casts them.
    void setOwner(mvModule* newOwner) override;
    // The vehicle's update (driver, body, tyres), then the combined grip of the grounded tyres.
    bool update(float dt) override;
    // The body's activate, then the rays join the physics world's casts.
    void activate() override;
    // The body's stop, then the rays leave the casts.
    void stop() override;
    // One byte per tyre (compression x 255, truncated), then the body's 21. A vehicle with more
    // tyres than the entry's room holds writes nothing.
    void writeState(uint8_t* out, int32_t* length, int32_t counter) override;
    // Ignores a block shorter than the tyre count; else sets each compression and hands the rest
    // to the body.
    void readState(const uint8_t* data, int32_t length, float interval) override;
    // A car's state with this vehicle's tyres.
    mvStateForm stateForm() const override { return {mvStateKind::Car, tyreCount()}; }

    // Calls f with each tyre still alive, in the order they joined (needs mvTyre.h).
    template <class F> void forEachTyre(F&& f) const {
        for (const mvWeak<mvTyre>& entry : m_tyres.items())
            if (mvTyre* tyre = entry.get()) f(*tyre);
    }
    int32_t tyreCount() const;
    // The number of tyres that share the weight at rest: sharedTyreCount, or when that is 0 or
    // less the number of tyres, at least 1.
    int32_t weightShareCount() const;
    // Mass and inertia usable for forces (all positive and finite). A network mirror without a
    // mass gets compressions but no forces.
    bool hasUsableMass() const;

    int32_t sharedTyreCount = 0;

private:
    // Slip-weighted means of the stop forces, clamped between the summed grip bounds.
    void applyGrip();

    mvOrderedSet<mvTyre, mvWeak<mvTyre>> m_tyres;
};
