// Time from SIGINT to the end of the engine's process, for runs whose frames or statements are
// long: the engine's own executable runs a start script that prints once it is running, is
// signalled 0.3 s later and is timed until it has exited. Scenes: a start script that makes
// active boxes at one point until the signal halts it, and 8,000 or 16,000 boxes or 1,000 or
// 2,000 cars made at one point before the first frame, whose physics step the signal meets;
// loops whose every statement copies, builds, converts or reads a large value (a 128 MB text, an
// array of 4 million numbers or its text, a file of 128 MB), a loop that saves an array of 300,000 numbers
// with updateFileVars, and a storm of 100,000 timers that each frame fires, deletes and makes
// again. Goal: at most 1 s.
// The counter "cpu_s" is the processor time the engine spent after the signal, which a loaded
// machine does not stretch.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The start script of each scene, printing "running" where the signal should find it.
std::string makingBodiesScript() {
    return "$world = new_physics();\n"
           "print('running');\n"
           "while (true) { $box = new_physicObject($world); $box.genMeshBox(1, 1, 1); $box.mass = 1; $box.activate(); }\n";
}

std::string coincidentBodiesScript(int64_t count) {
    return "$world = new_physics();\n"
           "for ($i = 0; $i < " + std::to_string(count) + "; $i++) {\n"
           "    $box = new_physicObject($world); $box.genMeshBox(1, 1, 1); $box.mass = 1; $box.activate();\n"
           "}\n"
           "print('running');\n";
}

// Cars on four tyres (a 2 x 0.6 x 4 body of mass 1000) made at one point on a ground: each
// one's rays meet the crowd too.
std::string coincidentCarsScript(int64_t count) {
    return "$world = new_physics();\n"
           "$ground = new_staticObject($world); $ground.genMeshBox(100, 1, 100); $ground.setPosition(0, -0.5, 0);\n"
           "for ($i = 0; $i < " + std::to_string(count) + "; $i++) {\n"
           "    $car = new_car($world); $car.genMeshBox(2, 0.6, 4); $car.mass = 1000; $car.tyreCount = 4;\n"
           "    $car.setPosition(0, 0.5, 0);\n"
           "    for ($k = 0; $k < 4; $k++) {\n"
           "        $t = new_tyre($car); $t.setPosition(1.8 * ($k % 2) - 0.9, 0, 2.8 * int($k / 2) - 1.4);\n"
           "    }\n"
           "    $car.activate();\n"
           "}\n"
           "print('running');\n";
}

// Loops over large values, each printing 'running' once it is at its work.
const std::string BIG_TEXT = "$s = 'x'; for ($i = 0; $i < 27; $i++) { $s += $s; }\n";
const std::string BIG_ARRAY = "$a = []; for ($i = 0; $i < 4000000; $i++) { $a[] = $i; }\n";

std::string longStatementsScript(int64_t kind) {
    switch (kind) {
    case 0: return BIG_TEXT + "print('running'); while (1) { $t = $s + 'x'; }\n";
    case 1: return BIG_ARRAY + "print('running'); while (1) { $b = $a; }\n";
    case 2:
        return "$a = []; for ($i = 0; $i < 900000; $i++) { $a[] = $i; }\n"
               "print('running'); while (1) { $t = '' + $a; }\n";
    case 3:
        return BIG_TEXT + "$f = open('big.txt', 'w'); write($f, $s); close($f); $s = 0;\n"
                          "print('running'); while (1) { $t = file('big.txt'); }\n";
    default:
        return "$big = []; for ($i = 0; $i < 300000; $i++) { $big[] = $i; }\n"
               "print('running'); while (1) { script().updateFileVars('big'); }\n";
    }
}

// Each "timeout" deletes its timer and makes two more, up to 100,000 timers; in a loaded script,
// whose handlers outlive the start.
const char* const TIMER_STORM =
    "$live = 0; $told = 0;\n"
    "function spawn() {\n"
    "    $live++; $t = timer(0);\n"
    "    event $t : timeout () {\n"
    "        $live--; $_.cancel(); spawn();\n"
    "        if ($live < 100000) { spawn(); } else if (!$told) { $told = 1; print('running'); }\n"
    "    }\n"
    "}\n"
    "spawn();\n";

