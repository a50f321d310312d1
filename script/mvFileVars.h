// Persisting script variables: rewrites the "$name = value;" lines of a script's own file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/mvVariant.h"

class mvScript;

// One variable to persist: its name (without "$") and the source text of its value.
struct mvFileVar {
    std::string name;
    std::string sourceText;
};

// The lines of a script text: cut at every LF and zero byte, a CR that ends a line dropped,
// an empty last line dropped.
std::vector<std::string> splitScriptLines(std::string_view text);

// For each variable in order, replaces the first of the lines present before the call that
// begins with "$name " by "$name = <source>;", or appends that line when none does.
void applyFileVars(std::vector<std::string>& lines, const std::vector<mvFileVar>& vars);

// Rewrites fileName with applyFileVars. The file is only replaced whole: the new text goes to
// a temporary file in the same directory that is renamed over the original, so a failure at
// any point leaves the original as it was. A missing file is created. False, with nothing
// written, when the file exists but cannot be read or written, or when writing fails.
bool writeFileVars(const std::string& fileName, const std::vector<mvFileVar>& vars);

// A text as a string literal: in double quotes, or in single quotes when it holds a double
// quote. None when it holds both kinds or a line break or zero byte (the literal would not
// read back, or would break the line structure of the file).
std::optional<std::string> quoteScriptText(std::string_view text);

// A value's source text as a file line holds it: texts (also inside arrays) through
// quoteScriptText, everything else through mvVariant::toSourceText. None when a text cannot be
// written.
std::optional<std::string> fileSourceText(const mvVariant& value);

// mvScript::updateFileVars: each argument's text names a global of the script (without "$");
// names without a global are skipped. False with no arguments, when a value cannot be written
// (see fileSourceText) or when writeFileVars fails; the file is then unchanged.
bool updateScriptFileVars(mvScript& script, const mvArgList& names);
