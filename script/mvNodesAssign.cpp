// Assignment, compound assignments, "?=" and the step and toggle operators.
#include "script/mvNodesAssign.h"

#include "script/mvLimits.h"
#include "script/mvRef.h"
#include "script/mvValueFactory.h"

#include <functional>
#include <type_traits>

namespace {

// Carries out the operators that change a value. The compound forms go through compoundAssign,
// which evaluates both operands, tests the target's kind against a mask of kindBit values and then
// lets a small function change the target in place. The step and toggle operators share
// stepInPlace, which tells postfix from prefix by which operand is present. Plain assignment and
// the default-value form instead hand the new value to the target node through assignFast.
// Arithmetic follows the target's kind, so a compound form converts the source and leaves the
// target's kind as it was.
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
    // Both operands are evaluated before any check, so the source's side effects happen even when
    // the assignment is then refused.
    mvRef target = evaluateRef(left);
    mvFastValue source = evaluateChildFast(right);
    // Without a source value the target comes back unchanged and nothing is reported here; without
    // a target the result is null.
    if (!target || !source)
        return target.take();
    // The kind is tested before the read-only state, so a read-only value of an unsupported kind
    // gets the operator's own message.
    if (!(kinds & kindBit(target->typeId())))
        reportScriptError(node, message);
    else if (target->isReadOnly())
        reportScriptError(node, "Target not assignable");
    else
        apply(*target.get(), source);
    // The target is returned after a reported error too, so an enclosing expression goes on with
    // its unchanged value.
    return target.take();
}

// "/=" and "%=": the target's content is read first; a zero divisor reports and changes nothing.
template <typename IntOp, typename FloatOp>
void divideInPlace(const mvBlock* node, mvVariant& target, const mvFastValue& source,
                   IntOp intOp, FloatOp floatOp) {
    if (target.typeId() == VT_FLOAT) {
        const float dividend = target.toFloat();
        const float divisor = source.toFloat();
        // Negative zero compares equal to 0.0f and is refused as well.
        if (divisor == 0.0f)
            reportScriptError(node, "Division by zero");
        else
            target.setFloat(floatOp(dividend, divisor));
    } else {
        const int32_t dividend = target.toInt();
        const int32_t divisor = source.toInt();
        // The test is on the converted divisor, since that is the number intOp would divide by.
        if (divisor == 0)
            reportScriptError(node, "Division by zero");
        else
            target.setInt(intOp(dividend, divisor));
    }
}

// The target's content is read before the source is converted: converting a macro runs script
// code that may change the target.
template <typename IntOp>
void intInPlace(mvVariant& target, const mvFastValue& source, IntOp intOp) {
    const int32_t value = target.toInt();
    target.setInt(intOp(value, source.toInt()));
}

template <typename FloatOp>
void floatInPlace(mvVariant& target, const mvFastValue& source, FloatOp floatOp) {
    // Same order as in intInPlace: the old content is fixed before the source's conversion can run
    // script code.
    const float value = target.toFloat();
    target.setFloat(floatOp(value, source.toFloat()));
}

// The two overloads let the type of the old content choose between a bool and an int result.
mvFastValue freshValue(bool value) { return mvFastValue::ofBool(value); }
mvFastValue freshValue(int32_t value) { return mvFastValue::ofInt(value); }

