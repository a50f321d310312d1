// File names from script values.
#include "script/mvFileName.h"

#include "script/mvBlock.h"

namespace {

// What a value whose text is not fixed is, as a report names it; null for fixed text.
const char* changingKind(const mvVariant& value) {
    switch (value.typeId()) {
    case VT_OBJECT: return "an object";
    case VT_SCRIPT: return "a script";
    case VT_MACRO: return "a macro";
    case VT_ARRAY: return "an array";
    default: return value.isConstant() ? nullptr : "a property tied to its field";
    }
}

} // namespace

bool isFixedText(const mvVariant& value) { return changingKind(value) == nullptr; }

bool refusedAsFileName(const mvBlock* caller, const mvVariant& value, const std::string& user) {
    const char* kind = changingKind(value);
    if (kind) reportScriptError(caller, user + " takes a file name as text, not " + kind +
                                       ": take its text once, then check that text");
    return kind != nullptr;
}

std::optional<std::string> fileNameOf(const mvBlock* caller, const mvVariant& value, const std::string& user) {
    if (refusedAsFileName(caller, value, user)) return std::nullopt;
    return value.toText();
}
