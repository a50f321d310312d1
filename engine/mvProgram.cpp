// One run of the engine.
#include "engine/mvProgram.h"

#include <ctime>

#include "core/mvRandom.h"
#include "engine/mvMain.h"
#include "engine/mvScripting.h"

mvProgram::mvProgram(int argc, const char* const* argv) {
    mvSrand(static_cast<uint32_t>(std::time(nullptr)));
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
    scripting->destroy();
    root->destroy();
    root->release();
    root = nullptr;
    // Last, with the tree gone: its destructor shuts the language down.
    scripting->release();
    scripting = nullptr;
}
