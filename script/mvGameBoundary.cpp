// The boundary between the player's scripts and game scripts.
#include "script/mvGameBoundary.h"

#include "script/mvRef.h"
#include "script/mvVArray.h"
#include "script/mvVMacro.h"
#include "script/mvValueFactory.h"

mvVariant* separateCopy(mvVariant* value, mvGameSpace* game) {
    switch (value->typeId()) {
    case VT_ARRAY: {
        mvVariant* copy = makeVArray();
        mvVArray* source = asArray(value);
        for (const std::string& key : source->keys()) {
            const mvRef element(source->getItem(key));
            if (!element) continue;
            const mvRef elementCopy(separateCopy(element.get(), game));
            copy->setItem(key, elementCopy.get());
        }
        return copy;
    }
    case VT_MACRO:
        return static_cast<mvVMacro*>(value)->separateCopy(mvGameRights{game->weak_from_this(), true});
    default:
        // A value without content of its own (none) has nothing to change.
        if (mvVariant* copy = value->clone()) return copy;
        return new mvVariant();
    }
}

const mvArgList* mvPassedArgs::copiesOf(const mvArgList& args, mvGameSpace* game) {
    m_copies = std::make_unique<mvArgList>();
    m_copies->reserve(args.size());
    for (mvVariant* arg : args) m_copies->push_back(arg ? separateCopy(arg, game) : nullptr);
    return m_copies.get();
}

void mvPassedArgs::releaseCopies() {
    for (mvVariant* copy : *m_copies)
        if (copy) copy->release();
}
