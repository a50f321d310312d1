// Script functions: argument binding, the call frame and the control states a call consumes.
#include "script/mvFunction.h"

#include "script/mvHandleRegistry.h"
#include "script/mvLimits.h"
#include "script/mvScript.h"

#include <algorithm>
#include <utility>

namespace {

// Parameters share the caller's value objects, so a function changes a variable passed to it.
// A read-only value (a literal or constant) is copied instead: it must never change.
mvVariant* bindable(mvVariant* value) {
    if (!value->isReadOnly())
        return value;
    mvVariant* copy = value->clone();
    value->release();
    return copy;
}

// Argument values collected before the frame is pushed, at most one per parameter; kept inline
// for the usual few parameters.
class ArgumentBuffer {
public:
    explicit ArgumentBuffer(size_t capacity) {
        if (capacity > inlineCount) {
            m_more.resize(capacity);
            m_values = m_more.data();
        }
    }
    ArgumentBuffer(const ArgumentBuffer&) = delete;
    ArgumentBuffer& operator=(const ArgumentBuffer&) = delete;
    void push(mvVariant* value) { m_values[m_count++] = value; }
    size_t size() const { return m_count; }
    mvVariant* operator[](size_t i) const { return m_values[i]; }

private:
    static constexpr size_t inlineCount = 8;
    mvVariant* m_inline[inlineCount];
    std::vector<mvVariant*> m_more;
    mvVariant** m_values = m_inline;
    size_t m_count = 0;
};

} // namespace

mvFunction::mvFunction(mvBlock* parent) : mvMultiBlock(parent) {
    mvHandleRegistry::addFunction(this);
}

mvFunction::~mvFunction() { mvHandleRegistry::remove(this); }

void mvFunction::addParamName(const std::string& name) {
    m_paramNames.push_back(name);
    const int32_t slot = getScript()->slotOf(name);
    m_distinctParams = m_distinctParams &&
                       std::find(m_paramSlots.begin(), m_paramSlots.end(), slot) == m_paramSlots.end();
    m_paramSlots.push_back(slot);
}

mvVariant* mvFunction::evaluate() { return evaluateFast().take(); }

mvFastValue mvFunction::evaluateFast() {
    // The values are good for this call only; nested calls set their own.
    return call(nullptr, std::exchange(m_argValues, nullptr));
}

mvFastValue mvFunction::call(const std::vector<mvBlock*>* argBlocks, const mvArgList* argValues) {
    mvScript* script = getScript();
    if (!script->isEnabled())
        return {};
    mvCallGuard guard(this);
    if (!guard.entered() || !evaluationStep())
        return {};

    const int32_t stateAtEntry = script->getControlState();
    enterFrame(argBlocks, argValues);
    const mvNetworkGameScope rights(script->gameSpace());
    hold();
    mvFastValue result = evaluateChildrenFast();
    unhold();

    script->popFrame();
    // A returned local the frame held is now only the result's.
    result.unshare();
    if (!argBlocks) {
        // Called by the engine (an event, a script value, a destructor): whatever the body did
        // to the control state, exit included, ends with this call.
        script->setControlState(stateAtEntry);
    } else if (script->getControlState() <= CS_RETURN) {
        script->setControlState(CS_NORMAL);
    }
    return result;
}

__attribute__((noinline)) void mvFunction::enterFrame(const std::vector<mvBlock*>* argBlocks,
                                                      const mvArgList* argValues) {
    // Arguments are evaluated in the caller's frame; binding stops at the first that gives null.
    const size_t paramCount = m_paramSlots.size();
    ArgumentBuffer args(paramCount);
    if (argBlocks) {
        for (size_t i = 0; i < argBlocks->size() && i < paramCount; ++i) {
            mvVariant* value = evaluateChildFast((*argBlocks)[i]).take();
            if (!value)
                break;
            args.push(bindable(value));
        }
    } else if (argValues) {
        for (size_t i = 0; i < argValues->size() && i < paramCount; ++i)
            args.push(bindable((*argValues)[i]->addRef()));
    }

    mvScript* script = getScript();
    script->pushFrame();
    for (size_t i = 0; i < args.size(); ++i) {
        if (m_distinctParams)
            script->bindNewLocal(m_paramSlots[i], args[i]);
        else
            script->bindLocal(m_paramSlots[i], args[i]);
    }
}
