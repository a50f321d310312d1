// Key names, key-code lookup and the buffered input receiver.
#include <gtest/gtest.h>

#include "core/mvInput.h"

// The entries sit mostly at the ends of each run of codes, so a name added or dropped inside a run
// shifts a later one. W, for example, is 20 + 22 = 42.
TEST(KeyNames, TableByCode) {
    const struct {
        int32_t code;
        const char* name;
    } cases[] = {
        {0, "Undefined"}, {1, "Left"},     {4, "Down"},     {5, "Backspace"}, {7, "Space"},
        {18, "PageUp"},   {19, "PageDown"}, {20, "A"},      {42, "W"},        {45, "Z"},
        {46, "0"},        {55, "9"},       {56, "Numpad0"}, {65, "Numpad9"},  {66, "F1"},
        {89, "F24"},      {90, "MouseLeft"}, {93, "MouseWheelUp"}, {94, "MouseWheelDown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.name, getKeyName(c.code)) << c.code;
        EXPECT_EQ(c.code, findKeyCode(c.name)) << c.name;
    }
}

// Fails if two codes share a name, since a lookup by name can return only one of them.
TEST(KeyNames, EveryNameFindsItsOwnCode) {
    for (int32_t code = 0; code < KEY_COUNT; ++code) {
        EXPECT_EQ(code, findKeyCode(getKeyName(code)));
    }
}

// Lookup is exact in case and spacing. An unknown name gives 0, the same code that "Undefined"
// has, so the result alone does not tell the two apart.
TEST(KeyNames, UnknownNamesAndCodes) {
    for (const char* name : {"pageup", "Page Up", "PageUp ", "", "F25", "a"}) {
        EXPECT_EQ(0, findKeyCode(name)) << name;
    }
    for (int32_t code : {-1, 95, 1000, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ("Undefined", getKeyName(code)) << code;
    }
}

TEST(BufferedInput, KeysFollowDownUpAndFocus) {
    mvBufferedInput input;
    EXPECT_EQ(0, input.keys[KEY_A]);
    // Entries are flags and not counts: two downs leave 1, and a single up clears it.
    input.keyDown(KEY_A);
    input.keyDown(KEY_A);  // auto-repeat
    EXPECT_EQ(1, input.keys[KEY_A]);
    input.keyUp(KEY_A);
    EXPECT_EQ(0, input.keys[KEY_A]);

    // Wheel steps have no release; focus clears them, gained as well as lost.
    input.keyDown(KEY_MOUSE_WHEEL_UP);
    EXPECT_EQ(1, input.keys[KEY_MOUSE_WHEEL_UP]);
    input.setFocus(true);
    EXPECT_EQ(0, input.keys[KEY_MOUSE_WHEEL_UP]);
    input.keyDown(KEY_MOUSE_WHEEL_DOWN);
    input.setFocus(false);
    EXPECT_EQ(0, input.keys[KEY_MOUSE_WHEEL_DOWN]);
}

TEST(BufferedInput, OutOfRangeCodesAreIgnored) {
    mvBufferedInput input;
    for (int32_t code : {-1, 95, INT32_MIN, INT32_MAX}) {
        input.keyDown(code);
        input.keyUp(code);
    }
    // Scanning the whole array also catches a bad code that was wrapped or clamped onto a valid
    // key.
    for (uint8_t key : input.keys) {
        EXPECT_EQ(0, key);
    }
}
