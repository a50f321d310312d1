// The engine builtins.
#include "engine/mvEngineBuiltins.h"

#include <ctime>
#include <iterator>

#include "core/mvMemoryFile.h"
#include "engine/mvClock.h"
#include "engine/mvCreationBuiltins.h"
#include "engine/mvMain.h"
#include "engine/mvScripting.h"
#include "engine/mvTimerClock.h"
#include "platform/mvMessageQueue.h"
#include "platform/mvSystem.h"
#include "script/mvBuiltins.h"
#include "script/mvLimits.h"
#include "script/mvScript.h"
#include "script/mvValueFactory.h"
#include "script/mvWeak.h"

namespace {

uint32_t shifted(int32_t component, int shift) { return static_cast<uint32_t>(component) << shift; }

mvScripting* scriptingOf(mvBlock* caller) {
    mvScript* script = caller ? caller->getScript() : nullptr;
    return script ? script->getOwner() : nullptr;
}

// Reports that a builtin of a subsystem this build lacks was called.
mvVariant* notAvailable(const char* name) {
    mvMain::errorMsg(std::string(name) + " is not available in this build");
    return nullptr;
}

mvVariant* builtinColor(mvBlock*, const mvArgList& args) {
    if (args.empty()) return nullptr;
    int32_t components[4];
    size_t count = std::min<size_t>(args.size(), 4);
    for (size_t i = 0; i < count; ++i) components[i] = args[i]->toInt();
    return makeVInt(packColor(components, args.size()));
}

mvVariant* builtinStrcolor(mvBlock*, const mvArgList& args) {
    if (args.size() != 1) return nullptr;
    return makeVString(colorCode(args[0]->toInt()));
}

// Runs a file's text in the calling code: its variables, frames and functions. Errors name the
// included file and its own lines.
mvVariant* builtinInclude(mvBlock* caller, const mvArgList& args) {
    if (args.size() != 1 || !caller->getScript()) return nullptr;
    std::string name = args[0]->toText();
    mvScript* script = caller->getScript();
    mvMemoryFile file(name);
    std::string callerName = script->getFileName();
    script->setFileName(name);
    mvVariant* result = runTextInCaller(caller, file.text() ? file.text() : "", LINE_INCLUDED);
    // continue, break, return or exit end only the included text.
    script->setControlState(CS_NORMAL);
    script->setFileName(callerName);
    return result;
}

mvVariant* builtinLoad(mvBlock* caller, const mvArgList& args) {
    mvScripting* scripting = scriptingOf(caller);
    if (!scripting) return nullptr;
    mvVariant* result = nullptr;
    for (mvVariant* arg : args) {
        std::string name = arg->toText();
        if (name.empty()) continue;
        if (result) result->release();
        result = scripting->loadScript(name);
    }
    return result;
}

mvVariant* unloadScripts(mvBlock* caller, const mvArgList& args, bool instant) {
    mvScripting* scripting = scriptingOf(caller);
    if (!scripting) return nullptr;
    // Without arguments: the calling script, when it is the one loaded under its name (the start
    // script and scripts started by `run` are not).
    mvScript* self = caller->getScript();
    if (args.empty() && !instant && scripting->findScript(self->getFileName()) == self)
        scripting->requestUnload(self->getFileName(), false);
    for (mvVariant* arg : args) scripting->requestUnload(arg->toText(), instant);
    return nullptr;
}

mvVariant* builtinUnload(mvBlock* caller, const mvArgList& args) {
    return unloadScripts(caller, args, false);
}

mvVariant* builtinInstantUnload(mvBlock* caller, const mvArgList& args) {
    return unloadScripts(caller, args, true);
}

// Runs script files once, each in a temporary script.
mvVariant* builtinRun(mvBlock* caller, const mvArgList& args) {
    mvScripting* scripting = scriptingOf(caller);
    if (!scripting) return nullptr;
    mvCallGuard guard(caller);
    if (!guard.entered()) return nullptr;
    mvVariant* result = nullptr;
    for (mvVariant* arg : args) {
        std::string name = arg->toText();
        if (name.empty()) continue;
        if (result) result->release();
        mvScript* script = createScriptFromFile(scripting, name);
        result = script->evaluate();
        scripting->disposeScript(script);
    }
    return result;
}

mvVariant* builtinMvfile(mvBlock*, const mvArgList& args) {
    if (args.size() != 1) return nullptr;
    mvMemoryFile file(args[0]->toText());
    if (!file.text()) return nullptr;
    return makeVString(file.text());
}

// Window pumps report WM_QUIT from now on; without a window the frame loop ends after this frame.
mvVariant* builtinQuit(mvBlock*, const mvArgList&) {
    requestQuit();
    return nullptr;
}

mvVariant* builtinScript(mvBlock* caller, const mvArgList& args) {
    if (args.empty()) return makeVScript(caller ? caller->getScript() : nullptr);
    if (args.size() != 1) return nullptr;
    mvScripting* scripting = scriptingOf(caller);
    if (!scripting) return nullptr;
    return makeVScript(scripting->findScript(args[0]->toText()));
}

mvVariant* builtinSleep(mvBlock*, const mvArgList& args) {
    // sleepMs returns at once for 0 or less.
    if (args.size() == 1) sleepMs(args[0]->toInt());
    return nullptr;
}

mvVariant* builtinDelete(mvBlock*, const mvArgList& args) {
    if (args.size() != 1) return nullptr;
    auto* module = objectFromValueAs<mvModule>(args[0]);
    // The root and the scripting module refuse: they carry the code that is running.
    if (module && module->deleteModule()) args[0]->clear();
    return nullptr;
}

mvVariant* attachToRoot(mvModule* module) {
    module->attachToOwner();
    return makeVObject(module);
}

mvVariant* builtinTimer(mvBlock*, const mvArgList& args) {
    if (args.size() != 1) return nullptr;
    return attachToRoot(new mvTimerClock(args[0]->toFloat()));
}

// Seconds since 1970 of a local calendar date (month from 0, the year in full, no daylight
// saving); mktime carries values outside their ranges over.
int32_t localTimeOf(const mvArgList& args) {
    auto field = [&](size_t i, int64_t offset = 0) {
        int64_t value = int64_t{args[i]->toInt()} - offset;
        return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    };
    std::tm date{};
    date.tm_hour = field(0);
    date.tm_min = field(1);
    date.tm_sec = field(2);
    date.tm_mday = field(3);
    date.tm_mon = field(4);
    date.tm_year = field(5, 1900);
    date.tm_isdst = 0;
    std::time_t seconds = std::mktime(&date);
    return static_cast<int32_t>(std::clamp<int64_t>(seconds, INT32_MIN, INT32_MAX));
}

mvVariant* builtinClock(mvBlock*, const mvArgList& args) {
    int32_t start = 0;
    if (args.size() == 6)
        start = localTimeOf(args);
    else if (args.size() == 1)
        start = args[0]->toInt();
    return attachToRoot(new mvClock(start));
}

mvVariant* builtinCurrentTime(mvBlock*, const mvArgList&) {
    return makeVInt(static_cast<int32_t>(
        std::clamp<int64_t>(std::time(nullptr), INT32_MIN, INT32_MAX)));
}

mvVariant* builtinColormap(mvBlock*, const mvArgList&) { return notAvailable("colormap"); }

mvPhysContainerFn physContainerMaker = nullptr;

mvVariant* builtinMakePhysContainer(mvBlock*, const mvArgList& args) {
    if (!physContainerMaker) return notAvailable("makePhysContainer");
    if (args.size() != 1) return nullptr;
    mvModule* body = physContainerMaker(mvWeak<mvModule>::fromValue(args[0]).get());
    return body ? makeVObject(body) : nullptr;
}

mvVariant* builtinEnableSounds(mvBlock*, const mvArgList&) { return notAvailable("enable_sounds"); }

struct EngineBuiltin {
    const char* name;
    mvBuiltinFn function;
    int32_t flags;
};

constexpr EngineBuiltin engineBuiltins[] = {
    {"delete", builtinDelete, 0},
    {"color", builtinColor, BUILTIN_PURE},
    {"strcolor", builtinStrcolor, BUILTIN_PURE},
    {"include", builtinInclude, 0},
    {"load", builtinLoad, 0},
    {"unload", builtinUnload, 0},
    {"instant_unload", builtinInstantUnload, 0},
    {"run", builtinRun, 0},
    {"mvfile", builtinMvfile, 0},
    {"quit", builtinQuit, 0},
    {"script", builtinScript, 0},
    {"sleep", builtinSleep, 0},
    {"timer", builtinTimer, 0},
    {"clock", builtinClock, 0},
    {"current_time", builtinCurrentTime, 0},
    {"colormap", builtinColormap, 0},
    {"makePhysContainer", builtinMakePhysContainer, 0},
    {"enable_sounds", builtinEnableSounds, 0},
};

} // namespace

