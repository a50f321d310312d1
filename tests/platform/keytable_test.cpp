// The key table: SDL keys to virtual keys and engine key codes, virtual keys alone to engine key
// codes, and the code each window message carries.
#include <set>

#include <gtest/gtest.h>

#include "core/mvInput.h"
#include "platform/keysymTesting.h"
#include "platform/mvSdlTranslate.h"

// Checks the key table from three sides: virtual keys to engine key codes, SDL keys to key codes,
// and the code a window message gets from its own fields. Expected codes are mostly written as the
// names getKeyName gives, so a row reads as a key and a mismatch shows both names. Three of the
// tests run over hand-picked rows; EveryKeyHasTheCodeOfItsVirtualKey walks the whole scancode
// range and holds the two lookups to one answer. The tests share no state and can run in any
// order.
TEST(KeyTable, VirtualKeysToKeyCodes) {
    const struct {
        // 64 bits wide for the row 0x100000041: its low 32 bits are 0x41, the key A, yet it must
        // be Undefined, so the lookup may not cut the value down first.
        uint64_t virtualKey;
        const char* name;
    } cases[] = {
        {8, "Backspace"}, {9, "Tab"},      {13, "Enter"},    {16, "Shift"},     {17, "Control"},
        {18, "Alt"},      {19, "Pause"},   {27, "Esc"},      {32, "Space"},     {33, "PageUp"},
        {34, "PageDown"}, {35, "End"},     {36, "Home"},     {37, "Left"},      {38, "Up"},
        {39, "Right"},    {40, "Down"},    {45, "Insert"},   {46, "Delete"},    {48, "0"},
        {55, "7"},        {57, "9"},       {65, "A"},        {90, "Z"},         {96, "Numpad0"},
        {105, "Numpad9"}, {112, "F1"},     {135, "F24"},
        // Keys the engine does not know.
        {0, "Undefined"}, {20, "Undefined"}, {47, "Undefined"}, {58, "Undefined"}, {91, "Undefined"},
        {106, "Undefined"}, {136, "Undefined"}, {0xBA, "Undefined"}, {0x100000041, "Undefined"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.name, getKeyName(keyCodeFromVirtualKey(c.virtualKey))) << c.virtualKey;
    }
    EXPECT_EQ(KEY_A, keyCodeFromVirtualKey('A'));
    // '7' is virtual key 55 but key code 53, so a lookup that passed the number through would fail
    // here.
    EXPECT_EQ(53, keyCodeFromVirtualKey('7'));
}

TEST(KeyTable, SdlKeysToKeyCodes) {
    const struct {
        // Scancode, sym and modifiers all count: KP_PERIOD is Delete without KMOD_NUM and
        // Undefined with it. The last row lies beyond SDL's scancode range and must still get an
        // answer.
        SDL_Keysym key;
        const char* name;
    } cases[] = {
        {keysym(SDL_SCANCODE_A, SDLK_a), "A"},
        {keysym(SDL_SCANCODE_Q, SDLK_a), "A"},              // the layout names the letter
        {keysym(SDL_SCANCODE_W), "W"},                      // no Latin letter: the position does
        {keysym(SDL_SCANCODE_7, SDLK_AMPERSAND), "7"},
        {keysym(SDL_SCANCODE_0, SDLK_0), "0"},
        {keysym(SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NUM), "Numpad0"},
        {keysym(SDL_SCANCODE_KP_9, SDLK_KP_9, KMOD_NUM), "Numpad9"},
        {keysym(SDL_SCANCODE_KP_7, SDLK_KP_7), "Home"},     // Num Lock off
        {keysym(SDL_SCANCODE_KP_3, SDLK_KP_3), "PageDown"},
        {keysym(SDL_SCANCODE_KP_5, SDLK_KP_5), "Undefined"},
        {keysym(SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD), "Delete"},
        {keysym(SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NUM), "Undefined"},
        {keysym(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER), "Enter"},
        {keysym(SDL_SCANCODE_F12, SDLK_F12), "F12"},
        {keysym(SDL_SCANCODE_F13, SDLK_F13), "F13"},
        {keysym(SDL_SCANCODE_F24, SDLK_F24), "F24"},
        {keysym(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT), "Shift"},
        {keysym(SDL_SCANCODE_RCTRL, SDLK_RCTRL), "Control"},
        {keysym(SDL_SCANCODE_RALT, SDLK_RALT), "Alt"},
        {keysym(SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK), "Undefined"},
        {keysym(SDL_SCANCODE_MUTE, SDLK_MUTE), "Undefined"},
        {keysym(SDL_Scancode(SDL_NUM_SCANCODES + 5)), "Undefined"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.name, getKeyName(translateSdlKey(c.key).code)) << SDL_GetScancodeName(c.key.scancode);
    }
}

