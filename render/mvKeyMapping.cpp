// Virtual-key codes to engine key codes.
#include "render/mvKeyMapping.h"

#include "platform/mvWindowMessage.h"

namespace {

// A run of virtual keys, both ends included, mapped in order onto engine codes counting up from
// firstCode. The mvKeyCode values of a run must therefore be consecutive too; a single key has
// equal ends.
struct mvKeyRange {
    uint32_t firstVirtualKey;
    uint32_t lastVirtualKey;
    mvKeyCode firstCode;
};

// The last key is included, so VK_A + 25 covers 26 letters and VK_F1 + 23 covers 24 function keys.
// The first matching row wins, so keep the runs disjoint.
constexpr mvKeyRange KEY_RANGES[] = {
    {VK_BACK, VK_BACK, KEY_BACKSPACE},
    {VK_TAB, VK_TAB, KEY_TAB},
    {VK_RETURN, VK_RETURN, KEY_ENTER},
    {VK_SHIFT, VK_SHIFT, KEY_SHIFT},
    {VK_CONTROL, VK_CONTROL, KEY_CONTROL},
    {VK_MENU, VK_MENU, KEY_ALT},
    {VK_PAUSE, VK_PAUSE, KEY_PAUSE},
    {VK_ESCAPE, VK_ESCAPE, KEY_ESC},
    {VK_SPACE, VK_SPACE, KEY_SPACE},
    {VK_PRIOR, VK_PRIOR, KEY_PAGEUP},
    {VK_NEXT, VK_NEXT, KEY_PAGEDOWN},
    {VK_END, VK_END, KEY_END},
    {VK_HOME, VK_HOME, KEY_HOME},
    {VK_LEFT, VK_LEFT, KEY_LEFT},
    {VK_UP, VK_UP, KEY_UP},
    {VK_RIGHT, VK_RIGHT, KEY_RIGHT},
    {VK_DOWN, VK_DOWN, KEY_DOWN},
    {VK_INSERT, VK_INSERT, KEY_INSERT},
    {VK_DELETE, VK_DELETE, KEY_DELETE},
    {VK_0, VK_0 + 9, KEY_0},
    {VK_A, VK_A + 25, KEY_A},
    {VK_NUMPAD0, VK_NUMPAD0 + 9, KEY_NUMPAD0},
    {VK_F1, VK_F1 + 23, KEY_F1},
};

}  // namespace

mvKeyCode keyCodeFromVirtualKey(uint64_t virtualKey) {
    for (const mvKeyRange& range : KEY_RANGES) {
        if (virtualKey >= range.firstVirtualKey && virtualKey <= range.lastVirtualKey) {
            // The offset in the run carries over: VK_A + 2 gives KEY_A + 2. The range test above
            // keeps the unsigned subtraction from wrapping.
            return mvKeyCode(range.firstCode + int32_t(virtualKey - range.firstVirtualKey));
        }
    }
    return KEY_UNDEFINED;
}
