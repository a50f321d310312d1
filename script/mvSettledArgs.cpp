// Member arguments with their macros read once.
#include "script/mvSettledArgs.h"

#include <string>

#include "script/mvVArray.h"
#include "script/mvVMacro.h"
#include "script/mvValueFactory.h"

namespace {

// Macros whose value is a macro again are followed this far; further on the value is none (a
// ring of macros naming each other would never end).
constexpr int32_t MACRO_CHAIN_LIMIT = 1000;

bool holdsMacro(mvVariant* value) {
    if (value->plainKind() != VT_NONE) return false;
    const mvValueType kind = value->typeId();
    if (kind == VT_MACRO) return true;
    if (kind != VT_ARRAY) return false;
    for (const std::string& key : asArray(value)->keys()) {
        const mvRef element(value->getItem(key));
        if (element && holdsMacro(element.get())) return true;
    }
    return false;
}

// A copy of an array that holds macros, with each settled; arrays without macros come back
// with one more reference.
mvVariant* settleArray(mvVariant* array) {
    if (!holdsMacro(array)) return array->addRef();
    mvVariant* copy = makeVArray();
    for (const std::string& key : asArray(array)->keys()) {
        const mvRef element(array->getItem(key));
        if (!element) continue;
        const mvRef settled(mvSettledArgs::settle(element.get()));
        copy->setItem(key, settled.get());
    }
    return copy;
}

} // namespace

bool mvSettledArgs::needed(const mvArgList& args) {
    for (mvVariant* arg : args)
        if (holdsMacro(arg)) return true;
    return false;
}

bool mvSettledArgs::needed(mvVariant* value) {
    return holdsMacro(value);
}

mvVariant* mvSettledArgs::settle(mvVariant* value) {
    mvRef current(value->addRef());
    for (int32_t step = 0; current && current->typeId() == VT_MACRO; ++step) {
        if (step == MACRO_CHAIN_LIMIT) return new mvVariant();
        current = mvRef(static_cast<const mvVMacro*>(current.get())->valueNow());
    }
    if (!current) return new mvVariant();
    if (current->typeId() == VT_ARRAY) return settleArray(current.get());
    return current.take();
}

mvSettledArgs::mvSettledArgs(const mvArgList& args) {
    m_held.reserve(args.size());
    m_list.reserve(args.size());
    for (mvVariant* arg : args) {
        m_held.emplace_back(settle(arg));
        m_list.push_back(m_held.back().get());
    }
}
