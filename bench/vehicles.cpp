// Cars on tyres against Bullet's btRaycastVehicle, the yardstick, in the same run: 50 four-wheel
// cars (mass 1000, a 2 x 1 x 4 box, wheels of radius 0.5 on 0.5 m suspensions at (+-0.8, -0.5,
// +-1.4)) on the same uneven ground of 10,000 triangles, each driven at half throttle with a slow
// steering sweep, stepped 0.002 s at a time (500 Hz) for 5 simulated seconds. Reported: wall
// seconds per simulated second of each, their ratio, and how many cars are still on the ground.
// Then the engine alone with 50, 100, 200 and 400 such cars on the ground, per frame, and crowds
// of them and of boxes made at one point.
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include "core/mvBinary.h"
#include "engine/mvMain.h"
#include "physics/mvPhysics.h"
#include "physics/mvStaticObj.h"
#include "vehicles/mvCar.h"
#include "vehicles/mvTyre.h"

#include "mvBenchGround.h"

namespace {

constexpr float STEP = 0.002f;
constexpr double SIMULATED_SECONDS = 5;
constexpr int STEPS = int(SIMULATED_SECONDS / STEP);
constexpr int CARS = 50;
constexpr float THROTTLE = 0.5f;
// The steering control of car i at time t: a slow sweep, each car in its own phase.
float steeringAt(int i, float t) { return 0.15f * std::sin(t * 0.5f + float(i)); }

// Car i starts in a 10 x 5 block, 25 m apart across and 30 m along, at its rest height.
mvVector3 carStart(int i) {
    const float x = (float(i % 10) - 4.5f) * 25, z = (float(i / 10) - 2) * 30;
    return {x, groundHeight(x, z) + 1.0f, z};
}

const mvVector3 WHEELS[4] = {{-0.8f, -0.5f, -1.4f}, {0.8f, -0.5f, -1.4f}, {-0.8f, -0.5f, 1.4f}, {0.8f, -0.5f, 1.4f}};

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Result {
    double wallPerSimulated;
    int grounded;
};

// Half throttle and the steering sweep, written into the car's control buffer.
class SweepDriver : public mvModule, public mvDriver {
public:
    SweepDriver(mvModule* owner, int index) : mvModule(owner), index(index) {}
    void fillControls(mvModule*, uint32_t typeCode, uint8_t* buffer, int32_t length, float dt) override {
        if (typeCode != mvControlType::Car || length != 20) return;
        time += dt;
        storeLittleEndian<float>(buffer + 4 * mvCarControl::Steering, steeringAt(index, time));
        storeLittleEndian<float>(buffer + 4 * mvCarControl::Accelerate, THROTTLE);
    }
    void destroy() override {
        if (!isDestroyed()) leaveVehicle();
        mvModule::destroy();
    }
    int index;
    float time = 0;
};

// The cars under world, each at start(i), with its sweep driver under root.
template <class Start> std::vector<mvCar*> addCars(mvMain& root, mvPhysics* world, int count, Start start) {
    std::vector<mvCar*> cars;
    for (int i = 0; i < count; ++i) {
        auto* car = new mvCar(world);
        car->attachToOwner();
        car->genMeshBox({2, 1, 4});
        car->setMass(1000);
        car->sharedTyreCount = 4;
        car->setPosition(start(i));
        for (int w = 0; w < 4; ++w) {
            auto* tyre = new mvTyre(car);
            tyre->attachToOwner();
            tyre->setPosition(WHEELS[w]);
            tyre->flags = w < 2 ? mvTyreFlag::CarSteer : mvTyreFlag::CarAccelerate;
            tyre->computeRestPose();
        }
        auto* driver = new SweepDriver(&root, i);
        driver->attachToOwner();
        car->setDriver(driver);
        car->activate();
        cars.push_back(car);
    }
    return cars;
}

// A world under root stepped STEP at a time, over the ground.
mvPhysics* groundWorld(mvMain& root, const mvBenchGround& ground) {
    auto* world = new mvPhysics(&root);
    world->attachToOwner();
    world->stepTime = STEP;
    addStaticGround(world, ground);
    return world;
}

int groundedCount(const std::vector<mvCar*>& cars) {
    int grounded = 0;
    for (mvCar* car : cars) {
        int contacts = 0;
        car->forEachTyre([&contacts](mvTyre& tyre) { contacts += tyre.inContact; });
        grounded += contacts > 0 ? 1 : 0;
    }
    return grounded;
}

Result runEngine(const mvBenchGround& ground) {
    mvMain root(0, nullptr);
    mvPhysics* world = groundWorld(root, ground);
    const std::vector<mvCar*> cars = addCars(root, world, CARS, carStart);
    const auto start = std::chrono::steady_clock::now();
    for (int s = 0; s < STEPS; ++s) world->update(STEP);
    const double wall = seconds(start);
    const int grounded = groundedCount(cars);
    root.destroy();
    return {wall / SIMULATED_SECONDS, grounded};
}

Result runBullet(mvBenchGround& ground) {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.81f, 0));

    btTriangleIndexVertexArray triangles(int(ground.indices.size() / 3), reinterpret_cast<int*>(ground.indices.data()),
                                         3 * sizeof(uint32_t), int(ground.points.size()), &ground.points[0].x,
                                         sizeof(mvVector3));
    btBvhTriangleMeshShape groundShape(&triangles, true);
    btDefaultMotionState groundMotion;
    btRigidBody groundBody(btRigidBody::btRigidBodyConstructionInfo(0, &groundMotion, &groundShape));
    world.addRigidBody(&groundBody);

    btBoxShape chassisShape(btVector3(1, 0.5f, 2));
    btVector3 inertia;
    chassisShape.calculateLocalInertia(1000, inertia);
    btDefaultVehicleRaycaster raycaster(&world);
    btRaycastVehicle::btVehicleTuning tuning;
    tuning.m_frictionSlip = 1.5f;
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> chassis;
    std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;
    for (int i = 0; i < CARS; ++i) {
        const mvVector3 p = carStart(i);
        motions.push_back(std::make_unique<btDefaultMotionState>(
            btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z))));
        chassis.push_back(std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(1000, motions.back().get(), &chassisShape, inertia)));
        chassis.back()->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(chassis.back().get());
        vehicles.push_back(std::make_unique<btRaycastVehicle>(tuning, chassis.back().get(), &raycaster));
        btRaycastVehicle& vehicle = *vehicles.back();
        vehicle.setCoordinateSystem(0, 1, 2);
        for (int w = 0; w < 4; ++w) {
            // The wheel's top of travel half a suspension above its placed centre.
            const btVector3 connection(WHEELS[w].x, WHEELS[w].y + 0.25f, WHEELS[w].z);
            vehicle.addWheel(connection, btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.5f, 0.5f, tuning, w < 2);
        }
        world.addAction(&vehicle);
    }
    const auto start = std::chrono::steady_clock::now();
    float time = 0;
    for (int s = 0; s < STEPS; ++s) {
        for (int i = 0; i < CARS; ++i) {
            btRaycastVehicle& vehicle = *vehicles[size_t(i)];
            const float steer = steeringAt(i, time) * 0.7f;
            vehicle.setSteeringValue(steer, 0);
            vehicle.setSteeringValue(steer, 1);
            vehicle.applyEngineForce(THROTTLE * 5000, 2);
            vehicle.applyEngineForce(THROTTLE * 5000, 3);
        }
        world.stepSimulation(STEP, 0);
        time += STEP;
    }
    const double wall = seconds(start);
    int grounded = 0;
    for (const auto& vehicle : vehicles) {
        int contacts = 0;
        for (int w = 0; w < vehicle->getNumWheels(); ++w) contacts += vehicle->getWheelInfo(w).m_raycastInfo.m_isInContact;
        grounded += contacts > 0 ? 1 : 0;
    }
    for (const auto& vehicle : vehicles) world.removeAction(vehicle.get());
    for (const auto& body : chassis) world.removeRigidBody(body.get());
    world.removeRigidBody(&groundBody);
    return {wall / SIMULATED_SECONDS, grounded};
}

