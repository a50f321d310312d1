// Language start-up and shut-down, and the runtime side of the value/object seam.
#include "script/mvLanguage.h"

#include "script/mvBuiltins.h"
#include "script/mvConstants.h"
#include "script/mvFunction.h"
#include "script/mvGameBoundary.h"
#include "script/mvHandleRegistry.h"
#include "script/mvLanguageSeam.h"
#include "script/mvLimits.h"
#include "script/mvParser.h"
#include "script/mvScript.h"
#include "script/mvTextConv.h"
#include "script/mvValueFactory.h"

namespace {

// A macro's expression with the handle of its script: it gives null once the script is gone
// (unloaded, or a start or `run` script that ended), wherever the macro value was kept.
class mvMacroExpression final : public mvBlock {
public:
    mvMacroExpression(mvBlock* expression, int32_t scriptId)
        : mvBlock(nullptr), m_expression(expression), m_scriptId(scriptId) {}
    ~mvMacroExpression() override { deleteNode(m_expression); }
    mvVariant* evaluate() override {
        const mvScript* script = mvHandleRegistry::findScript(m_scriptId);
        if (!script)
            return nullptr;
        // Read by whatever code reads the value: a game script's macro keeps its rights.
        const mvNetworkGameScope rights(script->gameSpace());
        return m_expression->evaluate();
    }
    // Where a report about the macro's evaluation points: the text's own node while its script
    // lives (this wrapper has no script).
    const mvBlock* place() const {
        return mvHandleRegistry::findScript(m_scriptId) ? m_expression : nullptr;
    }

private:
    mvBlock* m_expression;
    int32_t m_scriptId;
};

const mvScript* scriptOf(const mvBlock* caller) { return caller ? caller->getScript() : nullptr; }

// What values and script objects reach of the runtime.
class mvLanguageRuntime final : public mvLanguageSeam {
public:
    bool isHandlerEnabled(mvFunction* handler) override {
        return handler->getScript()->isEnabled();
    }

    mvVariant* runHandler(mvFunction* handler, const mvArgList& args, mvVariant* self,
                          const mvBlock* caller) override {
        mvScript* script = handler->getScript();
        const mvScript* from = scriptOf(caller);
        const int32_t handle = crossesGameEdge(from, script) ? mvHandleRegistry::handleOf(handler) : 0;
        const mvPassedArgs passed(args, from, script, caller);
        if (passed.ranCode()) {
            // Copying the arguments ran script code, which may have deleted the handler.
            handler = mvHandleRegistry::findFunction(handle);
            if (!handler) return nullptr;
            script = handler->getScript();
        }
        script->withStack().push_back(self);
        handler->setArgValues(&passed.list());
        mvVariant* result = handler->evaluate();
        script->withStack().pop_back();
        return passValue(result, script, from, caller);
    }

    void forgetEvent(mvFunction* handler, mvScriptObject* object,
                     const std::string& name) override {
        handler->getScript()->forgetEvent(object, name, handler);
    }

    std::string scriptFileName(mvScript* script) override { return script->getFileName(); }

    bool callFunction(mvScript* script, const std::string& name, const mvArgList& args,
                      mvVariant*& result, const mvBlock* caller) override {
        result = nullptr;
        mvFunction* function = script->findFunction(name);
        if (!function)
            return false;
        const mvScript* from = scriptOf(caller);
        const int32_t handle = crossesGameEdge(from, script) ? mvHandleRegistry::handleOf(function) : 0;
        const mvPassedArgs passed(args, from, script, caller);
        if (passed.ranCode()) {
            // Copying the arguments ran script code, which may have deleted the function.
            function = mvHandleRegistry::findFunction(handle);
            if (!function) return true;
            script = function->getScript();
        }
        function->setArgValues(&passed.list());
        result = passValue(function->evaluate(), script, from, caller);
        return true;
    }

    mvVariant* getGlobal(mvScript* script, const std::string& name,
                         const mvBlock* caller) override {
        return passValue(script->getGlobal(name), script, scriptOf(caller), caller);
    }

    void setVariable(mvScript* script, const std::string& name, mvVariant* value,
                     const mvBlock* caller) override {
        const mvScript* from = scriptOf(caller);
        if (!crossesGameEdge(from, script)) {
            script->setVariable(name, value);
            return;
        }
        // Copying the value may run script code (macros read, a report), which may delete the
        // script.
        const int32_t handle = mvHandleRegistry::handleOf(script);
        mvVariant* passed = passValue(value, from, script, caller);
        // A copy that passed its bounds (reported) writes nothing.
        if (!passed) return;
        if (mvScript* still = mvHandleRegistry::findScript(handle))
            still->setVariable(name, passed);
        else
            passed->release();
    }

    bool updateFileVars(mvScript* script, const mvArgList& names, std::string& reason) override {
        return script->updateFileVars(names, &reason);
    }

    void clearEvent(mvScript* script, mvScriptObject* object, const std::string& name) override {
        script->clearEvent(object, name);
    }

    void reportError(const mvBlock* caller, const std::string& message) override {
        reportScriptError(caller, message);
    }

    mvBlock* parseMacro(mvBlock* caller, const std::string& text, const mvArgList& args) override {
        if (!caller)
            return nullptr;
        setMacroArgs(&args);
        mvBlock* expression = parseSingleStatement(caller, text.c_str(), caller->getLine());
        setMacroArgs(nullptr);
        if (!expression)
            return nullptr;
        return new mvMacroExpression(expression, mvHandleRegistry::handleOf(caller->getScript()));
    }

    mvVariant* evaluateMacro(mvBlock* expression) override {
        mvCallGuard guard(static_cast<mvMacroExpression*>(expression)->place());
        return guard.entered() ? expression->evaluate() : nullptr;
    }

    void deleteBlock(mvBlock* block) override { delete block; }
};

mvLanguageRuntime runtime;

} // namespace

void initScriptLanguage() {
    setLanguageSeam(&runtime);
    registerCoreBuiltins();
    initConstants();
    defineConstant("MVSCRIPT_VERSION", makeVString("3.0.0"));
    defineConstant("MVSCRIPT_VARIANTCOUNT", makeVIntPtr(&liveVariantCount));
    defineConstant("MVSCRIPT_BLOCKCOUNT", makeVIntPtr(&liveBlockCount));
}

void shutdownScriptLanguage() {
    releaseConstants();
    clearBuiltins();
    if (liveVariantCount > 0)
        reportScriptError(nullptr, "Possible memoryleak detected.\nVariant count " +
                                       intToText(liveVariantCount) + " after destroy");
    if (liveBlockCount > 0)
        reportScriptError(nullptr, "Possible memoryleak detected.\nBlock count " +
                                       intToText(liveBlockCount) + " after destroy");
}
