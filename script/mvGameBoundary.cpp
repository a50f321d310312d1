// The boundary between the player's scripts and game scripts.
#include "script/mvGameBoundary.h"

#include "script/mvRef.h"
#include "script/mvVArray.h"
#include "script/mvVMacro.h"
#include "script/mvValueFactory.h"

namespace {

// A copy of a value without content of its own (none) is none.
mvVariant* plainCopy(mvVariant* value) {
    if (mvVariant* copy = value->clone()) return copy;
    return new mvVariant();
}

// A new array of copyElement's copies of array's elements, key by key. The keys are taken first:
// copying an element may run script code that changes the array.
template <typename CopyElement>
mvVariant* copyArray(mvVariant* array, CopyElement copyElement) {
    mvVariant* copy = makeVArray();
    for (const std::string& key : asArray(array)->keys()) {
        const mvRef element(array->getItem(key));
        if (!element) continue;
        const mvRef elementCopy(copyElement(element.get()));
        copy->setItem(key, elementCopy.get());
    }
    return copy;
}

// settledCopy with its count of macro reads.
class Settler {
public:
    mvVariant* copy(mvVariant* value, int32_t depth) {
        switch (value->typeId()) {
        case VT_ARRAY:
            return copyArray(value, [this, depth](mvVariant* element) { return copy(element, depth); });
        case VT_MACRO: {
            if (depth == SETTLED_MACRO_DEPTH || m_reads == SETTLED_MACRO_READS) return new mvVariant();
            ++m_reads;
            const mvRef now(static_cast<const mvVMacro*>(value)->valueNow());
            return now ? copy(now.get(), depth + 1) : new mvVariant();
        }
        default:
            return plainCopy(value);
        }
    }

private:
    int32_t m_reads = 0;
};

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

} // namespace

mvVariant* separateCopy(mvVariant* value, mvGameSpace* game) {
    switch (value->typeId()) {
    case VT_ARRAY:
        return copyArray(value, [game](mvVariant* element) { return separateCopy(element, game); });
    case VT_MACRO:
        return static_cast<mvVMacro*>(value)->separateCopy(mvGameRights{game->weak_from_this(), true});
    default:
        return plainCopy(value);
    }
}

mvVariant* settledCopy(mvVariant* value) { return Settler().copy(value, 0); }

mvVariant* readFromObject(mvVariant* result, const mvBlock* caller) {
    // Only macros and arrays may hold a macro; the reader is looked up only for them.
    if (!result || result->plainKind() != VT_NONE) return result;
    const mvValueType kind = result->typeId();
    if (kind != VT_MACRO && kind != VT_ARRAY) return result;
    const mvScript* reader = caller ? caller->getScript() : nullptr;
    if (!holdsForeignMacro(result, reader ? reader->gameSpace() : nullptr)) return result;
    mvVariant* copy = settledCopy(result);
    result->release();
    return copy;
}

const mvArgList* mvPassedArgs::copiesOf(const mvArgList& args, mvGameSpace* game) {
    m_copies = std::make_unique<mvArgList>();
    m_copies->reserve(args.size());
    m_settled = !game;
    for (mvVariant* arg : args) {
        mvVariant* copy = nullptr;
        if (arg) copy = game ? separateCopy(arg, game) : settledCopy(arg);
        m_copies->push_back(copy);
    }
    return m_copies.get();
}

void mvPassedArgs::releaseCopies() {
    for (mvVariant* copy : *m_copies)
        if (copy) copy->release();
}
