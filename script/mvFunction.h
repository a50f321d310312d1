// A script function, event-handler body or destructor block: a call binds parameter i to
// argument i in a new local frame of its script and runs the body.
#pragma once

#include "script/mvBlock.h"
#include "script/mvVariant.h"

#include <string>
#include <vector>

class mvFunction : public mvMultiBlock {
public:
    // parent is the script that owns the function.
    explicit mvFunction(mvBlock* parent);
    ~mvFunction() override;

    // A call with the argument source set just before (argument nodes or values; neither for a
    // call without arguments). A call from script code (argument nodes) leaves CS_EXIT to end
    // the caller's run; a call from the engine (argument values, or none) ends only itself.
    mvVariant* evaluate() override;
    mvFastValue evaluateFast() override;

    void addParamName(const std::string& name);
    const std::vector<std::string>& paramNames() const { return m_paramNames; }
    // The argument sources belong to the caller and are valid for the call that follows.
    void setArgBlocks(const std::vector<mvBlock*>* args);
    void setArgValues(const mvArgList* args);

    // In use while a call runs or the parser fills the body: the function must not be freed
    // then (a definition of the same name replaces it only in the script's table).
    bool isInUse() const { return m_useCount > 0; }
    void hold() { ++m_useCount; }
    void unhold() { --m_useCount; }

private:
    std::vector<std::string> m_paramNames;
    // The parameters' variable slots in the owning script.
    std::vector<int32_t> m_paramSlots;
    // No parameter name is given twice, so each binding is new to the frame.
    bool m_distinctParams = true;
    const std::vector<mvBlock*>* m_argBlocks = nullptr;
    const mvArgList* m_argValues = nullptr;
    int32_t m_useCount = 0;
};
