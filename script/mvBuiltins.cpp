// Builtin registry and core builtins.
#include "script/mvBuiltins.h"

#include "core/mvMemoryFile.h"
#include "core/mvRandom.h"
#include "platform/mvSystem.h"
#include "script/mvBlock.h"
#include "script/mvFileBuiltins.h"
#include "script/mvFileName.h"
#include "script/mvLimits.h"
#include "script/mvParser.h"
#include "script/mvScript.h"
#include "script/mvVMacro.h"
#include "script/mvValueFactory.h"
#include "script/mvValueWalk.h"

#include <ctime>

namespace {

// Holds one entry for each name and is shared by all the functions below. Map nodes do not move,
// so a pointer from findBuiltinEntry stays valid until clearBuiltins, but registering the name
// again overwrites the entry it points to.
std::map<std::string, mvBuiltinEntry> table;

void showScriptOutput(const std::string& text) { showMessage(text, "Script output"); }

// Never null, since setScriptOutputHook puts the default in place of null; builtinPrint therefore
// calls it without a test.
mvScriptOutputHook outputHook = showScriptOutput;

mvVariant* builtinPrint(mvBlock* caller, const mvArgList& args) {
    // args[0] needs no size test: print and echo are registered for exactly one argument, and the
    // call node refuses other counts. Without a checked text nothing is shown.
    if (const std::optional<std::string> text = mvValueWalk::checkedText(*args[0], caller))
        outputHook(*text);
    return nullptr;
}

mvVariant* builtinEval(mvBlock* caller, const mvArgList& args) {
    const std::optional<std::string> text = mvValueWalk::checkedText(*args[0], caller);
    // The text is numbered from the caller's current line. Unlike include, a control state set by
    // the text is left standing for the calling code.
    return text ? runTextInCaller(caller, *text, caller->getLine()) : nullptr;
}

mvVariant* builtinInclude(mvBlock* caller, const mvArgList& args) {
    const std::optional<std::string> name = fileNameOf(caller, *args[0], "include");
    return name ? includeFile(caller, *name) : nullptr;
}

mvVariant* builtinRandom(mvBlock*, const mvArgList& args) {
    // Drawn before the arguments are looked at, so each call advances the generator once whatever
    // it was given.
    const int32_t number = mvRand();
    if (args.size() == 1) {
        // The test for n above 0 also keeps the modulo from dividing by zero. For a draw of 32767,
        // n = 10 gives 7, while n = 0 or a second argument gives 32767 itself.
        const int32_t n = args[0]->toInt();
        if (n > 0)
            return makeVInt(number % n);
    }
    return makeVInt(number);
}

// The core form; the scripting module replaces it with one that also finds loaded scripts.
mvVariant* builtinScript(mvBlock* caller, const mvArgList&) {
    return makeVScript(caller->getScript());
}

// bool, int, float, string: the argument itself when it is of the kind, else a conversion.
template <mvValueType Kind, typename Make>
mvVariant* convertArgument(const mvArgList& args, Make make) {
    // A value already of the kind is handed back as the same object. Arguments are borrowed and
    // results are new references, hence the addRef.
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

mvVariant* builtinString(mvBlock* caller, const mvArgList& args) {
    return convertArgument<VT_STRING>(args, [caller](mvVariant& v) -> mvVariant* {
        // The text can be refused, unlike the other conversions' results; the call then gives null
        // instead of an empty string.
        const std::optional<std::string> text = mvValueWalk::checkedText(v, caller);
        return text ? makeVString(*text) : nullptr;
    });
}

mvVariant* builtinMacro(mvBlock* caller, const mvArgList& args) {
    // The list is passed whole, text included, so $0 is the text and the first further argument is
    // $1.
    return new mvVMacro(caller, args[0]->toText(), args);
}

} // namespace

void registerBuiltin(const std::string& name, mvBuiltinFn function, int32_t flags,
                     const mvBuiltinSignature& signature) {
    // The external flag is masked out because the parser picks the call node by it: a native entry
    // carrying it would be called through its null external pointer.
    table[name] = mvBuiltinEntry{function, flags & ~BUILTIN_EXTERNAL, nullptr, signature};
}

void registerExternalBuiltin(const std::string& name, mvExternalBuiltinFn function,
                             int32_t flags, const mvBuiltinSignature& signature) {
    table[name] = mvBuiltinEntry{nullptr, flags | BUILTIN_EXTERNAL, function, signature};
}

mvBuiltinFn findBuiltin(const std::string& name, int32_t* flags) {
    const mvBuiltinEntry* entry = findBuiltinEntry(name);
    if (!entry)
        return nullptr;
    if (flags)
        *flags = entry->flags;
    // Null for an external builtin too, although *flags has been written; findBuiltinEntry tells
    // that case from an unknown name.
    return entry->function;
}

const mvBuiltinEntry* findBuiltinEntry(const std::string& name) {
    auto it = table.find(name);
    return it == table.end() ? nullptr : &it->second;
}

const std::map<std::string, mvBuiltinEntry>& builtinTable() { return table; }

void clearBuiltins() { table.clear(); }

void registerCoreBuiltins() {
    // The clock counts whole seconds here, so two calls within one second pass the same seed.
    mvSrand(static_cast<uint32_t>(std::time(nullptr)));
    using R = mvResultKind;
    constexpr int32_t MANY = mvBuiltinSignature::MANY_ARGS;
    registerBuiltin("print", builtinPrint, 0, {1, 1, R::Nothing,
        "Shows the text: with a window open a message box that holds the game until closed; headless a line on standard output."});
    registerBuiltin("echo", builtinPrint, 0, {1, 1, R::Nothing, "The same as `print`."});
    registerBuiltin("eval", builtinEval, 0, {1, 1, R::Value,
        "Runs a text as statements in the calling code; the value of the last one."});
    registerBuiltin("include", builtinInclude, 0, {1, 1, R::Value, "Runs a file's text in the calling code."});
    registerBuiltin("random", builtinRandom, 0, {0, MANY, R::Int,
        "A random int 0 to 32767; with exactly one argument n greater than 0, that int modulo n: 0 to n - 1, and never above 32767 however large n is."});
    registerBuiltin("script", builtinScript, 0, {0, 0, R::Script, "The calling script."});
    registerFileBuiltins();
    // These conversions are pure because their result depends on the argument alone. A builtin
    // such as random must not be: folding would draw its number once, at parsing, and repeat it at
    // each run.
    registerBuiltin("bool", builtinBool, BUILTIN_PURE, {1, 1, R::Bool, "The value as a bool."});
    registerBuiltin("int", builtinInt, BUILTIN_PURE, {1, 1, R::Int, "The value as an int."});
    registerBuiltin("float", builtinFloat, BUILTIN_PURE, {1, 1, R::Float, "The value as a float."});
    registerBuiltin("string", builtinString, BUILTIN_PURE, {1, 1, R::String, "The value as a string."});
    registerBuiltin("macro", builtinMacro, 0, {1, MANY, R::Macro,
        "A macro of a text, evaluated again at each read; the arguments are $0 (the text) to $9."});
}

void setScriptOutputHook(mvScriptOutputHook hook) {
    outputHook = hook ? hook : showScriptOutput;
}

mvVariant* runTextInCaller(mvBlock* caller, const std::string& text, int32_t firstLine) {
    // Held until the function returns, so a text that evaluates itself stops at the nested-call
    // limit instead of using up the stack.
    mvCallGuard guard(caller);
    if (!guard.entered())
        return nullptr;
    auto* block = new mvMultiBlock(caller);
    block->setLine(firstLine);
    parseStatements(block, text.c_str(), firstLine);
    mvVariant* result = block->evaluate();
    // The result is a reference of its own, so the parsed nodes can go before it is returned.
    delete block;
    return result;
}

mvVariant* includeFile(mvBlock* caller, const std::string& name) {
    const mvMemoryFile file(name);
    mvScript* script = caller->getScript();
    // A copy is needed, because setFileName replaces the script's name before this one is put
    // back.
    const std::string callerFile = script->getFileName();
    script->setFileName(name);
    // A file without text runs as an empty statement list, so the steps that restore the script's
    // state are the same in both cases.
    mvVariant* result = runTextInCaller(caller, file.text() ? file.text() : "", LINE_INCLUDED);
    // continue, break, return or exit in the included text end only that text.
    if (script->getControlState() > CS_NORMAL)
        script->setControlState(CS_NORMAL);
    // Nested includes unwind in order: when a includes b and b includes c, the name returns to b,
    // then to a.
    script->setFileName(callerFile);
    return result;
}
