// The predefined constant table (names the parser replaces by shared values), the five shared
// literal values, and the current macro arguments $0 to $9.
//
// Constant values are read-only: no script can change a literal or a constant. The one
// exception is a non-constant array (GLOBALS), which every script shares by reference (the
// scripts of a network game one of their game's own, see mvGameSpace).
#pragma once

#include "script/mvVariant.h"

class mvGameSpace;

#include <map>
#include <string>

// Creates the shared values 0, 1, 0.0, 1.0 and '' and the entries false, true, NULL, null, nil,
// endl and tab.
void initConstants();
// Releases the shared values and every value of the table.
void releaseConstants();
// Enters name with value (adopted), replacing and releasing an earlier value.
void defineConstant(const std::string& name, mvVariant* value);
// The value of name, borrowed, or null.
mvVariant* findConstant(const std::string& name);
// The same for code of a script of game (null: of the player's scripts).
mvVariant* findConstant(const std::string& name, const mvGameSpace* game);
const std::map<std::string, mvVariant*>& constantTable();

// The shared literal values (borrowed; take a reference to keep one). Null outside
// initConstants .. releaseConstants.
enum class mvSharedValue { IntZero, IntOne, FloatZero, FloatOne, EmptyText };
mvVariant* sharedValue(mvSharedValue which);

// Marks a value read-only unless it is shared by reference on purpose (a non-constant array).
void makeReadOnly(mvVariant* value);

// The arguments $0..$9 stand for while a macro's text is parsed; null selects the empty list.
void setMacroArgs(const mvArgList* args);
const mvArgList& macroArgs();
