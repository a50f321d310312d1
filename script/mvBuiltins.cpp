// Builtin registry and core builtins.
#include "script/mvBuiltins.h"

#include "core/mvMemoryFile.h"
#include "core/mvRandom.h"
#include "platform/mvSystem.h"
#include "script/mvBlock.h"
#include "script/mvFileBuiltins.h"
#include "script/mvLimits.h"
#include "script/mvParser.h"
#include "script/mvScript.h"
#include "script/mvVMacro.h"
#include "script/mvValueFactory.h"

#include <ctime>

namespace {

std::map<std::string, mvBuiltinEntry> table;

void showScriptOutput(const std::string& text) { showMessage(text, "Script output"); }

mvScriptOutputHook outputHook = showScriptOutput;

mvVariant* builtinPrint(mvBlock*, const mvArgList& args) {
    if (args.size() == 1)
        outputHook(args[0]->toText());
    return nullptr;
}

mvVariant* builtinEval(mvBlock* caller, const mvArgList& args) {
    if (args.size() != 1)
        return nullptr;
    return runTextInCaller(caller, args[0]->toText(), caller->getLine());
}

mvVariant* builtinInclude(mvBlock* caller, const mvArgList& args) {
    return args.size() == 1 ? includeFile(caller, args[0]->toText()) : nullptr;
}

mvVariant* builtinRandom(mvBlock*, const mvArgList& args) {
    const int32_t number = mvRand();
    if (args.size() == 1) {
        const int32_t n = args[0]->toInt();
        if (n > 0)
            return makeVInt(number % n);
    }
    return makeVInt(number);
}

// The core form; the scripting module replaces it with one that also finds loaded scripts.
mvVariant* builtinScript(mvBlock* caller, const mvArgList& args) {
    return args.empty() ? makeVScript(caller->getScript()) : nullptr;
}

// bool, int, float, string: the argument itself when it is of the kind, else a conversion.
template <mvValueType Kind, typename Make>
mvVariant* convertArgument(const mvArgList& args, Make make) {
    if (args.size() != 1)
        return nullptr;
    if (args[0]->typeId() == Kind)
        return args[0]->addRef();
    return make(*args[0]);
}

mvVariant* builtinBool(mvBlock*, const mvArgList& args) {
    return convertArgument<VT_BOOL>(args, [](mvVariant& v) { return makeVBool(v.toBool()); });
}

mvVariant* builtinInt(mvBlock*, const mvArgList& args) {
    return convertArgument<VT_INT>(args, [](mvVariant& v) { return makeVInt(v.toInt()); });
}

mvVariant* builtinFloat(mvBlock*, const mvArgList& args) {
    return convertArgument<VT_FLOAT>(args, [](mvVariant& v) { return makeVFloat(v.toFloat()); });
}

mvVariant* builtinString(mvBlock*, const mvArgList& args) {
    return convertArgument<VT_STRING>(args,
                                      [](mvVariant& v) { return makeVString(v.toText()); });
}

mvVariant* builtinMacro(mvBlock* caller, const mvArgList& args) {
    if (args.empty())
        return nullptr;
    return new mvVMacro(caller, args[0]->toText(), args);
}

} // namespace

void registerBuiltin(const std::string& name, mvBuiltinFn function, int32_t flags) {
    table[name] = mvBuiltinEntry{function, flags & ~BUILTIN_EXTERNAL, nullptr};
}

void registerExternalBuiltin(const std::string& name, mvExternalBuiltinFn function,
                             int32_t flags) {
    table[name] = mvBuiltinEntry{nullptr, flags | BUILTIN_EXTERNAL, function};
}

mvBuiltinFn findBuiltin(const std::string& name, int32_t* flags) {
    const mvBuiltinEntry* entry = findBuiltinEntry(name);
    if (!entry)
        return nullptr;
    if (flags)
        *flags = entry->flags;
    return entry->function;
}

const mvBuiltinEntry* findBuiltinEntry(const std::string& name) {
    auto it = table.find(name);
    return it == table.end() ? nullptr : &it->second;
}

const std::map<std::string, mvBuiltinEntry>& builtinTable() { return table; }

void clearBuiltins() { table.clear(); }

void registerCoreBuiltins() {
    mvSrand(static_cast<uint32_t>(std::time(nullptr)));
    registerBuiltin("print", builtinPrint, 0);
    registerBuiltin("echo", builtinPrint, 0);
    registerBuiltin("eval", builtinEval, 0);
    registerBuiltin("include", builtinInclude, 0);
    registerBuiltin("random", builtinRandom, 0);
    registerBuiltin("script", builtinScript, 0);
    registerFileBuiltins();
    registerBuiltin("bool", builtinBool, BUILTIN_PURE);
    registerBuiltin("int", builtinInt, BUILTIN_PURE);
    registerBuiltin("float", builtinFloat, BUILTIN_PURE);
    registerBuiltin("string", builtinString, BUILTIN_PURE);
    registerBuiltin("macro", builtinMacro, 0);
}

void setScriptOutputHook(mvScriptOutputHook hook) {
    outputHook = hook ? hook : showScriptOutput;
}

mvVariant* runTextInCaller(mvBlock* caller, const std::string& text, int32_t firstLine) {
    mvCallGuard guard(caller);
    if (!guard.entered())
        return nullptr;
    auto* block = new mvMultiBlock(caller);
    block->setLine(firstLine);
    parseStatements(block, text.c_str(), firstLine);
    mvVariant* result = block->evaluate();
    delete block;
    return result;
}

mvVariant* includeFile(mvBlock* caller, const std::string& name) {
    const mvMemoryFile file(name);
    mvScript* script = caller->getScript();
    const std::string callerFile = script->getFileName();
    script->setFileName(name);
    mvVariant* result = runTextInCaller(caller, file.text() ? file.text() : "", LINE_INCLUDED);
    // continue, break, return or exit in the included text end only that text.
    if (script->getControlState() > CS_NORMAL)
        script->setControlState(CS_NORMAL);
    script->setFileName(callerFile);
    return result;
}