// The step and toggle operators on values of Plain's kind (mvVInt, or mvVBool for "!!");
// `change` maps the old content to the new one. Postfix: a fresh value holding the old content
// (int, or bool for "!!"). Prefix: the operand value itself after the change. Only a value of
// the kind changes. A plain value is read and changed directly: its conversions run nothing;
// a postfix operand that is a leaf holding one is not even evaluated.
template <typename Plain, typename Change>
mvFastValue stepInPlace(mvBlock* left, mvLeafKind leftLeaf, mvBlock* right, Change change) {
    constexpr bool toggle = std::is_same_v<Plain, mvVBool>;
    constexpr mvValueType kind = toggle ? VT_BOOL : VT_INT;
    auto changeValue = [&change](mvVariant& value) {
        // The cast to Plain is valid only when plainKind matches; any other value goes through its
        // own conversion and setter.
        if (value.plainKind() == kind) {
            auto& plain = static_cast<Plain&>(value);
            plain.setValue(change(plain.value()));
        } else if constexpr (toggle) {
            value.setBool(change(value.toBool()));
        } else {
            value.setInt(change(value.toInt()));
        }
    };
    if (left) {
        // This shortcut needs a leaf that already holds a plain value of the right kind;
        // everything else falls through to evaluateRef.
        if (mvVariant* leaf = peekLeaf(left, leftLeaf); leaf && leaf->plainKind() == kind) {
            // The old content must be copied before the change, as the result is built from it:
            // with 5 in $i, $i++ yields 5 and leaves 6.
            const auto old = static_cast<Plain*>(leaf)->value();
            changeValue(*leaf);
            return freshValue(old);
        }
        mvRef value = evaluateRef(left);
        if (!value)
            return {};
        // Same direct path for an operand that had to be evaluated first.
        if (value->plainKind() == kind) {
            const auto old = static_cast<Plain&>(*value.get()).value();
            changeValue(*value.get());
            return freshValue(old);
        }
        const bool oldBool = value->toBool();
        // Only the conversion the operator's result needs is made, because converting a macro runs
        // script code. The 0 is a filler that a toggle never returns.
        const int32_t oldInt = toggle ? 0 : value->toInt();
        // A value of another kind stays as it is, yet the postfix result is still its converted
        // content: $s++ on a text yields the text's int value and leaves the text alone.
        if (value->typeId() == kind)
            changeValue(*value.get());
        return toggle ? freshValue(oldBool) : freshValue(oldInt);
    }
    mvRef value = evaluateRef(right);
    if (value && value->typeId() == kind)
        changeValue(*value.get());
    // Prefix hands on the operand object itself: with 5 in $i, ++$i yields that same value, now 6.
    return mvFastValue(value.take());
}

} // namespace

mvFastValue mvBAssign::evaluateFast() {
    if (!m_left || !m_right)
        return {};
    // The source is evaluated before the target node is asked to do anything, the reverse of the
    // compound forms. If it yields no value, the target is not assigned.
    mvFastValue value = evaluateChildFast(m_right);
    if (!value)
        return {};
    return m_left->assignFast(std::move(value));
}

mvFastValue mvBAssignDefaultValue::evaluateFast() {
    if (!m_left || !m_right)
        return {};
    // This tests whether a value is present, not whether it is true, so an existing false or 0 is
    // kept. The right side is evaluated only when the left yields nothing.
    if (mvFastValue current = evaluateChildFast(m_left))
        return current;
    mvFastValue value = evaluateChildFast(m_right);
    if (!value)
        return {};
    return m_left->assignFast(std::move(value));
}

mvVariant* mvBAssignAdd::evaluate() {
    return compoundAssign(this, m_left, m_right, numberKinds | kindBit(VT_STRING),
                          "Operator += undefined for this type",
                          [this](mvVariant& target, const mvFastValue& source) {
                              // compoundAssign has already refused other kinds, so the default
                              // branch sees only ints.
                              switch (target.typeId()) {
                              case VT_FLOAT:
                                  floatInPlace(target, source, std::plus<float>());
                                  break;
                              case VT_STRING: {
                                  // The text is converted once into a copy, before the target's
                                  // length is read. Any script code the conversion runs is thus
                                  // finished, and $s += $s with "ab" appends from the copy to give
                                  // "abab".
                                  const std::string text = source.toText();
                                  // The limit applies to the joined length, the work only to the
                                  // added part: 3 characters plus 4 check 7 and count 4. If either
                                  // call returns false, the target keeps its text.
                                  if (checkStringLength(this, target.textLength() + text.size()) &&
                                      evaluationWork(text.size()))
                                      target.appendText(text);
                                  break;
                              }
                              default:
                                  intInPlace(target, source, intAdd);
                              }
                          });
}

mvVariant* mvBAssignSubtract::evaluate() {
    return compoundAssign(this, m_left, m_right, numberKinds, "Operator -= undefined for this type",
                          [](mvVariant& target, const mvFastValue& source) {
                              // The target's kind alone picks the arithmetic, so an int target
                              // stays an int even with a float source.
                              if (target.typeId() == VT_FLOAT)
                                  floatInPlace(target, source, std::minus<float>());
                              else
                                  intInPlace(target, source, intSubtract);
                          });
}

mvVariant* mvBAssignMultiply::evaluate() {
    return compoundAssign(this, m_left, m_right, numberKinds, "Operator *= undefined for this type",
                          [](mvVariant& target, const mvFastValue& source) {
                              if (target.typeId() == VT_FLOAT)
                                  floatInPlace(target, source, std::multiplies<float>());
                              else
                                  intInPlace(target, source, intMultiply);
                          });
}

