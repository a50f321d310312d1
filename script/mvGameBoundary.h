// The boundary between the player's scripts and game scripts (mvScript::isNetworkGame): a value
// that passes into a game script's code from anything but a script of the same game (a player's
// script, the engine, or another game's script) arrives as a copy that shares nothing with what it came from, nested arrays and
// macros included. Game code then never holds a value that a player's script holds, whatever it
// does to what it got. Values pass between scripts only through the language seam (calls of
// another script's functions and handlers, their arguments and results, reads and writes of
// another script's variables), which hands every one of them through here.
#pragma once

#include "script/mvScript.h"
#include "script/mvVariant.h"

#include <memory>

// Whether a value passing from code of `from` (null: the engine, or no script) to code of `to`
// crosses into a game script from outside its game (the player's scripts, the engine, or
// another game's scripts).
inline bool crossesIntoGame(const mvScript* from, const mvScript* to) {
    return to && to->isNetworkGame() && !(from && from->gameSpace() == to->gameSpace());
}

// A new value that shares nothing with value (borrowed): nested arrays and macros are copied
// too, where clone keeps a macro shared. A macro's copy is read with the rights of game, the
// game it passes into.
mvVariant* separateCopy(mvVariant* value, mvGameSpace* game);

// value (adopted, may be null) as code of `to` receives it from code of `from`: a copy when it
// crosses into a game script, else value itself.
inline mvVariant* passValue(mvVariant* value, const mvScript* from, const mvScript* to) {
    if (!value || !crossesIntoGame(from, to)) return value;
    mvVariant* copy = separateCopy(value, to->gameSpace());
    value->release();
    return copy;
}

// Argument values (borrowed) as the called code of `to` receives them from `from`: copies,
// held while this lives, when they cross into a game script, else the values themselves.
class mvPassedArgs {
public:
    mvPassedArgs(const mvArgList& args, const mvScript* from, const mvScript* to)
        : m_list(&args) {
        if (!args.empty() && crossesIntoGame(from, to)) m_list = copiesOf(args, to->gameSpace());
    }
    ~mvPassedArgs() {
        if (m_copies) releaseCopies();
    }
    mvPassedArgs(const mvPassedArgs&) = delete;
    mvPassedArgs& operator=(const mvPassedArgs&) = delete;

    const mvArgList& list() const { return *m_list; }

private:
    // Out of line: the usual call crosses nothing.
    const mvArgList* copiesOf(const mvArgList& args, mvGameSpace* game);
    void releaseCopies();

    const mvArgList* m_list;
    std::unique_ptr<mvArgList> m_copies;
};
