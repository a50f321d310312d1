// The value operators. Each evaluateFast takes the int shortcut when both operands are leaves
// holding plain ints, and otherwise combines the operand values in a separate function, so the
// frame that recurses into the operands stays small (a long operator chain recurses deeply).
#include "script/mvNodesOperators.h"

#include "script/mvLimits.h"
#include "script/mvValueFactory.h"

#include <type_traits>
#include <utility>

namespace {

// Computes the script's arithmetic, comparison, bitwise and logical operators. The two-operand
// helpers evaluate both sides into an mvOperands pair, convert them by the left value's kind and
// apply the int or float function handed to them; plain ints skip the conversion. A null or
// missing operand travels through as an empty mvFastValue, so conversions come after a check that
// the values are there. The short-circuit operators and the one-operand forms skip the pair and
// evaluate their children directly.
bool isFloat(const mvFastValue& value) { return value.typeId() == VT_FLOAT; }

// Both operands converted by `Convert`, the left one first: converting a macro runs script code
// that may change the other operand, so the order is fixed, never left to the compiler.
template <auto Convert> auto converted(const mvOperands& operands) {
    auto left = (operands.left.*Convert)();
    auto right = (operands.right.*Convert)();
    return std::pair(std::move(left), std::move(right));
}

// Ordering of two values by the left one's kind: -1, 0 or 1, and 2 for unordered (a NaN).
constexpr int unordered = 2;

// Needs nothing but "<", so it serves ints, floats and strings alike; 3 against 5 gives -1. A NaN
// would come out as 0, that is equal, which is why the float case tests for it first.
template <typename T> int threeWay(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }

// The right operand follows the left one's kind, so swapping them can change the answer: the
// string "10" against 9 compares as text and gives -1, because '1' sorts before '9', while the int
// 10 against "9" compares as ints. Both operands must be present.
int compareValues(const mvOperands& operands, bool equality) {
    switch (operands.left.typeId()) {
    case VT_FLOAT: {
        const auto [a, b] = converted<&mvFastValue::toFloat>(operands);
        if (std::isnan(a) || std::isnan(b))
            return unordered;
        return threeWay(a, b);
    }
    case VT_STRING: {
        // std::string compares bytes as unsigned, a proper prefix first.
        const auto [a, b] = converted<&mvFastValue::toText>(operands);
        return threeWay(a, b);
    }
    case VT_BOOL:
        // Equality with a bool on the left compares truth, and the 1 returned here means
        // "different", not "greater". Ordering falls through and compares as ints.
        if (equality) {
            const auto [a, b] = converted<&mvFastValue::toBool>(operands);
            return a == b ? 0 : 1;
        }
        [[fallthrough]];
    default: {
        const auto [a, b] = converted<&mvFastValue::toInt>(operands);
        return threeWay(a, b);
    }
    }
}

// `test` turns the -1, 0, 1 or 2 into the bool result. A null on either side gives null rather
// than false, for "!=" as well.
template <typename Test> mvFastValue compareOperands(mvBOperator& node, bool equality, Test test) {
    int32_t a, b;
    if (node.peekInts(a, b))
        return mvFastValue::ofBool(test(threeWay(a, b)));
    // Reached when the operands are not both int leaves. The computed values may still both be
    // ints, so the cheap path gets a second try before any conversion.
    const mvOperands operands = node.evaluateOperands();
    if (operands.ints(a, b))
        return mvFastValue::ofBool(test(threeWay(a, b)));
    if (!operands.complete())
        return {};
    return mvFastValue::ofBool(test(compareValues(operands, equality)));
}

// There is no float or string form here: whatever the left kind, both values become ints. 6 & 3
// gives 2.
template <typename Combine> mvFastValue intOperands(mvBOperator& node, Combine combine) {
    int32_t a, b;
    if (node.peekInts(a, b))
        return mvFastValue::ofInt(combine(a, b));
    const mvOperands operands = node.evaluateOperands();
    if (operands.ints(a, b))
        return mvFastValue::ofInt(combine(a, b));
    if (!operands.complete())
        return {};
    const auto [left, right] = converted<&mvFastValue::toInt>(operands);
    return mvFastValue::ofInt(combine(left, right));
}

// The arithmetic of "+", "-" and "*" by the left kind: float, string for "+", otherwise int.
template <typename IntOp, typename FloatOp>
mvFastValue arithmetic(const mvOperands& operands, IntOp intOp, FloatOp floatOp) {
    int32_t a, b;
    if (operands.ints(a, b))
        return mvFastValue::ofInt(intOp(a, b));
    if (!operands.complete())
        return {};
    // The left kind alone decides: 1.5 + 2 gives the float 3.5, while 2 + 1.5 converts the 1.5 to
    // an int and gives an int.
    if (isFloat(operands.left)) {
        const auto [left, right] = converted<&mvFastValue::toFloat>(operands);
        return mvFastValue::ofFloat(floatOp(left, right));
    }
    const auto [left, right] = converted<&mvFastValue::toInt>(operands);
    return mvFastValue::ofInt(intOp(left, right));
}

mvFastValue add(const mvBlock* node, const mvOperands& operands) {
    int32_t a, b;
    if (operands.ints(a, b))
        return mvFastValue::ofInt(intAdd(a, b));
    // Strings have to be caught before arithmetic(), which would turn them into ints. The checks
    // take the combined length, 5 for "ab" + "cde", and run before the append, so a refused text
    // is not built.
    if (operands.complete() && operands.left.typeId() == VT_STRING) {
        auto [left, right] = converted<&mvFastValue::toText>(operands);
        // A halt (a signal) found here makes no string: a loop that builds large texts ends at once.
        if (!checkStringLength(node, left.size() + right.size()) ||
            !evaluationWork(left.size() + right.size()))
            return {};
        return mvFastValue(makeVString(left.append(right)));
    }
    return arithmetic(operands, intAdd, [](float a, float b) { return a + b; });
}

// "/" and "%": each operand converted once by the left kind; a zero divisor (a float zero of
// either sign, or an int 0) reports "Division by zero" and gives null.
template <typename T, typename Op>
mvFastValue quotient(const mvBlock* node, T dividend, T divisor, Op op) {
    // The test sees the converted divisor, so under an int dividend a float divisor is judged by
    // what toInt makes of it. Integer division by zero is undefined in C++, so `op` must not be
    // reached with it.
    if (divisor == T(0)) {
        reportScriptError(node, "Division by zero");
        return {};
    }
    if constexpr (std::is_same_v<T, float>)
        return mvFastValue::ofFloat(op(dividend, divisor));
    else
        return mvFastValue::ofInt(op(dividend, divisor));
}

template <typename IntOp, typename FloatOp>
mvFastValue divide(const mvBlock* node, const mvOperands& operands, IntOp intOp,
                   FloatOp floatOp) {
    if (!operands.complete())
        return {};
    if (isFloat(operands.left)) {
        const auto [left, right] = converted<&mvFastValue::toFloat>(operands);
        return quotient(node, left, right, floatOp);
    }
    const auto [left, right] = converted<&mvFastValue::toInt>(operands);
    return quotient(node, left, right, intOp);
}

// A string or bool is negated as an int. Plain minus would overflow for INT32_MIN, hence
// intNegate.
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
    // Truth is compared, not the values: 2 ^^ 4 is false because both sides are true.
    const auto [left, right] = converted<&mvFastValue::toBool>(operands);
    return mvFastValue::ofBool(left != right);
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
    // A null operand stays null; it does not become true.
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
    // The left value itself is the result when it decides: 0 && x yields 0 without evaluating x,
    // and 3 && 7 yields 7. A null left ends here too.
    if (!left || !left.toBool())
        return left;
    return evaluateChildFast(m_right);
}

