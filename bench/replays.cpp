// Replay files. Loading a one-hour recording (72,000 records of 1 KB, 20 per second) through the
// data index into a store, against a bare fread of the same file and a walk over its chunk
// headers, in the same run: time of each and the heap they peak at (counted by this program's
// operator new), with the ratios, the median of three repetitions. Recording cost per datagram
// in immediate mode (the file opened, appended and closed each time) and buffered mode (kept,
// written once at stop).
#include <unistd.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/mvBinary.h"
#include "core/mvFileIndex.h"
#include "net/mvReplayStore.h"

namespace {

size_t g_heap = 0;
size_t g_peak = 0;

void resetPeak() { g_peak = g_heap; }

constexpr int RECORDS = 72000;
constexpr size_t RECORD_BYTES = 1024;

// A temporary working directory holding the recording, made once.
class Recording {
public:
    Recording() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mvbench.XXXXXX").string();
        m_directory = mkdtemp(pattern.data());
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_directory);
        mvReplayStore store;
        store.startRecording("hour.replay");
        std::vector<uint8_t> datagram(RECORD_BYTES);
        for (int i = 0; i < RECORDS; ++i) {
            datagram[0] = uint8_t(i);
            store.add(datagram.data(), uint32_t(datagram.size()), 0, float(i) / 20.0f);
        }
        store.stop();
    }
    ~Recording() {
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_directory);
    }

private:
    std::filesystem::path m_directory;
    std::filesystem::path m_previous;
};

Recording& recording() {
    static Recording instance;
    return instance;
}

// The bare reader: the whole file into one buffer, then its record headers walked.
size_t bareReadAndWalk() {
    std::FILE* file = std::fopen("hour.replay", "rb");
    std::fseek(file, 0, SEEK_END);
    const long length = std::ftell(file);
    std::rewind(file);
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size_t(length)]);
    const size_t read = std::fread(bytes.get(), 1, size_t(length), file);
    std::fclose(file);
    size_t records = 0;
    for (size_t at = 0; at + 8 <= read; ++records) at += 8 + loadLittleEndian<uint32_t>(&bytes[at + 4]);
    return records;
}

void BM_LoadOneHourRecording(benchmark::State& state) {
    recording();
    using Clock = std::chrono::steady_clock;
    Clock::duration engine{};
    Clock::duration bare{};
    size_t enginePeak = 0;
    size_t barePeak = 0;
    for (auto _ : state) {
        resetFileIndex();
        buildFileIndex();
        size_t base = g_heap;
        resetPeak();
        auto start = Clock::now();
        {
            mvReplayStore store;
            store.startPlayback("hour.replay");
            if (store.records().size() != RECORDS) state.SkipWithError("records lost");
            benchmark::DoNotOptimize(store.records().data());
            enginePeak = std::max(enginePeak, g_peak - base);
        }
        engine += Clock::now() - start;

        base = g_heap;
        resetPeak();
        start = Clock::now();
        const size_t records = bareReadAndWalk();
        bare += Clock::now() - start;
        barePeak = std::max(barePeak, g_peak - base);
        if (records != RECORDS) state.SkipWithError("bare walk miscounted");
    }
    const double runs = double(state.iterations());
    const double engineMs = std::chrono::duration<double, std::milli>(engine).count() / runs;
    const double bareMs = std::chrono::duration<double, std::milli>(bare).count() / runs;
    state.counters["engine_ms"] = engineMs;
    state.counters["bare_ms"] = bareMs;
    state.counters["time_ratio"] = engineMs / bareMs;
    state.counters["engine_peak_MB"] = double(enginePeak) / 1e6;
    state.counters["bare_peak_MB"] = double(barePeak) / 1e6;
    state.counters["memory_ratio"] = double(enginePeak) / double(barePeak);
}
BENCHMARK(BM_LoadOneHourRecording)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);

void recordDatagrams(benchmark::State& state, bool buffered) {
    recording();
    std::vector<uint8_t> datagram(RECORD_BYTES);
    mvReplayStore store;
    store.startRecording(buffered ? "buffered.replay" : "immediate.replay");
    float time = 0;
    for (auto _ : state) {
        store.add(datagram.data(), uint32_t(datagram.size()), 0, time);
        if (!buffered) store.flush();
        time += 0.05f;
    }
    store.stop();  // the buffered mode's whole cost includes its one write
    state.SetItemsProcessed(state.iterations());
}

void BM_RecordImmediate(benchmark::State& state) { recordDatagrams(state, false); }
void BM_RecordBuffered(benchmark::State& state) { recordDatagrams(state, true); }
BENCHMARK(BM_RecordImmediate)->Iterations(20000);
BENCHMARK(BM_RecordBuffered)->Iterations(20000);

}  // namespace

// Heap accounting for the peaks above: every allocation of this program is counted.
void* operator new(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    g_heap += malloc_usable_size(p);
    g_peak = std::max(g_peak, g_heap);
    return p;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    void* p = std::malloc(size ? size : 1);
    if (p) {
        g_heap += malloc_usable_size(p);
        g_peak = std::max(g_peak, g_heap);
    }
    return p;
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept {
    if (!p) return;
    g_heap -= malloc_usable_size(p);
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }
