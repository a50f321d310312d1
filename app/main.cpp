// mvengine: the program entry. Reads the engine's own switches, then runs the start script and
// the frame loop until the tree, a quit or a signal ends them.
#include <cstdio>
#include <string>

#include "app/mvSubsystems.h"
#include "core/mvCommandLine.h"
#include "core/mvFileIndex.h"
#include "core/mvInputReplay.h"
#include "core/mvRunOptions.h"
#include "engine/mvProgram.h"
#include "platform/mvMemoryReserve.h"
#include "platform/mvMessageQueue.h"
#include "platform/mvScreenshot.h"
#include "platform/mvSystem.h"
#include "platform/mvVersionInfo.h"

int main(int argc, char** argv) {
    if (isMessageBoxProcess()) runMessageBoxProcess(argc, argv);
    configureStack(argv);
    configureHeap();
    holdMemoryReserve();
    mvRunOptions options;
    std::string error;
    if (!parseRunOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "mvengine: %s\n%s", error.c_str(), runOptionsHelp().c_str());
        return EXIT_BAD_ARGUMENTS;
    }
    if (options.help || options.version) {
        const std::string answer = options.help ? runOptionsHelp() : getVersionText() + "\n";
        std::fputs(answer.c_str(), stdout);
        return 0;
    }
    // Windows that scripts open then use SDL's offscreen driver; set before SDL starts video.
    if (options.headless) setHeadless(true);
    if (!options.input.empty() && !loadInputReplay(options.input, error)) {
        std::fprintf(stderr, "mvengine: %s\n", error.c_str());
        return EXIT_BAD_ARGUMENTS;
    }
    installQuitSignalHandlers();
    showMessagesInOwnProcess();
    registerSubsystems();
    // The engine's own data (default texture, fonts, shaders) wherever the game lives: found
    // beside the executable, else where the build recorded it.
    setShippedDataFolder(findShippedDataFolder(executableDirectory(), MV_SHIPPED_DATA_FOLDER));
    setFrameCapture(!options.screenshot.empty());

    mvProgram program(argc, argv);
    if (!program.init()) return mvProgram::EXIT_INIT_FAILED;
    mvSystemFrameClock clock;
    const int exitCode = program.run(clock, options.loop);
    // The frame captured just before the last swap: the windows are gone by now.
    if (!options.screenshot.empty() && !writeCapturedFrame(options.screenshot, error)) {
        std::fprintf(stderr, "mvengine: %s\n", error.c_str());
        // A frame that could not be written fails the run; a run that showed none only says so.
        if (hasCapturedFrame() && exitCode == mvProgram::EXIT_OK) return EXIT_SCREENSHOT_FAILED;
    }
    return exitCode;
}
