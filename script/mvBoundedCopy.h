// One copy of script values that shares nothing with what it copies, bounded by what it makes:
// the copies at a game script's edge (mvGameBoundary.h) and the arguments of member calls with
// their macros read (mvSettledArgs.h).
//
// A source can be far larger than it looks: every macro in it may give, each time it is read,
// an array that holds the macro again, so an array of a few hundred macros of itself unfolds
// into millions of values. Each copy therefore counts what it makes, shared parts reached again
// included, and gives up once it passes a bound: it then reports why (at its place) and gives no
// value. It takes a step of the evaluation budget for every value it makes, as a script loop
// does for each pass, so a signal ends it as it ends a loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "script/mvVariant.h"
#include "script/mvWalkBounds.h"

class mvGameSpace;

class mvBoundedCopy {
public:
    // What the copy is for, named by its reports.
    enum Purpose { GAME_EDGE, MEMBER_ARGUMENTS };

    // place: where a copy that passes a bound is reported (null: nowhere in a script).
    mvBoundedCopy(const mvBlock* place, Purpose purpose) : m_place(place), m_purpose(purpose) {}
    mvBoundedCopy(const mvBoundedCopy&) = delete;
    mvBoundedCopy& operator=(const mvBoundedCopy&) = delete;

    // Both copy value (borrowed) into a new value that shares nothing with it. They give null
    // when the copy passes a bound (reported once it has unwound) or a signal halts evaluation,
    // and so does every later call of the same copy: its bounds hold for all it makes.
    //
    // Nested arrays are copied, and each macro becomes a new macro of the same expression, read
    // with the rights of game.
    mvVariant* separate(mvVariant* value, mvGameSpace* game);
    // Each macro in value (nested ones too) is replaced by the value it gives now. Reading a
    // macro runs script code.
    mvVariant* settle(mvVariant* value);

    // Whether script code ran while copying: a macro was read, or a passed bound was reported
    // (to "errorMsg" handlers). Such code may have deleted anything.
    bool ranCode() const { return m_bounds.reads() > 0 || m_reported; }

private:
    // value copied as the element of an array `level` arrays deep (0: the top), reached through
    // `macros` macros' values.
    mvVariant* copy(mvVariant* value, int32_t level, int32_t macros);
    mvVariant* copyArray(mvVariant* array, int32_t level, int32_t macros);
    // A settled macro reached through SETTLED_MACRO_DEPTH macros' values (a macro inside its
    // own value) gives no value, and so do the macros after SETTLED_MACRO_READS reads of one
    // copy (mvWalkBounds::takesReadQuietly).
    mvVariant* copyMacro(mvVariant* macro, int32_t level, int32_t macros);
    mvVariant* copyPlain(mvVariant* value);
    mvVariant* noValue();
    // Reports the bound passed, once the copy of one value has unwound.
    mvVariant* finish(mvVariant* result);

    const mvBlock* m_place;
    const Purpose m_purpose;
    // The game whose rights separated macros get; null while settling.
    mvGameSpace* m_game = nullptr;
    mvWalkBounds m_bounds;
    bool m_reported = false;
};
