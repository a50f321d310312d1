// Persisting script variables: rewrites the "$name = value;" statements of a script's own file
// so that loading the file again gives every written variable the value it has now.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/mvVariant.h"

class mvScript;

// One variable to persist: its name (without "$") and the literal of its value.
struct mvFileVar {
    std::string name;
    std::string literal;
};

// One replacement in a normalised script text: [start, end) becomes statement.
struct mvFileVarsEdit {
    size_t start;
    size_t end;
    std::string statement;
    // Only the first line of a statement that is more than the assignment: the rest of it stays
    // and may read as other statements afterwards.
    bool partial = false;
};

// Where a rewrite puts each variable's "$name = <literal>;". The text is cut into lines at line
// ends and zero bytes, a CR that ends a line dropped and a missing final line end added. In a
// text that parses, a variable's target is the first top-level statement that begins a line
// with "$name " and assigns with "=": when that statement, read alone, is exactly that one
// assignment (it may span lines and share its last line with other statements) it is replaced
// and everything around it kept, otherwise only the line it begins on. A text that does not
// parse delimits no statement: the target is the first line that begins with "$name ", with
// the lines after it only where they end an assignment that stands alone and none of them
// begins with "$name " of a variable written. Variables without a target are appended as new
// last lines, in order; targets are searched among what was present before the call only, and
// never overlap.
struct mvFileVarsPlan {
    std::string text;                    // normalised
    bool parses = false;                 // the text parses without a report
    std::vector<mvFileVarsEdit> edits;   // ascending, disjoint
    std::vector<std::string> appended;
};
mvFileVarsPlan planFileVars(std::string_view text, const std::vector<mvFileVar>& vars);

// The text with the plan applied. A text that parses must parse again, with every written
// statement read as one, and without a report; otherwise none. A text that does not parse is
// rewritten all the same (nothing but the targets changes).
std::optional<std::string> rewriteFileVars(std::string_view text,
                                           const std::vector<mvFileVar>& vars);

// Rewrites fileName with rewriteFileVars. The file is only replaced whole: the new text goes to
// a temporary file in the same directory that is renamed over the original, so a failure at
// any point leaves the original as it was. A missing file is created. False, with nothing
// written, when the file exists but cannot be read or written, when rewriteFileVars refuses the
// text, or when writing fails.
bool writeFileVars(const std::string& fileName, const std::vector<mvFileVar>& vars);

// A text as an expression of string literals: one literal in double quotes, or in single
// quotes when it holds a double quote, or literals of both kinds joined by "+" when it holds
// both. None when it holds a CR or a zero byte (line ends are normalised when a file is
// rewritten, and a script text ends at its first zero byte).
std::optional<std::string> quoteScriptText(std::string_view text);

// The literal of a value: script text that the parser reads back as an equal value of the same
// kind (floats bit for bit). Booleans, ints (the smallest as "-2147483647 - 1"), finite floats
// in the shortest text that reads back with a decimal point, texts through quoteScriptText and
// arrays whose keys are "0" to "n-1" (in index order). None for anything else: infinities and
// NaN, arrays with other keys (no literal keeps them), objects, scripts and macros, arrays
// nested too deeply for the parser.
std::optional<std::string> fileSourceText(const mvVariant& value);

// mvScript::updateFileVars: each argument's text names a global of the script (without "$");
// names without a global are skipped. False with no arguments, when a global's name or value
// cannot be written (see fileSourceText) or when writeFileVars fails; the file is then
// unchanged.
bool updateScriptFileVars(mvScript& script, const mvArgList& names);
