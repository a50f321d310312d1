// SDL events to window messages, and the key and button tables that give their codes.
#include "platform/mvSdlTranslate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/mvSystem.h"

namespace {

// One row of the key table: count keys from firstScancode on, whose codes count up from
// first's (rows of several keys all have engine codes). A keypad row gives withoutNumLock
// when Num Lock is off.
struct mvKeyRow {
    // A row matches scancodes from this one up to, but not including, this one plus count.
    SDL_Scancode firstScancode;
    // A run needs both numberings to climb together. SDL puts 0 after 9 while the virtual keys
    // start at 0, so the digit row is split into 1 to 9 and a single row for 0.
    int32_t count;
    mvTranslatedKey first;
    // Left at its default, virtual key 0, for a row that ignores Num Lock. A row that sets it must
    // keep count at 1, because the pair is returned as it stands, with no offset added.
    mvTranslatedKey withoutNumLock{};
};

// Every key with a virtual key. A virtual key alone takes the engine code of its first row
// here, so rows that share a virtual key give it the same engine code.
constexpr mvKeyRow KEY_TABLE[] = {
    {SDL_SCANCODE_A, 26, {VK_A, KEY_A}},
    {SDL_SCANCODE_1, 9, {VK_0 + 1, mvKeyCode(KEY_0 + 1)}},
    {SDL_SCANCODE_0, 1, {VK_0, KEY_0}},
    {SDL_SCANCODE_F1, 12, {VK_F1, KEY_F1}},
    {SDL_SCANCODE_F13, 12, {VK_F1 + 12, mvKeyCode(KEY_F1 + 12)}},
    {SDL_SCANCODE_BACKSPACE, 1, {VK_BACK, KEY_BACKSPACE}},
    {SDL_SCANCODE_TAB, 1, {VK_TAB, KEY_TAB}},
    {SDL_SCANCODE_RETURN, 1, {VK_RETURN, KEY_ENTER}},
    {SDL_SCANCODE_KP_ENTER, 1, {VK_RETURN, KEY_ENTER}},
    {SDL_SCANCODE_LSHIFT, 1, {VK_SHIFT, KEY_SHIFT}},
    {SDL_SCANCODE_RSHIFT, 1, {VK_SHIFT, KEY_SHIFT}},
    {SDL_SCANCODE_LCTRL, 1, {VK_CONTROL, KEY_CONTROL}},
    {SDL_SCANCODE_RCTRL, 1, {VK_CONTROL, KEY_CONTROL}},
    {SDL_SCANCODE_LALT, 1, {VK_MENU, KEY_ALT}},
    {SDL_SCANCODE_RALT, 1, {VK_MENU, KEY_ALT}},
    {SDL_SCANCODE_PAUSE, 1, {VK_PAUSE, KEY_PAUSE}},
    {SDL_SCANCODE_CAPSLOCK, 1, {VK_CAPITAL, KEY_UNDEFINED}},
    {SDL_SCANCODE_ESCAPE, 1, {VK_ESCAPE, KEY_ESC}},
    {SDL_SCANCODE_SPACE, 1, {VK_SPACE, KEY_SPACE}},
    {SDL_SCANCODE_PAGEUP, 1, {VK_PRIOR, KEY_PAGEUP}},
    {SDL_SCANCODE_PAGEDOWN, 1, {VK_NEXT, KEY_PAGEDOWN}},
    {SDL_SCANCODE_END, 1, {VK_END, KEY_END}},
    {SDL_SCANCODE_HOME, 1, {VK_HOME, KEY_HOME}},
    {SDL_SCANCODE_LEFT, 1, {VK_LEFT, KEY_LEFT}},
    {SDL_SCANCODE_UP, 1, {VK_UP, KEY_UP}},
    {SDL_SCANCODE_RIGHT, 1, {VK_RIGHT, KEY_RIGHT}},
    {SDL_SCANCODE_DOWN, 1, {VK_DOWN, KEY_DOWN}},
    {SDL_SCANCODE_PRINTSCREEN, 1, {VK_SNAPSHOT, KEY_UNDEFINED}},
    {SDL_SCANCODE_INSERT, 1, {VK_INSERT, KEY_INSERT}},
    {SDL_SCANCODE_DELETE, 1, {VK_DELETE, KEY_DELETE}},
    {SDL_SCANCODE_LGUI, 1, {VK_LWIN, KEY_UNDEFINED}},
    {SDL_SCANCODE_RGUI, 1, {VK_RWIN, KEY_UNDEFINED}},
    {SDL_SCANCODE_APPLICATION, 1, {VK_APPS, KEY_UNDEFINED}},
    {SDL_SCANCODE_KP_MULTIPLY, 1, {VK_MULTIPLY, KEY_UNDEFINED}},
    {SDL_SCANCODE_KP_PLUS, 1, {VK_ADD, KEY_UNDEFINED}},
    {SDL_SCANCODE_KP_MINUS, 1, {VK_SUBTRACT, KEY_UNDEFINED}},
    {SDL_SCANCODE_KP_DIVIDE, 1, {VK_DIVIDE, KEY_UNDEFINED}},
    {SDL_SCANCODE_NUMLOCKCLEAR, 1, {VK_NUMLOCK, KEY_UNDEFINED}},
    {SDL_SCANCODE_SCROLLLOCK, 1, {VK_SCROLL, KEY_UNDEFINED}},
    {SDL_SCANCODE_SEMICOLON, 1, {VK_OEM_1, KEY_UNDEFINED}},
    {SDL_SCANCODE_EQUALS, 1, {VK_OEM_PLUS, KEY_UNDEFINED}},
    {SDL_SCANCODE_COMMA, 1, {VK_OEM_COMMA, KEY_UNDEFINED}},
    {SDL_SCANCODE_MINUS, 1, {VK_OEM_MINUS, KEY_UNDEFINED}},
    {SDL_SCANCODE_PERIOD, 1, {VK_OEM_PERIOD, KEY_UNDEFINED}},
    {SDL_SCANCODE_SLASH, 1, {VK_OEM_2, KEY_UNDEFINED}},
    {SDL_SCANCODE_GRAVE, 1, {VK_OEM_3, KEY_UNDEFINED}},
    {SDL_SCANCODE_LEFTBRACKET, 1, {VK_OEM_4, KEY_UNDEFINED}},
    {SDL_SCANCODE_BACKSLASH, 1, {VK_OEM_5, KEY_UNDEFINED}},
    {SDL_SCANCODE_RIGHTBRACKET, 1, {VK_OEM_6, KEY_UNDEFINED}},
    {SDL_SCANCODE_APOSTROPHE, 1, {VK_OEM_7, KEY_UNDEFINED}},
    // The keypad: digits with Num Lock on, navigation keys with it off.
    {SDL_SCANCODE_KP_0, 1, {VK_NUMPAD0, KEY_NUMPAD0}, {VK_INSERT, KEY_INSERT}},
    {SDL_SCANCODE_KP_1, 1, {VK_NUMPAD0 + 1, mvKeyCode(KEY_NUMPAD0 + 1)}, {VK_END, KEY_END}},
    {SDL_SCANCODE_KP_2, 1, {VK_NUMPAD0 + 2, mvKeyCode(KEY_NUMPAD0 + 2)}, {VK_DOWN, KEY_DOWN}},
    {SDL_SCANCODE_KP_3, 1, {VK_NUMPAD0 + 3, mvKeyCode(KEY_NUMPAD0 + 3)}, {VK_NEXT, KEY_PAGEDOWN}},
    {SDL_SCANCODE_KP_4, 1, {VK_NUMPAD0 + 4, mvKeyCode(KEY_NUMPAD0 + 4)}, {VK_LEFT, KEY_LEFT}},
    {SDL_SCANCODE_KP_5, 1, {VK_NUMPAD0 + 5, mvKeyCode(KEY_NUMPAD0 + 5)}, {VK_CLEAR, KEY_UNDEFINED}},
    {SDL_SCANCODE_KP_6, 1, {VK_NUMPAD0 + 6, mvKeyCode(KEY_NUMPAD0 + 6)}, {VK_RIGHT, KEY_RIGHT}},
    {SDL_SCANCODE_KP_7, 1, {VK_NUMPAD0 + 7, mvKeyCode(KEY_NUMPAD0 + 7)}, {VK_HOME, KEY_HOME}},
    {SDL_SCANCODE_KP_8, 1, {VK_NUMPAD0 + 8, mvKeyCode(KEY_NUMPAD0 + 8)}, {VK_UP, KEY_UP}},
    {SDL_SCANCODE_KP_9, 1, {VK_NUMPAD0 + 9, mvKeyCode(KEY_NUMPAD0 + 9)}, {VK_PRIOR, KEY_PAGEUP}},
    {SDL_SCANCODE_KP_PERIOD, 1, {VK_DECIMAL, KEY_UNDEFINED}, {VK_DELETE, KEY_DELETE}},
};

bool followsNumLock(const mvKeyRow& row) {
    return row.withoutNumLock.virtualKey != 0;
}

// The codes of the key offset places after the row's first.
mvTranslatedKey keyOfRow(const mvKeyRow& row, int32_t offset) {
    // Offset 2 in the letter row gives VK_A + 2 and KEY_A + 2, the codes of C. Single-key rows
    // have offset 0, so KEY_UNDEFINED passes through unchanged.
    return {row.first.virtualKey + uint32_t(offset), mvKeyCode(row.first.code + offset)};
}

// The mouse buttons the window uses: their messages and engine codes.
struct mvButtonRow {
    uint8_t button;
    uint32_t downMessage;
    uint32_t upMessage;
    mvKeyCode code;
};

// Read by translateButton and by keyCodeOfMessage, so a message and a later lookup of its code
// agree. A new button needs only a row here.
constexpr mvButtonRow BUTTON_TABLE[] = {
    {SDL_BUTTON_LEFT, WM_LBUTTONDOWN, WM_LBUTTONUP, KEY_MOUSE_LEFT},
    {SDL_BUTTON_MIDDLE, WM_MBUTTONDOWN, WM_MBUTTONUP, KEY_MOUSE_MIDDLE},
    {SDL_BUTTON_RIGHT, WM_RBUTTONDOWN, WM_RBUTTONUP, KEY_MOUSE_RIGHT},
};

// Each wheel step is a press of the code of its direction.
mvKeyCode keyCodeOfWheel(int32_t delta) {
    // Only the sign counts: a delta of 240 gives the same single code as 120.
    if (delta == 0) {
        return KEY_UNDEFINED;
    }
    return delta > 0 ? KEY_MOUSE_WHEEL_UP : KEY_MOUSE_WHEEL_DOWN;
}

// The masks cover the left and right keys alike. Alt is also matched by its own virtual key, so
// its release counts even when the modifiers no longer show it held. Ctrl cancels only the rule
// for Alt combinations; Alt itself and F10 stay system keys.
bool isSystemKey(uint32_t virtualKey, uint16_t modifiers) {
    const bool alt = (modifiers & KMOD_ALT) != 0;
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    return virtualKey == VK_MENU || virtualKey == VK_F10 || (alt && !ctrl);
}

// The character a key press types that SDL's text input does not report; 0 for none.
uint32_t controlCharacterOf(uint32_t virtualKey, uint16_t modifiers) {
    // These four keys type their character whatever modifiers are held.
    switch (virtualKey) {
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_RETURN: return 13;
    case VK_ESCAPE: return 27;
    default: break;
    }
    const bool ctrlOnly = (modifiers & KMOD_CTRL) != 0 && (modifiers & KMOD_ALT) == 0;
    if (ctrlOnly && virtualKey >= VK_A && virtualKey < VK_A + 26) {
        // Ctrl+C: VK_A + 2 - VK_A + 1 = 3.
        return virtualKey - VK_A + 1;
    }
    return 0;
}

// Appends the key message and, for some presses, a WM_CHAR directly behind it. A key without a
// table row still gives a message, with virtual key 0 and KEY_UNDEFINED.
void translateKey(const SDL_KeyboardEvent& key, std::vector<mvWindowMessage>& out) {
    const mvTranslatedKey translated = translateSdlKey(key.keysym);
    const uint32_t virtualKey = translated.virtualKey;
    const bool down = key.state == SDL_PRESSED;
    const bool system = isSystemKey(virtualKey, key.keysym.mod);
    // The low bits of a key message hold its repeat count; SDL sends an event for each repeat, so
    // the count is 1.
    int64_t lParam = 1;
    if (!down) {
        // A release means the key was down before and is now going up, hence both bits.
        lParam |= KEY_PREVIOUS_STATE | KEY_TRANSITION_STATE;
    } else if (key.repeat != 0) {
        // Only the previous-state bit is set, which lets a receiver tell auto-repeat from the
        // first press.
        lParam |= KEY_PREVIOUS_STATE;
    }
    // The modifiers are those of this event. If Alt is let go first, a key that went down as
    // WM_SYSKEYDOWN comes up as WM_KEYUP.
    const uint32_t message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    out.push_back({key.windowID, message, virtualKey, lParam, translated.code});
    // System keys type nothing here, so Alt+Enter gives no character 13. Auto-repeat types its
    // character again each time.
    if (down && !system) {
        if (const uint32_t character = controlCharacterOf(virtualKey, key.keysym.mod)) {
            out.push_back({key.windowID, WM_CHAR, character, lParam});
        }
    }
}

void translateText(const SDL_TextInputEvent& text, std::vector<mvWindowMessage>& out) {
    // The length is bounded by SDL's fixed array, so the scan cannot run past its end.
    const std::string_view utf8(text.text, strnlen(text.text, sizeof(text.text)));
    for (const char c : utf8ToLatin1(utf8)) {
        // The cast keeps characters above 127 positive: é is 0xE9 and must arrive as 233, not as
        // the -23 of a signed char.
        out.push_back({text.windowID, WM_CHAR, static_cast<unsigned char>(c), 1});
    }
}

void translateButton(const SDL_MouseButtonEvent& button, std::vector<mvWindowMessage>& out) {
    const bool down = button.state == SDL_PRESSED;
    // A button without a row, such as a side button, falls out of the loop and adds nothing.
    for (const mvButtonRow& row : BUTTON_TABLE) {
        if (row.button == button.button) {
            // y goes in the high word and x in the low: x 300, y 200 gives 0x00C8012C. Going
            // through uint16_t keeps a negative x, as 0xFFFF for -1, from overwriting the bits of
            // y.
            const int64_t position = (int64_t(uint16_t(button.y)) << 16) | uint16_t(button.x);
            const uint32_t message = down ? row.downMessage : row.upMessage;
            out.push_back({button.windowID, message, 0, position, row.code});
            return;
        }
    }
}

void translateWheel(const SDL_MouseWheelEvent& wheel, std::vector<mvWindowMessage>& out) {
    double notches = wheel.preciseY;
    if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        // SDL reports flipped scrolling with the sign reversed; turning it back keeps positive as
        // away from the user.
        notches = -notches;
    }
    // A quarter notch gives 30. The delta has to fit a signed 16-bit word, so 300 notches, 36000,
    // are cut to 32767. Remainders are not carried over: a movement that rounds to 0 is dropped.
    const double delta = std::clamp(std::round(notches * WHEEL_DELTA), -32768.0, 32767.0);
    if (!(delta != 0.0)) {
        return;  // horizontal scrolling, or NaN
    }
    // The step through int16_t matters for negative deltas, since converting a negative double
    // straight to an unsigned type is undefined. -120 becomes 0xFF88.
    const auto word = static_cast<uint16_t>(static_cast<int16_t>(delta));
    const mvKeyCode code = keyCodeOfWheel(int32_t(delta));
    // One event gives one message however many notches it covers. The delta sits in the high word,
    // from which keyCodeOfMessage gets it back through wheelDeltaOf.
    out.push_back({wheel.windowID, WM_MOUSEWHEEL, uint64_t(word) << 16, 0, code});
}

