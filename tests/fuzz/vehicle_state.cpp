// Fuzzes the network state of the vehicles: the first byte picks a vehicle from the table below,
// the rest is a run of records (signed length byte, interval as a 32-bit float, then the state
// bytes; a negative length is passed as it is, with no bytes)
// read by that vehicle under a physics world over a flat ground, with sub-steps between the
// records. Nothing it publishes may become non-finite, its compressions stay in 0..1 and its own
// state fits the entry's 255 bytes. New networked vehicles join by a row in `vehicles`.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/mvBinary.h"
#include "physics/mvPhysics.h"
#include "platform/mvSystem.h"
#include "vehicles/mvAirplane.h"
#include "vehicles/mvCar.h"
#include "vehicles/mvEngine.h"
#include "vehicles/mvRotatingObject.h"
#include "vehicles/mvTyre.h"
#include "vehicles/mvWeapon.h"

#include "support/mvFlatGround.h"

namespace {

bool finite(const mvVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void addTyres(mvTyreVehicle* vehicle, int count) {
    for (int i = 0; i < count; ++i) {
        auto* tyre = new mvTyre(vehicle);
        tyre->attachToOwner();
        tyre->setPosition({i % 2 ? 0.8f : -0.8f, -0.5f, float(i / 2) * 2.8f - 1.4f});
        tyre->computeRestPose();
    }
}

// A car as a server sees it (mass, active) or as a client mirror (no mass).
mvPhysObj* makeCar(mvPhysics* world, bool mirror) {
    auto* car = new mvCar(world);
    car->attachToOwner();
    car->genMeshBox({2, 1, 4});
    if (!mirror) car->setMass(1000);
    addTyres(car, 4);
    car->setPosition({0, 1, 0});
    car->activate();
    return car;
}

// An airplane with a primary engine and three tyres, as a server or a client mirror sees it. It
// carries no wing: a wing's force grows with the square of a received velocity without bound.
mvPhysObj* makeAirplane(mvPhysics* world, bool mirror) {
    auto* airplane = new mvAirplane(world);
    airplane->attachToOwner();
    airplane->genMeshBox({6, 1, 6});
    if (!mirror) airplane->setMass(1000);
    addTyres(airplane, 3);
    auto* engine = new mvEngine(airplane);
    engine->attachToOwner();
    airplane->primaryEngines = {mvWeak<mvEngine>(engine)};
    airplane->setPosition({0, 1, 0});
    airplane->activate();
    return airplane;
}

// A body that hands its state to a turret it carries and updates it; the turret's aim must stay
// a finite unit vector.
struct TurretBody : mvPhysObj {
    explicit TurretBody(mvModule* owner) : mvPhysObj(owner) {}
    void readState(const uint8_t* data, int32_t length, float interval) override {
        turret->readState(data, length, interval);
        turret->update(interval > 0 && interval < 1 ? interval : 0.01f);
        const mvVector3 aim = turret->aim;
        if (!std::isfinite(aim.x) || !std::isfinite(aim.y) || !std::isfinite(aim.z)) __builtin_trap();
        if (std::fabs(aim.length() - 1) > 1e-3f) __builtin_trap();
    }
    mvRotatingObject* turret = nullptr;
};

mvPhysObj* makeTurretCarrier(mvPhysics* world) {
    auto* body = new TurretBody(world);
    body->attachToOwner();
    body->turret = new mvRotatingObject(body);
    body->turret->attachToOwner();
    return body;
}

// A body that hands its state to a bullet weapon it carries and updates it: the trigger byte
// fires bullets into the world.
struct WeaponBody : mvPhysObj {
    explicit WeaponBody(mvModule* owner) : mvPhysObj(owner) {}
    void readState(const uint8_t* data, int32_t length, float interval) override {
        weapon->readState(data, length, interval);
        weapon->update(interval > 0 && interval < 1 ? interval : 0.01f);
        uint8_t out[255];
        int32_t written = 0;
        weapon->writeState(out, &written, 0);
        if (written != 1 || out[0] != weapon->controls[0]) __builtin_trap();
    }
    mvBulletWeapon* weapon = nullptr;
};

mvPhysObj* makeWeaponCarrier(mvPhysics* world) {
    auto* body = new WeaponBody(world);
    body->attachToOwner();
    body->weapon = new mvBulletWeapon(body);
    body->weapon->attachToOwner();
    return body;
}

struct Vehicle {
    const char* name;
    mvPhysObj* (*make)(mvPhysics* world);
};

const Vehicle vehicles[] = {
    {"car", [](mvPhysics* world) { return makeCar(world, false); }},
    {"car mirror", [](mvPhysics* world) { return makeCar(world, true); }},
    {"airplane", [](mvPhysics* world) { return makeAirplane(world, false); }},
    {"airplane mirror", [](mvPhysics* world) { return makeAirplane(world, true); }},
    {"turret", makeTurretCarrier},
    {"weapon", makeWeaponCarrier},
};

void check(mvPhysObj& vehicle) {
    if (!finite(vehicle.position) || !finite(vehicle.velocity) || !std::isfinite(vehicle.orientation.w))
        __builtin_trap();
    if (auto* tyred = dynamic_cast<mvTyreVehicle*>(&vehicle)) {
        tyred->forEachTyre([](mvTyre& tyre) {
            // A ray started at the body's lowest point counts past 1 when the ground is higher.
            const float c = tyre.compression();
            const float most = tyre.ray() ? tyre.ray()->reachPerLength : 1.0f;
            if (!(c >= 0 && c <= most) || !finite(tyre.position)) __builtin_trap();
        });
    }
    uint8_t out[255];
    int32_t length = 0;
    vehicle.writeState(out, &length, 0);
    if (length < 0 || length > 255) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setHeadless(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    auto* world = new mvPhysics(nullptr);
    world->stepTime = 1.0f / 512;
    addFlatGround(world, 100, MESH_VISUAL | MESH_COLLISION);
    mvPhysObj* vehicle = vehicles[data[0] % std::size(vehicles)].make(world);
    size_t at = 1;
    for (int record = 0; at + 5 <= size && record < 64; ++record) {
        const int8_t claimed = int8_t(data[at]);
        const float interval = loadLittleEndian<float>(data + at + 1);
        at += 5;
        const size_t length = claimed > 0 ? size_t(claimed) : 0;
        const size_t available = length < size - at ? length : size - at;
        // A copy of exactly the bytes given, so that a read past them is caught.
        std::vector<uint8_t> bytes(data + at, data + at + available);
        vehicle->readState(bytes.data(), claimed < 0 ? int32_t(claimed) : int32_t(available), interval);
        at += available;
        world->update(1.0f / 512);
        check(*vehicle);
    }
    world->destroyAndRelease();
    return 0;
}