void carsAgainstBullet(benchmark::State& state) {
    mvBenchGround ground;
    Result engine{}, bullet{};
    for (auto _ : state) {
        engine = runEngine(ground);
        bullet = runBullet(ground);
    }
    state.counters["engine_s_per_sim_s"] = engine.wallPerSimulated;
    state.counters["bullet_s_per_sim_s"] = bullet.wallPerSimulated;
    state.counters["ratio"] = engine.wallPerSimulated / bullet.wallPerSimulated;
    state.counters["engine_grounded"] = engine.grounded;
    state.counters["bullet_grounded"] = bullet.grounded;
    state.counters["triangles"] = double(ground.indices.size() / 3);
}
BENCHMARK(carsAgainstBullet)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);

// N cars of the same kind in a 20-wide block (20 m across, 15 m along), settled for half a
// second, then 60 frames of 1/60 s (8 sub-steps each) timed: milliseconds per frame, that
// time over the 50-car row's (`per_50`, from the last 50-car run), and how many cars are on
// the ground. Ray casts cost the same per grounded car whatever their number.
double fiftyCarFrame = 0;

void groundedCars(benchmark::State& state) {
    const int count = int(state.range(0));
    mvBenchGround ground;
    double frame = 0;
    int grounded = 0;
    for (auto _ : state) {
        mvMain root(0, nullptr);
        mvPhysics* world = groundWorld(root, ground);
        const auto start = [](int i) {
            const float x = (float(i % 20) - 9.5f) * 20, z = (float(i / 20) - 9.5f) * 15;
            return mvVector3(x, groundHeight(x, z) + 1.0f, z);
        };
        const std::vector<mvCar*> cars = addCars(root, world, count, start);
        for (int f = 0; f < 30; ++f) world->update(1.0f / 60);
        const auto begin = std::chrono::steady_clock::now();
        for (int f = 0; f < 60; ++f) world->update(1.0f / 60);
        frame = seconds(begin) / 60;
        grounded = groundedCount(cars);
        root.destroy();
    }
    if (count == 50) fiftyCarFrame = frame;
    state.counters["ms_per_frame"] = frame * 1000;
    state.counters["per_50"] = fiftyCarFrame > 0 ? frame / fiftyCarFrame : 0;
    state.counters["grounded"] = grounded;
}
BENCHMARK(groundedCars)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);

