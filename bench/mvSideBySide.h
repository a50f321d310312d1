// Engine and bare frames of one scene, alternately in each benchmark iteration, timed apart.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

struct mvSideBySideTimes {
    double engine = 0; // seconds over all iterations
    double bare = 0;
};

// Scene: engineFrame() and bareFrame(). Each iteration's manual time is both frames together.
template <class Scene> mvSideBySideTimes runSideBySide(benchmark::State& state, Scene& scene) {
    using clock = std::chrono::steady_clock;
    mvSideBySideTimes times;
    for (auto _ : state) {
        const auto start = clock::now();
        scene.engineFrame();
        const auto middle = clock::now();
        scene.bareFrame();
        const auto end = clock::now();
        times.engine += std::chrono::duration<double>(middle - start).count();
        times.bare += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    return times;
}

// Registers <prefix>EngineFrame, <prefix>BareFrame and <prefix>EngineOverhead (the counter
// "overhead": engine time over bare time) for the scene that scene() returns; each skips with
// `missing` when the scene is not ready(). Returns true, for a namespace-scope initialiser.
template <class Scene> bool registerSideBySide(const std::string& prefix, Scene& (*scene)(), const char* missing) {
    auto frames = [scene, missing](void (Scene::*frame)()) {
        return [scene, missing, frame](benchmark::State& state) {
            Scene& s = scene();
            if (!s.ready()) return state.SkipWithError(missing);
            for (auto _ : state) (s.*frame)();
        };
    };
    benchmark::RegisterBenchmark((prefix + "EngineFrame").c_str(), frames(&Scene::engineFrame))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((prefix + "BareFrame").c_str(), frames(&Scene::bareFrame))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((prefix + "EngineOverhead").c_str(), [scene, missing](benchmark::State& state) {
        Scene& s = scene();
        if (!s.ready()) return state.SkipWithError(missing);
        const mvSideBySideTimes times = runSideBySide(state, s);
        state.counters["overhead"] = times.bare > 0 ? times.engine / times.bare : 0;
    })->UseManualTime()->Unit(benchmark::kMillisecond);
    return true;
}
