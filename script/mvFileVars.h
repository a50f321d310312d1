// Persisting script variables: rewrites the "$name = value;" statements of a script's own file
// so that loading the file again gives every written variable the value it has now.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/mvVariant.h"

class mvScript;

// One variable to persist: its name (without "$") and the literal of its value, and, when
// given, the value itself (borrowed): the rewrite then checks that the literal reads back as it.
struct mvFileVar {
    std::string name;
    std::string literal;
    const mvVariant* value = nullptr;
};

// One replacement in a script text: [start, end) becomes statement.
struct mvFileVarsEdit {
    size_t start;
    size_t end;
    std::string statement;
    // Only the first line of a statement that is more than the assignment: the rest of it stays
    // (the rewrite refuses when it then reads as statements of its own).
    bool partial = false;
};

// Where a rewrite puts each variable's "$name = <literal>;". A rewrite never changes what the
// engine runs of the text beyond the written assignments, and every byte it does not replace
// stays as it was (CRs included). Two parts of the text are never searched for targets:
// everything from the first zero byte on (the engine reads a script up to it), and in a text
// that does not parse, everything from the first top-level statement with an error on (the
// parse goes on after it: what ran still runs, what was swallowed stays swallowed).
// A variable's target is the assignment that decides its value: the last top-level statement
// before the kept part that assigns "$name" with "=". When it begins a line with "$name " it
// is replaced: whole when, read alone, it is exactly that one assignment (it may span lines
// and share its last line with other statements), otherwise only the line it begins on. A
// variable named twice is written once. Variables without such a target are inserted in
// order, each on a line of its own with the text's line end, after the last top-level
// statement (in front of function definitions that follow it), or in a text that does not
// parse just above the statement with the error. Such a text is refused when its kept part,
// or a line in it, begins with "$name " of a variable written (that statement could set the
// variable again after the new one), and any text when the line of a target runs on past
// where new statements go.
struct mvFileVarsPlan {
    size_t keptFrom = 0;                 // no target at or after it
    bool parses = false;                 // what the engine reads parses without a report
    bool refused = false;
    std::string lineEnd = "\n";          // of the text's first line: "\r\n" or "\n"
    std::vector<mvFileVarsEdit> edits;   // ascending, disjoint, ending at or before insertAt
    size_t insertAt = 0;                 // at or before keptFrom, after every edit
    std::vector<std::string> inserted;
};
mvFileVarsPlan planFileVars(std::string_view text, const std::vector<mvFileVar>& vars);

// The text with the plan applied, when the engine runs the same of it as of the text but for
// the written assignments: every written statement reads as one top-level statement, the
// other top-level statements are those that were there (the targets aside), in order and to
// the byte, the parse gives as many reports, and the written statement of each variable given
// with its value assigns a constant equal to that value (floats bit for bit, arrays with the
// same keys in the same order). Otherwise, and for a refused plan, none. The new text is
// parsed once for all of it, and the text once for the plan and the comparison.
std::optional<std::string> rewriteFileVars(std::string_view text,
                                           const std::vector<mvFileVar>& vars);

// Rewrites fileName with rewriteFileVars. The file is only replaced whole: the new text goes to
// a temporary file in the same directory that is renamed over the original, so a failure at
// any point leaves the original as it was. A missing file is created. False, with nothing
// written, when the file exists but cannot be read or written, when rewriteFileVars refuses the
// text, or when writing fails; reason, when given, receives the system's reason of a failed
// read or write (a full disk: "No space left on device").
bool writeFileVars(const std::string& fileName, const std::vector<mvFileVar>& vars,
                   std::string* reason = nullptr);

// A text as an expression of string literals: one literal in double quotes, or in single
// quotes when it holds a double quote, or literals of both kinds joined by "+" when it holds
// both. None when it holds a zero byte (a script text ends at its first zero byte).
std::optional<std::string> quoteScriptText(std::string_view text);

// The literal of a value: script text meant to read back as an equal value of the same kind
// (floats bit for bit); a save passes the value with it (mvFileVar::value), so that the parse
// of the new file proves it. Booleans, ints (the smallest as "-2147483647 - 1"), finite floats
// in the shortest text that reads back with a decimal point, texts through quoteScriptText and
// arrays whose keys are "0" to "n-1" (in index order). None for anything else: infinities and
// NaN, arrays with other keys (no literal keeps them), objects, scripts and macros, arrays
// nested too deeply for the parser.
std::optional<std::string> fileSourceText(const mvVariant& value);

// mvScript::updateFileVars: each argument's text names a global of the script (without "$");
// names without a global are skipped. False with no arguments, when a global's name or value
// cannot be written (see fileSourceText) or when writeFileVars fails; the file is then
// unchanged, and reason, when given, receives writeFileVars's reason.
bool updateScriptFileVars(mvScript& script, const mvArgList& names, std::string* reason = nullptr);
