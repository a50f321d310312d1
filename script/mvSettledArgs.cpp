// Member arguments with their macros read once.
#include "script/mvSettledArgs.h"

#include <string>

#include "script/mvVArray.h"

namespace {

// Looks for macros by walking into arrays, and replaces only the arguments that hold one; the
// others go on as they are with one more reference. The walk reads no macro, so a caller can ask
// needed() first and skip the copying. Every settle returns a reference that its caller must
// release.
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

} // namespace

bool mvSettledArgs::needed(const mvArgList& args) {
    for (mvVariant* arg : args)
        if (holdsMacro(arg)) return true;
    return false;
}

bool mvSettledArgs::needed(mvVariant* value) {
    return holdsMacro(value);
}

mvVariant* mvSettledArgs::settle(mvVariant* value, mvBoundedCopy& copy) {
    if (!holdsMacro(value)) return value->addRef();
    if (mvVariant* settled = copy.settle(value)) return settled;
    // An empty value keeps the argument's place, so the member still gets the argument count it
    // was matched by.
    return new mvVariant();
}

mvVariant* mvSettledArgs::settle(mvVariant* value, const mvBlock* place) {
    mvBoundedCopy copy(place, mvBoundedCopy::MEMBER_ARGUMENTS);
    return settle(value, copy);
}

mvSettledArgs::mvSettledArgs(const mvArgList& args, const mvBlock* place) {
    m_held.reserve(args.size());
    m_list.reserve(args.size());
    mvBoundedCopy copy(place, mvBoundedCopy::MEMBER_ARGUMENTS);
    for (mvVariant* arg : args) {
        // m_held owns the reference and m_list borrows its pointer, so the list is valid only
        // while this object lives.
        m_held.emplace_back(settle(arg, copy));
        m_list.push_back(m_held.back().get());
    }
}