struct mvSignalRun {
    bool ended = false;      // exited with code 0 within the wait
    double seconds = 0;      // from the signal to the end of the process
    double cpuSeconds = 0;   // processor time the process spent after the signal
};

// Processor time (user and system) the process has spent so far, from /proc.
double cpuSecondsOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command name, which ends at the last ")": utime and stime are the
    // 12th and 13th of them.
    std::istringstream fields(stat.substr(std::min(stat.rfind(')') + 2, stat.size())));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i)
        if (i >= 12) ticks += std::stod(field);
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// Runs the engine headless on start.script in the working directory; once it has printed,
// waits `delay`, sends SIGINT and times the rest of the process's life (two minutes at most;
// a run still alive then is killed).
mvSignalRun runUntilSignalled(std::chrono::milliseconds delay) {
    mvSignalRun run;
    int ends[2];
    if (pipe(ends) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    const char* argv[] = {MV_ENGINE, "--headless", "-i", "start.script", nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, MV_ENGINE, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (spawned != 0) {
        close(ends[0]);
        return run;
    }
    pollfd output{ends[0], POLLIN, 0};
    poll(&output, 1, 120000);
    std::this_thread::sleep_for(delay);
    const double cpuBefore = cpuSecondsOf(child);
    kill(child, SIGINT);
    const auto signalled = Clock::now();
    int status = 0;
    rusage usage{};
    pid_t done = 0;
    while ((done = wait4(child, &status, WNOHANG, &usage)) == 0 && Clock::now() - signalled < std::chrono::minutes(2))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    run.seconds = std::chrono::duration<double>(Clock::now() - signalled).count();
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime) - cpuBefore;
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    } else {
        run.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    close(ends[0]);
    return run;
}

// Runs script as loaded.script, loaded by the start script given, when a start script is given.
void timeSignalToExit(benchmark::State& state, const std::string& script, const std::string& start = "") {
    const fs::path dir = fs::temp_directory_path() / ("mvbench-signals-" + std::to_string(getpid()));
    fs::create_directories(dir);
    if (start.empty()) {
        std::ofstream(dir / "start.script") << script;
    } else {
        std::ofstream(dir / "start.script") << start;
        std::ofstream(dir / "loaded.script") << script;
    }
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    mvSignalRun run;
    for (auto _ : state) {
        run = runUntilSignalled(std::chrono::milliseconds(300));
        state.SetIterationTime(run.seconds);
    }
    fs::current_path(previous);
    fs::remove_all(dir);
    if (!run.ended) return state.SkipWithError("the run did not end normally within two minutes of the signal");
    state.counters["cpu_s"] = run.cpuSeconds;
    state.SetLabel(run.seconds <= 1 ? "goal met (1 s)" : "goal NOT met (1 s)");
}

void BM_SignalWhileMakingBodies(benchmark::State& state) { timeSignalToExit(state, makingBodiesScript()); }
BENCHMARK(BM_SignalWhileMakingBodies)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SignalInTheStepOfCoincidentBodies(benchmark::State& state) {
    timeSignalToExit(state, coincidentBodiesScript(state.range(0)));
}
BENCHMARK(BM_SignalInTheStepOfCoincidentBodies)
    ->Arg(8000)
    ->Arg(16000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_SignalInTheStepOfCoincidentCars(benchmark::State& state) {
    timeSignalToExit(state, coincidentCarsScript(state.range(0)));
}
BENCHMARK(BM_SignalInTheStepOfCoincidentCars)
    ->Arg(1000)
    ->Arg(2000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Rows: 0 concatenations of a 128 MB text, 1 copies of an array of 4 million numbers, 2 the
// conversion to text of 900,000 numbers (a conversion walks at most a million values), 3 reads
// of a 128 MB file, 4 saves of 300,000 numbers.
void BM_SignalInLongStatements(benchmark::State& state) {
    timeSignalToExit(state, longStatementsScript(state.range(0)));
}
BENCHMARK(BM_SignalInLongStatements)
    ->DenseRange(0, 4)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_SignalInATimerStorm(benchmark::State& state) {
    timeSignalToExit(state, TIMER_STORM, "load('loaded.script');\n");
}
BENCHMARK(BM_SignalInATimerStorm)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
