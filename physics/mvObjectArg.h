// Objects that scripts hand to physics modules (tracked objects, linked objects, rope ends) are
// held weakly, and only an object value names one.
#pragma once

#include "script/mvWeak.h"

// The T an object value names; a number, a dead object or an object of another class is none.
template <class T> mvWeak<T> weakObjectArg(const mvVariant* value) {
    if (!value || value->typeId() != VT_OBJECT) return {};
    return mvWeak<T>::fromValue(value);
}
