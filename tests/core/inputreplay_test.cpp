// Replayed input: the line format, its errors, and the pacing of messages and motion by frame.
#include <gtest/gtest.h>

#include "core/mvInputReplay.h"
#include "platform/mvMessageQueue.h"

namespace {

TEST(InputReplay, ParsesEveryKindOfLine) {
    std::vector<mvReplayedInput> events;
    std::string error;
    ASSERT_TRUE(parseInputReplay("# comment\n\n60 down Up\r\n120 up Up\n4 down MouseLeft\n5 up MouseRight\n"
                                 "6 type a b\n7 char 9\n8 wheel -2\n9 down MouseWheelUp\n10 activate 0\n"
                                 "11 move 64 -3\n",
                                 events, error))
        << error;
    const struct {
        int64_t frame;
        uint32_t message;
        mvKeyCode key;
        uint64_t wParam;
    } expected[] = {
        {60, WM_KEYDOWN, KEY_UP, 0},
        {120, WM_KEYUP, KEY_UP, 0},
        {4, WM_LBUTTONDOWN, KEY_MOUSE_LEFT, 0},
        {5, WM_RBUTTONUP, KEY_MOUSE_RIGHT, 0},
        {6, WM_CHAR, KEY_UNDEFINED, 'a'},
        {6, WM_CHAR, KEY_UNDEFINED, ' '},
        {6, WM_CHAR, KEY_UNDEFINED, 'b'},
        {7, WM_CHAR, KEY_UNDEFINED, 9},
        {8, WM_MOUSEWHEEL, KEY_MOUSE_WHEEL_DOWN, uint64_t(uint16_t(-240)) << 16},
        {9, WM_MOUSEWHEEL, KEY_MOUSE_WHEEL_UP, uint64_t(120) << 16},
        {10, WM_ACTIVATEAPP, KEY_UNDEFINED, 0},
    };
    ASSERT_EQ(events.size(), std::size(expected) + 1);
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(events[i].frame, expected[i].frame) << i;
        EXPECT_FALSE(events[i].motion) << i;
        EXPECT_EQ(events[i].message.message, expected[i].message) << i;
        EXPECT_EQ(events[i].message.keyCode, expected[i].key) << i;
        EXPECT_EQ(events[i].message.wParam, expected[i].wParam) << i;
    }
    // A press is no auto-repeat; a release has been down before.
    EXPECT_EQ(events[0].message.lParam & KEY_PREVIOUS_STATE, 0);
    EXPECT_NE(events[1].message.lParam & KEY_PREVIOUS_STATE, 0);
    EXPECT_TRUE(events.back().motion);
    EXPECT_EQ(events.back().dx, 64);
    EXPECT_EQ(events.back().dy, -3);
}

TEST(InputReplay, NamesTheFirstMalformedLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"x down Up", "line 1: a frame number from 1 up must begin the line"},
        {"# ok\n0 down Up", "line 2: a frame number from 1 up must begin the line"},
        {"5 down Nokey", "line 1: unknown key name \"Nokey\""},
        {"5 down Up Down", "line 1: \"down\" and \"up\" take one key name"},
        {"5 up MouseWheelUp", "line 1: a wheel step has no \"up\""},
        {"5 char 256", "line 1: \"char\" takes one code from 0 to 255"},
        {"5 wheel 1000", "line 1: \"wheel\" takes a number of notches from -100 to 100"},
        {"5 activate 2", "line 1: \"activate\" takes 0 or 1"},
        {"5 move 1", "line 1: \"move\" takes two whole numbers of pixels"},
        {"5 move 1 99999999999", "line 1: \"move\" takes two whole numbers of pixels"},
        {"5 jump", "line 1: unknown event \"jump\""},
        {"99999999999999999999 down Up", "line 1: a frame number from 1 up must begin the line"},
    };
    for (const auto& c : cases) {
        std::vector<mvReplayedInput> events(1);
        std::string error;
        EXPECT_FALSE(parseInputReplay(c.text, events, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(events.size(), 1u) << c.text;
    }
}

// However small its file, a replay holds at most MAX_INPUT_EVENTS events: a file at the size
// limit that typed a character a byte took 5.6 GB and a minute of CPU to start. A line that
// types more than there is room for is refused before any of it is kept.
TEST(InputReplay, HoldsAtMostMaxInputEvents) {
    const std::string letters(MAX_INPUT_EVENTS, 'a');
    const struct {
        std::string text;
        const char* error;
    } cases[] = {{"1 type a" + letters, "line 1: more than 1048576 events"},
                 {"# two events\n1 down Up\n1 type " + letters + "\n", "line 3: more than 1048576 events"}};
    for (const auto& c : cases) {
        std::vector<mvReplayedInput> events(1);
        std::string error;
        EXPECT_FALSE(parseInputReplay(c.text, events, error)) << c.error;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(events.size(), 1u) << c.error;
    }
}

// A replay full to the last event parses; one event more, on a line of its own, is refused.
TEST(LongInputReplay, AFullReplayTakesNoEventMore) {
    const std::string full = "1 type " + std::string(MAX_INPUT_EVENTS, 'a') + "\n";
    std::vector<mvReplayedInput> events;
    std::string error;
    EXPECT_TRUE(parseInputReplay(full, events, error)) << error;
    EXPECT_EQ(events.size(), MAX_INPUT_EVENTS);
    EXPECT_FALSE(parseInputReplay(full + "# fine\n1 down Up\n", events, error));
    EXPECT_EQ(error, "line 3: more than 1048576 events");
    EXPECT_EQ(events.size(), MAX_INPUT_EVENTS);
}

TEST(InputReplay, PostsEachFramesMessagesToTheWindowThatPumps) {
    std::vector<mvReplayedInput> events;
    std::string error;
    ASSERT_TRUE(parseInputReplay("2 down A\n1 move 3 4\n1 type z\n2 move -1 0\n2 move -1 0\n", events, error));
    clearMessages();
    setInputReplay(events);
    EXPECT_TRUE(inputReplayActive());
    mvWindowMessage message;
    postReplayedInput(7); // before the first frame: nothing is due
    EXPECT_FALSE(peekMessage(message));

    beginReplayFrame();
    postReplayedInput(7);
    ASSERT_TRUE(peekMessage(message));
    EXPECT_EQ(message.message, WM_CHAR);
    EXPECT_EQ(message.windowId, 7u);
    EXPECT_FALSE(peekMessage(message));
    int32_t dx = 0, dy = 0;
    takeReplayedMotion(dx, dy);
    EXPECT_EQ(dx, 3);
    EXPECT_EQ(dy, 4);
    takeReplayedMotion(dx, dy);
    EXPECT_EQ(dx, 0);

    beginReplayFrame();
    postReplayedInput(7);
    postReplayedInput(8); // a second window in the same frame: already posted
    ASSERT_TRUE(peekMessage(message));
    EXPECT_EQ(message.keyCode, KEY_A);
    EXPECT_FALSE(peekMessage(message));
    takeReplayedMotion(dx, dy);
    EXPECT_EQ(dx, -2);

    clearInputReplay();
    EXPECT_FALSE(inputReplayActive());
}

} // namespace
