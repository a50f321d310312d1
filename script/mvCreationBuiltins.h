// The object-creation builtins "new_<class>": each builds one engine class under an owner
// module (the first argument, or the root) and returns an object value for it.
#pragma once

// Registers every creation builtin in the scripting module's order. Classes whose subsystem is
// not part of this build answer null and report "<name> is not available in this build".
void registerCreationBuiltins();
