// The engine builtins.
#include "engine/mvEngineBuiltins.h"

#include <cstring>
#include <ctime>
#include <iterator>
#include <string_view>

#include "core/mvMemoryFile.h"
#include "engine/mvClock.h"
#include "engine/mvCreationBuiltins.h"
#include "engine/mvMain.h"
#include "engine/mvScripting.h"
#include "engine/mvTimerClock.h"
#include "platform/mvMessageQueue.h"
#include "platform/mvSystem.h"
#include "script/mvBuiltins.h"
#include "script/mvFileBuiltins.h"
#include "script/mvFileName.h"
#include "script/mvLimits.h"
#include "script/mvScript.h"
#include "script/mvValueFactory.h"
#include "script/mvWeak.h"

namespace {

// The cast to unsigned comes first so that negative components shift as plain bit patterns.
// Nothing is masked: 256 shifted by 8 gives 0x10000 and so reaches into the next byte.
uint32_t shifted(int32_t component, int shift) { return static_cast<uint32_t>(component) << shift; }

// Null when there is no caller, when the caller has no script, or when the script has no owner;
// the builtins that need the scripting module then return null without a message.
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
    int32_t components[4];
    // Four components are the most packColor reads, so further arguments are not converted. The
    // full count is still passed on: with five arguments packColor must take its default case, not
    // the one for four.
    size_t count = std::min<size_t>(args.size(), 4);
    for (size_t i = 0; i < count; ++i) components[i] = args[i]->toInt();
    return makeVInt(packColor(components, args.size()));
}

mvVariant* builtinStrcolor(mvBlock*, const mvArgList& args) {
    return makeVString(colorCode(args[0]->toInt()));
}

// Runs a file's text in the calling code: its variables, frames and functions. Errors name the
// included file and its own lines.
mvVariant* builtinInclude(mvBlock* caller, const mvArgList& args) {
    // The included text runs under the calling script's name and control state, so there must be a
    // script to lend them.
    if (!caller->getScript()) return nullptr;
    const std::optional<std::string> named = fileNameOf(caller, *args[0], "include");
    if (!named) return nullptr;
    const std::string& name = *named;
    mvScript* script = caller->getScript();
    mvMemoryFile file(name);
    // A copy, because the script's own name is replaced on the next line and has to be put back
    // afterwards.
    std::string callerName = script->getFileName();
    script->setFileName(name);
    // A file that could not be read runs as empty text instead of passing a null pointer on.
    mvVariant* result = runTextInCaller(caller, file.text() ? file.text() : "", LINE_INCLUDED);
    // continue, break, return or exit end only the included text.
    script->setControlState(CS_NORMAL);
    // Restored after the run, so that later errors in the calling code name the caller's file
    // again.
    script->setFileName(callerName);
    return result;
}

mvVariant* builtinLoad(mvBlock* caller, const mvArgList& args) {
    mvScripting* scripting = scriptingOf(caller);
    if (!scripting) return nullptr;
    mvVariant* result = nullptr;
    for (mvVariant* arg : args) {
        const std::optional<std::string> name = fileNameOf(caller, *arg, "load");
        // A refused or empty name is skipped and the loop goes on; the value of the script before
        // it is kept as the result.
        if (!name || name->empty()) continue;
        // One value is returned, so the reference to the previous one is given up before it is
        // overwritten. This keeps a call with several names from leaking all but the last value.
        if (result) result->release();
        result = scripting->loadScript(*name);
    }
    return result;
}

