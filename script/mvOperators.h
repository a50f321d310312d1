// Operator nodes: the common base mvBOperator, the operator table (token, precedence, grouping,
// class) and the 32-bit arithmetic the value and in-place operators share.
#pragma once

#include "script/mvBlock.h"
#include "script/mvFastValue.h"
#include "script/mvNodesValues.h"

#include <cmath>
#include <cstdint>
#include <string_view>

// The two operand values of a binary operator, for conversions only: a leaf operand may come
// as a held copy of its content (see evaluateOperands).
struct mvOperands {
    mvFastValue left;
    mvFastValue right;
    bool complete() const { return left && right; }
    // Both held ints: the int operators' common case.
    bool ints(int32_t& a, int32_t& b) const { return left.isHeldInt(a) && right.isHeldInt(b); }
};

class mvBOperator : public mvBlock {
public:
    explicit mvBOperator(mvBlock* parent) : mvBlock(parent) {}
    // Deletes the left operand, then the right one.
    ~mvBOperator() override;

    // True when every present operand is constant (an absent one counts as constant).
    bool isConstant() const override;
    // The operator takes ownership of its operands.
    void setLeft(mvBlock* left);
    void setRight(mvBlock* right);
    // The right operand (null: none), owned by the operator.
    const mvBlock* right() const { return m_right; }
    // 1 binds tightest, 14 loosest.
    virtual int precedence() const { return 0; }
    virtual bool isRightAssociative() const { return false; }

    // Both operand values, the left one first (the right one first when rightFirst). Empty
    // when an operand node is missing; a null value leaves its side empty. A leaf operand is
    // read in place when nothing can run between the read and the conversions: both operands
    // are leaves, or the leaf comes second and the first value is plain.
    mvOperands evaluateOperands(bool rightFirst = false);
    // Both operands as ints when both are leaves holding plain ints, read in place; the common
    // case of the int operators. Nothing is evaluated, so on false the caller evaluates as usual.
    MV_FAST_INLINE bool peekInts(int32_t& left, int32_t& right) const {
        if (m_leftLeaf == mvLeafKind::NONE || m_rightLeaf == mvLeafKind::NONE)
            return false;
        const mvVariant* a = peekLeaf(m_left, m_leftLeaf);
        const mvVariant* b = peekLeaf(m_right, m_rightLeaf);
        if (!a || !b || a->plainKind() != VT_INT || b->plainKind() != VT_INT)
            return false;
        left = static_cast<const mvVInt*>(a)->value();
        right = static_cast<const mvVInt*>(b)->value();
        return true;
    }

protected:
    mvBlock* m_left = nullptr;  // absent for a prefix use
    mvBlock* m_right = nullptr; // absent for a postfix use
    // Whether each operand can be read in place (peekLeaf).
    mvLeafKind m_leftLeaf = mvLeafKind::NONE;
    mvLeafKind m_rightLeaf = mvLeafKind::NONE;

private:
    // Both operands, both leaves, read in place when both give a value; reading them has no
    // effect, so their order does not matter.
    bool peekOperands(mvOperands& operands) const;
    // The second operand read in place when it is a leaf that gives a value and the first value
    // is plain, so nothing runs between this read and the conversions.
    MV_FAST_INLINE bool peekSecond(const mvFastValue& first, bool rightFirst,
                                   mvFastValue& second) const {
        const mvLeafKind leaf = rightFirst ? m_leftLeaf : m_rightLeaf;
        if (leaf == mvLeafKind::NONE || !first.isPlain())
            return false;
        mvVariant* value = peekLeaf(rightFirst ? m_left : m_right, leaf);
        if (!value)
            return false;
        second = mvFastValue::ofContent(value);
        return true;
    }

    // Kept up to date as operands are attached, so asking a long chain is not recursive.
    bool m_constantOperands = true;
};

// Index of the operator token `text` in the operator table, or -1.
int findOperatorToken(std::string_view text);
// A new operator node of the table entry `index`, without operands.
mvBOperator* createOperator(int index, mvBlock* parent);

// 32-bit two's complement arithmetic without undefined behaviour: sums, differences and
// products wrap; the quotient of INT32_MIN by -1 is INT32_MIN and its remainder 0 (the callers
// have rejected a zero divisor); shift counts use their low five bits.
inline int32_t intAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t intSubtract(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t intMultiply(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t intNegate(int32_t a) { return intSubtract(0, a); }
inline int32_t intDivide(int32_t a, int32_t b) { return b == -1 ? intNegate(a) : a / b; }
inline int32_t intRemainder(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }
inline int32_t intShiftLeft(int32_t a, int32_t count) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) << (count & 31));
}
inline int32_t intShiftRight(int32_t a, int32_t count) { return a >> (count & 31); }
// Floored remainder in double precision: its sign follows the divisor.
inline float floatRemainder(float a, float b) {
    const double x = a, y = b;
    return static_cast<float>(x - std::floor(x / y) * y);
}
