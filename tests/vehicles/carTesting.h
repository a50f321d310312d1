// Test helpers for tyre vehicles: a world at 512 sub-steps per second over a flat static ground,
// and two cars of mass 1000 on four tyres with the default suspension and tyreCount 4, standing
// at their rest height: the example car (a 2 x 0.6 x 4 box, tyres at (+-0.9, 0, +-1.4), its
// centre 0.5 m above the ground) and the tall car (a 2 x 1 x 4 box, tyres at (+-0.8, -0.5,
// +-1.4), its centre 1 m up on a 1.6 m track: it rolls over at full lock, and the tops of its
// tyres' travel lie below its belly).
#pragma once

#include <cmath>

#include "physics/physicsTesting.h"
#include "vehicles/mvCar.h"
#include "vehicles/mvTyre.h"

// A car's body box, the placement of its front right tyre (the others mirrored in x and z)
// and the height of its centre above the ground at rest.
struct CarShape {
    mvVector3 box;
    mvVector3 tyre;
    float restHeight;
};

inline constexpr CarShape EXAMPLE_CAR{{2, 0.6f, 4}, {0.9f, 0, 1.4f}, 0.5f};
inline constexpr CarShape TALL_CAR{{2, 1, 4}, {0.8f, -0.5f, 1.4f}, 1.0f};

class CarTest : public PhysicsTest {
protected:
    static constexpr int SECOND = 512;
    static constexpr float REST_HEIGHT = EXAMPLE_CAR.restHeight;

    CarTest() {
        world = makeWorld();
        staticMesh(world, TestMesh::ground(500));
    }

    // A car of the given shape at (x, y, z), active; flags[i] for tyre i (front left, front
    // right, rear left, rear right; the front at -z).
    mvCar* makeCar(const mvVector3& at, const int32_t (&flags)[4] = {0, 0, 0, 0}, mvModule* owner = nullptr,
                   const CarShape& shape = EXAMPLE_CAR) {
        auto* car = new mvCar(owner ? owner : world);
        car->attachToOwner();
        equipCar(*car, at, flags, shape);
        return car;
    }
    // Gives a new car its body, mass and tyres at (x, y, z) and activates it.
    static void equipCar(mvCar& car, const mvVector3& at, const int32_t (&flags)[4] = {0, 0, 0, 0},
                         const CarShape& shape = EXAMPLE_CAR) {
        car.genMeshBox(shape.box);
        car.setMass(1000);
        car.sharedTyreCount = 4;
        car.setPosition(at);
        const mvVector3& p = shape.tyre;
        for (int i = 0; i < 4; ++i) {
            mvTyre* tyre = makeTyre(&car, {i % 2 ? p.x : -p.x, p.y, i < 2 ? -p.z : p.z});
            tyre->flags = flags[i];
        }
        car.activate();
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
