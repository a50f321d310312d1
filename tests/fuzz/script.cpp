// Feeds arbitrary text to the MVSCRIPT parser and evaluator inside a whole program: the root, the
// scripting module and its engine builtins. The input is cut at NUL bytes: the first part is the
// start script, the next parts are the files a.script, b.script and c.script, which the text can
// `load`, `unload`, `instant_unload`, `run` and `include`, so values that outlive their script
// are in reach. A few frames run, then the program shuts down. Builtins that touch other files,
// sleep, open windows or end the program are stubbed out; an evaluation budget (steps, memory,
// modules) ends loops and recursion that would not finish, and an alarm interrupts the run as
// SIGINT does (what the engine does besides evaluation, a frame of many bodies included, ends on
// it too). Every value and node must be
// gone after each input. The seeds build and use engine objects (physics, vehicles, players,
// effects, GUI controls).
#include "core/mvErrorReport.h"
#include "core/mvFileIndex.h"
#include "engine/mvMain.h"
#include "engine/mvModule.h"
#include "engine/mvProgram.h"
#include "engine/mvScripting.h"
#include "platform/mvMessageQueue.h"
#include "platform/mvSystem.h"
#include "script/mvBlock.h"
#include "script/mvBuiltins.h"
#include "script/mvLimits.h"
#include "script/mvScript.h"
#include "script/mvVariant.h"

#include <sanitizer/allocator_interface.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

// Checked at every step: a single step can double the data (`$s += $s`, `$a = [$a, $a]`).
constexpr int32_t maxSteps = 20000;
constexpr size_t maxAllocatedBytes = size_t(64) << 20;
constexpr suseconds_t maxRunMicroseconds = 500000; // steps that grow with each pass
// Modules in the tree, counted every few steps: a body leaves a physics world (and an emitter
// its emitting owner) in time that grows with its siblings, so the shutdown of tens of
// thousands would take seconds.
constexpr size_t maxModules = 1024;
constexpr int32_t moduleCountSteps = 16;
constexpr int frameCount = 3;

const char* const scriptFiles[] = {"a.script", "b.script", "c.script"};

int32_t stepsLeft = 0;
size_t allocatedAtStart = 0;
const mvModule* treeRoot = nullptr; // null once the shutdown begins

size_t moduleCount(const mvModule* root) {
    size_t count = 0;
    std::vector<const mvModule*> pending{root};
    while (!pending.empty()) {
        const mvModule* module = pending.back();
        pending.pop_back();
        ++count;
        pending.insert(pending.end(), module->children().begin(), module->children().end());
    }
    return count;
}

bool budgetLeft() {
    return --stepsLeft > 0 && !interruptRequested() &&
           __sanitizer_get_current_allocated_bytes() < allocatedAtStart + maxAllocatedBytes &&
           (stepsLeft % moduleCountSteps != 0 || !treeRoot || moduleCount(treeRoot) < maxModules);
}

void onAlarm(int) { requestInterrupt(); }

// One SIGALRM after `microseconds`, or none when 0.
void setAlarm(suseconds_t microseconds) {
    itimerval timer{};
    timer.it_value.tv_usec = microseconds;
    setitimer(ITIMER_REAL, &timer, nullptr);
}

mvVariant* stub(mvBlock*, const mvArgList&) { return nullptr; }

// The network roles are stubbed too: a script names any address, and no input may send beyond
// the loopback network (their datagram handling has targets of its own).
const char* const stubbedBuiltins[] = {
    "open",  "close", "write", "writeLine",  "appendLine", "file",   "reset", "remove",
    "readdir", "trimFirstLines", "sleep", "quit", "new_window", "new_viewport", "enable_sounds",
    "new_server", "new_client", "new_replayServer"};

void ignore(const std::string&) {}

std::filesystem::path workDirectory;

void removeWorkDirectory() {
    std::error_code error;
    std::filesystem::remove_all(workDirectory, error);
}

void writeFile(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The script files live in a directory of their own, which the data index lists.
    workDirectory = std::filesystem::temp_directory_path() /
                    ("mvfuzz-script-" + std::to_string(getpid()));
    std::filesystem::create_directories(workDirectory);
    std::filesystem::current_path(workDirectory);
    std::atexit(removeWorkDirectory);
    writeFile("start.script", "");
    for (const char* name : scriptFiles)
        writeFile(name, "");
    resetFileIndex();
    buildFileIndex();
    setScriptOutputHook(ignore);
    struct sigaction action{};
    action.sa_handler = onAlarm;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    // Errors no handler takes are written to standard error, never shown in a dialog that waits.
    setHeadless(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string parts[4];
    size_t begin = 0;
    for (std::string& part : parts) {
        if (begin > input.size())
            break;
        const size_t end = std::min(input.find('\0', begin), input.size());
        part = input.substr(begin, end - begin);
        begin = end + 1;
    }
    for (size_t i = 0; i < std::size(scriptFiles); ++i)
        writeFile(scriptFiles[i], parts[i + 1]);

    stepsLeft = maxSteps;
    clearMessages();
    setAlarm(maxRunMicroseconds);
    allocatedAtStart = __sanitizer_get_current_allocated_bytes();
    resetEvaluationHalt();
    {
        const char* argv[] = {"fuzz", "-i", "start.script"};
        mvProgram program(3, argv);
        treeRoot = program.getRoot();
        // The program installs its interrupt check as the budget hook: ours replaces it.
        setEvaluationBudgetHook(budgetLeft, 1);
        if (program.init()) {
            // Errors go nowhere: the start-up has installed its hooks by now.
            setScriptErrorHook(ignore);
            setErrorReporter(ignore);
            for (const char* name : stubbedBuiltins)
                registerBuiltin(name, stub, 0, {});
            // The input runs as the start script does: in a temporary script of the module.
            mvScripting* scripting = program.getScripting();
            auto* start = new mvScript(nullptr);
            start->setOwner(scripting);
            start->setFileName("fuzz.script");
            start->loadText(parts[0].c_str());
            if (mvVariant* result = start->evaluate())
                result->release();
            scripting->disposeScript(start);
            for (int frame = 0; frame < frameCount && program.getRoot()->update(0.02f); ++frame) {
            }
        }
        treeRoot = nullptr;
        program.shutdown();
    }
    setAlarm(0);
    if (liveVariantCount != 0 || liveBlockCount != 0) {
        std::fprintf(stderr, "live values %d, nodes %d after the program ended\n",
                     liveVariantCount, liveBlockCount);
        std::abort();
    }
    return 0;
}
