// The builtin registry (name -> native function and flags) and the core builtins: print, echo,
// eval, include, random, script, bool, int, float, string and macro.
//
// Calling convention: arguments are evaluated left to right; one that gives no value is left
// out, so a builtin sees and counts only the values. Arguments are borrowed; the result is a new
// reference or null. Each builtin is registered with its signature: the argument counts it
// takes, what it gives and one line for the reference. A call with another count gives null
// silently: the call node refuses it before the function runs, so the function sees only the
// counts it declares. Calls are bound to the function when the script is parsed: registering a
// name again affects only scripts parsed afterwards.
#pragma once

#include "script/mvVariant.h"

#include <cstdint>
#include <map>
#include <string>

using mvBuiltinFn = mvVariant* (*)(mvBlock* caller, const mvArgList& args);
// The external form: the count and the plain array of values; not called when one is null.
using mvExternalBuiltinFn = mvVariant* (*)(int32_t count, mvVariant** values);

// Flags: BUILTIN_PURE calls with constant arguments are folded when parsed.
constexpr int32_t BUILTIN_EXTERNAL = 1;
constexpr int32_t BUILTIN_PURE = 2;

// What a builtin gives back when it runs (the reference names it).
enum class mvResultKind { Nothing, Bool, Int, Float, String, Object, Array, Script, Macro, Value };

// A builtin's declaration: it runs for minArgs to maxArgs values (MANY_ARGS: no upper limit).
struct mvBuiltinSignature {
    static constexpr int32_t MANY_ARGS = INT32_MAX;
    int32_t minArgs = 0;
    int32_t maxArgs = MANY_ARGS;
    mvResultKind result = mvResultKind::Value;
    const char* description = "";

    bool accepts(size_t count) const {
        return count >= static_cast<size_t>(minArgs) && count <= static_cast<size_t>(maxArgs);
    }
};

struct mvBuiltinEntry {
    mvBuiltinFn function = nullptr;
    int32_t flags = 0;
    mvExternalBuiltinFn external = nullptr;
    mvBuiltinSignature signature;
};

// Enters or replaces name.
void registerBuiltin(const std::string& name, mvBuiltinFn function, int32_t flags,
                     const mvBuiltinSignature& signature);
// Enters or replaces name in the external form (BUILTIN_EXTERNAL is added to flags).
void registerExternalBuiltin(const std::string& name, mvExternalBuiltinFn function,
                             int32_t flags, const mvBuiltinSignature& signature);
// The function of name, or null; *flags is written only when found and flags is not null.
mvBuiltinFn findBuiltin(const std::string& name, int32_t* flags);
const mvBuiltinEntry* findBuiltinEntry(const std::string& name);
const std::map<std::string, mvBuiltinEntry>& builtinTable();
void clearBuiltins();
// Seeds the engine generator from the clock and registers the core builtins.
void registerCoreBuiltins();

// Where print and echo send their text; by default a message box captioned "Script output".
using mvScriptOutputHook = void (*)(const std::string& text);
void setScriptOutputHook(mvScriptOutputHook hook);

// Runs text in the calling code (the eval and include builtins): a new statement list under
// caller, parsed from firstLine, evaluated and deleted. The control state is left as the text
// set it. Null when the nested-call limit is reached.
mvVariant* runTextInCaller(mvBlock* caller, const std::string& text, int32_t firstLine);
// The include builtin: runs the text of a file read through the data index in the calling code,
// its lines marked as included and the script's file name set to it meanwhile. A control
// statement in the text ends only the text. A missing file is reported by the index and runs
// nothing.
mvVariant* includeFile(mvBlock* caller, const std::string& name);
