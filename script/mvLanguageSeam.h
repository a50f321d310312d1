// What values and script objects need from the language runtime (blocks, scripts, functions),
// which lives above them. The language installs its implementation with setLanguageSeam; until
// then every operation answers "not available": nothing runs, reads give null, false or the
// empty text.
#pragma once

#include <string>

#include "script/mvVariant.h"

class mvLanguageSeam {
public:
    virtual ~mvLanguageSeam() = default;

    // Event handlers (mvScriptObject::fireEvent and its destructor).
    // False when the handler's script is disabled: the handler is skipped.
    virtual bool isHandlerEnabled(mvFunction* handler);
    // Runs one handler: binds args as its argument values, pushes self (borrowed) on the with-stack
    // of the handler's script as $_, evaluates, pops. A new reference or null. caller is the
    // node whose call fired the event (null when the engine fires it): values pass between its
    // script and the handler's through the game-script boundary (mvGameBoundary.h), as they do
    // in every operation here that names a caller.
    virtual mvVariant* runHandler(mvFunction* handler, const mvArgList& args, mvVariant* self,
                                  const mvBlock* caller);
    // The object dies first: the handler's script erases its record of the registration
    // (mvScript::forgetEvent) without calling the object back.
    virtual void forgetEvent(mvFunction* handler, mvScriptObject* object, const std::string& name);

    // Script values (mvVScript).
    virtual std::string scriptFileName(mvScript* script);
    // Calls the script's function `name` with args as argument values; false when there is none.
    virtual bool callFunction(mvScript* script, const std::string& name, const mvArgList& args,
                              mvVariant*& result, const mvBlock* caller);
    // The script's global `name` as caller's code receives it (a new reference), or null.
    virtual mvVariant* getGlobal(mvScript* script, const std::string& name, const mvBlock* caller);
    // mvScript::setVariable with the value (adopted) as caller's code hands it over.
    virtual void setVariable(mvScript* script, const std::string& name, mvVariant* value,
                             const mvBlock* caller);
    // mvScript::updateFileVars; reason receives the system's reason of a failure, if any.
    virtual bool updateFileVars(mvScript* script, const mvArgList& names, std::string& reason);
    virtual void clearEvent(mvScript* script, mvScriptObject* object, const std::string& name);
    // reportScriptError: "Scripting error" with the caller's file and line, then the message.
    virtual void reportError(const mvBlock* caller, const std::string& message);

    // Macro values (mvVMacro).
    // Parses text as one expression under caller with $0..$9 bound to args; null for none.
    virtual mvBlock* parseMacro(mvBlock* caller, const std::string& text, const mvArgList& args);
    // Evaluates a macro's expression: a new reference or null.
    virtual mvVariant* evaluateMacro(mvBlock* expression);
    virtual void deleteBlock(mvBlock* block);
};

// The installed seam (the "not available" base until the language installs its own).
mvLanguageSeam& languageSeam();
// Installs seam (not owned; it must outlive every value and object); null restores the base.
void setLanguageSeam(mvLanguageSeam* seam);
