// The boundary between the player's scripts and game scripts.
#include "script/mvGameBoundary.h"

#include "script/mvRef.h"
#include "script/mvScript.h"
#include "script/mvVArray.h"
#include "script/mvVMacro.h"
#include "script/mvValueFactory.h"

namespace {

bool crossesIntoGame(const mvScript* from, const mvScript* to) {
    return to && to->isNetworkGame() && !(from && from->isNetworkGame());
}

// A copy that shares nothing with value: clone keeps a macro (also one inside an array) shared.
mvVariant* separateCopy(mvVariant* value) {
    switch (value->typeId()) {
    case VT_ARRAY: {
        mvVariant* copy = makeVArray();
        mvVArray* source = asArray(value);
        for (const std::string& key : source->keys()) {
            const mvRef element(source->getItem(key));
            if (!element) continue;
            const mvRef elementCopy(separateCopy(element.get()));
            copy->setItem(key, elementCopy.get());
        }
        return copy;
    }
    case VT_MACRO:
        return static_cast<mvVMacro*>(value)->separateCopy();
    default:
        // A value without content of its own (none) has nothing to change.
        if (mvVariant* copy = value->clone()) return copy;
        return new mvVariant();
    }
}

} // namespace

mvVariant* passValue(mvVariant* value, const mvScript* from, const mvScript* to) {
    if (!value || !crossesIntoGame(from, to)) return value;
    mvVariant* copy = separateCopy(value);
    value->release();
    return copy;
}

mvPassedArgs::mvPassedArgs(const mvArgList& args, const mvScript* from, const mvScript* to)
    : m_args(args) {
    if (args.empty() || !crossesIntoGame(from, to)) return;
    m_copies.reserve(args.size());
    for (mvVariant* arg : args) m_copies.push_back(arg ? separateCopy(arg) : nullptr);
}

mvPassedArgs::~mvPassedArgs() {
    for (mvVariant* copy : m_copies)
        if (copy) copy->release();
}
