// Airplanes on autopilot: 20 airplanes (mass 1000, a 10 x 2 x 8 box, six wings, two propellers
// on two engines, three tyres whose rays are cast every sub-step) flying over a flat ground at
// 60 and at 20 frames per second, each frame split into sub-steps of at most 0.002 s, for 5
// simulated seconds. Reported: wall seconds per simulated second, and the cost of one airplane
// in one sub-step (its controls, wings, engines, propellers, tyres and body).
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/mvBinary.h"
#include "engine/mvMain.h"
#include "physics/mvPhysics.h"
#include "physics/mvWing.h"
#include "vehicles/mvAirplane.h"
#include "vehicles/mvAutoPilot.h"
#include "vehicles/mvEngine.h"
#include "vehicles/mvPropeller.h"
#include "vehicles/mvTyre.h"

#include "support/mvFlatGround.h"

namespace {

constexpr float STEP = 0.002f;
constexpr double SIMULATED_SECONDS = 5;
constexpr int AIRPLANES = 20;

// Holds 0.7 throttle and turns the target heading slowly.
class ThrottleDriver : public mvModule, public mvDriver {
public:
    explicit ThrottleDriver(mvModule* owner) : mvModule(owner) {}
    void fillControls(mvModule*, uint32_t typeCode, uint8_t* buffer, int32_t length, float) override {
        if (typeCode != mvControlType::AutoPilot || length != 16) return;
        storeLittleEndian<float>(buffer + 4 * mvAutoPilotControl::TurnRate, 0.05f);
        storeLittleEndian<float>(buffer + 4 * mvAutoPilotControl::Throttle, 0.7f);
    }
    void destroy() override {
        if (!isDestroyed()) leaveVehicle();
        mvModule::destroy();
    }
};

template <class T> T* attach(T* module) {
    module->attachToOwner();
    return module;
}

mvWing* wing(mvModule* owner, const mvVector3& at, const mvVector3& normal, float area, const mvVector3& axis) {
    auto* w = attach(new mvWing(owner));
    w->position = at;
    w->normal = normal.normalized();
    w->area = area;
    w->axis = axis;
    return w;
}

void addAirplane(mvMain& root, mvPhysics* world, int i) {
    auto* a = attach(new mvAirplane(world));
    a->genMeshBox({10, 2, 8});
    a->setMass(1000);
    a->sharedTyreCount = 3;
    a->setPosition({float(i % 5) * 60 - 120, 400, float(i / 5) * 60 - 90});
    const mvVector3 wingNormal(0, 0.99362f, 0.11276f);
    wing(a, {-3, 0, 0}, wingNormal, 8, {1, 0, 0});
    wing(a, {3, 0, 0}, wingNormal, 8, {1, 0, 0});
    mvWing* left = wing(a, {-4.5f, 0, 0.5f}, {0, 1, 0}, 1.5f, {-1, 0, 0});
    mvWing* right = wing(a, {4.5f, 0, 0.5f}, {0, 1, 0}, 1.5f, {1, 0, 0});
    mvWing* tail = wing(a, {0, 0, 4}, {0, 1, 0}, 6, {1, 0, 0});
    mvWing* fin = wing(a, {0, 1, 4}, {1, 0, 0}, 3, {0, 1, 0});
    a->ailerons = {mvWeak<mvWing>(left), mvWeak<mvWing>(right)};
    a->elevators = {mvWeak<mvWing>(tail)};
    a->rudder = mvWeak<mvWing>(fin);
    for (const float x : {-2.0f, 2.0f}) {
        auto* engine = attach(new mvEngine(a));
        auto* prop = attach(new mvPropeller(a));
        prop->setPosition({x, 0, -4.5f});
        prop->setEngine(engine);
        a->primaryEngines.push_back(mvWeak<mvEngine>(engine));
    }
    for (const mvVector3 at : {mvVector3(0, -1, -3), mvVector3(-2, -1, 1), mvVector3(2, -1, 1)}) {
        auto* tyre = attach(new mvTyre(a));
        tyre->setPosition(at);
        tyre->computeRestPose();
    }
    a->setVelocity({0, 0, -50});
    a->activate();
    mvAutoPilot* pilot = a->autopilot();
    a->setDriver(pilot);
    pilot->setDriver(attach(new ThrottleDriver(&root)));
}

void airplanesOnAutopilot(benchmark::State& state) {
    const int fps = int(state.range(0));
    const float frame = 1.0f / float(fps);
    const int frames = int(SIMULATED_SECONDS * fps);
    double wall = 0;
    int64_t subSteps = 0;
    for (auto _ : state) {
        mvMain root(0, nullptr);
        auto* world = attach(new mvPhysics(&root));
        world->stepTime = STEP;
        addFlatGround(world, 5000);
        for (int i = 0; i < AIRPLANES; ++i) addAirplane(root, world, i);
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < frames; ++f) world->update(frame);
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Sub-steps per frame as the world splits it.
        subSteps = int64_t(frames) * int64_t(double(frame) / double(STEP));
        root.destroy();
    }
    state.counters["s_per_sim_s"] = wall / SIMULATED_SECONDS;
    state.counters["us_per_airplane_substep"] = wall * 1e6 / double(subSteps * AIRPLANES);
    state.counters["substeps_per_frame"] = double(subSteps) / frames;
}
BENCHMARK(airplanesOnAutopilot)->Arg(60)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
