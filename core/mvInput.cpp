// Key names and the default input receivers.
#include "core/mvInput.h"

// Translates between key codes and names through the one keyNames table, and gives input receivers
// their default behaviour: the base class ignores its events, while the buffered one turns presses
// and releases into a byte per key.
const std::string& getKeyName(int32_t code) {
    // Built on first use, so key names work in other files' static initialisers too.
    static const std::array<std::string, KEY_COUNT> names = [] {
        std::array<std::string, KEY_COUNT> built;
        for (int32_t i = 0; i < KEY_COUNT; ++i) {
            built[i] = std::string(keyNames[i]);
        }
        return built;
    }();
    return names[isKeyCode(code) ? code : KEY_UNDEFINED];
}

int32_t findKeyCode(std::string_view name) {
    for (int32_t code = 0; code < KEY_COUNT; ++code) {
        if (keyNames[code] == name) {
            return code;
        }
    }
    return KEY_UNDEFINED;
}

void mvInputObject::mouseMove(float, float) {}
void mvInputObject::keyDown(int32_t) {}
void mvInputObject::charTyped(int32_t) {}
void mvInputObject::keyUp(int32_t) {}
void mvInputObject::setFocus(bool) {}

void mvBufferedInput::keyDown(int32_t code) {
    if (isKeyCode(code)) {
        keys[code] = 1;
    }
}

void mvBufferedInput::keyUp(int32_t code) {
    if (isKeyCode(code)) {
        keys[code] = 0;
    }
}

void mvBufferedInput::setFocus(bool) {
    // Cleared whichever way the focus moves: a key let go while another target has the focus
    // reports its release there, and would stay down here.
    keys.fill(0);
}
