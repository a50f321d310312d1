// Test helpers for tyre vehicles: a world at 512 sub-steps per second over a flat static ground,
// and the test car (mass 1000, a 2 x 1 x 4 box, four tyres at (+-0.8, -0.5, +-1.4), default
// suspension, tyreCount 4) standing at its rest height.
#pragma once

#include <cmath>

#include "physics/physicsTesting.h"
#include "vehicles/mvCar.h"
#include "vehicles/mvTyre.h"

class CarTest : public PhysicsTest {
protected:
    static constexpr int SECOND = 512;
    static constexpr float REST_HEIGHT = 1.0f;

    CarTest() {
        world = makeWorld();
        staticMesh(world, TestMesh::ground(500));
    }

    // The test car at (x, y, z), active; flags[i] for tyre i (front left, front right, rear
    // left, rear right; the front at -z).
    mvCar* makeCar(const mvVector3& at, const int32_t (&flags)[4] = {0, 0, 0, 0}, mvModule* owner = nullptr) {
        auto* car = new mvCar(owner ? owner : world);
        car->attachToOwner();
        car->genMeshBox({2, 1, 4});
        car->setMass(1000);
        car->sharedTyreCount = 4;
        car->setPosition(at);
        for (int i = 0; i < 4; ++i) {
            mvTyre* tyre = makeTyre(car, {i % 2 ? 0.8f : -0.8f, -0.5f, i < 2 ? -1.4f : 1.4f});
            tyre->flags = flags[i];
        }
        car->activate();
        return car;
    }
    // A tyre under owner at p with the default suspension set (which computes its rest pose).
    static mvTyre* makeTyre(mvModule* owner, const mvVector3& p) {
        auto* tyre = new mvTyre(owner);
        tyre->attachToOwner();
        tyre->setPosition(p);
        tyre->computeRestPose();
        return tyre;
    }
    static mvTyre* tyre(mvTyreVehicle& vehicle, int index) {
        mvTyre* found = nullptr;
        int i = 0;
        vehicle.forEachTyre([&](mvTyre& t) {
            if (i++ == index) found = &t;
        });
        return found;
    }
    void run(float seconds) { steps(world, int(std::lround(seconds * SECOND))); }

    mvPhysics* world;
};
