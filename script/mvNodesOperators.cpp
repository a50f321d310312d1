// The value operators.
#include "script/mvNodesOperators.h"

#include "script/mvRef.h"
#include "script/mvValueFactory.h"

namespace {

// Both operand values, the left one first (the right one first for "+" and "-"). Empty when an
// operand node is missing; a null value leaves its side empty.
struct Operands {
    mvRef left;
    mvRef right;
    bool complete() const { return left && right; }
};

Operands evaluateOperands(mvBlock* left, mvBlock* right, bool rightFirst = false) {
    Operands operands;
    if (!left || !right)
        return operands;
    if (rightFirst) {
        operands.right = evaluateRef(right);
        operands.left = evaluateRef(left);
    } else {
        operands.left = evaluateRef(left);
        operands.right = evaluateRef(right);
    }
    return operands;
}

bool isFloat(const mvRef& value) { return value->typeId() == VT_FLOAT; }

// Ordering of two values by the left one's kind: -1, 0 or 1, and 2 for unordered (a NaN).
constexpr int unordered = 2;

template <typename T> int threeWay(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }

int compareValues(const mvVariant& left, const mvVariant& right, bool equality) {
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

template <typename Test>
mvVariant* compareOperands(mvBlock* left, mvBlock* right, bool equality, Test test) {
    Operands operands = evaluateOperands(left, right);
    if (!operands.complete())
        return nullptr;
    return makeVBool(test(compareValues(*operands.left.get(), *operands.right.get(), equality)));
}

template <typename Combine> mvVariant* intOperands(mvBlock* left, mvBlock* right, Combine combine) {
    Operands operands = evaluateOperands(left, right);
    if (!operands.complete())
        return nullptr;
    return makeVInt(combine(operands.left->toInt(), operands.right->toInt()));
}

// The divisor test of "/" and "%" by the left kind: a float zero (either sign), or an int 0.
bool isZeroDivisor(const mvRef& left, const mvRef& right) {
    return isFloat(left) ? right->toFloat() == 0.0f : right->toInt() == 0;
}

} // namespace

mvVariant* mvBAdd::evaluate() {
    if (!m_right)
        return nullptr;
    if (!m_left)
        return evaluateChild(m_right);
    Operands operands = evaluateOperands(m_left, m_right, true);
    if (!operands.complete())
        return nullptr;
    const mvRef& l = operands.left;
    const mvRef& r = operands.right;
    switch (l->typeId()) {
    case VT_FLOAT:
        return makeVFloat(l->toFloat() + r->toFloat());
    case VT_STRING:
        return makeVString(l->toText() + r->toText());
    default:
        return makeVInt(intAdd(l->toInt(), r->toInt()));
    }
}

mvVariant* mvBSubtract::evaluate() {
    if (!m_right)
        return nullptr;
    if (!m_left) {
        mvRef value = evaluateRef(m_right);
        if (!value)
            return nullptr;
        if (isFloat(value))
            return makeVFloat(-value->toFloat());
        return makeVInt(intNegate(value->toInt()));
    }
    Operands operands = evaluateOperands(m_left, m_right, true);
    if (!operands.complete())
        return nullptr;
    if (isFloat(operands.left))
        return makeVFloat(operands.left->toFloat() - operands.right->toFloat());
    return makeVInt(intSubtract(operands.left->toInt(), operands.right->toInt()));
}

mvVariant* mvBMultiply::evaluate() {
    Operands operands = evaluateOperands(m_left, m_right);
    if (!operands.complete())
        return nullptr;
    if (isFloat(operands.left))
        return makeVFloat(operands.left->toFloat() * operands.right->toFloat());
    return makeVInt(intMultiply(operands.left->toInt(), operands.right->toInt()));
}

mvVariant* mvBDivide::evaluate() {
    Operands operands = evaluateOperands(m_left, m_right);
    if (!operands.complete())
        return nullptr;
    if (isZeroDivisor(operands.left, operands.right)) {
        reportScriptError(this, "Division by zero");
        return nullptr;
    }
    if (isFloat(operands.left))
        return makeVFloat(operands.left->toFloat() / operands.right->toFloat());
    return makeVInt(intDivide(operands.left->toInt(), operands.right->toInt()));
}

mvVariant* mvBRemainder::evaluate() {
    Operands operands = evaluateOperands(m_left, m_right);
    if (!operands.complete())
        return nullptr;
    if (isZeroDivisor(operands.left, operands.right)) {
        reportScriptError(this, "Division by zero");
        return nullptr;
    }
    if (isFloat(operands.left))
        return makeVFloat(floatRemainder(operands.left->toFloat(), operands.right->toFloat()));
    return makeVInt(intRemainder(operands.left->toInt(), operands.right->toInt()));
}

mvVariant* mvBNot::evaluate() {
    mvRef value = evaluateRef(m_right);
    return value ? makeVBool(!value->toBool()) : nullptr;
}

mvVariant* mvBBinNot::evaluate() {
    mvRef value = evaluateRef(m_right);
    return value ? makeVInt(~value->toInt()) : nullptr;
}

mvVariant* mvBAnd::evaluate() {
    if (!m_left || !m_right)
        return nullptr;
    mvRef left = evaluateRef(m_left);
    if (!left || !left->toBool())
        return left.take();
    return evaluateChild(m_right);
}

mvVariant* mvBOr::evaluate() {
    if (!m_left || !m_right)
        return nullptr;
    mvRef left = evaluateRef(m_left);
    if (!left || left->toBool())
        return left.take();
    return evaluateChild(m_right);
}

mvVariant* mvBXor::evaluate() {
    Operands operands = evaluateOperands(m_left, m_right);
    if (!operands.complete())
        return nullptr;
    return makeVBool(operands.left->toBool() != operands.right->toBool());
}

mvVariant* mvBDefaultValue::evaluate() {
    if (!m_left || !m_right)
        return nullptr;
    if (mvVariant* left = evaluateChild(m_left))
        return left;
    return evaluateChild(m_right);
}

mvVariant* mvBBinAnd::evaluate() {
    return intOperands(m_left, m_right, [](int32_t a, int32_t b) { return a & b; });
}

mvVariant* mvBBinXor::evaluate() {
    return intOperands(m_left, m_right, [](int32_t a, int32_t b) { return a ^ b; });
}

mvVariant* mvBBinOr::evaluate() {
    return intOperands(m_left, m_right, [](int32_t a, int32_t b) { return a | b; });
}

mvVariant* mvBShiftLeft::evaluate() { return intOperands(m_left, m_right, intShiftLeft); }

mvVariant* mvBShiftRight::evaluate() { return intOperands(m_left, m_right, intShiftRight); }

mvVariant* mvBLower::evaluate() {
    return compareOperands(m_left, m_right, false, [](int c) { return c == -1; });
}

mvVariant* mvBLowerEqual::evaluate() {
    return compareOperands(m_left, m_right, false, [](int c) { return c == -1 || c == 0; });
}

mvVariant* mvBGreater::evaluate() {
    return compareOperands(m_left, m_right, false, [](int c) { return c == 1; });
}

mvVariant* mvBGreaterEqual::evaluate() {
    return compareOperands(m_left, m_right, false, [](int c) { return c == 1 || c == 0; });
}

mvVariant* mvBEqual::evaluate() {
    return compareOperands(m_left, m_right, true, [](int c) { return c == 0; });
}

mvVariant* mvBNotEqual::evaluate() {
    return compareOperands(m_left, m_right, true, [](int c) { return c != 0; });
}
