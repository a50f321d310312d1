// The math operations every module runs each frame: matrix products and inverses, quaternion
// composition and conversion, point transforms, and the collision code's triangle queries.
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/mvGeometry.h"
#include "core/mvMatrix.h"
#include "core/mvQuaternion.h"

namespace {

// Length of each input array. Loops wrap their index modulo this, so reading a later neighbour
// stays in range: at i = 1023, i + 1 becomes 0.
constexpr int COUNT = 1024;

// Three arrays filled in step: entry i of each comes from the same random vector v.
struct Inputs {
    std::vector<mvQuaternion> rotations;
    std::vector<mvMatrix> matrices;
    std::vector<mvVector3> points;

    Inputs() {
        // The fixed seed repeats the same sequence on each run, so timings are taken over the same
        // inputs.
        std::mt19937 random(99);
        std::uniform_real_distribution<float> unit(-1, 1);
        for (int i = 0; i < COUNT; ++i) {
            const mvVector3 v(unit(random), unit(random), unit(random));
            // The scalar lies in [-3, 3), and v is passed as drawn, not normalised here.
            rotations.emplace_back(unit(random) * 3, v);
            // Built from the rotation just added, so rotations[i] and matrices[i] belong together.
            matrices.push_back(rotations.back().toMatrix(v * 10));
            points.push_back(v);
        }
    }
};

// Built on the first call and then shared read-only. Each benchmark calls this before its loop,
// which keeps the generation out of the timed part.
const Inputs& inputs() {
    static const Inputs shared;
    return shared;
}

void matrixProduct(benchmark::State& state) {
    const Inputs& in = inputs();
    int i = 0;
    for (auto _ : state) {
        // DoNotOptimize makes the unused result count as used; otherwise the compiler could drop
        // the product being measured.
        benchmark::DoNotOptimize(in.matrices[i] * in.matrices[(i + 1) % COUNT]);
        i = (i + 1) % COUNT;
    }
}
BENCHMARK(matrixProduct);

void matrixInverse(benchmark::State& state) {
    const Inputs& in = inputs();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(in.matrices[i].inverse());
        i = (i + 1) % COUNT;
    }
}
BENCHMARK(matrixInverse);

void transformPoint(benchmark::State& state) {
    const Inputs& in = inputs();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(in.matrices[i].transformPoint(in.points[i]));
        i = (i + 1) % COUNT;
    }
}
BENCHMARK(transformPoint);

void quaternionProductToMatrix(benchmark::State& state) {
    const Inputs& in = inputs();
    int i = 0;
    for (auto _ : state) {
        // Times the product and the conversion as one step.
        benchmark::DoNotOptimize((in.rotations[i] * in.rotations[(i + 1) % COUNT]).toMatrix());
        i = (i + 1) % COUNT;
    }
}
BENCHMARK(quaternionProductToMatrix);

void quaternionFromMatrix(benchmark::State& state) {
    const Inputs& in = inputs();
    int i = 0;
    for (auto _ : state) {
        // The matrices come from toMatrix in Inputs, so this converts back from matrices that
        // began as quaternions.
        benchmark::DoNotOptimize(mvQuaternion(in.matrices[i]));
        i = (i + 1) % COUNT;
    }
}
BENCHMARK(quaternionFromMatrix);

void quaternionRotate(benchmark::State& state) {
    const Inputs& in = inputs();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(in.rotations[i].rotate(in.points[i]));
        i = (i + 1) % COUNT;
    }
}
BENCHMARK(quaternionRotate);

void closestPointOnTriangleQuery(benchmark::State& state) {
    const Inputs& in = inputs();
    int i = 0;
    for (auto _ : state) {
        // Only gives the query somewhere to write; the value is not read.
        uint8_t clamped;
        benchmark::DoNotOptimize(
            closestPointOnTriangle(in.points[i], in.points[(i + 1) % COUNT], in.points[(i + 2) % COUNT], &clamped));
        i = (i + 1) % COUNT;
    }
}
BENCHMARK(closestPointOnTriangleQuery);

void triangleIntersection(benchmark::State& state) {
    const Inputs& in = inputs();
    int i = 0;
    for (auto _ : state) {
        // Four consecutive points, wrapping at the end: i = 1021 uses 1021, 1022, 1023 and 0.
        benchmark::DoNotOptimize(intersectTriangle(in.points[i], in.points[(i + 1) % COUNT],
                                                   in.points[(i + 2) % COUNT], in.points[(i + 3) % COUNT]));
        i = (i + 1) % COUNT;
    }
}
BENCHMARK(triangleIntersection);

} // namespace