// The shared body of unload and instant_unload. Requests go to the scripting module by name, with
// instant passed through; the calling script's own request is made with false, as its code is
// still running.
mvVariant* unloadScripts(mvBlock* caller, const mvArgList& args, bool instant) {
    mvScripting* scripting = scriptingOf(caller);
    if (!scripting) return nullptr;
    // Without arguments: the calling script, when it is the one loaded under its name (the start
    // script and scripts started by `run` are not).
    mvScript* self = caller->getScript();
    const char* what = instant ? "instant_unload" : "unload";
    // Comparing the pointers matters: another script may be loaded under the same file name, and
    // that one must not be unloaded in the caller's place.
    if (args.empty() && !instant && scripting->findScript(self->getFileName()) == self)
        scripting->requestUnload(self->getFileName(), false);
    for (mvVariant* arg : args) {
        const std::string name = arg->toText();
        const mvScript* named = scripting->findScript(name);
        // The refusal can be tested only on a script that was found. A name that is not loaded
        // goes to requestUnload as it is.
        if (!named || !refusedOnPlayerScript(caller, *named, what)) scripting->requestUnload(name, instant);
    }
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
    // Entered before any file is opened, since a script can run itself. If the guard refuses, no
    // script is created and the result is null.
    mvCallGuard guard(caller);
    if (!guard.entered()) return nullptr;
    mvVariant* result = nullptr;
    for (mvVariant* arg : args) {
        const std::optional<std::string> name = fileNameOf(caller, *arg, "run");
        if (!name || name->empty()) continue;
        if (result) result->release();
        // Each script is evaluated and disposed of before the next one is created, so the files do
        // not share variables through a common script. The result is kept across the disposal and
        // belongs to this function until it is returned or released.
        mvScript* script = createScriptFromFile(scripting, *name);
        result = script->evaluate();
        scripting->disposeScript(script);
    }
    return result;
}

mvVariant* builtinMvfile(mvBlock* caller, const mvArgList& args) {
    // Comes before the name is looked at, so a refused caller learns nothing about the file.
    if (refusedInNetworkGame(caller, "mvfile")) return nullptr;
    const std::optional<std::string> named = fileNameOf(caller, *args[0], "mvfile");
    if (!named) return nullptr;
    const std::string& name = *named;
    mvMemoryFile file(name);
    if (!file.text()) return nullptr;
    // Built with the file's size rather than up to the first zero byte; otherwise a zero inside
    // the text could not be found.
    const std::string_view bytes(file.text(), file.size());
    const size_t zero = bytes.find('\0');
    if (zero != std::string_view::npos) reportScriptError(caller, zeroByteMessage(name, {zero, bytes.size()}));
    // Without a zero byte the position is npos and substr takes the whole text. With the bytes a,
    // b, 0, c the position is 2 and the result is "ab", after the error report.
    return makeVString(std::string(bytes.substr(0, zero)));
}

// Window pumps report WM_QUIT from now on; without a window the frame loop ends after this frame.
mvVariant* builtinQuit(mvBlock*, const mvArgList&) {
    requestQuit();
    return nullptr;
}

mvVariant* builtinScript(mvBlock* caller, const mvArgList& args) {
    // Without arguments a missing caller or script still gives a script value, one made from null.
    // With a name, a missing scripting module gives null instead.
    if (args.empty()) return makeVScript(caller ? caller->getScript() : nullptr);
    mvScripting* scripting = scriptingOf(caller);
    if (!scripting) return nullptr;
    return makeVScript(scripting->findScript(args[0]->toText()));
}

mvVariant* builtinSleep(mvBlock*, const mvArgList& args) {
    // sleepMs returns at once for 0 or less.
    sleepMs(args[0]->toInt());
    return nullptr;
}

mvVariant* builtinDelete(mvBlock*, const mvArgList& args) {
    // Null when the argument does not name a module, and the call then does nothing.
    auto* module = objectFromValueAs<mvModule>(args[0]);
    // The root and the scripting module refuse: they carry the code that is running.
    if (module && module->deleteModule()) args[0]->clear();
    return nullptr;
}

// The last step for timers and clocks: their constructors set the root as owner but do not attach,
// and an unattached module would not be among the root's children.
mvVariant* attachToRoot(mvModule* module) {
    module->attachToOwner();
    return makeVObject(module);
}

mvVariant* builtinTimer(mvBlock*, const mvArgList& args) {
    return attachToRoot(new mvTimerClock(args[0]->toFloat()));
}

