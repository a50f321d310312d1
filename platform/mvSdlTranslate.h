// Translation of SDL events into the window messages of mvWindowMessage.h.
#pragma once

#include <SDL_events.h>

#include <cstdint>
#include <vector>

#include "platform/mvWindowMessage.h"

// A key's two codes: the virtual key its messages carry and the engine key code.
struct mvTranslatedKey {
    uint32_t virtualKey = 0;
    mvKeyCode code = KEY_UNDEFINED;

    bool operator==(const mvTranslatedKey&) const = default;
};

// The codes of a key; 0 and KEY_UNDEFINED for keys without them. Letters follow the keyboard
// layout, the digit row and the other keys their position; keypad keys give digits with Num
// Lock on and the navigation keys with it off. Both Shift, Ctrl and Alt keys give the one
// shared code.
mvTranslatedKey translateSdlKey(const SDL_Keysym& key);

// Appends the messages an SDL event stands for; events the window does not use add nothing.
// Keys pressed with Alt (but not Ctrl), Alt itself and F10 arrive as system key messages. A key
// press is followed by the character it types when SDL reports none: Backspace 8, Tab 9,
// Enter 13, Esc 27, Ctrl+letter 1 to 26. Typed text arrives as one WM_CHAR per Latin-1
// character ('?' for others). The wheel reports 120ths of a notch, positive away from the user.
void translateSdlEvent(const SDL_Event& event, std::vector<mvWindowMessage>& out);
