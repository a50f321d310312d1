// The boundary between the player's scripts and game scripts.
#include "script/mvGameBoundary.h"

#include "script/mvRef.h"
#include "script/mvVArray.h"
#include "script/mvVMacro.h"

namespace {

// Whether value holds, at any depth, a macro read with the rights of a game other than reader's
// (null: no game).
bool holdsForeignMacro(mvVariant* value, const mvGameSpace* reader) {
    if (value->plainKind() != VT_NONE) return false;
    switch (value->typeId()) {
    case VT_MACRO: {
        const mvGameRights& rights = static_cast<const mvVMacro*>(value)->rights();
        return rights && (!reader || rights.game.lock().get() != reader);
    }
    case VT_ARRAY:
        for (const std::string& key : asArray(value)->keys()) {
            const mvRef element(value->getItem(key));
            if (element && holdsForeignMacro(element.get(), reader)) return true;
        }
        return false;
    default:
        return false;
    }
}

// value's copy as it crosses from code of `from` to code of `to`, made by copy.
mvVariant* crossingCopy(mvBoundedCopy& copy, mvVariant* value, const mvScript* from,
                        const mvScript* to) {
    if (crossesOutOfGame(from, to)) return copy.settle(value);
    return copy.separate(value, to->gameSpace());
}

} // namespace

mvVariant* passedCopy(mvVariant* value, const mvScript* from, const mvScript* to,
                      const mvBlock* place) {
    mvBoundedCopy copy(place, mvBoundedCopy::GAME_EDGE);
    mvVariant* passed = crossingCopy(copy, value, from, to);
    value->release();
    return passed;
}

mvVariant* readFromObject(mvVariant* result, const mvBlock* caller) {
    // Only macros and arrays may hold a macro; the reader is looked up only for them.
    if (!result || result->plainKind() != VT_NONE) return result;
    const mvValueType kind = result->typeId();
    if (kind != VT_MACRO && kind != VT_ARRAY) return result;
    const mvScript* reader = caller ? caller->getScript() : nullptr;
    if (!holdsForeignMacro(result, reader ? reader->gameSpace() : nullptr)) return result;
    mvBoundedCopy copy(caller, mvBoundedCopy::GAME_EDGE);
    mvVariant* settled = copy.settle(result);
    result->release();
    return settled;
}

const mvArgList* mvPassedArgs::copiesOf(const mvArgList& args, const mvScript* from,
                                        const mvScript* to, const mvBlock* place) {
    m_copies = std::make_unique<mvArgList>();
    m_copies->reserve(args.size());
    mvBoundedCopy copy(place, mvBoundedCopy::GAME_EDGE);
    // A copy that passed the bounds gives a value of no kind, so its parameter is still bound.
    for (mvVariant* arg : args) {
        mvVariant* passed = crossingCopy(copy, arg, from, to);
        m_copies->push_back(passed ? passed : new mvVariant());
    }
    m_ranCode = copy.ranCode();
    return m_copies.get();
}

void mvPassedArgs::releaseCopies() {
    for (mvVariant* copy : *m_copies)
        copy->release();
}
