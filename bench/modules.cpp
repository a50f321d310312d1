// The per-frame update walk over a module tree, timers leaving the root's children, the lists a
// module keeps beside its children (a car's tyres, an emitter's child emitters, a device's
// viewports) deleted oldest first, the middle child deleted again and again, and the data
// index: listing the working directory with a package of 1,000 entries, then loading every entry.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "core/mvBinary.h"
#include "core/mvFileIndex.h"
#include "core/mvMemoryFile.h"
#include "engine/mvMain.h"
#include "engine/mvTimerClock.h"
#include "items/mvEmittingParticleEmitter.h"
#include "render/mvVideo.h"
#include "render/mvViewport.h"
#include "script/mvValueFactory.h"
#include "script/mvWeak.h"
#include "vehicles/mvCar.h"
#include "vehicles/mvTyre.h"

namespace {

constexpr int32_t MODULE_COUNT = 10000;
constexpr int32_t ENTRY_COUNT = 1000;

// ns per module: the time of one frame divided by the modules it updated.
void countPerModule(benchmark::State& state, int32_t modules) {
    state.counters["per_module"] = benchmark::Counter(
        double(modules), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A root with `fanOut` children, each with children of its own, MODULE_COUNT modules in all.
void updateWalk(benchmark::State& state) {
    const int32_t fanOut = int32_t(state.range(0));
    mvMain root(0, nullptr);
    int32_t made = 0;
    while (made < MODULE_COUNT) {
        auto* branch = new mvModule(&root);
        branch->attachToOwner();
        ++made;
        for (int32_t i = 1; i < MODULE_COUNT / fanOut && made < MODULE_COUNT; ++i, ++made) {
            (new mvModule(branch))->attachToOwner();
        }
    }
    for (auto _ : state) benchmark::DoNotOptimize(root.update(0.01f));
    countPerModule(state, MODULE_COUNT);
    root.destroy();
}
BENCHMARK(updateWalk)->Arg(MODULE_COUNT)->Arg(100)->Unit(benchmark::kMicrosecond);

// n timers of 1 s, then n of 1000 s: one update of 1 s fires the first n, each of which leaves
// the root's children while the n newer ones stand after it (the shape of a timer storm, whose
// handlers make new timers as the old ones end). Leaving costs the same wherever a child stands.
void timersLeavingBeforeNewer(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    mvMain root(0, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        for (const float interval : {1.0f, 1000.0f})
            for (int32_t i = 0; i < n; ++i) (new mvTimerClock(interval))->attachToOwner();
        state.ResumeTiming();
        benchmark::DoNotOptimize(root.update(1.0f));
        state.PauseTiming();
        root.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
    root.destroy();
}
BENCHMARK(timersLeavingBeforeNewer)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// n timers deleted in the order they were made (a script that cancels what it started, oldest
// first): each leaves the front of the root's children.
void timersDeletedOldestFirst(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    mvMain root(0, nullptr);
    std::vector<mvTimerClock*> timers;
    for (auto _ : state) {
        state.PauseTiming();
        timers.clear();
        for (int32_t i = 0; i < n; ++i) {
            timers.push_back(new mvTimerClock(1.0f));
            timers.back()->attachToOwner();
        }
        state.ResumeTiming();
        for (mvTimerClock* timer : timers) timer->destroyAndRelease();
    }
    state.SetItemsProcessed(state.iterations() * n);
    root.destroy();
}
BENCHMARK(timersDeletedOldestFirst)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// n children of one kind that their owner also lists beside its children (a car's tyres, an
// emitting emitter's child emitters, a video device's viewports), deleted in the order they were
// made: each leaves the front of both lists.
template <class Owner, class Child>
void listedChildrenDeletedOldestFirst(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    mvMain root(0, nullptr);
    std::vector<Child*> children;
    for (auto _ : state) {
        state.PauseTiming();
        auto* owner = new Owner(&root);
        owner->attachToOwner();
        children.clear();
        for (int32_t i = 0; i < n; ++i) {
            children.push_back(new Child(owner));
            children.back()->attachToOwner();
        }
        state.ResumeTiming();
        for (Child* child : children) child->destroyAndRelease();
        state.PauseTiming();
        owner->destroyAndRelease();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
    root.destroy();
}
void tyresDeletedOldestFirst(benchmark::State& state) { listedChildrenDeletedOldestFirst<mvCar, mvTyre>(state); }
void emittersDeletedOldestFirst(benchmark::State& state) {
    listedChildrenDeletedOldestFirst<mvEmittingParticleEmitter, mvParticleEmitter>(state);
}
void viewportsDeletedOldestFirst(benchmark::State& state) { listedChildrenDeletedOldestFirst<mvVideo, mvViewPort>(state); }
BENCHMARK(tyresDeletedOldestFirst)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(emittersDeletedOldestFirst)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(viewportsDeletedOldestFirst)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// n children of one module, the middle one deleted again and again as a script names it,
// `delete($m.child($m.count / 2))`: each read of the list comes after a removal.
void middleChildDeletedThroughChild(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    mvMain root(0, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        auto* owner = new mvModule(&root);
        owner->attachToOwner();
        for (int32_t i = 0; i < n; ++i) (new mvModule(owner))->attachToOwner();
        state.ResumeTiming();
        while (owner->childCount() > 0) {
            mvVariant* index = makeVInt(int32_t(owner->childCount() / 2));
            const mvArgList args{index};
            mvVariant* named = owner->callMethod("child", nullptr, args);
            index->release();
            if (auto* child = objectFromValueAs<mvModule>(named)) child->destroyAndRelease();
            if (named) named->release();
        }
        state.PauseTiming();
        owner->destroyAndRelease();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
    root.destroy();
}
BENCHMARK(middleChildDeletedThroughChild)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A scratch working directory holding data/pack.mv: every other entry zlib-compressed.
class PackageDirectory {
public:
    PackageDirectory() {
        previous_ = std::filesystem::current_path();
        char pattern[] = "/tmp/mv-bench-XXXXXX";
        root_ = mkdtemp(pattern);
        std::filesystem::current_path(root_);
        std::filesystem::create_directory("data");
        writePackage("data/pack.mv");
    }
    ~PackageDirectory() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(root_);
        resetFileIndex();
    }

    static std::string key(int32_t i) { return "pack/models/entry" + std::to_string(i) + ".model"; }

private:
    static void appendChunk(mvByteWriter& out, uint32_t id, const std::vector<uint8_t>& payload) {
        out.writeU32(id);
        out.writeU32(uint32_t(payload.size()));
        out.writeBytes(payload);
    }

    static void writePackage(const std::string& path) {
        const uint32_t directorySize = 4 + ENTRY_COUNT * (8 + mvPackage::ENTRY_RECORD_SIZE);
        uint32_t offset = 8 + directorySize;  // content follows the root chunk
        std::vector<uint8_t> directory, content;
        mvByteWriter dir(directory);
        dir.writeU32(0);
        for (int32_t i = 0; i < ENTRY_COUNT; ++i) {
            const std::string text(2000, char('a' + i % 26));
            std::vector<uint8_t> stored(text.begin(), text.end());
            const bool packed = i % 2 == 1;
            if (packed) {
                uLongf packedSize = compressBound(uLong(text.size()));
                stored.resize(packedSize);
                compress(stored.data(), &packedSize, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()));
                stored.resize(packedSize);
            }
            std::vector<uint8_t> record(mvPackage::ENTRY_RECORD_SIZE, 0);
            storeLittleEndian<uint32_t>(record.data() + 4, offset);
            storeLittleEndian<uint32_t>(record.data() + 8, uint32_t(text.size()));
            storeLittleEndian<uint32_t>(record.data() + 12, uint32_t(stored.size()));
            const std::string name = key(i).substr(5);
            std::copy(name.begin(), name.end(), record.begin() + 16);
            appendChunk(dir, packed ? mvPackage::ZLIB_ENTRY : mvPackage::STORED_ENTRY, record);
            content.insert(content.end(), stored.begin(), stored.end());
            offset += uint32_t(stored.size());
        }
        std::vector<uint8_t> root, body;
        mvByteWriter rootWriter(root);
        appendChunk(rootWriter, mvPackage::DIRECTORY_CHUNK, directory);
        mvByteWriter bodyWriter(body);
        appendChunk(bodyWriter, mvPackage::ROOT_CHUNK, root);
        bodyWriter.writeBytes(content);
        std::ofstream out(path, std::ios::binary);
        out.write("MV10", 4);
        std::vector<uint8_t> budget(4);
        storeLittleEndian<uint32_t>(budget.data(), uint32_t(body.size()));
        out.write(reinterpret_cast<const char*>(budget.data()), 4);
        out.write(reinterpret_cast<const char*>(body.data()), std::streamsize(body.size()));
    }

    std::filesystem::path previous_;
    std::filesystem::path root_;
};

// Lists the directory and reads the package's directory of 1,000 entries.
void indexPackage(benchmark::State& state) {
    PackageDirectory directory;
    for (auto _ : state) {
        resetFileIndex();
        buildFileIndex();
        benchmark::DoNotOptimize(findIndexedFile(PackageDirectory::key(0)));
    }
    state.counters["per_entry"] = benchmark::Counter(
        ENTRY_COUNT, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(indexPackage)->Unit(benchmark::kMicrosecond);

// Loads all 1,000 entries (half stored, half inflated) from the built index.
void loadEntries(benchmark::State& state) {
    PackageDirectory directory;
    resetFileIndex();
    buildFileIndex();
    std::vector<std::string> keys;
    for (int32_t i = 0; i < ENTRY_COUNT; ++i) keys.push_back(PackageDirectory::key(i));
    for (auto _ : state) {
        for (const std::string& key : keys) {
            mvMemoryFile file(key);
            benchmark::DoNotOptimize(file.size());
        }
    }
    state.counters["per_entry"] = benchmark::Counter(
        ENTRY_COUNT, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(loadEntries)->Unit(benchmark::kMillisecond);

}  // namespace