// Seconds since 1970 of a local calendar date (month from 0, the year in full, no daylight
// saving); mktime carries values outside their ranges over.
int32_t localTimeOf(const mvArgList& args) {
    auto field = [&](size_t i, int64_t offset = 0) {
        // The subtraction is done in 64 bits, because INT32_MIN minus 1900 does not fit in 32; the
        // clamp then brings the value back into the range of the tm fields.
        int64_t value = int64_t{args[i]->toInt()} - offset;
        return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    };
    // Zeroed first, so the fields not set below do not hold stray values when mktime reads them.
    std::tm date{};
    date.tm_hour = field(0);
    date.tm_min = field(1);
    date.tm_sec = field(2);
    date.tm_mday = field(3);
    date.tm_mon = field(4);
    // tm_year counts from 1900, so 1970 becomes 70. The month needs no offset, as scripts already
    // count it from 0: day 32 of month 0 comes out as 1 February.
    date.tm_year = field(5, 1900);
    date.tm_isdst = 0;
    std::time_t seconds = std::mktime(&date);
    // Seconds beyond the clock's 32-bit field stay at its limit instead of wrapping to the other
    // end.
    return static_cast<int32_t>(std::clamp<int64_t>(seconds, INT32_MIN, INT32_MAX));
}

// The number of arguments selects the meaning. Two to five arguments, or more than six, are not an
// error: start keeps its 0.
mvVariant* builtinClock(mvBlock*, const mvArgList& args) {
    int32_t start = 0;
    if (args.size() == 6)
        start = localTimeOf(args);
    else if (args.size() == 1)
        start = args[0]->toInt();
    return attachToRoot(new mvClock(start));
}

mvVariant* builtinCurrentTime(mvBlock*, const mvArgList&) {
    // time_t can be wider than 32 bits, so a later time is held at INT32_MAX rather than turning
    // negative.
    return makeVInt(static_cast<int32_t>(
        std::clamp<int64_t>(std::time(nullptr), INT32_MIN, INT32_MAX)));
}

// Builtins whose work belongs to a subsystem above the engine: each gets its function from
// setSubsystemBuiltin, and reports that it is not available while it has none.
struct SubsystemBuiltin {
    const char* name;
    mvBuiltinFn function;
};

// The positions count: engineBuiltins refers to these rows as subsystemBuiltin<0>, <1> and <2>.
// Reordering the rows or inserting one before the end would connect script names to the wrong
// functions.
SubsystemBuiltin subsystemBuiltins[] = {
    {"colormap", nullptr},
    {"makePhysContainer", nullptr},
    {"enable_sounds", nullptr},
};

// The pointer is read at each call, so setSubsystemBuiltin may run before or after registration.
// The arguments are passed on unchanged.
template <size_t Index> mvVariant* subsystemBuiltin(mvBlock* caller, const mvArgList& args) {
    const SubsystemBuiltin& builtin = subsystemBuiltins[Index];
    return builtin.function ? builtin.function(caller, args) : notAvailable(builtin.name);
}

struct EngineBuiltin {
    const char* name;
    mvBuiltinFn function;
    int32_t flags;
    mvBuiltinSignature signature;
};

using R = mvResultKind;
constexpr int32_t MANY = mvBuiltinSignature::MANY_ARGS;

