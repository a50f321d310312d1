// The life of one run: the root and the scripting module, start-up (which runs the start
// script), the frame loop, and the shutdown that tears the tree down.
#pragma once

#include <cstdint>

#include "core/mvFrameLoop.h"

class mvMain;
class mvScripting;

// A step of every program's shutdown, run after the module tree is gone (a subsystem's device
// that the tree's modules used). Steps run in the order added; adding one twice keeps one.
using mvShutdownStep = void (*)();
void addProgramShutdownStep(mvShutdownStep step);

class mvProgram {
public:
    static constexpr int32_t EXIT_OK = 0;
    static constexpr int32_t EXIT_INIT_FAILED = 1;
    static constexpr int32_t EXIT_UPDATE_FAILED = 2;

    // Seeds the random generator from the clock, creates the root with the command line (kept,
    // not copied) and the scripting module as the root's first child.
    mvProgram(int argc, const char* const* argv);
    // Shuts down when run did not.
    ~mvProgram();
    mvProgram(const mvProgram&) = delete;
    mvProgram& operator=(const mvProgram&) = delete;

    // The root's init. When it fails the tree is torn down at once.
    bool init();
    // Runs frames until the tree's update ends them, then shuts down. Returns the exit code.
    int32_t run(mvFrameClock& clock, const mvFrameLoopSettings& settings);
    // Destroys the scripting module (its scripts' destructors), then the root and the rest of
    // the tree; deletes the root, and last the scripting module, whose language shutdown reports
    // leaked values to standard error. Then the shutdown steps run.
    void shutdown();

    mvMain* getRoot() const { return root; }
    mvScripting* getScripting() const { return scripting; }

private:
    mvMain* root;
    mvScripting* scripting;
};
