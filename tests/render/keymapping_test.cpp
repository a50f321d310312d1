// Virtual keys to engine key codes.
#include <gtest/gtest.h>

#include "render/mvKeyMapping.h"

TEST(KeyMapping, VirtualKeysToKeyCodes) {
    const struct {
        // 64 bits wide so that the last row keeps its high bit: 0x100000041 cut to 32 bits would
        // be 0x41, the key A, and must not be taken for it.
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
    // Checked by name. The undefined rows 47, 58, 91, 106 and 136 lie right beside the ends of the
    // digit, letter, numpad and F-key ranges, where an off-by-one would show.
    for (const auto& c : cases) {
        EXPECT_EQ(c.name, getKeyName(keyCodeFromVirtualKey(c.virtualKey))) << c.virtualKey;
    }
    EXPECT_EQ(KEY_A, keyCodeFromVirtualKey('A'));
    // Engine codes differ from virtual keys: '7' is 55 as a virtual key but 53 here.
    EXPECT_EQ(53, keyCodeFromVirtualKey('7'));
}
