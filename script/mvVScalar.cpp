// Plain scalar values.
#include "script/mvVScalar.h"

#include <algorithm>
#include <limits>

#include "core/mvMathUtil.h"
#include "script/mvLimits.h"
#include "script/mvTextConv.h"
#include "script/mvValueFactory.h"
#include "script/mvValueMembers.h"

mvVariant* mvVBool::clone() { return makeVBool(m_value); }
std::string mvVBool::toText() const { return m_value ? "true" : "false"; }

mvVariant* mvVInt::clone() { return makeVInt(m_value); }
std::string mvVInt::toText() const { return intToText(m_value); }

mvVariant* mvVFloat::clone() { return makeVFloat(m_value); }
int32_t mvVFloat::toInt() const { return saturateToInt(m_value); }
std::string mvVFloat::toText() const { return floatToText(m_value); }

mvVariant* mvVString::clone() {
    // Charged, not refused: the copy is needed whole, and a halt ends the statement after it.
    evaluationWork(m_value.size());
    return makeVString(m_value);
}
void mvVString::doAssignFrom(const mvVariant& other) {
    // A text is charged before it is copied: once evaluation is halted (a signal) the target
    // stays as it was and the run ends after this statement.
    if (other.typeId() == VT_STRING && !evaluationWork(other.textLength()))
        return;
    m_value = other.toText();
}

bool mvVString::toBool() const { return textToBool(m_value); }
int32_t mvVString::toInt() const { return textToInt(m_value); }
float mvVString::toFloat() const { return textToFloat(m_value); }

namespace {

// In the order of StringMember.
const mvValueMember STRING_MEMBERS[] = {
    {"length", "none", "The number of bytes."},
    {"empty", "none", "True for the empty string."},
    {"clear", "none",
     "Empties the string in place: every variable that holds this value sees it empty. Gives no value."},
};
enum StringMember { LENGTH, EMPTY, CLEAR };

} // namespace

std::span<const mvValueMember> stringMembers() { return STRING_MEMBERS; }

mvVariant* mvVString::callMethod(const std::string& name, mvBlock*, const mvArgList&) {
    switch (findValueMember(STRING_MEMBERS, name)) {
    case LENGTH:
        return makeVInt(static_cast<int32_t>(std::min<size_t>(m_value.size(), std::numeric_limits<int32_t>::max())));
    case EMPTY:
        return makeVBool(m_value.empty());
    case CLEAR:
        clear();
        return nullptr;
    default:
        return nullptr;
    }
}
