// Macro values: an expression parsed from text, evaluated anew at every read. Once the script
// the text was parsed into is gone, the language's expression gives null (see mvLanguage.cpp).
#pragma once

#include <memory>
#include <utility>

#include "script/mvVariant.h"

class mvVMacro final : public mvVariant {
public:
    // Parses text as one expression under caller, with $0..$9 bound to args (shared, not copied).
    mvVMacro(mvBlock* caller, const std::string& text, const mvArgList& args);

    // A macro's clone is the macro itself with one more reference.
    mvVariant* clone() override { return addRef(); }
    mvValueType typeId() const override { return VT_MACRO; }
    bool toBool() const override;
    int32_t toInt() const override;
    float toFloat() const override;
    std::string toText() const override;
    std::string toSourceText() const override;
    bool isConstant() const override { return false; }

    // The expression's value now, as a new reference, or null.
    mvVariant* valueNow() const { return evaluate(); }
    // A new macro of the same expression: assigning to the one leaves the other as it is.
    mvVariant* separateCopy() const { return new mvVMacro(m_expression); }

protected:
    // Deletes the expression.
    void doClear() override { m_expression.reset(); }
    // Assigning another macro takes over its expression, so the variable reads the new macro.
    void doAssignFrom(const mvVariant& other) override;

private:
    struct Expression;
    explicit mvVMacro(std::shared_ptr<Expression> expression) : m_expression(std::move(expression)) {}

    // The parsed expression, shared by macros that took it over; deleted through the language.
    // A read while the same expression is being evaluated (a macro that reads itself) gives no
    // value instead of recursing without end.
    struct Expression {
        mvBlock* block;
        bool evaluating = false;
        explicit Expression(mvBlock* parsed) : block(parsed) {}
        ~Expression();
        Expression(const Expression&) = delete;
        Expression& operator=(const Expression&) = delete;
    };

    // The expression's value as a new reference, or null.
    mvVariant* evaluate() const;

    std::shared_ptr<Expression> m_expression;
};
