// Macro values: an expression parsed from text, evaluated anew at every read. Once the script
// the text was parsed into is gone, the language's expression gives null (see mvLanguage.cpp).
// A macro made while code runs with a game script's rights, or copied into a game script's
// code, is read with that game's rights, whatever code reads it and whenever.
#pragma once

#include <memory>
#include <utility>

#include "script/mvGameSpace.h"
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
    // A new macro of the same expression, read with the rights of game: assigning to the one
    // leaves the other as it is.
    mvVariant* separateCopy(mvGameRights game) const { return new mvVMacro(m_expression, std::move(game)); }
    // The game whose rights its reads have (see m_rights).
    const mvGameRights& rights() const { return m_rights; }

protected:
    // Deletes the expression.
    void doClear() override { m_expression.reset(); }
    // Assigning another macro takes over its expression, so the variable reads the new macro.
    void doAssignFrom(const mvVariant& other) override;

private:
    struct Expression;
    mvVMacro(std::shared_ptr<Expression> expression, mvGameRights rights)
        : m_expression(std::move(expression)), m_rights(std::move(rights)) {}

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
    // The game whose rights its reads have; none: those of the code that reads it.
    mvGameRights m_rights;
};
