// mvengine: the program entry. Reads the engine's own switches, then runs the start script and
// the frame loop until the tree, a quit or a signal ends them.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/mvRunOptions.h"
#include "platform/mvMessageQueue.h"
#include "platform/mvSystem.h"
#include "script/mvProgram.h"

namespace {

constexpr int EXIT_BAD_SWITCH = 64;

} // namespace

int main(int argc, char** argv) {
    mvRunOptions options;
    std::string error;
    if (!parseRunOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "mvengine: %s\n", error.c_str());
        return EXIT_BAD_SWITCH;
    }
    if (options.headless) {
        setHeadless(true);
        // Windows that scripts open render offscreen; set before SDL starts its video.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }
    installQuitSignalHandlers();

    mvProgram program(argc, argv);
    if (!program.init()) return mvProgram::EXIT_INIT_FAILED;
    mvSystemFrameClock clock;
    return program.run(clock, options.loop);
}
