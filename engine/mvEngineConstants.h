// The predefined constants of the engine: shared values (GLOBALS, MAIN) and the int names of
// video systems, axes, shapes, colours, shader attributes and parameters, animation, human,
// tyre, GUI and physics flags.
#pragma once

#include <cstdint>
#include <span>

struct mvEngineConstant {
    const char* name;
    int32_t value;
};

// The int constants in definition order (NONE twice, as the table defines it).
std::span<const mvEngineConstant> engineIntConstants();

// Defines GLOBALS, MAIN (the root) and every int constant with defineConstant.
void defineEngineConstants();
