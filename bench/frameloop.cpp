// Per-frame cost of the engine's frame: the root's update walk over 1,000 repeating timers
// whose "timeout" handlers do a little script work, plus the scripting module's update.
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "core/mvFileIndex.h"
#include "engine/mvMain.h"
#include "engine/mvProgram.h"

namespace {

const char* const benchScript = R"(
$ticks = 0;
function work($n) {
    return $n * 2 + 1;
}
for ($i = 0; $i < 1000; $i = $i + 1) {
    $t = timer(0);
    event $t : timeout {
        $ticks = $ticks + 1;
        $x = work($ticks);
        return true;
    }
}
)";

// Runs the engine start-up in a scratch directory holding the benchmark's scripts.
class ScratchProgram {
public:
    ScratchProgram() {
        dir = std::filesystem::temp_directory_path() / ("mvbench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "init.script") << "load('bench.script');";
        std::ofstream(dir / "bench.script") << benchScript;
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        resetFileIndex();
        program = std::make_unique<mvProgram>(1, argv);
        program->init();
    }
    ~ScratchProgram() {
        program.reset();
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
        resetFileIndex();
    }
    mvMain* root() { return program->getRoot(); }

private:
    char name[8] = "mvbench";
    const char* argv[2] = {name, nullptr};
    std::filesystem::path dir;
    std::filesystem::path previous;
    std::unique_ptr<mvProgram> program;
};

void BM_FrameWithThousandTimers(benchmark::State& state) {
    ScratchProgram program;
    for (auto _ : state) benchmark::DoNotOptimize(program.root()->update(0.01f));
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FrameWithThousandTimers);

} // namespace
