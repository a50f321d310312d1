// Engine and bare frames of one scene, alternately in each benchmark iteration, timed apart.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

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
