// Call nodes: a builtin through its native function (mvBFuncCallPtr), a builtin in the external
// count-and-array form (mvBFuncCallExternal), or a script function looked up by name at each
// call (mvBFuncCallStr).
#pragma once

#include "script/mvBlock.h"
#include "script/mvBuiltins.h"

#include <string>
#include <vector>

class mvBFuncCall : public mvBlock {
public:
    mvBFuncCall(mvBlock* parent, bool pure) : mvBlock(parent), m_pure(pure) {}
    ~mvBFuncCall() override;
    // A pure call whose arguments are all constant is folded when parsed.
    bool isConstant() const override;
    void addArg(mvBlock* arg);

protected:
    std::vector<mvBlock*> m_args;
    bool m_pure;
    bool m_constantArgs = true;
};

class mvBFuncCallStr final : public mvBFuncCall {
public:
    mvBFuncCallStr(mvBlock* parent, const std::string& name)
        : mvBFuncCall(parent, false), m_name(name) {}
    // "Undefined function: <name>" when the script has no such function.
    mvVariant* evaluate() override;
    mvFastValue evaluateFast() override;

private:
    std::string m_name;
    // The last lookup, good while the script's functions version stays (0: none yet).
    mvFunction* m_function = nullptr;
    uint64_t m_functionsVersion = 0;
};

class mvBFuncCallPtr final : public mvBFuncCall {
public:
    explicit mvBFuncCallPtr(mvBlock* parent, const mvBuiltinEntry& builtin)
        : mvBFuncCall(parent, builtin.flags & BUILTIN_PURE), m_function(builtin.function),
          m_signature(builtin.signature) {}
    // Arguments that give null are left out of the list; a count the builtin does not declare
    // gives null without calling it.
    mvVariant* evaluate() override;

private:
    mvBuiltinFn m_function;
    mvBuiltinSignature m_signature;
};

class mvBFuncCallExternal final : public mvBFuncCall {
public:
    explicit mvBFuncCallExternal(mvBlock* parent, const mvBuiltinEntry& builtin)
        : mvBFuncCall(parent, builtin.flags & BUILTIN_PURE), m_function(builtin.external),
          m_signature(builtin.signature) {}
    // Not called at all when an argument gives null, or for a count it does not declare.
    mvVariant* evaluate() override;

private:
    mvExternalBuiltinFn m_function;
    mvBuiltinSignature m_signature;
};
