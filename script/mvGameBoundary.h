// The boundary between the player's scripts and game scripts (mvScript::isNetworkGame): a value
// that passes into a game script's code from anything but a game script (a player's script, or
// the engine) arrives as a copy that shares nothing with what it came from, nested arrays and
// macros included. Game code then never holds a value that a player's script holds, whatever it
// does to what it got. Values pass between scripts only through the language seam (calls of
// another script's functions and handlers, their arguments and results, reads and writes of
// another script's variables), which hands every one of them through here.
#pragma once

#include "script/mvVariant.h"

#include <vector>

class mvScript;

// value (adopted, may be null) as code of `to` receives it from code of `from` (null: the
// engine, or no script): a copy when it crosses into a game script, else value itself.
mvVariant* passValue(mvVariant* value, const mvScript* from, const mvScript* to);

// Argument values (borrowed) as the called code of `to` receives them from `from`: copies,
// held while this lives, when they cross into a game script, else the values themselves.
class mvPassedArgs {
public:
    mvPassedArgs(const mvArgList& args, const mvScript* from, const mvScript* to);
    ~mvPassedArgs();
    mvPassedArgs(const mvPassedArgs&) = delete;
    mvPassedArgs& operator=(const mvPassedArgs&) = delete;

    const mvArgList& list() const { return m_copies.empty() ? m_args : m_copies; }

private:
    const mvArgList& m_args;
    mvArgList m_copies;
};
