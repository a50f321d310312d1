// The physics world against Bullet, the yardstick, on the same scene in the same run: N spheres
// (radius 0.5, mass 1) dropped in columns on a ground of two triangles (500 units each way),
// stepped 0.002 s at a time over the first 2 simulated seconds, while both sides do the same
// work (the spheres fall and land on each other; later the columns collapse differently on
// each side). Reported: the median of three runs of wall seconds per simulated second of each,
// their ratio, microseconds per body and simulated second, and how many bodies rest at the end
// of the window on each side. Also the build time of a static mesh of 100,000 triangles, and
// stacked slabs on a slope against slabs on flat ground.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include "engine/mvMain.h"
#include "physics/mvPhysObj.h"
#include "physics/mvPhysics.h"
#include "physics/mvStaticObj.h"
#include "platform/mvSystem.h"

namespace {

constexpr float STEP = 0.002f;
constexpr double SIMULATED_SECONDS = 2;
constexpr int RUNS = 3;
constexpr int STEPS = int(SIMULATED_SECONDS / STEP);

// Sphere i of N: columns on a square of side columns, ten layers at most.
mvVector3 spherePosition(int i, int n) {
    int side = 1;
    while (side * side * 10 < n) ++side;
    return {float(i % side) * 1.5f, 2 + float(i / (side * side)) * 1.5f, float((i / side) % side) * 1.5f};
}

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Result {
    double wallPerSimulated;
    int resting;
};

// Owns the vertices of a ground or a grid of triangles handed to a static object.
struct GroundMesh {
    std::vector<mvVertex> vertices;
    std::vector<uint32_t> indices;
    mvMeshMaterial material;

    mvMeshData data() {
        material.indexCount = uint32_t(indices.size());
        material.vertexCount = uint32_t(vertices.size());
        mvMeshData mesh;
        mesh.vertices = vertices.data();
        mesh.vertexCount = uint32_t(vertices.size());
        mesh.indices = indices.data();
        mesh.indexCount = uint32_t(indices.size());
        mesh.materials = &material;
        mesh.materialCount = 1;
        mesh.flags = MESH_COLLISION;
        return mesh;
    }
    void vertex(float x, float y, float z) {
        mvVertex v;
        v.position = {x, y, z};
        vertices.push_back(v);
    }
};

// A physics world with one static object for the ground, under a root of its own; step, when
// given, is the world's sub-step.
struct BenchWorld {
    explicit BenchWorld(float step = 0) {
        world->attachToOwner();
        if (step > 0) world->stepTime = step;
        ground->attachToOwner();
    }
    mvMain root{0, nullptr};
    mvPhysics* world = new mvPhysics(&root);
    mvStaticObj* ground = new mvStaticObj(world);
};

Result runEngine(int n) {
    BenchWorld bench;
    mvPhysics* world = bench.world;
    mvStaticObj* ground = bench.ground;
    GroundMesh mesh;
    mesh.vertex(-500, 0, -500);
    mesh.vertex(-500, 0, 500);
    mesh.vertex(500, 0, 500);
    mesh.vertex(500, 0, -500);
    mesh.indices = {0, 1, 2, 0, 2, 3};
    mvMeshData data = mesh.data();
    ground->meshLoaded(&data);
    std::vector<mvPhysObj*> bodies;
    for (int i = 0; i < n; ++i) {
        auto* body = new mvPhysObj(world);
        body->attachToOwner();
        body->setCollStyle(COLLSTYLE_ELLIPSOID);
        body->radius = 0.5f;
        body->setMass(1);
        body->setPosition(spherePosition(i, n));
        body->activate();
        bodies.push_back(body);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int s = 0; s < STEPS; ++s) world->update(STEP);
    const double wall = seconds(start);
    int resting = 0;
    for (const mvPhysObj* body : bodies) resting += body->active ? 0 : 1;
    bench.root.destroy();
    return {wall / SIMULATED_SECONDS, resting};
}

Result runBullet(int n) {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.81f, 0));

    btBoxShape groundShape(btVector3(500, 1, 500));
    btDefaultMotionState groundMotion(btTransform(btQuaternion::getIdentity(), btVector3(0, -1, 0)));
    btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0, &groundMotion, &groundShape));
    world.addRigidBody(&ground);

    btSphereShape sphereShape(0.5f);
    btVector3 inertia;
    sphereShape.calculateLocalInertia(1, inertia);
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    for (int i = 0; i < n; ++i) {
        const mvVector3 p = spherePosition(i, n);
        motions.push_back(std::make_unique<btDefaultMotionState>(
            btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z))));
        bodies.push_back(std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(1, motions.back().get(), &sphereShape, inertia)));
        world.addRigidBody(bodies.back().get());
    }
    const auto start = std::chrono::steady_clock::now();
    for (int s = 0; s < STEPS; ++s) world.stepSimulation(STEP, 0);
    const double wall = seconds(start);
    int resting = 0;
    for (const auto& body : bodies) resting += body->isActive() ? 0 : 1;
    for (const auto& body : bodies) world.removeRigidBody(body.get());
    world.removeRigidBody(&ground);
    return {wall / SIMULATED_SECONDS, resting};
}

