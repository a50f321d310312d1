// Loading a generated 100,000-vertex model with loadFromFile, against reading the same file with
// mvMemoryFile and one pass over its vertices and indices. The ratio benchmark reports load_ms,
// read_ms and load / read as "ratio" (goal: at most 1.3), the median of three repetitions.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/mvBinary.h"
#include "core/mvFileIndex.h"
#include "core/mvMemoryFile.h"
#include "platform/mvSystem.h"
#include "scene/mvObject.h"

namespace {

constexpr uint32_t GRID = 316; // (GRID + 1)^2 = 100,489 vertices
const char* const MODEL = "grid.mesh";

// Appends the value low byte first whatever the host's byte order: 0x02013100 becomes 00 31 01 02.
void put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void putFloat(std::vector<uint8_t>& out, float value) {
    put32(out, std::bit_cast<uint32_t>(value));
}

// A chunk is its id, the payload size and the payload. The size leaves out the 8 header bytes, and
// it must be known here, so nested chunks are built from the inside out.
void putChunk(std::vector<uint8_t>& out, uint32_t id, const std::vector<uint8_t>& payload) {
    put32(out, id);
    put32(out, uint32_t(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
}

// One object with one visual mesh: a grid of GRID x GRID quads and one material.
std::vector<uint8_t> gridModel() {
    // A row of GRID quads needs one more vertex than quads: 317 for 316.
    const uint32_t side = GRID + 1;
    std::vector<uint8_t> vertices, indices, material, materials, mesh, object;
    put32(vertices, side * side);
    for (uint32_t j = 0; j < side; ++j)
        for (uint32_t i = 0; i < side; ++i) {
            // Six floats, a 4-byte value and two more floats make 36 bytes a vertex, the stride
            // readModel steps by.
            for (float f : {float(i), 0.0f, float(j), 0.0f, 1.0f, 0.0f}) putFloat(vertices, f);
            put32(vertices, 0xFFFFFFFF);
            putFloat(vertices, float(i) / GRID);
            putFloat(vertices, float(j) / GRID);
        }
    put32(indices, GRID * GRID * 6);
    for (uint32_t j = 0; j < GRID; ++j)
        for (uint32_t i = 0; i < GRID; ++i) {
            const uint32_t a = j * side + i;
            // Two triangles that share the edge from a + 1 to a + side. For a = 0 they are 0, 317,
            // 1 and 1, 317, 318.
            for (uint32_t index : {a, a + side, a + 1, a + 1, a + side, a + side + 1}) put32(indices, index);
        }
    material.resize(56, 0);
    // These follow 56 zero bytes and span the whole grid: 100,489 vertices and 599,136 indices.
    for (uint32_t value : {0u, side * side, 0u, GRID * GRID * 6}) put32(material, value);
    put32(materials, 1);
    putChunk(materials, 0x02013100, material);
    // Vertices must come first and indices second, because readModel finds both by computed
    // offsets instead of searching for ids.
    putChunk(mesh, 0x02011000, vertices);
    putChunk(mesh, 0x02012000, indices);
    putChunk(mesh, 0x02013000, materials);
    // 32 zero bytes and seven floats give the 60 bytes that readModel skips ahead of the mesh
    // chunk.
    object.resize(32, 0);
    for (float f : {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}) putFloat(object, f);
    putChunk(object, 0x02010000, mesh);
    std::vector<uint8_t> file;
    putChunk(file, 0x02000000, object);
    return file;
}

// A working directory holding the model, made once.
void prepare() {
    // Each benchmark calls this, and the library may run a benchmark function several times; the
    // flag keeps one directory and one file for the process.
    static bool done = false;
    if (done) return;
    done = true;
    configureHeap();
    setHeadless(true);
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/mvbenchmodels.XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) std::abort();
    const std::vector<uint8_t> bytes = gridModel();
    // The temporary stream closes at the end of this statement, so the file is complete before
    // anything loads it.
    std::ofstream(MODEL, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    resetFileIndex();
    // The exit handler captures nothing and so needs a static copy of the path. The string is
    // constructed before the handler is registered, so it is destroyed only after the handler has
    // run.
    static const std::string directory = pattern;
    std::atexit([] { std::filesystem::remove_all(directory); });
}

void loadModel(mvObject& object) {
    object.loadFromFile(MODEL, 0);
    benchmark::DoNotOptimize(object.radius);
}

// The yardstick: the file read whole, then every vertex position and every index read once.
void readModel() {
    mvMemoryFile file(MODEL, true);
    const uint8_t* bytes = file.data();
    // Object chunk header, object fields, mesh chunk header, vertex chunk header and vertex count:
    // 88 bytes, with the count itself at 84. Any change to gridModel's layout must be repeated
    // here.
    const size_t vertexStart = 8 + 60 + 8 + 8 + 4;
    const uint32_t vertexCount = loadLittleEndian<uint32_t>(bytes + vertexStart - 4);
    float sum = 0;
    for (uint32_t v = 0; v < vertexCount; ++v) {
        const uint8_t* vertex = bytes + vertexStart + size_t(v) * 36;
        sum += loadLittleEndian<float>(vertex) + loadLittleEndian<float>(vertex + 4) + loadLittleEndian<float>(vertex + 8);
    }
    // Past the vertices come the index chunk's header and count: 88 + 100,489 * 36 + 12 =
    // 3,617,704.
    const size_t indexStart = vertexStart + size_t(vertexCount) * 36 + 8 + 4;
    const uint32_t indexCount = loadLittleEndian<uint32_t>(bytes + indexStart - 4);
    uint32_t largest = 0;
    for (uint32_t i = 0; i < indexCount; ++i)
        largest = std::max(largest, loadLittleEndian<uint32_t>(bytes + indexStart + size_t(i) * 4));
    // Both results depend on all the values read, so the compiler cannot remove the loops.
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(largest);
}

void BM_LoadModel(benchmark::State& state) {
    prepare();
    // Made outside the loop, so the timing covers repeated loads into one object, not its
    // construction.
    auto* object = new mvObject(nullptr);
    for (auto _ : state) loadModel(*object);
    object->destroyAndRelease();
}
BENCHMARK(BM_LoadModel)->Unit(benchmark::kMillisecond);

void BM_ReadModelFile(benchmark::State& state) {
    prepare();
    for (auto _ : state) readModel();
}
BENCHMARK(BM_ReadModelFile)->Unit(benchmark::kMillisecond);

// Both in turn, so they share the machine's state; "ratio" is load time / read time.
void BM_LoadToReadRatio(benchmark::State& state) {
    prepare();
    auto* object = new mvObject(nullptr);
    double load = 0, read = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        loadModel(*object);
        // One clock reading ends the load and starts the read, leaving no gap between the two.
        const auto middle = std::chrono::steady_clock::now();
        readModel();
        const auto end = std::chrono::steady_clock::now();
        load += std::chrono::duration<double>(middle - start).count();
        read += std::chrono::duration<double>(end - middle).count();
        // The reported time is load and read together; the counters below separate them.
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    const double runs = double(state.iterations());
    state.counters["load_ms"] = load * 1000 / runs;
    state.counters["read_ms"] = read * 1000 / runs;
    // A ratio of totals over all iterations, not a mean of ratios; 0 stands for no measured read
    // time.
    state.counters["ratio"] = read > 0 ? load / read : 0;
    object->destroyAndRelease();
}
BENCHMARK(BM_LoadToReadRatio)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace
