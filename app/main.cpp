// mvengine: the program entry. Reads the engine's own switches, then runs the start script and
// the frame loop until the tree, a quit or a signal ends them.
#include <cstdio>
#include <string>

#include "core/mvRunOptions.h"
#include "gui/mvDesktop.h"
#include "platform/mvMessageQueue.h"
#include "platform/mvScreenshot.h"
#include "platform/mvSystem.h"
#include "render/mvChaseCamera.h"
#include "render/mvFlyingCamera.h"
#include "render/mvViewport.h"
#include "render/mvWindow_OGL.h"
#include "script/mvCreationBuiltins.h"
#include "script/mvProgram.h"

namespace {

constexpr int EXIT_BAD_SWITCH = 64;

// The classes of the layers above the script language that scripts create with "new_...".
void installModuleCreators() {
    setModuleCreator("new_window", createModule<mvWindow_OGL>);
    setModuleCreator("new_viewport", createModule<mvViewPort>);
    setModuleCreator("new_flyingCamera", createModule<mvFlyingCamera>);
    setModuleCreator("new_floatingCamera", createModule<mvFloatingCamera>);
    setModuleCreator("new_fixedCamera", createModule<mvFixedCamera>);
    setModuleCreator("new_control", createModule<mvControl>);
    setModuleCreator("new_desktop", createModule<mvDesktop>);
}

} // namespace

int main(int argc, char** argv) {
    configureHeap();
    mvRunOptions options;
    std::string error;
    if (!parseRunOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "mvengine: %s\n", error.c_str());
        return EXIT_BAD_SWITCH;
    }
    // Windows that scripts open then use SDL's offscreen driver; set before SDL starts video.
    if (options.headless) setHeadless(true);
    installQuitSignalHandlers();
    installModuleCreators();
    setFrameCapture(!options.screenshot.empty());

    mvProgram program(argc, argv);
    if (!program.init()) return mvProgram::EXIT_INIT_FAILED;
    mvSystemFrameClock clock;
    const int exitCode = program.run(clock, options.loop);
    // The frame captured just before the last swap: the windows are gone by now.
    if (!options.screenshot.empty() && !writeCapturedFrame(options.screenshot, error))
        std::fprintf(stderr, "mvengine: %s\n", error.c_str());
    return exitCode;
}
