// The 22 operators that compute a new value from their operands. The left operand's kind
// decides the arithmetic (float, string for "+", otherwise int); a missing operand or a null
// operand value gives null without a message; "+" and "-" evaluate the right operand first.
// Each computes in evaluateFast, so a bool, int or float result needs no value object until a
// consumer asks evaluate() for one.
#pragma once

#include "script/mvFastValue.h"
#include "script/mvOperators.h"

#define MV_VALUE_OPERATOR(Name, Precedence)                                                        \
    class Name final : public mvBOperator {                                                        \
    public:                                                                                        \
        using mvBOperator::mvBOperator;                                                            \
        mvVariant* evaluate() override { return evaluateFast().take(); }                           \
        mvFastValue evaluateFast() override;                                                       \
        int precedence() const override { return Precedence; }                                    \
    };

MV_VALUE_OPERATOR(mvBDefaultValue, 1) // "?": the left value, or the right one when it is null
MV_VALUE_OPERATOR(mvBNot, 2)          // "!": right operand only
MV_VALUE_OPERATOR(mvBBinNot, 2)       // "~": right operand only
MV_VALUE_OPERATOR(mvBMultiply, 3)
MV_VALUE_OPERATOR(mvBDivide, 3)
MV_VALUE_OPERATOR(mvBRemainder, 3)
MV_VALUE_OPERATOR(mvBAdd, 4)      // prefix: the right value itself
MV_VALUE_OPERATOR(mvBSubtract, 4) // prefix: negation
MV_VALUE_OPERATOR(mvBShiftLeft, 5)
MV_VALUE_OPERATOR(mvBShiftRight, 5)
MV_VALUE_OPERATOR(mvBLower, 6)
MV_VALUE_OPERATOR(mvBLowerEqual, 6)
MV_VALUE_OPERATOR(mvBGreater, 6)
MV_VALUE_OPERATOR(mvBGreaterEqual, 6)
MV_VALUE_OPERATOR(mvBEqual, 7)
MV_VALUE_OPERATOR(mvBNotEqual, 7)
MV_VALUE_OPERATOR(mvBBinAnd, 8)
MV_VALUE_OPERATOR(mvBBinXor, 9)
MV_VALUE_OPERATOR(mvBBinOr, 10)
MV_VALUE_OPERATOR(mvBAnd, 11) // "&&": short-circuit, yields an operand itself
MV_VALUE_OPERATOR(mvBXor, 12) // "^^": bool
MV_VALUE_OPERATOR(mvBOr, 13)  // "||": short-circuit, yields an operand itself

#undef MV_VALUE_OPERATOR
