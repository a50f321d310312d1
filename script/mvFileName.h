// The file name a script hands the engine. A name is text read once, from a value whose text
// cannot change by itself: a string, a number or a bool. Every builtin and member that writes,
// reads back or runs a file takes its name through fileNameOf, so the name a script checked is
// the name the file call uses, whatever ran in between.
#pragma once

#include <optional>
#include <string>

#include "script/mvVariant.h"

// Whether the value's text is its own and fixed: a string, a number or a bool (none of them
// tied to an engine field). Not so for an object (its text is its current name, which its owner
// may change, or what its "name" event answers), a script (its file name), a macro (read
// again each time), a property tied to its field, and an array (its elements' texts).
bool isFixedText(const mvVariant& value);

// Refuses a value whose text is not fixed as user's file name: reports "<user> takes a file name
// as text, not an object: take its text once, then check that text" (a script, a macro, an
// array, a property tied to its field) at caller and answers true; false for fixed text. The
// text taken once is the sure form: a check that reads a value's text and a keep that reads it
// again hold only while nothing runs between them, and the value, kept, reads whatever its
// object is named by the time of the call.
bool refusedAsFileName(const mvBlock* caller, const mvVariant& value, const std::string& user);

// The value's text as a file name for user (the builtin or member, as reports name it). A value
// whose text is not fixed is refused (refusedAsFileName) and gives null.
std::optional<std::string> fileNameOf(const mvBlock* caller, const mvVariant& value, const std::string& user);