// The run of median time among RUNS.
Result median(std::vector<Result> runs) {
    std::sort(runs.begin(), runs.end(), [](const Result& a, const Result& b) { return a.wallPerSimulated < b.wallPerSimulated; });
    return runs[runs.size() / 2];
}

void physicsAgainstBullet(benchmark::State& state) {
    const int n = int(state.range(0));
    Result engine{}, bullet{};
    for (auto _ : state) {
        std::vector<Result> engineRuns, bulletRuns;
        for (int r = 0; r < RUNS; ++r) {
            engineRuns.push_back(runEngine(n));
            bulletRuns.push_back(runBullet(n));
        }
        engine = median(engineRuns);
        bullet = median(bulletRuns);
    }
    state.counters["engine_s_per_sim_s"] = engine.wallPerSimulated;
    state.counters["bullet_s_per_sim_s"] = bullet.wallPerSimulated;
    state.counters["ratio"] = engine.wallPerSimulated / bullet.wallPerSimulated;
    state.counters["engine_us_per_body"] = engine.wallPerSimulated * 1e6 / n;
    state.counters["engine_resting"] = engine.resting;
    state.counters["bullet_resting"] = bullet.resting;
}
BENCHMARK(physicsAgainstBullet)->Arg(100)->Arg(1000)->Arg(4000)->Iterations(1)->Unit(benchmark::kSecond);

// 1000 bodies dropped on an 80 m plate, stepped 0.002 s at a time in frames of 1/64 s for 20 s:
// 100 columns of 5 unit boxes (1.2 m apart, 1 mm offsets) and beside them 500 spheres
// (radius 0.5) in an offset lattice whose layers land in the gaps of the layers below. Checked
// as in the settling tests: bodies that rose more than 0.5 m above their start, left the plate,
// or exceeded 10 m/s after the first second, and the share at rest at the end. Timed: the mean
// and the slowest frame while settling (the first 5 s) against the mean frame of the same pile
// at rest but awake (every body activated again after the 20 s, timed over its next second,
// before any stops again), and the mean frame of the last 2 s, asleep; the median of three runs
// by the ratio of the settling mean to the awake resting mean.
struct PileResult {
    int risen = 0, left = 0, tooFast = 0, resting = 0;
    double settlingMs = 0, slowestMs = 0, restingMs = 0, asleepMs = 0;
    double ratio() const { return settlingMs / restingMs; }
};

