// Nodes that produce the values operators and statements work on, and the assignment targets:
// constants and array literals, $_, variables, members (obj.name, .name) and elements (a[k]).
#pragma once

#include "script/mvBlock.h"
#include "script/mvScript.h"
#include "script/mvVariant.h"

#include <string>
#include <vector>

// A literal, a predefined constant, a macro argument or a folded expression. Evaluation yields
// the held value itself; it cannot be an assignment target.
class mvBConst final : public mvBlock {
public:
    // Adopts value (may be null: the folded expression gave no value).
    mvBConst(mvBlock* parent, mvVariant* value);
    ~mvBConst() override;
    mvVariant* evaluate() override;
    mvFastValue evaluateFast() override;
    // Reports "Target not assignable".
    void assign(mvVariant* value) override;
    bool isConstant() const override;
    // The held value, borrowed (null: none).
    mvVariant* value() const { return m_value; }

private:
    mvVariant* m_value;
};

// [a, b, c]: a new array each evaluation; an element that gives null leaves its key missing.
class mvBConstArray final : public mvBlock {
public:
    using mvBlock::mvBlock;
    ~mvBConstArray() override;
    mvVariant* evaluate() override;
    bool isConstant() const override;
    void addElement(mvBlock* element);

private:
    std::vector<mvBlock*> m_elements;
    bool m_constant = true; // every element so far is constant
};

// $_: the top of the script's with-stack.
class mvBCurrent final : public mvBlock {
public:
    using mvBlock::mvBlock;
    mvVariant* evaluate() override;
    void assign(mvVariant* value) override;
};

// $name: the top frame, then the globals. The name's slot is resolved when the node is made.
class mvBVar : public mvBlock {
public:
    mvBVar(mvBlock* parent, const std::string& name) : mvBVar(parent, name, Scope::ANY) {}
    mvVariant* evaluate() override;
    mvFastValue evaluateFast() override;
    void assign(mvVariant* value) override;
    // A held scalar goes straight into a stored value of its kind.
    mvFastValue assignFast(mvFastValue value) override;

    // The variable's value object, borrowed, read without evaluating the node; null when the
    // variable does not exist (evaluating would report it).
    mvVariant* peek() const {
        mvScript* script = getScript();
        switch (m_scope) {
        case Scope::ANY:
            return script->findVariable(m_slot, m_global);
        case Scope::GLOBAL:
            return *m_global;
        default:
            return script->findLocal(m_slot);
        }
    }

protected:
    enum class Scope : uint8_t { ANY, GLOBAL, LOCAL };
    mvBVar(mvBlock* parent, const std::string& name, Scope scope);

private:
    // Reports "Undefined variable: <name>" when value is null; gives value.
    mvVariant* checkDefined(mvVariant* value) const;
    std::string m_name;
    int32_t m_slot;
    Scope m_scope;
    mvVariant* const* m_global; // the script's cell for the slot's global value
};

// global $name: the globals only.
class mvBVarGlobal final : public mvBVar {
public:
    mvBVarGlobal(mvBlock* parent, const std::string& name) : mvBVar(parent, name, Scope::GLOBAL) {}
};

// local $name: the top frame only.
class mvBVarLocal final : public mvBVar {
public:
    mvBVarLocal(mvBlock* parent, const std::string& name) : mvBVar(parent, name, Scope::LOCAL) {}
};

// object.name and object.name(args): a method call or property read on the object's value.
class mvBKey final : public mvBlock {
public:
    mvBKey(mvBlock* parent, const std::string& name);
    ~mvBKey() override;
    mvVariant* evaluate() override;
    void assign(mvVariant* value) override;
    bool isConstant() const override;
    void setObject(mvBlock* object);
    void addArg(mvBlock* arg);

private:
    std::string m_name;
    mvBlock* m_object = nullptr;
    std::vector<mvBlock*> m_args;
    bool m_constantArgs = true; // object and arguments, cached: a chain is asked without recursion
};

// .name and .name(args) on $_.
class mvBCurrentKey final : public mvBlock {
public:
    mvBCurrentKey(mvBlock* parent, const std::string& name);
    ~mvBCurrentKey() override;
    mvVariant* evaluate() override;
    void assign(mvVariant* value) override;
    void addArg(mvBlock* arg);

private:
    std::string m_name;
    std::vector<mvBlock*> m_args;
};

// array[key]; array[] (no key) appends when assigned.
class mvBIndex final : public mvBlock {
public:
    using mvBlock::mvBlock;
    ~mvBIndex() override;
    mvVariant* evaluate() override;
    void assign(mvVariant* value) override;
    bool isConstant() const override;
    void setKey(mvBlock* key);
    void setArray(mvBlock* array);

private:
    mvBlock* m_key = nullptr;
    mvBlock* m_array = nullptr;
    bool m_constantKey = false;   // cached: an element chain is asked without recursion
    bool m_constantArray = false;
};

// Operand nodes that an operator may read in place rather than evaluate: a constant, or a
// variable, whose evaluation has no effect but the report of an undefined variable.
enum class mvLeafKind : uint8_t { NONE, CONSTANT, VARIABLE };
mvLeafKind leafKindOf(const mvBlock* node);

// The value a leaf node gives, borrowed; null for NONE and for a leaf that gives no value (its
// evaluation gives null, after reporting an undefined variable).
inline mvVariant* peekLeaf(mvBlock* node, mvLeafKind kind) {
    switch (kind) {
    case mvLeafKind::CONSTANT:
        return static_cast<mvBConst*>(node)->value();
    case mvLeafKind::VARIABLE:
        return static_cast<mvBVar*>(node)->peek();
    default:
        return nullptr;
    }
}

// Evaluates the argument nodes in order; null results are left out.
mvArgList evaluateArgs(const std::vector<mvBlock*>& args);
void releaseArgs(mvArgList& args);
