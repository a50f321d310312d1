// Assignment, compound assignments, "?=" and the step and toggle operators.
#include "script/mvNodesAssign.h"

#include "script/mvRef.h"
#include "script/mvValueFactory.h"

namespace {

constexpr unsigned kindBit(mvValueType kind) { return 1u << kind; }
constexpr unsigned boolKind = kindBit(VT_BOOL);
constexpr unsigned intKind = kindBit(VT_INT);
constexpr unsigned numberKinds = kindBit(VT_INT) | kindBit(VT_FLOAT);

// Shared frame of the thirteen compound forms: target first, then source; a target kind outside
// `kinds` reports `message`; a read-only target reports "Target not assignable". The result is
// the target value itself, changed or not.
template <typename Apply>
mvVariant* compoundAssign(const mvBlock* node, mvBlock* left, mvBlock* right, unsigned kinds,
                          const char* message, Apply apply) {
    if (!left || !right)
        return nullptr;
    mvRef target = evaluateRef(left);
    mvRef source = evaluateRef(right);
    if (!target || !source)
        return target.take();
    if (!(kinds & kindBit(target->typeId())))
        reportScriptError(node, message);
    else if (target->isReadOnly())
        reportScriptError(node, "Target not assignable");
    else
        apply(*target.get(), *source.get());
    return target.take();
}

// "/=" and "%=": a zero divisor reports and changes nothing.
template <typename IntOp, typename FloatOp>
void divideInPlace(const mvBlock* node, mvVariant& target, const mvVariant& source, IntOp intOp,
                   FloatOp floatOp) {
    if (target.typeId() == VT_FLOAT) {
        const float divisor = source.toFloat();
        if (divisor == 0.0f)
            reportScriptError(node, "Division by zero");
        else
            target.setFloat(floatOp(target.toFloat(), divisor));
    } else {
        const int32_t divisor = source.toInt();
        if (divisor == 0)
            reportScriptError(node, "Division by zero");
        else
            target.setInt(intOp(target.toInt(), divisor));
    }
}

template <typename IntOp>
void intInPlace(mvVariant& target, const mvVariant& source, IntOp intOp) {
    target.setInt(intOp(target.toInt(), source.toInt()));
}

// The step and toggle operators. Postfix: a new value holding the old content (int, or bool for
// "!!"). Prefix: the operand value itself after the change. Only a value of `kind` changes.
template <typename Change>
mvVariant* stepInPlace(mvBlock* left, mvBlock* right, mvValueType kind, Change change) {
    if (left) {
        mvRef value = evaluateRef(left);
        if (!value)
            return nullptr;
        const bool oldBool = value->toBool();
        const int32_t oldInt = kind == VT_BOOL ? 0 : value->toInt();
        if (value->typeId() == kind)
            change(*value.get());
        return kind == VT_BOOL ? makeVBool(oldBool) : makeVInt(oldInt);
    }
    mvRef value = evaluateRef(right);
    if (value && value->typeId() == kind)
        change(*value.get());
    return value.take();
}

} // namespace

mvVariant* mvBAssign::evaluate() {
    if (!m_left || !m_right)
        return nullptr;
    mvVariant* value = evaluateChild(m_right);
    if (value)
        m_left->assign(value);
    return value;
}

mvVariant* mvBAssignDefaultValue::evaluate() {
    if (!m_left || !m_right)
        return nullptr;
    if (mvVariant* current = evaluateChild(m_left))
        return current;
    mvVariant* value = evaluateChild(m_right);
    if (value)
        m_left->assign(value);
    return value;
}

mvVariant* mvBAssignAdd::evaluate() {
    return compoundAssign(this, m_left, m_right, numberKinds | kindBit(VT_STRING),
                          "Operator += undefined for this type",
                          [](mvVariant& target, const mvVariant& source) {
                              switch (target.typeId()) {
                              case VT_FLOAT:
                                  target.setFloat(target.toFloat() + source.toFloat());
                                  break;
                              case VT_STRING:
                                  target.appendText(source.toText());
                                  break;
                              default:
                                  intInPlace(target, source, intAdd);
                              }
                          });
}

mvVariant* mvBAssignSubtract::evaluate() {
    return compoundAssign(this, m_left, m_right, numberKinds, "Operator -= undefined for this type",
                          [](mvVariant& target, const mvVariant& source) {
                              if (target.typeId() == VT_FLOAT)
                                  target.setFloat(target.toFloat() - source.toFloat());
                              else
                                  intInPlace(target, source, intSubtract);
                          });
}