PileResult runPile() {
    constexpr int COLUMNS = 100, LAYERS = 5, SPHERES = 500, FRAMES = 20 * 64;
    constexpr float PLATE = 40;
    BenchWorld bench(STEP);
    mvPhysics* world = bench.world;
    mvStaticObj* ground = bench.ground;
    GroundMesh mesh;
    mesh.vertex(-PLATE, 0, -PLATE);
    mesh.vertex(-PLATE, 0, PLATE);
    mesh.vertex(PLATE, 0, PLATE);
    mesh.vertex(PLATE, 0, -PLATE);
    mesh.indices = {0, 1, 2, 0, 2, 3};
    mvMeshData data = mesh.data();
    ground->meshLoaded(&data);
    std::vector<mvPhysObj*> bodies;
    std::vector<mvVector3> start;
    auto add = [&](const mvVector3& p, bool box) {
        auto* body = new mvPhysObj(world);
        body->attachToOwner();
        body->setCollStyle(COLLSTYLE_ELLIPSOID);
        body->radius = box ? std::sqrt(3.0f) * 0.5f : 0.5f;
        body->setMass(1);
        if (box) {
            body->setCollStyle(COLLSTYLE_BOX);
            body->meshBounds = {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
            body->bounds = body->meshBounds;
            body->computeInertia();
        }
        body->setPosition(p);
        body->activate();
        bodies.push_back(body);
        start.push_back(p);
    };
    for (int i = 0; i < COLUMNS * LAYERS; ++i) {
        const int column = i % COLUMNS, layer = i / COLUMNS;
        const float offset = 0.001f * float(i % 7);
        add({float(column % 10) * 1.2f - 16 + offset, 0.5f + float(layer), float(column / 10) * 1.2f - 5.4f - offset}, true);
    }
    for (int i = 0; i < SPHERES; ++i) {
        const int column = i % (SPHERES / LAYERS), layer = i / (SPHERES / LAYERS);
        const float offset = 0.001f * float(i % 7);
        add({float(column % 5) * 5.25f + float(layer) * 1.05f + 2 + offset, 0.5f + float(layer) * 1.2f,
             float(column / 5) * 1.05f - 10},
            false);
    }
    PileResult result;
    std::vector<bool> risen(bodies.size()), left(bodies.size()), tooFast(bodies.size());
    double settling = 0, asleep = 0;
    for (int frame = 0; frame < FRAMES; ++frame) {
        const auto begin = std::chrono::steady_clock::now();
        world->update(1.0f / 64);
        const double ms = seconds(begin) * 1e3;
        if (frame < 5 * 64) {
            settling += ms;
            result.slowestMs = std::max(result.slowestMs, ms);
        }
        if (frame >= FRAMES - 2 * 64) asleep += ms;
        for (size_t i = 0; i < bodies.size(); ++i) {
            const mvPhysObj& b = *bodies[i];
            if (b.position.y - start[i].y > 0.5f) risen[i] = true;
            if (std::max({std::fabs(b.position.x), std::fabs(b.position.z), -b.position.y}) > PLATE) left[i] = true;
            if (frame >= 64 && b.velocity.length() > 10) tooFast[i] = true;
        }
    }
    result.settlingMs = settling / (5 * 64);
    result.asleepMs = asleep / (2 * 64);
    for (size_t i = 0; i < bodies.size(); ++i) {
        result.risen += risen[i] ? 1 : 0;
        result.left += left[i] ? 1 : 0;
        result.tooFast += tooFast[i] ? 1 : 0;
        result.resting += bodies[i]->active ? 0 : 1;
    }
    for (mvPhysObj* body : bodies) body->activate();
    const auto awake = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 64; ++frame) world->update(1.0f / 64);
    result.restingMs = seconds(awake) * 1e3 / 64;
    bench.root.destroy();
    return result;
}

void mixedPileSettles(benchmark::State& state) {
    PileResult pile;
    for (auto _ : state) {
        std::vector<PileResult> runs;
        for (int r = 0; r < RUNS; ++r) runs.push_back(runPile());
        std::sort(runs.begin(), runs.end(), [](const PileResult& a, const PileResult& b) { return a.ratio() < b.ratio(); });
        pile = runs[runs.size() / 2];
    }
    state.counters["risen"] = pile.risen;
    state.counters["left_plate"] = pile.left;
    state.counters["too_fast"] = pile.tooFast;
    state.counters["resting_pct"] = pile.resting / 10.0;
    state.counters["settling_ms"] = pile.settlingMs;
    state.counters["slowest_ms"] = pile.slowestMs;
    state.counters["resting_ms"] = pile.restingMs;
    state.counters["asleep_ms"] = pile.asleepMs;
    state.counters["ratio"] = pile.ratio();
    state.counters["slowest_ratio"] = pile.slowestMs / pile.restingMs;
}
BENCHMARK(mixedPileSettles)->Iterations(1)->Unit(benchmark::kSecond);