int32_t packColor(const int32_t* c, size_t count) {
    uint32_t packed = 0;
    switch (count) {
    case 0:
        return 0;
    case 1:
        packed = shifted(c[0], 24) | shifted(c[0], 16) | shifted(c[0], 8) | 0xFF;
        break;
    case 2:
        packed = (static_cast<uint32_t>(c[0]) & ~0xFFu) | static_cast<uint32_t>(c[1]);
        break;
    case 4:
        packed = shifted(c[0], 24) | shifted(c[2], 16) | shifted(c[1], 8) |
                 static_cast<uint32_t>(c[3]);
        break;
    default: // 3, and 5 or more: the components after blue are ignored
        packed = shifted(c[0], 24) | shifted(c[2], 16) | shifted(c[1], 8) | 0xFF;
        break;
    }
    return static_cast<int32_t>(packed);
}

std::string colorCode(int32_t color) {
    static const char digits[] = "0123456789ABCDEF";
    std::string code(9, '\x04');
    uint32_t bits = static_cast<uint32_t>(color);
    for (int i = 8; i >= 1; --i, bits >>= 4) code[i] = digits[bits & 0xF];
    return code;
}

void registerEngineBuiltins() {
    registerCreationBuiltins();
    for (const EngineBuiltin& builtin : engineBuiltins)
        registerBuiltin(builtin.name, builtin.function, builtin.flags);
}

void setPhysContainerMaker(mvPhysContainerFn make) { physContainerMaker = make; }
