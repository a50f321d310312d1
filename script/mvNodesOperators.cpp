// The value operators. Each evaluateFast takes the int shortcut when both operands are leaves
// holding plain ints, and otherwise combines the operand values in a separate function, so the
// frame that recurses into the operands stays small (a long operator chain recurses deeply).
#include "script/mvNodesOperators.h"

#include "script/mvLimits.h"
#include "script/mvValueFactory.h"

namespace {

bool isFloat(const mvFastValue& value) { return value.typeId() == VT_FLOAT; }

// Ordering of two values by the left one's kind: -1, 0 or 1, and 2 for unordered (a NaN).
constexpr int unordered = 2;

template <typename T> int threeWay(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }

int compareValues(const mvOperands& operands, bool equality) {
    const mvFastValue& left = operands.left;
    const mvFastValue& right = operands.right;
    switch (left.typeId()) {
    case VT_FLOAT: {
        const float a = left.toFloat(), b = right.toFloat();
        if (std::isnan(a) || std::isnan(b))
            return unordered;
        return threeWay(a, b);
    }
    case VT_STRING:
        // std::string compares bytes as unsigned, a proper prefix first.
        return threeWay(left.toText(), right.toText());
    case VT_BOOL:
        if (equality)
            return left.toBool() == right.toBool() ? 0 : 1;
        return threeWay(left.toInt(), right.toInt());
    default:
        return threeWay(left.toInt(), right.toInt());
    }
}

template <typename Test> mvFastValue compareOperands(mvBOperator& node, bool equality, Test test) {
    int32_t a, b;
    if (node.peekInts(a, b))
        return mvFastValue::ofBool(test(threeWay(a, b)));
    const mvOperands operands = node.evaluateOperands();
    if (operands.ints(a, b))
        return mvFastValue::ofBool(test(threeWay(a, b)));
    if (!operands.complete())
        return {};
    return mvFastValue::ofBool(test(compareValues(operands, equality)));
}

template <typename Combine> mvFastValue intOperands(mvBOperator& node, Combine combine) {
    int32_t a, b;
    if (node.peekInts(a, b))
        return mvFastValue::ofInt(combine(a, b));
    const mvOperands operands = node.evaluateOperands();
    if (operands.ints(a, b))
        return mvFastValue::ofInt(combine(a, b));
    if (!operands.complete())
        return {};
    return mvFastValue::ofInt(combine(operands.left.toInt(), operands.right.toInt()));
}

// The arithmetic of "+", "-" and "*" by the left kind: float, string for "+", otherwise int.
template <typename IntOp, typename FloatOp>
mvFastValue arithmetic(const mvOperands& operands, IntOp intOp, FloatOp floatOp) {
    int32_t a, b;
    if (operands.ints(a, b))
        return mvFastValue::ofInt(intOp(a, b));
    if (!operands.complete())
        return {};
    const mvFastValue& l = operands.left;
    const mvFastValue& r = operands.right;
    if (isFloat(l))
        return mvFastValue::ofFloat(floatOp(l.toFloat(), r.toFloat()));
    return mvFastValue::ofInt(intOp(l.toInt(), r.toInt()));
}

mvFastValue add(const mvBlock* node, const mvOperands& operands) {
    int32_t a, b;
    if (operands.ints(a, b))
        return mvFastValue::ofInt(intAdd(a, b));
    if (operands.complete() && operands.left.typeId() == VT_STRING) {
        std::string text = operands.left.toText();
        std::string right = operands.right.toText();
        if (!checkStringLength(node, text.size() + right.size()))
            return {};
        return mvFastValue(makeVString(text + right));
    }
    return arithmetic(operands, intAdd, [](float a, float b) { return a + b; });
}

// "/" and "%": the divisor test by the left kind (a float zero of either sign, or an int 0)
// reports "Division by zero" and gives null.
template <typename IntOp, typename FloatOp>
mvFastValue divide(const mvBlock* node, const mvOperands& operands, IntOp intOp,
                   FloatOp floatOp) {
    if (!operands.complete())
        return {};
    const mvFastValue& l = operands.left;
    const mvFastValue& r = operands.right;
    const bool zero = isFloat(l) ? r.toFloat() == 0.0f : r.toInt() == 0;
    if (zero) {
        reportScriptError(node, "Division by zero");
        return {};
    }
    if (isFloat(l))
        return mvFastValue::ofFloat(floatOp(l.toFloat(), r.toFloat()));
    return mvFastValue::ofInt(intOp(l.toInt(), r.toInt()));
}

mvFastValue negate(const mvFastValue& value) {
    if (!value)
        return {};
    if (isFloat(value))
        return mvFastValue::ofFloat(-value.toFloat());
    return mvFastValue::ofInt(intNegate(value.toInt()));
}

mvFastValue logicalXor(const mvOperands& operands) {
    if (!operands.complete())
        return {};
    return mvFastValue::ofBool(operands.left.toBool() != operands.right.toBool());
}

} // namespace

