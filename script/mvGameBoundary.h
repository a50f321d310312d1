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
// Each copy is bounded by what it makes (mvBoundedCopy): one that passes a bound is reported
// and arrives as no value.
// Values pass between scripts only through the language seam (calls of another script's
// functions and handlers, their arguments and results, reads and writes of another script's
// variables), which hands every one of them through here.
#pragma once

#include "script/mvBoundedCopy.h"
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

// Whether a value passing from code of `from` to code of `to` crosses a game script's edge,
// either way: it then arrives as a copy (mvBoundedCopy), which may run script code.
inline bool crossesGameEdge(const mvScript* from, const mvScript* to) {
    return from != to && (crossesOutOfGame(from, to) || crossesIntoGame(from, to));
}

// passValue's copy, out of line: the usual value crosses nothing.
mvVariant* passedCopy(mvVariant* value, const mvScript* from, const mvScript* to,
                      const mvBlock* place);

// value (adopted, may be null) as code of `to` receives it from code of `from`: a copy when it
// crosses into a game script (mvBoundedCopy::separate, its macros read with the receiving
// game's rights) or out of one (mvBoundedCopy::settle: script code runs), else value itself.
// A copy that passes its bounds is reported at place and gives null.
inline mvVariant* passValue(mvVariant* value, const mvScript* from, const mvScript* to,
                            const mvBlock* place) {
    if (!value || !crossesGameEdge(from, to)) return value;
    return passedCopy(value, from, to, place);
}

// What a member that keeps the values it was given (mvMember::keeping) hands back (adopted, may
// be null), as the code of caller (null: the engine) receives it: settled as it passes out of a
// game when it holds a macro of a game other than that of caller's script, else itself.
mvVariant* readFromObject(mvVariant* result, const mvBlock* caller);

// Argument values (borrowed) as the called code of `to` receives them from `from`: copies,
// held while this lives, when they cross a game script's edge, else the values themselves. The
// copies of one call share one copy's bounds: once they are passed, that argument and those
// after it arrive as values of no kind. Making them may run script code (macros read out of
// a game, a report of the bound passed), so the caller looks up again afterwards what it is
// about to call (ranCode).
class mvPassedArgs {
public:
    mvPassedArgs(const mvArgList& args, const mvScript* from, const mvScript* to,
                 const mvBlock* place)
        : m_list(&args) {
        if (!args.empty() && crossesGameEdge(from, to)) m_list = copiesOf(args, from, to, place);
    }
    ~mvPassedArgs() {
        if (m_copies) releaseCopies();
    }
    mvPassedArgs(const mvPassedArgs&) = delete;
    mvPassedArgs& operator=(const mvPassedArgs&) = delete;

    const mvArgList& list() const { return *m_list; }
    // Whether script code ran while the copies were made.
    bool ranCode() const { return m_ranCode; }

private:
    // Out of line: the usual call crosses nothing.
    const mvArgList* copiesOf(const mvArgList& args, const mvScript* from, const mvScript* to,
                              const mvBlock* place);
    void releaseCopies();

    const mvArgList* m_list;
    std::unique_ptr<mvArgList> m_copies;
    bool m_ranCode = false;
};