TEST(KeyTable, EveryKeyHasTheCodeOfItsVirtualKey) {
    // So a message made from a virtual key alone reads as the SDL key would; and every engine
    // keyboard code comes from some key.
    std::set<int32_t> reached;
    for (int32_t scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        const auto position = SDL_Scancode(scancode);
        // Keypad keys change with Num Lock (KP_7 is Home without it), so each position is tried
        // both ways.
        for (const uint16_t mod : {uint16_t(KMOD_NONE), uint16_t(KMOD_NUM)}) {
            const mvTranslatedKey key = translateSdlKey(keysym(position, SDLK_UNKNOWN, mod));
            // Holds for keys without an engine code too: both sides must then be Undefined.
            EXPECT_EQ(key.code, keyCodeFromVirtualKey(key.virtualKey)) << SDL_GetScancodeName(position);
            reached.insert(key.code);
        }
    }
    // Takes the keyboard codes as one unbroken run; a number in it that no SDL key yields fails
    // the test.
    for (int32_t code = KEY_UNDEFINED; code <= KEY_F24; ++code) {
        EXPECT_TRUE(reached.contains(code)) << getKeyName(code);
    }
}

TEST(KeyTable, MessagesMadeFromTheirFieldsCarryTheirCode) {
    // The cast to uint16_t comes before the widening: -1 becomes 0xFFFF and then 0xFFFF0000, where
    // widening the signed value would set the upper 32 bits as well.
    const auto wheel = [](int16_t delta) { return uint64_t(uint16_t(delta)) << 16; };
    const struct {
        // Rows give window, message, wParam and lParam but no key code, so keyCode has to be
        // worked out as the message is built.
        mvWindowMessage message;
        const char* name;
    } cases[] = {
        {{1, WM_KEYDOWN, VK_A, 1}, "A"},
        {{1, WM_KEYUP, VK_NUMPAD0 + 3, 1}, "Numpad3"},
        {{1, WM_SYSKEYDOWN, VK_MENU, 1}, "Alt"},
        {{1, WM_SYSKEYUP, VK_F10, 1}, "F10"},
        {{1, WM_KEYDOWN, VK_LWIN, 1}, "Undefined"},
        {{1, WM_LBUTTONDOWN, 0, 0}, "MouseLeft"},
        {{1, WM_LBUTTONUP, 0, 0}, "MouseLeft"},
        {{1, WM_MBUTTONDOWN, 0, 0}, "MouseMiddle"},
        {{1, WM_RBUTTONUP, 0, 0}, "MouseRight"},
        {{1, WM_MOUSEWHEEL, wheel(120), 0}, "MouseWheelUp"},
        {{1, WM_MOUSEWHEEL, wheel(-1), 0}, "MouseWheelDown"},
        {{1, WM_MOUSEWHEEL, 0, 0}, "Undefined"},
        {{1, WM_CHAR, 'a', 1}, "Undefined"},
        {{1, WM_ACTIVATEAPP, 1, 0}, "Undefined"},
        {{}, "Undefined"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.name, getKeyName(c.message.keyCode)) << c.message.message << " " << c.message.wParam;
    }
}
