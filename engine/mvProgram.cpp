// One run of the engine.
#include "engine/mvProgram.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "core/mvRandom.h"
#include "engine/mvMain.h"
#include "engine/mvScripting.h"
#include "platform/mvMessageQueue.h"
#include "script/mvLimits.h"

namespace {

// Script steps between two looks at the interrupt: rare enough to cost nothing measurable.
constexpr int32_t INTERRUPT_CHECK_STEPS = 4096;

bool notInterrupted() { return !interruptRequested(); }

std::vector<mvShutdownStep>& shutdownSteps() {
    static std::vector<mvShutdownStep> steps;
    return steps;
}

} // namespace

void addProgramShutdownStep(mvShutdownStep step) {
    std::vector<mvShutdownStep>& steps = shutdownSteps();
    if (std::find(steps.begin(), steps.end(), step) == steps.end()) steps.push_back(step);
}

mvProgram::mvProgram(int argc, const char* const* argv) {
    mvSrand(static_cast<uint32_t>(std::time(nullptr)));
    // A signal halts running scripts (loops end, calls give null) so that the run can end.
    setEvaluationBudgetHook(notInterrupted, INTERRUPT_CHECK_STEPS);
    root = new mvMain(argc, argv);
    root->attachToOwner();
    scripting = new mvScripting(root);
    scripting->attachToOwner();
    root->setScriptingModule(scripting);
}

mvProgram::~mvProgram() { shutdown(); }

bool mvProgram::init() {
    if (root->init()) return true;
    shutdown();
    return false;
}

int32_t mvProgram::run(mvFrameClock& clock, const mvFrameLoopSettings& settings) {
    mvFrameLoop loop(clock, settings);
    loop.run([this](float dt) { return root->update(dt); },
             [this] { return root->minFrameTime(); });
    bool failed = root->fatalError();
    shutdown();
    return failed ? EXIT_UPDATE_FAILED : EXIT_OK;
}

void mvProgram::shutdown() {
    if (!root) return;
    // Destructor blocks run in full; a further signal interrupts them again.
    clearInterrupt();
    resetEvaluationHalt();
    scripting->destroy();
    root->destroy();
    root->release();
    root = nullptr;
    // Last, with the tree gone: its destructor shuts the language down.
    scripting->release();
    scripting = nullptr;
    for (mvShutdownStep step : shutdownSteps()) step();
}