mvFastValue mvBOr::evaluateFast() {
    if (!m_left || !m_right)
        return {};
    mvFastValue left = evaluateChildFast(m_left);
    // A null left also ends the operator, so null || 5 is null; "?" is the one that falls back to
    // the right.
    if (!left || left.toBool())
        return left;
    return evaluateChildFast(m_right);
}

mvFastValue mvBXor::evaluateFast() { return logicalXor(evaluateOperands()); }

mvFastValue mvBDefaultValue::evaluateFast() {
    if (!m_left || !m_right)
        return {};
    // Tests for presence, not truth: 0 ? 5 keeps the 0.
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
    // Matches 1 exactly, because c > 0 would also accept the 2 of an unordered pair and make a NaN
    // greater.
    return compareOperands(*this, false, [](int c) { return c == 1; });
}

mvFastValue mvBGreaterEqual::evaluateFast() {
    return compareOperands(*this, false, [](int c) { return c == 1 || c == 0; });
}

mvFastValue mvBEqual::evaluateFast() {
    return compareOperands(*this, true, [](int c) { return c == 0; });
}

mvFastValue mvBNotEqual::evaluateFast() {
    // The unordered 2 passes here, so a NaN differs from every number and from itself.
    return compareOperands(*this, true, [](int c) { return c != 0; });
}