void translateWindowEvent(const SDL_WindowEvent& window, std::vector<mvWindowMessage>& out) {
    switch (window.event) {
    // The third value tells the two focus messages apart: 1 for gained, 0 for lost.
    case SDL_WINDOWEVENT_FOCUS_GAINED: out.push_back({window.windowID, WM_ACTIVATEAPP, 1, 0}); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: out.push_back({window.windowID, WM_ACTIVATEAPP, 0, 0}); break;
    case SDL_WINDOWEVENT_CLOSE: out.push_back({window.windowID, WM_CLOSE, 0, 0}); break;
    default: break;
    }
}

}  // namespace

mvTranslatedKey translateSdlKey(const SDL_Keysym& key) {
    SDL_Scancode position = key.scancode;
    // On a French layout the key in the Q position reports the symbol a and is looked up as
    // SDL_SCANCODE_A. A key whose symbol is not a to z, as on a Cyrillic layout, keeps its
    // physical position.
    if (key.sym >= SDLK_a && key.sym <= SDLK_z) {
        position = SDL_Scancode(SDL_SCANCODE_A + (key.sym - SDLK_a));  // the layout's letter
    }
    for (const mvKeyRow& row : KEY_TABLE) {
        // Signed arithmetic, so a scancode before the row gives a negative offset and is skipped.
        const int32_t offset = int32_t(position) - int32_t(row.firstScancode);
        if (offset < 0 || offset >= row.count) {
            continue;
        }
        // Keypad 7 gives VK_HOME here when Num Lock is off; with it on, the row's first pair is
        // used. Shift plays no part.
        if (followsNumLock(row) && (key.mod & KMOD_NUM) == 0) {
            return row.withoutNumLock;
        }
        return keyOfRow(row, offset);
    }
    return {};
}

