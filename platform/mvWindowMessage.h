// The window messages and virtual-key codes the engine's window procedure handles. The numbers
// are those the procedure was written against; SDL events are translated into them.
#pragma once

#include <cstdint>

#include "platform/mvKeyCodes.h"

// Message numbers.
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_QUIT = 0x0012;
inline constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_KEYUP = 0x0101;
inline constexpr uint32_t WM_CHAR = 0x0102;
inline constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
inline constexpr uint32_t WM_SYSKEYUP = 0x0105;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr uint32_t WM_MBUTTONUP = 0x0208;
inline constexpr uint32_t WM_MOUSEWHEEL = 0x020A;

// One wheel notch in the high word of a WM_MOUSEWHEEL wParam.
inline constexpr int32_t WHEEL_DELTA = 120;

// Key messages: lParam bit 30 is set when the key was down before (auto-repeat, and every
// key-up), bit 31 on release; the low word is the repeat count (1).
inline constexpr int64_t KEY_PREVIOUS_STATE = int64_t(1) << 30;
inline constexpr int64_t KEY_TRANSITION_STATE = int64_t(1) << 31;

// Virtual-key codes.
inline constexpr uint32_t VK_BACK = 8;
inline constexpr uint32_t VK_TAB = 9;
inline constexpr uint32_t VK_CLEAR = 12;
inline constexpr uint32_t VK_RETURN = 13;
inline constexpr uint32_t VK_SHIFT = 16;
inline constexpr uint32_t VK_CONTROL = 17;
inline constexpr uint32_t VK_MENU = 18;
inline constexpr uint32_t VK_PAUSE = 19;
inline constexpr uint32_t VK_CAPITAL = 20;
inline constexpr uint32_t VK_ESCAPE = 27;
inline constexpr uint32_t VK_SPACE = 32;
inline constexpr uint32_t VK_PRIOR = 33;
inline constexpr uint32_t VK_NEXT = 34;
inline constexpr uint32_t VK_END = 35;
inline constexpr uint32_t VK_HOME = 36;
inline constexpr uint32_t VK_LEFT = 37;
inline constexpr uint32_t VK_UP = 38;
inline constexpr uint32_t VK_RIGHT = 39;
inline constexpr uint32_t VK_DOWN = 40;
inline constexpr uint32_t VK_SNAPSHOT = 44;
inline constexpr uint32_t VK_INSERT = 45;
inline constexpr uint32_t VK_DELETE = 46;
inline constexpr uint32_t VK_0 = 48;        // '0' to '9': 48 to 57
inline constexpr uint32_t VK_A = 65;        // 'A' to 'Z': 65 to 90
inline constexpr uint32_t VK_LWIN = 91;
inline constexpr uint32_t VK_RWIN = 92;
inline constexpr uint32_t VK_APPS = 93;
inline constexpr uint32_t VK_NUMPAD0 = 96;  // to VK_NUMPAD9 = 105
inline constexpr uint32_t VK_MULTIPLY = 106;
inline constexpr uint32_t VK_ADD = 107;
inline constexpr uint32_t VK_SUBTRACT = 109;
inline constexpr uint32_t VK_DECIMAL = 110;
inline constexpr uint32_t VK_DIVIDE = 111;
inline constexpr uint32_t VK_F1 = 112;      // to VK_F24 = 135
inline constexpr uint32_t VK_F10 = 121;
inline constexpr uint32_t VK_NUMLOCK = 144;
inline constexpr uint32_t VK_SCROLL = 145;
inline constexpr uint32_t VK_OEM_1 = 0xBA;  // ;
inline constexpr uint32_t VK_OEM_PLUS = 0xBB;
inline constexpr uint32_t VK_OEM_COMMA = 0xBC;
inline constexpr uint32_t VK_OEM_MINUS = 0xBD;
inline constexpr uint32_t VK_OEM_PERIOD = 0xBE;
inline constexpr uint32_t VK_OEM_2 = 0xBF;  // /
inline constexpr uint32_t VK_OEM_3 = 0xC0;  // `
inline constexpr uint32_t VK_OEM_4 = 0xDB;  // [
inline constexpr uint32_t VK_OEM_5 = 0xDC;  // backslash
inline constexpr uint32_t VK_OEM_6 = 0xDD;  // ]
inline constexpr uint32_t VK_OEM_7 = 0xDE;  // '

// The engine key code of a virtual key; KEY_UNDEFINED for keys the engine does not know. The
// key table of platform/mvSdlTranslate.cpp answers, so a key reads the same whether it came
// from SDL or by virtual key alone.
mvKeyCode keyCodeFromVirtualKey(uint64_t virtualKey);

// The engine key code a message stands for: its key (key messages), its button (button
// messages) or its wheel direction; KEY_UNDEFINED for other messages.
mvKeyCode keyCodeOfMessage(uint32_t message, uint64_t wParam);

// One message for a window. windowId is the SDL window id (0 when it names no window, as
// for the quit message). keyCode is set where the message is made from an SDL event; a message
// made from its Windows fields alone (a posted one) takes it from them through the same table.
struct mvWindowMessage {
    uint32_t windowId = 0;
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    mvKeyCode keyCode = keyCodeOfMessage(message, wParam);

    bool operator==(const mvWindowMessage&) const = default;
};

// The signed high word of a wheel message's wParam: the turn in 120ths of a notch.
inline int16_t wheelDeltaOf(uint64_t wParam) {
    return static_cast<int16_t>(static_cast<uint16_t>((wParam >> 16) & 0xFFFF));
}
