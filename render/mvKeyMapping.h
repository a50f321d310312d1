// Virtual-key codes of key messages to engine key codes.
#pragma once

#include <cstdint>

#include "core/mvInput.h"

// The engine key code of a virtual key; KEY_UNDEFINED for keys the engine does not know.
// Mouse codes (90 to 94) come only from mouse messages, never from here.
mvKeyCode keyCodeFromVirtualKey(uint64_t virtualKey);
