// The arguments of a member call with every macro read once: a macro argument, or a macro inside
// an array argument, is replaced by its value, so the member that gets the list runs no script
// code while it converts its arguments (see mvScriptObject::callMethod).
#pragma once

#include <vector>

#include "script/mvRef.h"
#include "script/mvVariant.h"

class mvSettledArgs {
public:
    // Whether any of args is a macro or an array holding one at any depth.
    static bool needed(const mvArgList& args);
    static bool needed(mvVariant* value);
    // A macro's value, read once (a value that is a macro again is read too; arrays settled);
    // a value of no kind when it gives none. Other values come back with one more reference.
    static mvVariant* settle(mvVariant* value);

    // Reads the macros of args, in argument order.
    explicit mvSettledArgs(const mvArgList& args);
    mvSettledArgs(const mvSettledArgs&) = delete;
    mvSettledArgs& operator=(const mvSettledArgs&) = delete;

    const mvArgList& list() const { return m_list; }

private:
    std::vector<mvRef> m_held;
    mvArgList m_list;
};
