// The one walk over a script value that conversions make: the text or source text of an array,
// a macro or an object, and the value a macro settles to for its bool, int or float.
//
// Such a walk can reach far more than a value holds: a macro gives a new value each time it is
// read, an array of macros of itself unfolds without end, and an object's text is what its
// "name" member answers, script code included. Each walk is therefore bounded as a copy at a
// game's edge is (mvBoundedCopy.h): the values it visits (each array, element and value a macro
// or a name gives, a part reached again as often as it is reached), the bytes of text it builds,
// the levels of arrays, and the macros and names it reads (levels and reads). Every value it
// visits takes a step of the evaluation budget, so a signal ends it as it ends a loop, quietly.
//
// A conversion made while a walk runs belongs to it: an element's, a macro's value's, and any
// that the script code a macro runs makes. A walk that passes a bound stops at once, gives its
// failed result (the empty text, "0" as source text, false, 0 or 0.0) and is reported once,
// where it began, after it has unwound.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "script/mvVariant.h"

class mvVMacro;

class mvValueWalk {
public:
    enum Form { TEXT, SOURCE_TEXT };

    // Whether converting value walks: an array, a macro or an object value.
    static bool walks(const mvVariant& value) {
        if (value.plainKind() != VT_NONE) return false;
        const mvValueType kind = value.typeId();
        return kind == VT_ARRAY || kind == VT_MACRO || kind == VT_OBJECT;
    }

    // The text or source text of value (a walking kind). A walk begun here is reported at the
    // statement running (none outside script code).
    static std::string text(const mvVariant& value, Form form);
    // The text of any value for a caller that acts on it, begun at place: none when its walk
    // passed a bound (reported) or evaluation was halted, so the caller does nothing.
    static std::optional<std::string> checkedText(const mvVariant& value, const mvBlock* place);
    // The texts of values one after another, converted as one walk begun at place, so that
    // together they are bounded as one value is (a GUI text repeating its arguments): none when
    // the walk passed a bound (reported) or evaluation was halted.
    static std::optional<std::string> checkedTexts(const std::vector<const mvVariant*>& values,
                                                   const mvBlock* place);
    // The value macro gives now, read again while it gives a macro: a new reference, or null
    // for none or a walk that failed.
    static mvVariant* settledValue(const mvVMacro& macro);
};
