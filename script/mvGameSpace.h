// What the scripts of one network game share: a GLOBALS array of their own. Each game start
// (live or replayed) makes a new space, so no game reads what another game, running at the same
// time or earlier, stored there. A game script holds its space; a script made while code runs
// with a game script's rights joins the space of that game.
#pragma once

#include "script/mvVariant.h"

#include <memory>
#include <string>

class mvGameSpace : public std::enable_shared_from_this<mvGameSpace> {
public:
    mvGameSpace();
    ~mvGameSpace();
    mvGameSpace(const mvGameSpace&) = delete;
    mvGameSpace& operator=(const mvGameSpace&) = delete;

    // The value name has in the code of this game's scripts instead of the shared constant
    // (borrowed), or null.
    mvVariant* findConstant(const std::string& name) const;

private:
    mvVariant* m_globals;
};

// Who arranged a piece of work: the game whose rights it runs with, or null for the player.
using mvGameRights = std::shared_ptr<mvGameSpace>;

// Entered around every run of a script's code (its top level, a function, handler or destructor,
// a macro it made): while code of a network game script runs, whatever it calls, fires, runs or
// loads meanwhile (the player's own functions and handlers too) has a game script's rights, and
// that game's space. What such code arranges to run later keeps them: an event registration made
// meanwhile, an object made or changed meanwhile (its events, whoever registered for them; see
// mvScriptObject) and a macro made meanwhile enter a scope of their own when they run.
class mvNetworkGameScope {
public:
        // Enters the rights of game when it is not null, else changes nothing.
    explicit mvNetworkGameScope(mvGameSpace* game) : m_outer(s_game) {
        if (game) s_game = game;
    }
    ~mvNetworkGameScope() { s_game = m_outer; }
    mvNetworkGameScope(const mvNetworkGameScope&) = delete;
    mvNetworkGameScope& operator=(const mvNetworkGameScope&) = delete;

    // Whether code runs with a game script's rights now.
    static bool active() { return s_game != nullptr; }
    // The game whose rights code runs with now; null while it runs with the player's.
    static mvGameRights current() { return s_game ? s_game->shared_from_this() : nullptr; }
    static mvGameSpace* currentSpace() { return s_game; }

private:
    static inline mvGameSpace* s_game = nullptr;
    mvGameSpace* const m_outer;
};
