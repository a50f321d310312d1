// MVSCRIPT against Lua 5.4 on the same five programs. Each benchmark runs the MVSCRIPT program
// in-process and the Lua program inside the `lua5.4` interpreter, in rounds, and reports the
// medians of their best processor times (mv_ms, lua_ms) and of their ratio.
#include <benchmark/benchmark.h>

#include "platform/mvSystem.h"
#include "script/mvBlock.h"
#include "script/mvBuiltins.h"
#include "script/mvConstants.h"
#include "script/mvLanguage.h"
#include "script/mvScript.h"
#include "script/mvScriptObject.h"
#include "script/mvValueFactory.h"

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sched.h>

namespace {

struct Program {
    const char* mvscript;
    const char* lua;
};

const Program arithmetic = {
    "$s = 0; for ($i = 0; $i < 1000000; $i++) { $s = $s + $i * 3; }",
    "local s, i = 0, 0 while i < 1000000 do s = s + i * 3 i = i + 1 end",
};

const Program fibonacci = {
    "function fib($n) { if ($n < 2) return $n; return fib($n - 1) + fib($n - 2); } $r = fib(25);",
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end "
    "local r = fib(25)",
};

const Program arrays = {
    "$a = []; for ($i = 0; $i < 100000; $i++) { $a[] = $i; } $s = 0; foreach ($a) { $s += $_; }",
    "local a, i = {}, 0 while i < 100000 do a[#a + 1] = i i = i + 1 end "
    "local s = 0 for _, v in ipairs(a) do s = s + v end",
};

const Program strings = {
    "$s = ''; for ($i = 0; $i < 100000; $i++) { $s += 'x'; }",
    // Lua's linear way to build a string: a buffer table and one concat.
    "local t, i = {}, 0 while i < 100000 do t[#t + 1] = 'x' i = i + 1 end "
    "local s = table.concat(t)",
};

// Both sides dispatch to a handler registered under an event name on an object.
const Program events = {
    "$count = 0; event OBJ : ping ($n) { $count += $n; }"
    "for ($i = 0; $i < 100000; $i++) { OBJ.ping(1); }",
    "local count = 0 local obj = { handlers = {} } "
    "function obj:fire(name, ...) for _, h in ipairs(self.handlers[name]) do h(self, ...) end end "
    "obj.handlers.ping = { function(self, n) count = count + n end } "
    "local i = 0 while i < 100000 do obj:fire('ping', 1) i = i + 1 end",
};

class BenchObject : public mvScriptObject {
public:
    const char* className() const override { return "BenchObject"; }
};

// The cores of a shared machine can run at different speeds, so both sides run on the core this
// process starts on: the Lua interpreter inherits the affinity.
void pinToThisCore() {
    const int core = sched_getcpu();
    if (core < 0)
        return;
    cpu_set_t cores;
    CPU_ZERO(&cores);
    CPU_SET(core, &cores);
    sched_setaffinity(0, sizeof cores, &cores);
}

void startLanguage() {
    static bool started = false;
    if (started)
        return;
    started = true;
    pinToThisCore();
    configureHeap(); // as the engine's entry does
    setScriptErrorHook([](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); });
    initScriptLanguage();
    setScriptOutputHook([](const std::string&) {});
    static BenchObject object;
    defineConstant("OBJ", makeVObject(&object));
}

// The Lua program's best processor time of five runs, measured inside the interpreter.
double luaSeconds(const char* code) {
    const std::string path = "/tmp/mvengine_bench.lua";
    std::ofstream(path) << "local best = math.huge\n"
                        << "for run = 1, 5 do\n"
                        << "  local start = os.clock()\n"
                        << "  do " << code << " end\n"
                        << "  best = math.min(best, os.clock() - start)\n"
                        << "end\n"
                        << "io.write(string.format('%.9f', best))\n";
    FILE* out = popen(("lua5.4 " + path).c_str(), "r");
    if (!out)
        return 0;
    char text[64] = {};
    const size_t length = std::fread(text, 1, sizeof text - 1, out);
    pclose(out);
    return length ? std::atof(text) : 0;
}

// The MVSCRIPT program's best processor time of five runs (processor time, as on the Lua side).
double mvSeconds(const char* code) {
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        const std::clock_t start = std::clock();
        mvScript script;
        script.loadText(code);
        if (mvVariant* result = script.evaluate())
            result->release();
        best = std::min(best, double(std::clock() - start) / CLOCKS_PER_SEC);
    }
    return best;
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Each iteration is a round: the Lua program's best of five, then MVSCRIPT's best of five, back
// to back. A shared machine's speed drifts, so a round compares like with like; the counters are
// the medians over the rounds.
void runProgram(benchmark::State& state, const Program& program) {
    startLanguage();
    std::vector<double> lua, mv, ratio;
    for (auto _ : state) {
        lua.push_back(luaSeconds(program.lua));
        mv.push_back(mvSeconds(program.mvscript));
        ratio.push_back(lua.back() > 0 ? mv.back() / lua.back() : 0);
    }
    state.counters["lua_ms"] = median(lua) * 1000;
    state.counters["mv_ms"] = median(mv) * 1000;
    state.counters["ratio"] = median(ratio);
}

} // namespace

constexpr int rounds = 9;
BENCHMARK_CAPTURE(runProgram, arithmetic, arithmetic)->Iterations(rounds)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runProgram, fibonacci, fibonacci)->Iterations(rounds)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runProgram, arrays, arrays)->Iterations(rounds)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runProgram, strings, strings)->Iterations(rounds)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runProgram, events, events)->Iterations(rounds)->Unit(benchmark::kMillisecond);