mvVariant* mvBAssignMultiply::evaluate() {
    return compoundAssign(this, m_left, m_right, numberKinds, "Operator *= undefined for this type",
                          [](mvVariant& target, const mvVariant& source) {
                              if (target.typeId() == VT_FLOAT)
                                  target.setFloat(target.toFloat() * source.toFloat());
                              else
                                  intInPlace(target, source, intMultiply);
                          });
}

mvVariant* mvBAssignDivide::evaluate() {
    return compoundAssign(this, m_left, m_right, numberKinds, "Operator /= undefined for this type",
                          [this](mvVariant& target, const mvVariant& source) {
                              divideInPlace(this, target, source, intDivide,
                                            [](float a, float b) { return a / b; });
                          });
}

mvVariant* mvBAssignRemainder::evaluate() {
    return compoundAssign(this, m_left, m_right, numberKinds, "Operator %= undefined for this type",
                          [this](mvVariant& target, const mvVariant& source) {
                              divideInPlace(this, target, source, intRemainder, floatRemainder);
                          });
}

mvVariant* mvBAssignAnd::evaluate() {
    return compoundAssign(this, m_left, m_right, boolKind, "Operator &&= undefined for this type",
                          [](mvVariant& target, const mvVariant& source) {
                              if (target.toBool() && !source.toBool())
                                  target.setBool(false);
                          });
}

mvVariant* mvBAssignOr::evaluate() {
    return compoundAssign(this, m_left, m_right, boolKind, "Operator ||= undefined for this type",
                          [](mvVariant& target, const mvVariant& source) {
                              if (!target.toBool() && source.toBool())
                                  target.setBool(true);
                          });
}

mvVariant* mvBAssignXor::evaluate() {
    return compoundAssign(this, m_left, m_right, boolKind, "Operator ^^= undefined for this type",
                          [](mvVariant& target, const mvVariant& source) {
                              if (source.toBool())
                                  target.setBool(!target.toBool());
                          });
}

mvVariant* mvBAssignBinAnd::evaluate() {
    return compoundAssign(this, m_left, m_right, intKind, "Operator &= undefined for this type",
                          [](mvVariant& target, const mvVariant& source) {
                              intInPlace(target, source, [](int32_t a, int32_t b) { return a & b; });
                          });
}

mvVariant* mvBAssignBinOr::evaluate() {
    return compoundAssign(this, m_left, m_right, intKind, "Operator |= undefined for this type",
                          [](mvVariant& target, const mvVariant& source) {
                              intInPlace(target, source, [](int32_t a, int32_t b) { return a | b; });
                          });
}

mvVariant* mvBAssignBinXor::evaluate() {
    return compoundAssign(this, m_left, m_right, intKind, "Operator ^= undefined for this type",
                          [](mvVariant& target, const mvVariant& source) {
                              intInPlace(target, source, [](int32_t a, int32_t b) { return a ^ b; });
                          });
}

mvVariant* mvBAssignShiftLeft::evaluate() {
    return compoundAssign(this, m_left, m_right, intKind, "Operator <<= undefined for this type",
                          [](mvVariant& target, const mvVariant& source) {
                              intInPlace(target, source, intShiftLeft);
                          });
}

mvVariant* mvBAssignShiftRight::evaluate() {
    return compoundAssign(this, m_left, m_right, intKind, "Operator >>= undefined for this type",
                          [](mvVariant& target, const mvVariant& source) {
                              intInPlace(target, source, intShiftRight);
                          });
}

mvVariant* mvBIncrease::evaluate() {
    return stepInPlace(m_left, m_right, VT_INT,
                       [](mvVariant& value) { value.setInt(intAdd(value.toInt(), 1)); });
}

mvVariant* mvBDecrease::evaluate() {
    return stepInPlace(m_left, m_right, VT_INT,
                       [](mvVariant& value) { value.setInt(intSubtract(value.toInt(), 1)); });
}

mvVariant* mvBAssignNot::evaluate() {
    return stepInPlace(m_left, m_right, VT_BOOL,
                       [](mvVariant& value) { value.setBool(!value.toBool()); });
}

mvVariant* mvBAssignBinNot::evaluate() {
    return stepInPlace(m_left, m_right, VT_INT,
                       [](mvVariant& value) { value.setInt(~value.toInt()); });
}
