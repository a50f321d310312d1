// Walking players and firing weapons against Bullet's btCollisionWorld::rayTest, the yardstick,
// in the same run: 20 players of mass 80 walk forward and 10 bullet weapons fire continuously
// (ten shots a second each, aimed slightly down) over the same uneven ground of 10,000
// triangles, stepped 0.002 s at a time for 2 simulated seconds. Every ray segment the engine's
// world cast in a sub-step (three ground rays per player, one per bullet in flight) is cast
// again by Bullet against the same triangles. Reported: microseconds per sub-step of each, their
// ratio, and the heap allocations per shot: all of the run's over the shots, and those made
// while a shot launches its bullet.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include "mvBenchGround.h"

#include "engine/mvMain.h"
#include "physics/mvPhysRay.h"
#include "physics/mvPhysics.h"
#include "vehicles/mvPlayer.h"
#include "vehicles/mvWeapon.h"

namespace {

std::atomic<bool> countingAllocations{false};
std::atomic<long> allocations{0};

} // namespace

// Counts the heap allocations made while counting is on.
void* operator new(std::size_t size) {
    if (countingAllocations.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr float STEP = 0.002f;
constexpr int STEPS = 1000;
constexpr int PLAYERS = 20;
constexpr int WEAPONS = 10;

struct Segment {
    mvVector3 from, to;
};

// Holds its weapon's trigger down.
class HeldTrigger : public mvModule, public mvController {
public:
    explicit HeldTrigger(mvModule* owner) : mvModule(owner) {}
    void fillControls(mvModule*, uint32_t typeCode, uint8_t* buffer, int32_t length, float) override {
        if (typeCode == mvControlType::Weapon && length == 2) buffer[0] = 1;
    }
};

// Counts its shots and the heap allocations made while launching them.
class CountingWeapon : public mvBulletWeapon {
public:
    CountingWeapon(mvModule* owner, int& shots, long& launchAllocations)
        : mvBulletWeapon(owner), shots(shots), launchAllocations(launchAllocations) {}
    void shoot(int32_t channel) override {
        ++shots;
        const long before = allocations.load();
        mvBulletWeapon::shoot(channel);
        launchAllocations += allocations.load() - before;
    }
    int& shots;
    long& launchAllocations;
};

struct EngineRun {
    double secondsPerStep = 0;
    double allocationsPerShot = 0;   // all allocations of the run over the shots
    double launchAllocationsPerShot = 0;
    std::vector<std::vector<Segment>> segments;  // per sub-step
};

EngineRun runEngine(const mvBenchGround& ground) {
    mvMain root(0, nullptr);
    auto* world = new mvPhysics(&root);
    world->attachToOwner();
    world->stepTime = STEP;
    addStaticGround(world, ground);

    for (int i = 0; i < PLAYERS; ++i) {
        auto* player = new mvPlayer(world);
        player->attachToOwner();
        player->setMass(80);
        const float x = float(i % 5) * 10 - 20, z = float(i / 5) * 10;
        player->setPosition({x, groundHeight(x, z), z});
        player->keyDown(KEY_UP);
    }
    int shots = 0;
    long launchAllocations = 0;
    for (int i = 0; i < WEAPONS; ++i) {
        auto* weapon = new CountingWeapon(world, shots, launchAllocations);
        weapon->attachToOwner();
        weapon->setPosition({float(i) * 4 - 18, 1.5f, 20});
        weapon->setOrientation(mvQuaternion(0.05f, mvVector3(1, 0, 0)));  // 30 m ahead to the ground
        auto* trigger = new HeldTrigger(&root);
        trigger->attachToOwner();
        weapon->setController(trigger);
    }
    EngineRun run;
    run.segments.resize(STEPS);
    double wall = 0;
    for (int s = 0; s < STEPS; ++s) {
        countingAllocations = true;
        const auto start = std::chrono::steady_clock::now();
        world->update(STEP);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        countingAllocations = false;
        for (mvRayObject* rays : world->rayObjects())
            for (mvPhysRay* bundle : rays->rays.items())
                for (int32_t r = 0; r < bundle->count; ++r)
                    run.segments[size_t(s)].push_back(
                        {bundle->worldStarts[size_t(r)], bundle->worldStarts[size_t(r)] + bundle->worldDirections[size_t(r)]});
    }
    run.secondsPerStep = wall / STEPS;
    run.allocationsPerShot = double(allocations.load()) / shots;
    run.launchAllocationsPerShot = double(launchAllocations) / shots;
    root.destroy();
    return run;
}

double runBullet(mvBenchGround& ground, const std::vector<std::vector<Segment>>& segments, int& hits) {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    btTriangleIndexVertexArray triangles(int(ground.indices.size() / 3), reinterpret_cast<int*>(ground.indices.data()),
                                         3 * sizeof(uint32_t), int(ground.points.size()), &ground.points[0].x,
                                         sizeof(mvVector3));
    btBvhTriangleMeshShape shape(&triangles, true);
    btCollisionObject groundObject;
    groundObject.setCollisionShape(&shape);
    world.addCollisionObject(&groundObject);
    world.updateAabbs();
    hits = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const std::vector<Segment>& step : segments) {
        for (const Segment& segment : step) {
            const btVector3 from(segment.from.x, segment.from.y, segment.from.z);
            const btVector3 to(segment.to.x, segment.to.y, segment.to.z);
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            world.rayTest(from, to, callback);
            hits += callback.hasHit() ? 1 : 0;
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    world.removeCollisionObject(&groundObject);
    return wall / double(segments.size());
}

void playersAndWeaponsAgainstBullet(benchmark::State& state) {
    mvBenchGround ground;
    EngineRun engine;
    double bullet = 0;
    int hits = 0;
    for (auto _ : state) {
        engine = runEngine(ground);
        bullet = runBullet(ground, engine.segments, hits);
    }
    size_t segmentCount = 0;
    for (const auto& step : engine.segments) segmentCount += step.size();
    state.counters["engine_us_per_step"] = engine.secondsPerStep * 1e6;
    state.counters["bullet_us_per_step"] = bullet * 1e6;
    state.counters["ratio"] = engine.secondsPerStep / bullet;
    state.counters["allocations_per_shot"] = engine.allocationsPerShot;
    state.counters["launch_allocations_per_shot"] = engine.launchAllocationsPerShot;
    state.counters["rays_per_step"] = double(segmentCount) / double(engine.segments.size());
    state.counters["bullet_hits"] = hits;
}
BENCHMARK(playersAndWeaponsAgainstBullet)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

} // namespace
