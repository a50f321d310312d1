// Engine key codes: what the window messages carry and every input receiver is given.
#pragma once

#include <cstdint>

// Engine key code, 0 to 94: keys, then mouse buttons and wheel steps.
enum mvKeyCode : int32_t {
    KEY_UNDEFINED = 0,
    KEY_LEFT = 1, KEY_RIGHT, KEY_UP, KEY_DOWN,
    KEY_BACKSPACE = 5, KEY_ENTER, KEY_SPACE, KEY_TAB, KEY_CONTROL, KEY_ALT, KEY_SHIFT, KEY_ESC,
    KEY_PAUSE, KEY_INSERT, KEY_DELETE, KEY_HOME, KEY_END, KEY_PAGEUP, KEY_PAGEDOWN,
    KEY_A = 20,          // "A" to "Z": KEY_A + letter index
    KEY_Z = 45,
    KEY_0 = 46,          // "0" to "9": KEY_0 + digit
    KEY_9 = 55,
    KEY_NUMPAD0 = 56,    // "Numpad0" to "Numpad9"
    KEY_NUMPAD9 = 65,
    KEY_F1 = 66,         // "F1" to "F24": KEY_F1 + n - 1
    KEY_F24 = 89,
    KEY_MOUSE_LEFT = 90, KEY_MOUSE_MIDDLE, KEY_MOUSE_RIGHT, KEY_MOUSE_WHEEL_UP, KEY_MOUSE_WHEEL_DOWN,
    KEY_COUNT = 95
};