// Holds the function, flags and signature that registerEngineBuiltins passes on, row by row. The
// counts in a signature are what the functions above rely on when they read args[0] without a
// check, so a minimum must not drop below what its function reads.
constexpr EngineBuiltin engineBuiltins[] = {
    {"delete", builtinDelete, 0, {1, 1, R::Nothing,
        "Destroys a module with its children (firing their \"delete\") and clears the variable passed."}},
    {"color", builtinColor, BUILTIN_PURE, {1, MANY, R::Int,
        "A colour (0 to 255 each): grey; colour, alpha; r, g, b; r, g, b, alpha; further arguments are ignored."}},
    {"strcolor", builtinStrcolor, BUILTIN_PURE, {1, 1, R::String, "A text code that colours the text after it."}},
    {"include", builtinInclude, 0, {1, 1, R::Value,
        "Runs a file's text (through the data index) in the calling code; the value of its last statement."}},
    {"load", builtinLoad, 0, {1, MANY, R::Value,
        "Loads and runs scripts that stay, their handlers and timers with them; each name once. The last one's value."}},
    {"unload", builtinUnload, 0, {0, MANY, R::Nothing,
        "Unloads the named scripts at the end of the frame; with none, the calling script."}},
    {"instant_unload", builtinInstantUnload, 0, {1, MANY, R::Nothing, "Unloads the named scripts at once."}},
    {"run", builtinRun, 0, {1, MANY, R::Value,
        "Runs scripts once, each in a script of its own that ends with it; the last one's value."}},
    {"mvfile", builtinMvfile, 0, {1, 1, R::String,
        "The text of a file read through the data index (plain files and packages); a zero byte ends the text and is reported."}},
    {"quit", builtinQuit, 0, {0, MANY, R::Nothing, "Ends the run after the frame; arguments are ignored."}},
    {"script", builtinScript, 0, {0, 1, R::Script,
        "The calling script, or the loaded script of that name (a script value that refers to nothing when none is)."}},
    {"sleep", builtinSleep, 0, {1, 1, R::Nothing, "Holds the whole program that many milliseconds."}},
    {"timer", builtinTimer, 0, {1, 1, R::Object, "seconds: a timer under the root that fires \"timeout\"."}},
    {"clock", builtinClock, 0, {0, MANY, R::Object,
        "A calendar clock under the root. Six arguments: hour, minute, second, day, month (from 0), year, local time; "
        "one: seconds since 1970; any other count: 0, 1970-01-01 00:00 UTC."}},
    {"current_time", builtinCurrentTime, 0, {0, MANY, R::Int,
        "The calendar time: seconds since 1970-01-01 00:00 UTC; arguments are ignored."}},
    {"colormap", subsystemBuiltin<0>, 0, {3, 3, R::Object, "file, width, height: a colour map of raw RGB bytes."}},
    {"makePhysContainer", subsystemBuiltin<1>, 0, {1, 1, R::Object,
        "Puts an object into a new rigid body centred on its mesh box, in the object's place; the body."}},
    {"enable_sounds", subsystemBuiltin<2>, 0, {0, MANY, R::Nothing, "Starts the audio device; arguments are ignored."}},
};

} // namespace

// Packs red into the top byte, then blue, then green, with alpha lowest; blue comes before green,
// unlike the order of the arguments. So 1, 2, 3 gives 0x010302FF. Components are expected in 0 to
// 255, as larger ones spill into their neighbours. c must hold at least min(count, 4) values.
int32_t packColor(const int32_t* c, size_t count) {
    uint32_t packed = 0;
    switch (count) {
    case 0:
        return 0;
    case 1:
        // The one value goes into all three colour bytes with full alpha: 128 gives 0x808080FF.
        packed = shifted(c[0], 24) | shifted(c[0], 16) | shifted(c[0], 8) | 0xFF;
        break;
    case 2:
        // Here c[0] is a colour already packed, and only its lowest byte is replaced: 0x010302FF
        // with alpha 128 gives 0x01030280.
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
    // Same bits as a signed number, so a colour with red of 128 or more is negative in a script.
    return static_cast<int32_t>(packed);
}

// The result is nine characters: a byte of value 4, then eight hexadecimal digits in upper case,
// leading zeros included, so its length is the same for every colour.
std::string colorCode(int32_t color) {
    static const char digits[] = "0123456789ABCDEF";
    std::string code(9, '\x04');
    // Unsigned, so the right shifts below bring in zeros for negative colours too.
    uint32_t bits = static_cast<uint32_t>(color);
    // Fills from the end, lowest four bits first, and stops at index 1 so that the leading byte
    // stays. For 0x010302FF the digits read "010302FF".
    for (int i = 8; i >= 1; --i, bits >>= 4) code[i] = digits[bits & 0xF];
    return code;
}

// False means that no row has this name and nothing was changed. Passing a null function returns
// the builtin to its unavailable state.
bool setSubsystemBuiltin(const char* name, mvBuiltinFn function) {
    for (SubsystemBuiltin& builtin : subsystemBuiltins) {
        if (std::strcmp(builtin.name, name) == 0) {
            builtin.function = function;
            return true;
        }
    }
    return false;
}

void registerEngineBuiltins() {
    // The creation builtins are registered ahead of this file's table, so the order in which the
    // names are registered is fixed.
    registerCreationBuiltins();
    for (const EngineBuiltin& builtin : engineBuiltins)
        registerBuiltin(builtin.name, builtin.function, builtin.flags, builtin.signature);
}