// Crowds made at one point on the ground: N of the cars above, or N boxes of their body (2 x 1 x
// 4, mass 1000); one frame of 1/60 s (8 sub-steps), then two timed: milliseconds per frame and
// per body. Each car's four rays meet the crowd besides its body: a car costs a few boxes at
// most, and its cost grows no faster with the crowd.
void coincidentCrowd(benchmark::State& state, bool cars) {
    const int count = int(state.range(0));
    mvBenchGround ground;
    double frame = 0;
    for (auto _ : state) {
        mvMain root(0, nullptr);
        mvPhysics* world = groundWorld(root, ground);
        const mvVector3 point(0, groundHeight(0, 0) + 1.0f, 0);
        if (cars) {
            addCars(root, world, count, [&point](int) { return point; });
        } else {
            for (int i = 0; i < count; ++i) {
                auto* box = new mvPhysObj(world);
                box->attachToOwner();
                box->genMeshBox({2, 1, 4});
                box->setMass(1000);
                box->setPosition(point);
                box->activate();
            }
        }
        world->update(1.0f / 60);
        const auto begin = std::chrono::steady_clock::now();
        for (int f = 0; f < 2; ++f) world->update(1.0f / 60);
        frame = seconds(begin) / 2;
        root.destroy();
    }
    state.counters["ms_per_frame"] = frame * 1000;
    state.counters["ms_per_body"] = frame * 1000 / count;
}
void coincidentCars(benchmark::State& state) { coincidentCrowd(state, true); }
void coincidentBoxes(benchmark::State& state) { coincidentCrowd(state, false); }
BENCHMARK(coincidentCars)->Arg(100)->Arg(200)->Arg(400)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(coincidentBoxes)->Arg(100)->Arg(200)->Arg(400)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