mvVariant* mvBAssignDivide::evaluate() {
    return compoundAssign(this, m_left, m_right, numberKinds, "Operator /= undefined for this type",
                          [this](mvVariant& target, const mvFastValue& source) {
                              // divideInPlace calls these functions only with a divisor other than
                              // zero.
                              divideInPlace(this, target, source, intDivide,
                                            [](float a, float b) { return a / b; });
                          });
}

mvVariant* mvBAssignRemainder::evaluate() {
    return compoundAssign(this, m_left, m_right, numberKinds, "Operator %= undefined for this type",
                          [this](mvVariant& target, const mvFastValue& source) {
                              divideInPlace(this, target, source, intRemainder, floatRemainder);
                          });
}

mvVariant* mvBAssignAnd::evaluate() {
    return compoundAssign(this, m_left, m_right, boolKind, "Operator &&= undefined for this type",
                          [](mvVariant& target, const mvFastValue& source) {
                              // The source has already been evaluated by compoundAssign; a false
                              // target only skips its conversion to bool. The target is written
                              // only when true turns to false.
                              if (target.toBool() && !source.toBool())
                                  target.setBool(false);
                          });
}

mvVariant* mvBAssignOr::evaluate() {
    return compoundAssign(this, m_left, m_right, boolKind, "Operator ||= undefined for this type",
                          [](mvVariant& target, const mvFastValue& source) {
                              // Mirror of the form above: a true target skips the conversion, and
                              // the only write turns false into true.
                              if (!target.toBool() && source.toBool())
                                  target.setBool(true);
                          });
}

mvVariant* mvBAssignXor::evaluate() {
    return compoundAssign(this, m_left, m_right, boolKind, "Operator ^^= undefined for this type",
                          [](mvVariant& target, const mvFastValue& source) {
                              // Here the source is converted first, so the target is read after
                              // any script code that conversion runs. A false source writes
                              // nothing.
                              if (source.toBool())
                                  target.setBool(!target.toBool());
                          });
}

mvVariant* mvBAssignBinAnd::evaluate() {
    return compoundAssign(this, m_left, m_right, intKind, "Operator &= undefined for this type",
                          [](mvVariant& target, const mvFastValue& source) {
                              // 6 &= 3 leaves 2.
                              intInPlace(target, source, [](int32_t a, int32_t b) { return a & b; });
                          });
}

mvVariant* mvBAssignBinOr::evaluate() {
    return compoundAssign(this, m_left, m_right, intKind, "Operator |= undefined for this type",
                          [](mvVariant& target, const mvFastValue& source) {
                              // 6 |= 3 leaves 7.
                              intInPlace(target, source, [](int32_t a, int32_t b) { return a | b; });
                          });
}

mvVariant* mvBAssignBinXor::evaluate() {
    return compoundAssign(this, m_left, m_right, intKind, "Operator ^= undefined for this type",
                          [](mvVariant& target, const mvFastValue& source) {
                              // 6 ^= 3 leaves 5.
                              intInPlace(target, source, [](int32_t a, int32_t b) { return a ^ b; });
                          });
}

mvVariant* mvBAssignShiftLeft::evaluate() {
    return compoundAssign(this, m_left, m_right, intKind, "Operator <<= undefined for this type",
                          [](mvVariant& target, const mvFastValue& source) {
                              intInPlace(target, source, intShiftLeft);
                          });
}

mvVariant* mvBAssignShiftRight::evaluate() {
    return compoundAssign(this, m_left, m_right, intKind, "Operator >>= undefined for this type",
                          [](mvVariant& target, const mvFastValue& source) {
                              intInPlace(target, source, intShiftRight);
                          });
}

mvFastValue mvBIncrease::evaluateFast() {
    // Uses the same intAdd as +=, so both behave alike at the largest int.
    return stepInPlace<mvVInt>(m_left, m_leftLeaf, m_right, [](int32_t value) { return intAdd(value, 1); });
}

mvFastValue mvBDecrease::evaluateFast() {
    return stepInPlace<mvVInt>(m_left, m_leftLeaf, m_right,
                               [](int32_t value) { return intSubtract(value, 1); });
}

mvFastValue mvBAssignNot::evaluateFast() {
    return stepInPlace<mvVBool>(m_left, m_leftLeaf, m_right, [](bool value) { return !value; });
}

mvFastValue mvBAssignBinNot::evaluateFast() {
    // On 5 the value becomes -6; postfix yields 5, prefix the changed value.
    return stepInPlace<mvVInt>(m_left, m_leftLeaf, m_right, [](int32_t value) { return ~value; });
}
