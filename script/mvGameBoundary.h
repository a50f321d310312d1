// The boundary between the player's scripts and game scripts (mvScript::isNetworkGame), crossed
// both ways by copies that share nothing with what they came from:
// - a value that passes into a game script's code from anything but a script of the same game
//   (a player's script, the engine, or another game's script) arrives as a copy, nested arrays
//   and macros included (the macros read with the receiving game's rights). Game code then never
//   holds a value that a player's script holds, whatever it does to what it got.
// - a value that passes out of a game script's code into code outside its game arrives as a
//   copy in which every macro, nested ones included, is replaced by the value it gives at that
//   moment. The player's code then never holds a game's macro, which would give another value
//   after the player's code checked it. A member of an engine object that keeps what it was
//   given (a module's `tag`) hands such code a game's macros settled the same way.
// Values pass between scripts only through the language seam (calls of another script's
// functions and handlers, their arguments and results, reads and writes of another script's
// variables), which hands every one of them through here.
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

// Whether a value passing from code of `from` to code of `to` leaves a game script's code for
// code outside its game.
inline bool crossesOutOfGame(const mvScript* from, const mvScript* to) {
    return from && from->isNetworkGame() && !(to && to->gameSpace() == from->gameSpace());
}

// A new value that shares nothing with value (borrowed): nested arrays and macros are copied
// too, where clone keeps a macro shared. A macro's copy is read with the rights of game, the
// game it passes into.
mvVariant* separateCopy(mvVariant* value, mvGameSpace* game);

// A new value that shares nothing with value (borrowed), each macro in it (nested ones too)
// replaced by the value it gives now, read with its own rights. Reading a macro runs script code,
// which may delete anything. A macro reached through SETTLED_MACRO_DEPTH others' values (a macro
// inside its own value ends there), and the macros after SETTLED_MACRO_READS reads for one copy,
// give no value.
mvVariant* settledCopy(mvVariant* value);
constexpr int32_t SETTLED_MACRO_DEPTH = 64;
constexpr int32_t SETTLED_MACRO_READS = 10000;

// value (adopted, may be null) as code of `to` receives it from code of `from`: a copy when it
// crosses into or out of a game script, else value itself. Out of a game, script code runs.
inline mvVariant* passValue(mvVariant* value, const mvScript* from, const mvScript* to) {
    if (!value || from == to) return value;
    mvVariant* copy;
    if (crossesOutOfGame(from, to))
        copy = settledCopy(value);
    else if (crossesIntoGame(from, to))
        copy = separateCopy(value, to->gameSpace());
    else
        return value;
    value->release();
    return copy;
}

// What a member that keeps the values it was given (mvMember::keeping) hands back (adopted, may
// be null), as the code of caller (null: the engine) receives it: settled as settledCopy when it
// holds a macro of a game other than that of caller's script, else itself.
mvVariant* readFromObject(mvVariant* result, const mvBlock* caller);

// Argument values (borrowed) as the called code of `to` receives them from `from`: copies,
// held while this lives, when they cross into or out of a game script, else the values
// themselves. Out of a game the copies read macros: script code runs, so the caller looks up
// again afterwards what it is about to call (crossedOut).
class mvPassedArgs {
public:
    mvPassedArgs(const mvArgList& args, const mvScript* from, const mvScript* to)
        : m_list(&args) {
        if (args.empty() || from == to) return;
        if (crossesOutOfGame(from, to))
            m_list = copiesOf(args, nullptr);
        else if (crossesIntoGame(from, to))
            m_list = copiesOf(args, to->gameSpace());
    }
    ~mvPassedArgs() {
        if (m_copies) releaseCopies();
    }
    mvPassedArgs(const mvPassedArgs&) = delete;
    mvPassedArgs& operator=(const mvPassedArgs&) = delete;

    const mvArgList& list() const { return *m_list; }
    // Whether the copies were settled: script code ran while they were made.
    bool crossedOut() const { return m_copies && m_settled; }

private:
    // Out of line: the usual call crosses nothing. game: the game the values pass into, or null
    // for values that leave a game.
    const mvArgList* copiesOf(const mvArgList& args, mvGameSpace* game);
    void releaseCopies();

    const mvArgList* m_list;
    std::unique_ptr<mvArgList> m_copies;
    bool m_settled = false;
};
