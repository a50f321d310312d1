// The physics world against Bullet, the yardstick, on the same scene in the same run: N spheres
// (radius 0.5, mass 1) dropped in columns on a ground of two triangles (500 units each way),
// stepped 0.002 s at a time over the first 2 simulated seconds, while both sides do the same
// work (the spheres fall and land on each other; later the columns collapse differently on
// each side). Reported: the median of three runs of wall seconds per simulated second of each,
// their ratio, microseconds per body and simulated second, and how many bodies rest at the end
// of the window on each side. Also the build time of a static mesh of 100,000 triangles.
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

Result runEngine(int n) {
    mvMain root(0, nullptr);
    auto* world = new mvPhysics(&root);
    world->attachToOwner();
    auto* ground = new mvStaticObj(world);
    ground->attachToOwner();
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
    root.destroy();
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
