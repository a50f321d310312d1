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

// Who arranged a piece of work: a game, or the player. It does not keep the game's space alive
// (values in the space's GLOBALS hold rights in turn): work a game arranged keeps a game
// script's rights after its game has ended.
struct mvGameRights {
    std::weak_ptr<mvGameSpace> game;
    bool held = false;
    explicit operator bool() const { return held; }
};

// Entered around every run of a script's code (its top level, a function, handler or destructor,
// a macro it made): while code of a network game script runs, whatever it calls, fires, runs or
// loads meanwhile (the player's own functions and handlers too) has a game script's rights, and
// that game's space. What such code arranges to run later keeps them: an event registration made
// meanwhile, an object made or changed meanwhile (its events, whoever registered for them; see
// mvScriptObject) and a macro made meanwhile enter them again when they run (mvGameRightsScope).
class mvNetworkGameScope {
public:
    // Enters the rights of game when it is not null, else changes nothing.
    explicit mvNetworkGameScope(mvGameSpace* game) : mvNetworkGameScope(game, game != nullptr) {}
    // Enters a game script's rights when rights is true: those of game, or of a game that has
    // ended when game is null.
    mvNetworkGameScope(mvGameSpace* game, bool rights) : m_outer(s_game), m_entered(rights) {
        if (game) s_game = game;
        s_depth += m_entered;
    }
    ~mvNetworkGameScope() {
        s_game = m_outer;
        s_depth -= m_entered;
    }
    mvNetworkGameScope(const mvNetworkGameScope&) = delete;
    mvNetworkGameScope& operator=(const mvNetworkGameScope&) = delete;

    // Whether code runs with a game script's rights now.
    static bool active() { return s_depth > 0; }
    // The rights code runs with now.
    static mvGameRights current() {
        if (!active()) return {};
        return {s_game ? s_game->weak_from_this() : std::weak_ptr<mvGameSpace>(), true};
    }
    // The game whose code runs now; null while the player's code runs, or work of a game that
    // has ended.
    static mvGameSpace* currentSpace() { return s_game; }
    // The space a script made now joins: the running game's, a new one for work of a game that
    // has ended, none for the player's code.
    static std::shared_ptr<mvGameSpace> spaceForNewScript();

private:
    static inline mvGameSpace* s_game = nullptr;
    static inline int32_t s_depth = 0;
    mvGameSpace* const m_outer;
    const bool m_entered;
};

// Enters recorded rights for work a game arranged earlier: its game's space while that lives.
class mvGameRightsScope {
public:
    explicit mvGameRightsScope(const mvGameRights& rights)
        : m_space(rights.held ? rights.game.lock() : nullptr), m_scope(m_space.get(), rights.held) {}
    mvGameRightsScope(const mvGameRightsScope&) = delete;
    mvGameRightsScope& operator=(const mvGameRightsScope&) = delete;

private:
    std::shared_ptr<mvGameSpace> m_space;
    mvNetworkGameScope m_scope;
};
