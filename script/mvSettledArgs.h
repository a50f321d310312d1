// The arguments of a member call with every macro read once: a macro argument, or a macro inside
// an array argument, is replaced by its value, so the member that gets the list runs no script
// code while it converts its arguments (see mvScriptObject::callMethod).
#pragma once

#include <vector>

#include "script/mvBoundedCopy.h"
#include "script/mvRef.h"
#include "script/mvVariant.h"

class mvSettledArgs {
public:
    // Whether any of args is a macro or an array holding one at any depth.
    static bool needed(const mvArgList& args);
    static bool needed(mvVariant* value);

    // Reads the macros of args, in argument order, in one copy (mvBoundedCopy::settle): an
    // argument that holds a macro becomes its settled copy, the others are kept as they are. An
    // argument whose copy gives no value (a macro without one, or a copy that passed its bounds,
    // reported at place) becomes a value of no kind.
    mvSettledArgs(const mvArgList& args, const mvBlock* place);
    mvSettledArgs(const mvSettledArgs&) = delete;
    mvSettledArgs& operator=(const mvSettledArgs&) = delete;

    const mvArgList& list() const { return m_list; }
    // value (borrowed) settled alone, as an argument of its own.
    static mvVariant* settle(mvVariant* value, const mvBlock* place);

private:
    static mvVariant* settle(mvVariant* value, mvBoundedCopy& copy);

    std::vector<mvRef> m_held;
    mvArgList m_list;
};
