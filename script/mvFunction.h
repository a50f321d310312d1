// A script function, event-handler body or destructor block: a call binds parameter i to
// argument i in a new local frame of its script and runs the body.
#pragma once

#include "script/mvBlock.h"
#include "script/mvFastValue.h"
#include "script/mvVariant.h"

#include <string>
#include <vector>

class mvFunction : public mvMultiBlock {
public:
    // parent is the script that owns the function.
    explicit mvFunction(mvBlock* parent);
    ~mvFunction() override;

    // A call from the engine with the argument values set just before (none for a call
    // without arguments): whatever the body does to the control state, exit included, ends
    // with the call.
    mvVariant* evaluate() override;
    mvFastValue evaluateFast() override;
    // A call from script code with the caller's argument nodes, evaluated in the caller's
    // frame; an exit in the body stays set to end the caller's run.
    mvFastValue callFromScript(const std::vector<mvBlock*>& args) { return call(&args, nullptr); }

    void addParamName(const std::string& name);
    const std::vector<std::string>& paramNames() const { return m_paramNames; }
    // The values belong to the caller and are valid for the evaluation that follows.
    void setArgValues(const mvArgList* args) { m_argValues = args; }

    // In use while a call runs or the parser fills the body: the function must not be freed
    // then (a definition of the same name replaces it only in the script's table).
    bool isInUse() const { return m_useCount > 0; }
    void hold() { ++m_useCount; }
    void unhold() { --m_useCount; }

private:
    // One call: arguments from nodes (script code) or from values (the engine, also for none).
    mvFastValue call(const std::vector<mvBlock*>* argBlocks, const mvArgList* argValues);
    // Evaluates the arguments and pushes the call's frame with them bound. Apart from call, so
    // that the frame of a recursing call holds none of its locals.
    void enterFrame(const std::vector<mvBlock*>* argBlocks, const mvArgList* argValues);

    std::vector<std::string> m_paramNames;
    // The parameters' variable slots in the owning script.
    std::vector<int32_t> m_paramSlots;
    // No parameter name is given twice, so each binding is new to the frame.
    bool m_distinctParams = true;
    const mvArgList* m_argValues = nullptr;
    int32_t m_useCount = 0;
};
