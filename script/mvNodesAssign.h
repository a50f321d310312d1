// The 19 operators that change a value: "=" hands a value to its target node; the compound
// assignments, "?=" and the step and toggle operators change the value object the target
// yields, which is how they reach variables, array elements and engine fields. None of them is
// ever folded, and a read-only value (a literal, a constant) is never changed.
#pragma once

#include "script/mvFastValue.h"
#include "script/mvOperators.h"

// Precedence 14, grouping from the right.
class mvBAssignOperator : public mvBOperator {
public:
    using mvBOperator::mvBOperator;
    bool isConstant() const override { return false; }
    int precedence() const override { return 14; }
    bool isRightAssociative() const override { return true; }
};

// Precedence 2: postfix with a left operand ($i++), prefix with a right one (++$i).
class mvBStepOperator : public mvBOperator {
public:
    using mvBOperator::mvBOperator;
    bool isConstant() const override { return false; }
    int precedence() const override { return 2; }
};

// The compound assignments: the result is the target value object itself.
#define MV_CHANGE_OPERATOR(Name, Base)                                                             \
    class Name final : public Base {                                                               \
    public:                                                                                        \
        using Base::Base;                                                                          \
        mvVariant* evaluate() override;                                                            \
    };

// Operators whose result may be a fresh scalar: they compute in evaluateFast.
#define MV_FAST_CHANGE_OPERATOR(Name, Base)                                                        \
    class Name final : public Base {                                                               \
    public:                                                                                        \
        using Base::Base;                                                                          \
        mvVariant* evaluate() override { return evaluateFast().take(); }                           \
        mvFastValue evaluateFast() override;                                                       \
    };

MV_FAST_CHANGE_OPERATOR(mvBAssign, mvBAssignOperator)
MV_CHANGE_OPERATOR(mvBAssignAdd, mvBAssignOperator)
MV_CHANGE_OPERATOR(mvBAssignSubtract, mvBAssignOperator)
MV_CHANGE_OPERATOR(mvBAssignMultiply, mvBAssignOperator)
MV_CHANGE_OPERATOR(mvBAssignDivide, mvBAssignOperator)
MV_CHANGE_OPERATOR(mvBAssignRemainder, mvBAssignOperator)
MV_CHANGE_OPERATOR(mvBAssignAnd, mvBAssignOperator)
MV_CHANGE_OPERATOR(mvBAssignOr, mvBAssignOperator)
MV_CHANGE_OPERATOR(mvBAssignXor, mvBAssignOperator)
MV_CHANGE_OPERATOR(mvBAssignBinAnd, mvBAssignOperator)
MV_CHANGE_OPERATOR(mvBAssignBinOr, mvBAssignOperator)
MV_CHANGE_OPERATOR(mvBAssignBinXor, mvBAssignOperator)
MV_CHANGE_OPERATOR(mvBAssignShiftLeft, mvBAssignOperator)
MV_CHANGE_OPERATOR(mvBAssignShiftRight, mvBAssignOperator)
MV_FAST_CHANGE_OPERATOR(mvBAssignDefaultValue, mvBAssignOperator)
MV_FAST_CHANGE_OPERATOR(mvBIncrease, mvBStepOperator)
MV_FAST_CHANGE_OPERATOR(mvBDecrease, mvBStepOperator)
MV_FAST_CHANGE_OPERATOR(mvBAssignNot, mvBStepOperator)
MV_FAST_CHANGE_OPERATOR(mvBAssignBinNot, mvBStepOperator)

#undef MV_CHANGE_OPERATOR
#undef MV_FAST_CHANGE_OPERATOR