// Six 2 x 0.5 x 2 m slabs of 1 kg stacked 1 mm apart on a static generated slope of 12 degrees,
// and six such slabs side by side on a flat one, at 64 frames a second: the mean physics time of a
// frame over the first 5 s of each, the median of three runs, and their ratio. Also how far the
// stack's top moved.
struct SlabsResult {
    double ms = 0;
    float topMoved = 0;
};

SlabsResult runSlabs(bool slope) {
    constexpr int COUNT = 6, FRAMES = 5 * 64;
    const float a = slope ? 12 * 3.14159265f / 180 : 0;
    BenchWorld bench(STEP);
    mvPhysics* world = bench.world;
    mvStaticObj* ground = bench.ground;
    ground->genMeshBox({40, 1, 40});
    mvQuaternion tilt(a, mvVector3(0, 0, 1));
    if (tilt.rotate({0, 1, 0}).x < 0) tilt = mvQuaternion(-a, mvVector3(0, 0, 1));
    const mvVector3 n = tilt.rotate({0, 1, 0});
    ground->setOrientation(tilt);
    std::vector<mvPhysObj*> slabs;
    for (int i = 0; i < COUNT; ++i) {
        auto* slab = new mvPhysObj(world);
        slab->attachToOwner();
        slab->genMeshBox({2, 0.5f, 2});
        slab->setMass(1);
        slab->setOrientation(tilt);
        slab->setPosition(slope ? n * (0.751f + 0.501f * float(i)) : mvVector3(2.5f * float(i) - 6, 0.751f, 0));
        slab->activate();
        slabs.push_back(slab);
    }
    const mvVector3 top = slabs.back()->position;
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < FRAMES; ++frame) world->update(1.0f / 64);
    SlabsResult result{seconds(start) * 1e3 / FRAMES, (slabs.back()->position - top).length()};
    bench.root.destroy();
    return result;
}

void slabsOnASlopeAgainstFlat(benchmark::State& state) {
    SlabsResult slope, flat;
    for (auto _ : state) {
        std::vector<SlabsResult> slopes, flats;
        for (int r = 0; r < RUNS; ++r) {
            slopes.push_back(runSlabs(true));
            flats.push_back(runSlabs(false));
        }
        const auto byTime = [](const SlabsResult& x, const SlabsResult& y) { return x.ms < y.ms; };
        std::sort(slopes.begin(), slopes.end(), byTime);
        std::sort(flats.begin(), flats.end(), byTime);
        slope = slopes[RUNS / 2];
        flat = flats[RUNS / 2];
    }
    state.counters["slope_ms"] = slope.ms;
    state.counters["flat_ms"] = flat.ms;
    state.counters["ratio"] = slope.ms / flat.ms;
    state.counters["top_moved_m"] = slope.topMoved;
}
BENCHMARK(slabsOnASlopeAgainstFlat)->Iterations(1)->Unit(benchmark::kMillisecond);

// A static mesh of 100,000 triangles: a 250 x 200 grid of quads on uneven ground.
void staticMeshBuild(benchmark::State& state) {
    GroundMesh mesh;
    constexpr int W = 250, D = 200;
    for (int z = 0; z <= D; ++z)
        for (int x = 0; x <= W; ++x) mesh.vertex(float(x), std::sin(float(x) * 0.1f) * std::cos(float(z) * 0.13f), float(z));
    for (uint32_t z = 0; z < D; ++z)
        for (uint32_t x = 0; x < W; ++x) {
            const uint32_t a = z * (W + 1) + x, b = a + 1, c = a + W + 1, d = c + 1;
            mesh.indices.insert(mesh.indices.end(), {a, c, d, a, d, b});
        }
    mvMeshData data = mesh.data();
    mvMain root(0, nullptr);
    for (auto _ : state) {
        auto* object = new mvStaticObj(&root);
        object->attachToOwner();
        object->meshLoaded(&data);
        benchmark::DoNotOptimize(object->treeRoot());
        object->destroyAndRelease();
    }
    state.counters["triangles"] = double(mesh.indices.size() / 3);
}
BENCHMARK(staticMeshBuild)->Unit(benchmark::kMillisecond);

} // namespace
