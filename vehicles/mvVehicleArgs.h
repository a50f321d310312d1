// Script arguments of the vehicle classes: vectors of three numbers and lists of objects.
#pragma once

#include <vector>

#include "core/mvVector3.h"
#include "physics/mvObjectArg.h"
#include "script/mvVArray.h"
#include "script/mvVariant.h"

// Arguments first, first + 1 and first + 2 as a vector (missing ones read 0).
inline mvVector3 vectorArg(const mvArgList& args, size_t first) {
    const float x = floatArg(args, first);
    const float y = floatArg(args, first + 1);
    const float z = floatArg(args, first + 2);
    return {x, y, z};
}

// The live T of each element of an array value, in array order; elements that name no live T
// (numbers, texts, other classes, deleted objects) are left out, and a value that is no array
// gives an empty list.
template <class T> std::vector<mvWeak<T>> objectListArg(mvVariant* value) {
    std::vector<mvWeak<T>> list;
    const mvVArray* array = asArray(value);
    if (!array) return list;
    iterCursor* cursor = array->iterBegin();
    while (mvVariant* element = array->iterNext(cursor)) {
        if (mvWeak<T> object = weakObjectArg<T>(element); object.get()) list.push_back(object);
        element->release();
    }
    return list;
}
