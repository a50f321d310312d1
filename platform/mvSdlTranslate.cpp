// SDL events to window messages.
#include "platform/mvSdlTranslate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/mvSystem.h"

namespace {

struct mvScancodeKey {
    SDL_Scancode scancode;
    uint32_t virtualKey;
};

// Keys whose code follows their position on the keyboard.
constexpr mvScancodeKey SCANCODE_KEYS[] = {
    {SDL_SCANCODE_BACKSPACE, VK_BACK},     {SDL_SCANCODE_TAB, VK_TAB},
    {SDL_SCANCODE_RETURN, VK_RETURN},      {SDL_SCANCODE_KP_ENTER, VK_RETURN},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT},       {SDL_SCANCODE_RSHIFT, VK_SHIFT},
    {SDL_SCANCODE_LCTRL, VK_CONTROL},      {SDL_SCANCODE_RCTRL, VK_CONTROL},
    {SDL_SCANCODE_LALT, VK_MENU},          {SDL_SCANCODE_RALT, VK_MENU},
    {SDL_SCANCODE_PAUSE, VK_PAUSE},        {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE},      {SDL_SCANCODE_SPACE, VK_SPACE},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR},       {SDL_SCANCODE_PAGEDOWN, VK_NEXT},
    {SDL_SCANCODE_END, VK_END},            {SDL_SCANCODE_HOME, VK_HOME},
    {SDL_SCANCODE_LEFT, VK_LEFT},          {SDL_SCANCODE_UP, VK_UP},
    {SDL_SCANCODE_RIGHT, VK_RIGHT},        {SDL_SCANCODE_DOWN, VK_DOWN},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT}, {SDL_SCANCODE_INSERT, VK_INSERT},
    {SDL_SCANCODE_DELETE, VK_DELETE},      {SDL_SCANCODE_LGUI, VK_LWIN},
    {SDL_SCANCODE_RGUI, VK_RWIN},          {SDL_SCANCODE_APPLICATION, VK_APPS},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY}, {SDL_SCANCODE_KP_PLUS, VK_ADD},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT},  {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK}, {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1},    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA},    {SDL_SCANCODE_MINUS, VK_OEM_MINUS},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD},  {SDL_SCANCODE_SLASH, VK_OEM_2},
    {SDL_SCANCODE_GRAVE, VK_OEM_3},        {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5},    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7},
};

struct mvKeypadKey {
    SDL_Scancode scancode;
    uint32_t numLockOn;
    uint32_t numLockOff;
};

constexpr mvKeypadKey KEYPAD_KEYS[] = {
    {SDL_SCANCODE_KP_0, VK_NUMPAD0, VK_INSERT},     {SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1, VK_END},
    {SDL_SCANCODE_KP_2, VK_NUMPAD0 + 2, VK_DOWN},   {SDL_SCANCODE_KP_3, VK_NUMPAD0 + 3, VK_NEXT},
    {SDL_SCANCODE_KP_4, VK_NUMPAD0 + 4, VK_LEFT},   {SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5, VK_CLEAR},
    {SDL_SCANCODE_KP_6, VK_NUMPAD0 + 6, VK_RIGHT},  {SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7, VK_HOME},
    {SDL_SCANCODE_KP_8, VK_NUMPAD0 + 8, VK_UP},     {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9, VK_PRIOR},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, VK_DELETE},
};

bool isSystemKey(uint32_t virtualKey, uint16_t modifiers) {
    const bool alt = (modifiers & KMOD_ALT) != 0;
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    return virtualKey == VK_MENU || virtualKey == VK_F10 || (alt && !ctrl);
}

// The character a key press types that SDL's text input does not report; 0 for none.
uint32_t controlCharacterOf(uint32_t virtualKey, uint16_t modifiers) {
    switch (virtualKey) {
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_RETURN: return 13;
    case VK_ESCAPE: return 27;
    default: break;
    }
    const bool ctrlOnly = (modifiers & KMOD_CTRL) != 0 && (modifiers & KMOD_ALT) == 0;
    if (ctrlOnly && virtualKey >= VK_A && virtualKey < VK_A + 26) {
        return virtualKey - VK_A + 1;
    }
    return 0;
}

