// Key names (the codes are in platform/mvKeyCodes.h) and the interface of everything that receives
// input.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/mvKeyCodes.h"

// The key names indexed by code; key events and keyset scripts use them.
inline constexpr std::array<std::string_view, KEY_COUNT> keyNames = {
    "Undefined", "Left", "Right", "Up", "Down",
    "Backspace", "Enter", "Space", "Tab", "Control", "Alt", "Shift", "Esc", "Pause", "Insert",
    "Delete", "Home", "End", "PageUp", "PageDown",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "Numpad0", "Numpad1", "Numpad2", "Numpad3", "Numpad4",
    "Numpad5", "Numpad6", "Numpad7", "Numpad8", "Numpad9",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24",
    "MouseLeft", "MouseMiddle", "MouseRight", "MouseWheelUp", "MouseWheelDown",
};

inline bool isKeyCode(int32_t code) {
    return code >= 0 && code < KEY_COUNT;
}

// The key's name; "Undefined" for a code outside 0..94.
const std::string& getKeyName(int32_t code);

// The smallest code whose name equals name exactly (case-sensitive); 0 when none does.
int32_t findKeyCode(std::string_view name);

// Receiver of the window's input. Every operation does nothing here.
class mvInputObject {
public:
    virtual ~mvInputObject() = default;
    // Relative mouse motion while the mouse is captured.
    virtual void mouseMove(float dx, float dy);
    // Every press, auto-repeat included; mouse buttons; each wheel step as 93 or 94.
    virtual void keyDown(int32_t code);
    // Each typed character, as its 8-bit code.
    virtual void charTyped(int32_t character);
    // Key and mouse-button release; never for the wheel codes.
    virtual void keyUp(int32_t code);
    // False on the previous and true on the new target when the window's target changes.
    virtual void setFocus(bool focused);
};

// Keeps a down/up byte per key for classes that poll the keyboard in their update.
// Codes outside 0..94 are ignored.
class mvBufferedInput : public mvInputObject {
public:
    std::array<uint8_t, KEY_COUNT> keys{};

    void keyDown(int32_t code) override;
    void keyUp(int32_t code) override;
    // Gaining and losing focus both release every key.
    void setFocus(bool focused) override;
};
