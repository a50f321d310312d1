// Call nodes.
#include "script/mvNodesCalls.h"

#include "script/mvFastValue.h"
#include "script/mvFunction.h"
#include "script/mvLimits.h"
#include "script/mvNodesValues.h"
#include "script/mvScript.h"

// Calls functions through nodes that own their argument nodes and delete them here. A call by name
// looks up a script function and passes it the unevaluated nodes; the other two evaluate the
// arguments, check their count against the signature, call a stored function and release the
// values.
mvBFuncCall::~mvBFuncCall() {
    for (mvBlock* arg : m_args)
        deleteNode(arg);
}

bool mvBFuncCall::isConstant() const { return m_pure && m_constantArgs; }

void mvBFuncCall::addArg(mvBlock* arg) {
    arg->setParent(this);
    m_args.push_back(arg);
    // One argument that is not constant clears this for good.
    m_constantArgs = m_constantArgs && arg->isConstant();
}

mvVariant* mvBFuncCallStr::evaluate() { return evaluateFast().take(); }

mvFastValue mvBFuncCallStr::evaluateFast() {
    // Looked up again whenever the script's functions changed: a function defined later in the
    // text, or redefined, is found.
    mvScript* script = getScript();
    // A failed lookup is cached too, so the name is searched again only after the version changes.
    if (m_functionsVersion != script->functionsVersion()) {
        m_function = script->findFunction(m_name);
        m_functionsVersion = script->functionsVersion();
    }
    mvFunction* function = m_function;
    if (!function) {
        reportScriptError(this, "Undefined function: " + m_name);
        return {};
    }
    return function->callFromScript(m_args);
}

mvVariant* mvBFuncCallPtr::evaluate() {
    mvArgList args = evaluateArgs(m_args);
    // The arguments are evaluated, and later released, even when their count is refused.
    mvVariant* result = m_signature.accepts(args.size()) ? m_function(this, args) : nullptr;
    releaseArgs(args);
    return result;
}

mvVariant* mvBFuncCallExternal::evaluate() {
    mvArgList values;
    values.reserve(m_args.size());
    bool complete = true;
    for (mvBlock* arg : m_args) {
        mvVariant* value = evaluateChild(arg);
        // A missing value prevents the call, but the remaining arguments are still evaluated.
        complete = complete && value;
        values.push_back(value);
    }
    mvVariant* result =
        complete && m_signature.accepts(values.size())
            ? m_function(static_cast<int32_t>(values.size()), values.data())
            : nullptr;
    for (mvVariant* value : values)
        if (value)
            value->release();
    return result;
}
