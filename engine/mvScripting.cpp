// The scripting module.
#include "engine/mvScripting.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

#include "core/mvMemoryFile.h"
#include "core/mvRunOptions.h"
#include "engine/mvEngineBuiltins.h"
#include "engine/mvEngineConstants.h"
#include "engine/mvMain.h"
#include "platform/mvMemoryReserve.h"
#include "platform/mvMessageQueue.h"
#include "script/mvBlock.h"
#include "script/mvLanguage.h"
#include "script/mvLimits.h"
#include "script/mvScript.h"

namespace {

// Script errors go to the root's "errorMsg"; once the root is gone (the leak report at exit)
// to standard error.
void forwardScriptError(const std::string& message) {
    if (mvMain::instance())
        mvMain::errorMsg(message);
    else
        std::fprintf(stderr, "%s\n", message.c_str());
}

// Whether a path leads out of the folder it is taken in ("..", "../x").
bool leavesFolder(const std::filesystem::path& path) {
    return path.empty() || *path.begin() == "..";
}

// The data-index key of a path given on the command line: "./init.script", "sub/../init.script",
// "../game/init.script" run in game and an absolute path into the game folder (the working
// directory, links resolved) name the key "init.script". A path that leads outside is kept as
// given.
std::string gameFolderKey(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path path(name);
    if (name.empty() || name.find('\0') != std::string::npos) return name;
    if (path.is_relative()) {
        const fs::path normal = path.lexically_normal();
        if (!leavesFolder(normal)) return normal.string();
    }
    // Leaving the folder by name may lead back into it: the path is followed from the folder's
    // real place.
    std::error_code folderError, pathError;
    const fs::path folder = fs::canonical(".", folderError);
    const fs::path absolute = folder / path;
    const fs::path within = fs::weakly_canonical(absolute.parent_path(), pathError) / absolute.filename();
    const fs::path key = within.lexically_relative(folder);
    return folderError || pathError || leavesFolder(key) ? name : key.lexically_normal().string();
}

} // namespace

mvScript* createScriptFromFile(mvScripting* owner, const std::string& name, bool* found) {
    mvMemoryFile file(name);
    if (found) *found = file.text() != nullptr;
    auto* script = new mvScript(nullptr);
    script->setOwner(owner);
    script->setFileName(name);
    script->loadText(file.text() ? file.text() : "");
    return script;
}

mvScripting::mvScripting(mvModule* owner) : mvModule(owner) {}

mvScripting::~mvScripting() {
    for (mvScript* script : loadOrder) delete script;
    loadOrder.clear();
    scripts.clear();
    deleteRetiredScripts();
    shutdownScriptLanguage();
}

std::string mvScripting::startScriptName(int argc, const char* const* argv) {
    for (int i = 0; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-i") == 0) return gameFolderKey(argv[i + 1]);
    return DEFAULT_START_SCRIPT;
}

bool mvScripting::init() {
    initScriptLanguage();
    setScriptErrorHook(forwardScriptError);
    registerEngineBuiltins();
    defineEngineConstants();

    mvMain* root = mvMain::instance();
    const uint64_t errorsBefore = scriptErrorCount();
    const std::string startName = startScriptName(root->argc(), root->argv());
    bool found = false;
    mvScript* start = createScriptFromFile(this, startName, &found);
    if (!found && (std::filesystem::path(startName).is_absolute() || leavesFolder(startName)))
        std::fprintf(stderr,
                     "%s: -i takes a file of the game folder (the working directory) or of the "
                     "engine's data, by its path there\n",
                     startName.c_str());
    // A start script that is missing or does not parse fails the start-up without running.
    bool ok = found && scriptErrorCount() == errorsBefore;
    try {
        if (ok) {
            if (mvVariant* result = start->evaluate()) result->release();
            ok = mvModule::init();
        }
    } catch (const std::exception& error) {
        // Out of memory while the start script ran: reported, and the start-up fails.
        ok = false;
        mvMain::errorMsg(reportedFailure(error));
    }
    // The start script's handlers go with it: lasting handlers belong in loaded scripts.
    if (start->hasEventRegistrations())
        std::fprintf(stderr,
                     "%s: event handlers in the start script end with it; put them in a script "
                     "started with load('game.script') to keep them\n",
                     startName.c_str());
    disposeScript(start);
    return ok;
}

mvScript* mvScripting::findScript(const std::string& name) const {
    auto it = scripts.find(name);
    return it == scripts.end() ? nullptr : it->second;
}

mvVariant* mvScripting::loadScript(const std::string& name) {
    if (shuttingDown || scripts.count(name)) return nullptr;
    mvScript* script = createScriptFromFile(this, name);
    scripts[name] = script;
    loadOrder.push_back(script);
    mvVariant* result = script->evaluate();
    // A script that unloaded itself at once while it ran goes now.
    deleteRetiredScripts();
    return result;
}

void mvScripting::unloadNow(const std::string& name) {
    auto it = scripts.find(name);
    if (it == scripts.end()) return;
    mvScript* script = it->second;
    // Out of both collections before its destructor block runs, so an unload of the same
    // name from there finds nothing to delete a second time.
    scripts.erase(it);
    loadOrder.erase(std::find(loadOrder.begin(), loadOrder.end(), script));
    disposeScript(script);
}

void mvScripting::requestUnload(const std::string& name, bool instant) {
    if (instant || shuttingDown)
        unloadNow(name);
    else
        pendingUnloads.push_back(name);
}

bool mvScripting::update(float dt) {
    // Destructor blocks may request more unloads: the length is read at every step.
    for (size_t i = 0; i < pendingUnloads.size(); ++i) {
        std::string name = pendingUnloads[i];
        unloadNow(name);
    }
    pendingUnloads.clear();
    deleteRetiredScripts();
    return mvModule::update(dt);
}

void mvScripting::destroy() {
    shuttingDown = true;
    while (!loadOrder.empty()) {
        mvScript* script = loadOrder.front();
        loadOrder.erase(loadOrder.begin());
        std::erase_if(scripts, [script](const auto& entry) { return entry.second == script; });
        disposeScript(script);
    }
    mvModule::destroy();
}

// A script's destructor block runs in full even when a signal has halted evaluation (the start
// script stopped in its own loop, a script run by "run"), as the shutdown lets every loaded
// script's run: the interrupt is lifted for its length and raised again after it, so the run
// still ends at once.
void mvScripting::deleteScript(mvScript* script) {
    if (!interruptRequested()) {
        delete script;
        return;
    }
    clearInterrupt();
    resetEvaluationHalt();
    delete script;
    requestInterrupt();
    haltEvaluationSoon();
}

void mvScripting::disposeScript(mvScript* script) {
    if (script->isRunning())
        retired.push_back(script);
    else
        deleteScript(script);
}

void mvScripting::deleteRetiredScripts() {
    // Deleting one may run code that retires another, so take them out first.
    while (!retired.empty()) {
        auto it = std::find_if(retired.begin(), retired.end(),
                               [](mvScript* s) { return !s->isRunning(); });
        if (it == retired.end()) return;
        mvScript* script = *it;
        retired.erase(it);
        deleteScript(script);
    }
}
