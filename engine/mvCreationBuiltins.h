// The object-creation builtins "new_<class>": each builds one engine class under an owner
// module (the first argument, or the root) and returns an object value for it.
#pragma once

#include <span>

#include "script/mvBuiltins.h"

class mvModule;

// Builds a module of one class under owner (null: no owner), not yet attached.
using mvCreateFn = mvModule* (*)(mvModule* owner);

template <typename T> mvModule* createModule(mvModule* owner) { return new T(owner); }

// Where the new module goes.
enum class mvOwnerRule {
    ArgumentOrRoot, // the first argument, or the root without one
    Required,       // the first argument; none creates nothing
    Window,         // the first argument must be 1 (OPENGL); the owner is the second or the root
};

struct mvCreationBuiltin {
    const char* name;
    mvCreateFn create; // null: the class's subsystem is not in this build
    mvOwnerRule rule;
    // The module listens on the player's machine: code with a game script's rights may not make
    // one (refusedInNetworkGame).
    bool listens = false;
};

// Every creation builtin in registration order.
std::span<const mvCreationBuiltin> creationBuiltinList();
// The declaration a creation builtin of that owner rule is registered with.
mvBuiltinSignature creationSignature(mvOwnerRule rule);

// Gives the builtin `name` ("new_window", ...) its creator. Subsystems above the script layer
// are wired by the program entry; false for a name that is not a creation builtin.
bool setModuleCreator(const char* name, mvCreateFn create);

// Registers every creation builtin in the scripting module's order. Classes whose subsystem is
// not part of this build answer null and report "<name> is not available in this build".
void registerCreationBuiltins();
