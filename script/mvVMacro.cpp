// Macro values.
#include "script/mvVMacro.h"

#include "script/mvLanguageSeam.h"
#include "script/mvValueWalk.h"

namespace {

// Runs convert on the value the macro settles to now and releases it; fallback when it gives
// nothing.
template <typename T, typename Convert>
T convertValue(mvVariant* value, T fallback, Convert convert) {
    if (!value)
        return fallback;
    T result = convert(*value);
    value->release();
    return result;
}

} // namespace

mvVMacro::Expression::~Expression() {
    if (block)
        languageSeam().deleteBlock(block);
}

mvVMacro::mvVMacro(mvBlock* caller, const std::string& text, const mvArgList& args)
    : m_rights(mvNetworkGameScope::current()) {
    if (mvBlock* parsed = languageSeam().parseMacro(caller, text, args))
        m_expression = std::make_shared<Expression>(parsed);
}

mvVariant* mvVMacro::evaluate() const {
    // Keep the expression alive even if the evaluation reassigns or clears this macro.
    std::shared_ptr<Expression> expression = m_expression;
    if (!expression || expression->evaluating)
        return nullptr;
    expression->evaluating = true;
    const mvGameRightsScope rights(m_rights);
    mvVariant* value = languageSeam().evaluateMacro(expression->block);
    expression->evaluating = false;
    return value;
}

bool mvVMacro::toBool() const {
    return convertValue(mvValueWalk::settledValue(*this), false,
                        [](const mvVariant& v) { return v.toBool(); });
}

int32_t mvVMacro::toInt() const {
    return convertValue(mvValueWalk::settledValue(*this), int32_t(0),
                        [](const mvVariant& v) { return v.toInt(); });
}

float mvVMacro::toFloat() const {
    return convertValue(mvValueWalk::settledValue(*this), 0.0f,
                        [](const mvVariant& v) { return v.toFloat(); });
}

std::string mvVMacro::toText() const { return mvValueWalk::text(*this, mvValueWalk::TEXT); }

std::string mvVMacro::toSourceText() const {
    return mvValueWalk::text(*this, mvValueWalk::SOURCE_TEXT);
}

void mvVMacro::doAssignFrom(const mvVariant& other) {
    if (const auto* macro = dynamic_cast<const mvVMacro*>(&other)) {
        m_expression = macro->m_expression;
        // A game's macro keeps its rights in the variable it is assigned to.
        if (macro->m_rights) m_rights = macro->m_rights;
    }
}
