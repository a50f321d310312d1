// The engine builtins: colour packing, includes and script loading through the data index,
// the program's end, pausing, deleting modules, timers and clocks.
#pragma once

#include <cstdint>
#include <string>

#include "script/mvBuiltins.h"

// Registers the object-creation builtins, then the engine builtins, in the scripting module's
// order (color and strcolor pure).
void registerEngineBuiltins();
// Gives the engine builtin `name` the function of the subsystem that implements it ("colormap"
// and the others that report "<name> is not available in this build" until then). Call before
// the scripting module starts; false for a name that is not an engine builtin.
bool setEngineBuiltin(const char* name, mvBuiltinFn function);

// The colour int of `color` with 1, 2, 3, 4 or more components: red << 24 | blue << 16 |
// green << 8 | alpha, components neither clamped nor masked (bits past bit 31 are lost).
int32_t packColor(const int32_t* components, size_t count);
// The in-text colour code: character 4 and eight upper-case hexadecimal digits.
std::string colorCode(int32_t color);