// Searches in table order and stops at the first match, so moving rows that share a virtual key
// changes which one answers.
mvKeyCode keyCodeFromVirtualKey(uint64_t virtualKey) {
    for (const mvKeyRow& row : KEY_TABLE) {
        // One unsigned comparison checks both ends of the row. VK_F1 + 12 has offset 12 in the F1
        // row, which is not below 12, and matches the next row at offset 0.
        const uint64_t offset = virtualKey - row.first.virtualKey;  // a key below the row wraps
        if (offset < uint64_t(row.count)) {
            return keyOfRow(row, int32_t(offset)).code;
        }
        // VK_CLEAR is found only here; the other keys without Num Lock have rows of their own
        // further up.
        if (followsNumLock(row) && virtualKey == row.withoutNumLock.virtualKey) {
            return row.withoutNumLock.code;
        }
    }
    return KEY_UNDEFINED;
}

// Works the engine code out from the message alone, giving what translateSdlEvent stores for the
// same key, button or wheel step.
mvKeyCode keyCodeOfMessage(uint32_t message, uint64_t wParam) {
    switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: return keyCodeFromVirtualKey(wParam);
    case WM_MOUSEWHEEL: return keyCodeOfWheel(wheelDeltaOf(wParam));
    default: break;
    }
    // Press and release of a button give the same code. Messages that are not input, and WM_CHAR,
    // match no row and end as KEY_UNDEFINED.
    for (const mvButtonRow& row : BUTTON_TABLE) {
        if (message == row.downMessage || message == row.upMessage) {
            return row.code;
        }
    }
    return KEY_UNDEFINED;
}

// The event type decides which member of the SDL_Event union may be read, so each case passes on
// only its own. Messages already in out stay in front of the new ones.
void translateSdlEvent(const SDL_Event& event, std::vector<mvWindowMessage>& out) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: translateKey(event.key, out); break;
    // Printable characters come only from here, the control characters only from translateKey, so
    // no key press types twice.
    case SDL_TEXTINPUT: translateText(event.text, out); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: translateButton(event.button, out); break;
    case SDL_MOUSEWHEEL: translateWheel(event.wheel, out); break;
    case SDL_WINDOWEVENT: translateWindowEvent(event.window, out); break;
    // Quitting concerns the whole program, so the message carries window ID 0, which SDL gives to
    // no window.
    case SDL_QUIT: out.push_back({0, WM_QUIT, 0, 0}); break;
    default: break;
    }
}
