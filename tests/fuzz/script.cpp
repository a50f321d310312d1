// Feeds arbitrary text to the MVSCRIPT parser and evaluator. Builtins that touch files, sleep,
// load scripts or end the program are stubbed out; an evaluation budget ends loops and
// recursion that would not finish. Every value and node must be gone after each input.
#include "script/mvBlock.h"
#include "script/mvBuiltins.h"
#include "script/mvLanguage.h"
#include "script/mvLimits.h"
#include "script/mvScript.h"
#include "script/mvVariant.h"

#include <sanitizer/allocator_interface.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Checked at every step: a single step can double the data (`$s += $s`, `$a = [$a, $a]`).
constexpr int32_t maxSteps = 20000;
constexpr size_t maxAllocatedBytes = size_t(16) << 20;
constexpr auto maxRunTime = std::chrono::milliseconds(500); // steps that grow with each pass

int32_t stepsLeft = 0;
std::chrono::steady_clock::time_point runStart;

bool budgetLeft() {
    return --stepsLeft > 0 && __sanitizer_get_current_allocated_bytes() < maxAllocatedBytes &&
           std::chrono::steady_clock::now() - runStart < maxRunTime;
}

mvVariant* stub(mvBlock*, const mvArgList&) { return nullptr; }

const char* const stubbedBuiltins[] = {
    "open",   "close", "write", "writeLine", "appendLine",     "file", "reset", "remove",
    "readdir", "trimFirstLines", "include", "sleep", "quit", "load", "unload", "instant_unload",
    "run",    "mvfile"};

struct Counts {
    int32_t values;
    int32_t blocks;
};

Counts start;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setScriptErrorHook([](const std::string&) {});
    initScriptLanguage();
    // Before the constant table itself goes at exit, so its values are not reported as leaks.
    std::atexit(shutdownScriptLanguage);
    setScriptOutputHook([](const std::string&) {});
    for (const char* name : stubbedBuiltins)
        registerBuiltin(name, stub, 0);
    setEvaluationBudgetHook(budgetLeft, 1);
    start = {liveVariantCount, liveBlockCount};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    stepsLeft = maxSteps;
    runStart = std::chrono::steady_clock::now();
    resetEvaluationHalt();
    {
        mvScript script;
        script.setFileName("fuzz.script");
        script.loadText(text.c_str());
        if (mvVariant* result = script.evaluate())
            result->release();
    }
    if (liveVariantCount != start.values || liveBlockCount != start.blocks) {
        std::fprintf(stderr, "live values %d (start %d), nodes %d (start %d) after the text\n",
                     liveVariantCount, start.values, liveBlockCount, start.blocks);
        std::abort();
    }
    return 0;
}