void translateKey(const SDL_KeyboardEvent& key, std::vector<mvWindowMessage>& out) {
    const uint32_t virtualKey = virtualKeyFromSdl(key.keysym);
    const bool down = key.state == SDL_PRESSED;
    const bool system = isSystemKey(virtualKey, key.keysym.mod);
    int64_t lParam = 1;
    if (!down) {
        lParam |= KEY_PREVIOUS_STATE | KEY_TRANSITION_STATE;
    } else if (key.repeat != 0) {
        lParam |= KEY_PREVIOUS_STATE;
    }
    const uint32_t message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    out.push_back({key.windowID, message, virtualKey, lParam});
    if (down && !system) {
        if (const uint32_t character = controlCharacterOf(virtualKey, key.keysym.mod)) {
            out.push_back({key.windowID, WM_CHAR, character, lParam});
        }
    }
}

void translateText(const SDL_TextInputEvent& text, std::vector<mvWindowMessage>& out) {
    const std::string_view utf8(text.text, strnlen(text.text, sizeof(text.text)));
    for (const char c : utf8ToLatin1(utf8)) {
        out.push_back({text.windowID, WM_CHAR, static_cast<unsigned char>(c), 1});
    }
}

void translateButton(const SDL_MouseButtonEvent& button, std::vector<mvWindowMessage>& out) {
    const bool down = button.state == SDL_PRESSED;
    uint32_t message = 0;
    switch (button.button) {
    case SDL_BUTTON_LEFT: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
    case SDL_BUTTON_MIDDLE: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    case SDL_BUTTON_RIGHT: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
    default: return;
    }
    const int64_t position = (int64_t(uint16_t(button.y)) << 16) | uint16_t(button.x);
    out.push_back({button.windowID, message, 0, position});
}

void translateWheel(const SDL_MouseWheelEvent& wheel, std::vector<mvWindowMessage>& out) {
    double notches = wheel.preciseY;
    if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        notches = -notches;
    }
    const double delta = std::clamp(std::round(notches * WHEEL_DELTA), -32768.0, 32767.0);
    if (!(delta != 0.0)) {
        return;  // horizontal scrolling, or NaN
    }
    const auto word = static_cast<uint16_t>(static_cast<int16_t>(delta));
    out.push_back({wheel.windowID, WM_MOUSEWHEEL, uint64_t(word) << 16, 0});
}

void translateWindowEvent(const SDL_WindowEvent& window, std::vector<mvWindowMessage>& out) {
    switch (window.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED: out.push_back({window.windowID, WM_ACTIVATEAPP, 1, 0}); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: out.push_back({window.windowID, WM_ACTIVATEAPP, 0, 0}); break;
    case SDL_WINDOWEVENT_CLOSE: out.push_back({window.windowID, WM_CLOSE, 0, 0}); break;
    default: break;
    }
}

}  // namespace

uint32_t virtualKeyFromSdl(const SDL_Keysym& key) {
    if (key.sym >= SDLK_a && key.sym <= SDLK_z) {
        return VK_A + uint32_t(key.sym - SDLK_a);
    }
    const SDL_Scancode code = key.scancode;
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        return VK_A + uint32_t(code - SDL_SCANCODE_A);  // a layout without Latin letters
    }
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) {
        return VK_0 + 1 + uint32_t(code - SDL_SCANCODE_1);
    }
    if (code == SDL_SCANCODE_0) {
        return VK_0;
    }
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) {
        return VK_F1 + uint32_t(code - SDL_SCANCODE_F1);
    }
    if (code >= SDL_SCANCODE_F13 && code <= SDL_SCANCODE_F24) {
        return VK_F1 + 12 + uint32_t(code - SDL_SCANCODE_F13);
    }
    for (const mvKeypadKey& keypad : KEYPAD_KEYS) {
        if (keypad.scancode == code) {
            return (key.mod & KMOD_NUM) != 0 ? keypad.numLockOn : keypad.numLockOff;
        }
    }
    for (const mvScancodeKey& entry : SCANCODE_KEYS) {
        if (entry.scancode == code) {
            return entry.virtualKey;
        }
    }
    return 0;
}

void translateSdlEvent(const SDL_Event& event, std::vector<mvWindowMessage>& out) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: translateKey(event.key, out); break;
    case SDL_TEXTINPUT: translateText(event.text, out); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: translateButton(event.button, out); break;
    case SDL_MOUSEWHEEL: translateWheel(event.wheel, out); break;
    case SDL_WINDOWEVENT: translateWindowEvent(event.window, out); break;
    case SDL_QUIT: out.push_back({0, WM_QUIT, 0, 0}); break;
    default: break;
    }
}
