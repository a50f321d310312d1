// The engine builtins: colour packing, includes and script loading through the data index,
// the program's end, pausing, deleting modules, timers and clocks.
#pragma once

#include <cstdint>
#include <string>

class mvModule;

// Registers the object-creation builtins, then the engine builtins, in the scripting module's
// order (color and strcolor pure).
void registerEngineBuiltins();

// The colour int of `color` with 1, 2, 3, 4 or more components: red << 24 | blue << 16 |
// green << 8 | alpha, components neither clamped nor masked (bits past bit 31 are lost).
int32_t packColor(const int32_t* components, size_t count);
// The in-text colour code: character 4 and eight upper-case hexadecimal digits.
std::string colorCode(int32_t color);

// makePhysContainer as the physics layer gives it: the rigid body made around the module, or
// null (nothing made). Until it is given, the builtin reports that it is not available.
using mvPhysContainerFn = mvModule* (*)(mvModule* object);
void setPhysContainerMaker(mvPhysContainerFn make);
