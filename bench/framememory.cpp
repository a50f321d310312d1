// Peak memory of a headless run as fast as the GL allows: the engine's own executable draws a
// window, a camera and one ellipsoid of 780 triangles for 30,000 frames of a fixed 0.02 s step
// (no screenshot, so nothing reads a frame back). Reports the process's peak resident set
// (`peak_rss_mb`, goal at most 400) and its frames per wall-clock second. llvmpipe runs with the
// caller's LP_NUM_THREADS (its worker threads are what let frames queue behind the swaps).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

extern char** environ;

namespace {

const char* const sceneScript = R"(
$window = new_window(OPENGL);
$window.width = 640;
$window.height = 480;
$window.fullscreen = false;
if ($window.init()) {
    $camera = new_flyingCamera($window);
    $world = new_object($window);
    $world.show();
    $view = new_viewport($window.video);
    $view.camera = $camera;
    $view.module = $world;
    $view.show();
    $ball = new_object($world);
    $ball.setPosition(0, 0, -5);
    $ball.genMeshEllipsoid(2, 2, 2, 30);
    $ball.show();
}
)";

constexpr int FRAMES = 30000;

struct mvRunResult {
    bool ran = false;
    double seconds = 0;
    long peakKilobytes = 0;
};

// Runs the engine on scene.script in the working directory; the peak resident set is the
// child's own (wait4).
mvRunResult runEngine() {
    const std::string frames = std::to_string(FRAMES);
    const char* argv[] = {MV_ENGINE, "--headless", "--frames", frames.c_str(), "--step", "0.02",
                          "-i", "scene.script", nullptr};
    mvRunResult result;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, MV_ENGINE, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return result;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.peakKilobytes = usage.ru_maxrss;
    result.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

void BM_HeadlessFramesPeakMemory(benchmark::State& state) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("mvbench-frames-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "scene.script") << sceneScript;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    mvRunResult run;
    for (auto _ : state) {
        run = runEngine();
        state.SetIterationTime(run.seconds);
    }
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
    if (!run.ran) return state.SkipWithError("the engine run failed");
    const double peakMegabytes = double(run.peakKilobytes) / 1024.0;
    state.counters["peak_rss_mb"] = peakMegabytes;
    state.counters["fps"] = run.seconds > 0 ? FRAMES / run.seconds : 0;
    state.SetLabel(peakMegabytes <= 400 ? "goal met (400 MB)" : "goal NOT met (400 MB)");
}
BENCHMARK(BM_HeadlessFramesPeakMemory)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