mvFastValue mvBAdd::evaluateFast() {
    if (!m_right)
        return {};
    if (!m_left)
        return evaluateChildFast(m_right);
    int32_t a, b;
    if (peekInts(a, b))
        return mvFastValue::ofInt(intAdd(a, b));
    return add(this, evaluateOperands(true));
}

mvFastValue mvBSubtract::evaluateFast() {
    if (!m_right)
        return {};
    if (!m_left)
        return negate(evaluateChildFast(m_right));
    int32_t a, b;
    if (peekInts(a, b))
        return mvFastValue::ofInt(intSubtract(a, b));
    return arithmetic(evaluateOperands(true), intSubtract, [](float a, float b) { return a - b; });
}

mvFastValue mvBMultiply::evaluateFast() {
    int32_t a, b;
    if (peekInts(a, b))
        return mvFastValue::ofInt(intMultiply(a, b));
    return arithmetic(evaluateOperands(), intMultiply, [](float a, float b) { return a * b; });
}

mvFastValue mvBDivide::evaluateFast() {
    return divide(this, evaluateOperands(), intDivide, [](float a, float b) { return a / b; });
}

mvFastValue mvBRemainder::evaluateFast() {
    return divide(this, evaluateOperands(), intRemainder, floatRemainder);
}

mvFastValue mvBNot::evaluateFast() {
    mvFastValue value = m_right ? evaluateChildFast(m_right) : mvFastValue();
    return value ? mvFastValue::ofBool(!value.toBool()) : mvFastValue();
}

mvFastValue mvBBinNot::evaluateFast() {
    mvFastValue value = m_right ? evaluateChildFast(m_right) : mvFastValue();
    return value ? mvFastValue::ofInt(~value.toInt()) : mvFastValue();
}

mvFastValue mvBAnd::evaluateFast() {
    if (!m_left || !m_right)
        return {};
    mvFastValue left = evaluateChildFast(m_left);
    if (!left || !left.toBool())
        return left;
    return evaluateChildFast(m_right);
}

mvFastValue mvBOr::evaluateFast() {
    if (!m_left || !m_right)
        return {};
    mvFastValue left = evaluateChildFast(m_left);
    if (!left || left.toBool())
        return left;
    return evaluateChildFast(m_right);
}

mvFastValue mvBXor::evaluateFast() { return logicalXor(evaluateOperands()); }

mvFastValue mvBDefaultValue::evaluateFast() {
    if (!m_left || !m_right)
        return {};
    if (mvFastValue left = evaluateChildFast(m_left))
        return left;
    return evaluateChildFast(m_right);
}

mvFastValue mvBBinAnd::evaluateFast() {
    return intOperands(*this, [](int32_t a, int32_t b) { return a & b; });
}

mvFastValue mvBBinXor::evaluateFast() {
    return intOperands(*this, [](int32_t a, int32_t b) { return a ^ b; });
}

mvFastValue mvBBinOr::evaluateFast() {
    return intOperands(*this, [](int32_t a, int32_t b) { return a | b; });
}

mvFastValue mvBShiftLeft::evaluateFast() { return intOperands(*this, intShiftLeft); }

mvFastValue mvBShiftRight::evaluateFast() { return intOperands(*this, intShiftRight); }

mvFastValue mvBLower::evaluateFast() {
    return compareOperands(*this, false, [](int c) { return c == -1; });
}

mvFastValue mvBLowerEqual::evaluateFast() {
    return compareOperands(*this, false, [](int c) { return c == -1 || c == 0; });
}

mvFastValue mvBGreater::evaluateFast() {
    return compareOperands(*this, false, [](int c) { return c == 1; });
}

mvFastValue mvBGreaterEqual::evaluateFast() {
    return compareOperands(*this, false, [](int c) { return c == 1 || c == 0; });
}

mvFastValue mvBEqual::evaluateFast() {
    return compareOperands(*this, true, [](int c) { return c == 0; });
}

mvFastValue mvBNotEqual::evaluateFast() {
    return compareOperands(*this, true, [](int c) { return c != 0; });
}
