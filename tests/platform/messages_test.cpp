// SDL events to window messages, and the order in which the queue hands them out.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/keysymTesting.h"
#include "platform/mvMessageQueue.h"
#include "platform/mvSdlTranslate.h"
#include "platform/mvSystem.h"

namespace {

using Messages = std::vector<mvWindowMessage>;

// Builds a key event for window 7, the window the expected messages of KeyDownRepeatAndUp name.
// The event starts zeroed, so fields not set here have a known value.
SDL_Event keyEvent(bool down, SDL_Keysym key, bool repeat = false) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = 7;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym = key;
    return event;
}

// Starts from an empty vector on each call, so the result holds the messages of this one event. An
// event that makes none gives an empty vector, so check the size before indexing.
Messages translate(const SDL_Event& event) {
    Messages out;
    translateSdlEvent(event, out);
    return out;
}

}  // namespace

TEST(VirtualKeys, FromSdlKeys) {
    const struct {
        SDL_Keysym key;
        // Letters and digits equal their ASCII codes (65 is 'A', 48 is '0'), numpad digits run
        // from 96 to 105 and F1 to F24 from 112 to 135. 0 means the SDL key has no virtual key,
        // which also holds for a scancode out of range.
        uint32_t virtualKey;
    } cases[] = {
        {keysym(SDL_SCANCODE_A, SDLK_a), 65},
        {keysym(SDL_SCANCODE_Z, SDLK_z), 90},
        {keysym(SDL_SCANCODE_Q, SDLK_a), 65},          // AZERTY: the layout names the letter
        {keysym(SDL_SCANCODE_W, SDLK_UNKNOWN), 87},    // no Latin letter: the position does
        {keysym(SDL_SCANCODE_1, SDLK_1), 49},
        {keysym(SDL_SCANCODE_7, SDLK_AMPERSAND), 55},  // digit row by position
        {keysym(SDL_SCANCODE_0, SDLK_0), 48},
        {keysym(SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NUM), 96},
        {keysym(SDL_SCANCODE_KP_9, SDLK_KP_9, KMOD_NUM), 105},
        {keysym(SDL_SCANCODE_KP_7, SDLK_KP_7), VK_HOME},  // Num Lock off
        {keysym(SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD), VK_DELETE},
        {keysym(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER), VK_RETURN},
        {keysym(SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS), VK_ADD},
        {keysym(SDL_SCANCODE_F1, SDLK_F1), 112},
        {keysym(SDL_SCANCODE_F12, SDLK_F12), 123},
        {keysym(SDL_SCANCODE_F13, SDLK_F13), 124},
        {keysym(SDL_SCANCODE_F24, SDLK_F24), 135},
        {keysym(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT), VK_SHIFT},
        {keysym(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT), VK_SHIFT},
        {keysym(SDL_SCANCODE_LCTRL, SDLK_LCTRL), VK_CONTROL},
        {keysym(SDL_SCANCODE_RCTRL, SDLK_RCTRL), VK_CONTROL},
        {keysym(SDL_SCANCODE_LALT, SDLK_LALT), VK_MENU},
        {keysym(SDL_SCANCODE_RALT, SDLK_RALT), VK_MENU},
        {keysym(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP), VK_PRIOR},
        {keysym(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN), VK_NEXT},
        {keysym(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), VK_ESCAPE},
        {keysym(SDL_SCANCODE_SPACE, SDLK_SPACE), VK_SPACE},
        {keysym(SDL_SCANCODE_LGUI, SDLK_LGUI), VK_LWIN},
        {keysym(SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON), VK_OEM_1},
        {keysym(SDL_SCANCODE_MUTE, SDLK_MUTE), 0},
        {keysym(SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN), 0},
        {keysym(SDL_Scancode(SDL_NUM_SCANCODES + 5), SDLK_UNKNOWN), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.virtualKey, translateSdlKey(c.key).virtualKey) << SDL_GetScancodeName(c.key.scancode);
    }
}

TEST(Translate, KeyDownRepeatAndUp) {
    const SDL_Keysym a = keysym(SDL_SCANCODE_A, SDLK_a);
    EXPECT_EQ((Messages{{7, WM_KEYDOWN, 65, 1}}), translate(keyEvent(true, a)));
    // A held key sends WM_KEYDOWN again; KEY_PREVIOUS_STATE is what tells it from the first press.
    EXPECT_EQ((Messages{{7, WM_KEYDOWN, 65, 1 | KEY_PREVIOUS_STATE}}), translate(keyEvent(true, a, true)));
    // A release sets both flags: the key was down before, and it is now changing state.
    EXPECT_EQ((Messages{{7, WM_KEYUP, 65, 1 | KEY_PREVIOUS_STATE | KEY_TRANSITION_STATE}}),
              translate(keyEvent(false, a)));
}

TEST(Translate, SystemKeys) {
    // Alt itself, F10 and keys with Alt held are the system's; AltGr (Ctrl+Alt) is not.
    const struct {
        SDL_Keysym key;
        // The message for the press; the one for the release is derived from it in the loop.
        uint32_t message;
    } cases[] = {
        {keysym(SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT), WM_SYSKEYDOWN},
        {keysym(SDL_SCANCODE_F10, SDLK_F10), WM_SYSKEYDOWN},
        {keysym(SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT), WM_SYSKEYDOWN},
        {keysym(SDL_SCANCODE_Q, SDLK_q, KMOD_RALT | KMOD_LCTRL), WM_KEYDOWN},
        {keysym(SDL_SCANCODE_F9, SDLK_F9), WM_KEYDOWN},
    };
    for (const auto& c : cases) {
        const Messages out = translate(keyEvent(true, c.key));
        // Leaves the test here if nothing came, since out[0] is read next.
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(c.message, out[0].message) << SDL_GetScancodeName(c.key.scancode);
        // The release must be of the same kind as the press under the same modifiers: F4 with Alt
        // goes down as WM_SYSKEYDOWN and comes up as WM_SYSKEYUP.
        EXPECT_EQ(c.message == WM_SYSKEYDOWN ? WM_SYSKEYUP : WM_KEYUP,
                  translate(keyEvent(false, c.key))[0].message);
    }
}

// These characters are made from the key event itself and come as a second message behind the key
// down. With Ctrl held, a letter gives its place in the alphabet: C is 3, V is 22.
TEST(Translate, ControlCharactersFollowTheirKey) {
    const struct {
        SDL_Keysym key;
        uint64_t character;  // 0: none
    } cases[] = {
        {keysym(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), 8},
        {keysym(SDL_SCANCODE_TAB, SDLK_TAB), 9},
        {keysym(SDL_SCANCODE_RETURN, SDLK_RETURN), 13},
        {keysym(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER), 13},
        {keysym(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), 27},
        {keysym(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL), 3},
        {keysym(SDL_SCANCODE_V, SDLK_v, KMOD_RCTRL), 22},
        {keysym(SDL_SCANCODE_A, SDLK_a), 0},        // printable: SDL's text input reports it
        {keysym(SDL_SCANCODE_DELETE, SDLK_DELETE), 0},
        {keysym(SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LALT), 0},  // a system key types nothing
    };
    for (const auto& c : cases) {
        const Messages out = translate(keyEvent(true, c.key));
        // A single message is the key down alone, with no WM_CHAR behind it.
        if (c.character == 0) {
            EXPECT_EQ(1u, out.size()) << SDL_GetScancodeName(c.key.scancode);
            continue;
        }
        ASSERT_EQ(2u, out.size()) << SDL_GetScancodeName(c.key.scancode);
        EXPECT_EQ(WM_CHAR, out[1].message);
        EXPECT_EQ(c.character, out[1].wParam);
    }
    // Releasing a key types nothing.
    EXPECT_EQ(1u, translate(keyEvent(false, keysym(SDL_SCANCODE_RETURN, SDLK_RETURN))).size());
}

// One code point makes one WM_CHAR, however many bytes it takes: the three bytes of the euro sign
// become a single '?'. Malformed bytes are dropped and reading goes on behind them, so "\x80x"
// still gives x, and an overlong NUL gives nothing rather than a character 0.
TEST(Translate, TypedTextAsLatin1) {
    const struct {
        const char* utf8;
        std::vector<uint64_t> characters;
    } cases[] = {
        {"a", {97}},
        {"Ab", {65, 98}},
        {"\xC3\xA9", {0xE9}},            // é
        {"\xE2\x82\xAC", {'?'}},         // € has no Latin-1 code
        {"\xF0\x9F\x98\x80", {'?'}},     // outside the BMP
        {"\x80x", {'x'}},                // stray continuation byte
        {"\xC0\x80", {}},                // overlong NUL
    };
    for (const auto& c : cases) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = 3;
        // Copies at most one byte less than the buffer holds; the event was zeroed, so the text
        // stays terminated.
        std::strncpy(event.text.text, c.utf8, sizeof(event.text.text) - 1);
        const Messages out = translate(event);
        // Asserted before the loop, which uses one index for both vectors.
        ASSERT_EQ(c.characters.size(), out.size()) << c.utf8;
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ((mvWindowMessage{3, WM_CHAR, c.characters[i], 1}), out[i]);
        }
    }
    // A text that fills the whole buffer without a terminating 0 is read within it.
    SDL_Event full{};
    full.type = SDL_TEXTINPUT;
    std::memset(full.text.text, 'z', sizeof(full.text.text));
    // Each 'z' is one byte and one character, so the number of messages must equal the buffer
    // size: fewer would mean lost text, more a read past the end.
    EXPECT_EQ(sizeof(full.text.text), translate(full).size());
}

// A whole notch is 120, so 0.5 gives 60 and 3.0 gives 360, and a flipped direction turns the sign.
// The delta has to fit 16 signed bits: 1e9 notches would be 120e9 and are held at 32767, -1e9 at
// -32768.
TEST(Translate, WheelInTwentiethsOfANotch) {
    const struct {
        float preciseY;
        uint32_t direction;
        int16_t delta;  // 0: no message
    } cases[] = {
        {1.0f, SDL_MOUSEWHEEL_NORMAL, 120},     {-1.0f, SDL_MOUSEWHEEL_NORMAL, -120},
        {3.0f, SDL_MOUSEWHEEL_NORMAL, 360},     {0.5f, SDL_MOUSEWHEEL_NORMAL, 60},
        {1.0f, SDL_MOUSEWHEEL_FLIPPED, -120},   {0.0f, SDL_MOUSEWHEEL_NORMAL, 0},
        {1e9f, SDL_MOUSEWHEEL_NORMAL, 32767},   {-1e9f, SDL_MOUSEWHEEL_NORMAL, -32768},
    };
    for (const auto& c : cases) {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = 2;
        event.wheel.preciseY = c.preciseY;
        // Cut toward zero, so 0.5 leaves y at 0: the row that expects 60 passes only if the
        // translation reads preciseY.
        event.wheel.y = int32_t(c.preciseY);
        event.wheel.direction = c.direction;
        const Messages out = translate(event);
        // No movement must make no message at all, not a wheel message with delta 0.
        if (c.delta == 0) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_EQ(1u, out.size()) << c.preciseY;
        EXPECT_EQ(WM_MOUSEWHEEL, out[0].message);
        EXPECT_EQ(c.delta, wheelDeltaOf(out[0].wParam)) << c.preciseY;
    }
}

TEST(Translate, MouseButtonsWindowAndQuit) {
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    // Window 4, pointer at x 10, y 20. The type is given again because button shares its storage
    // with event.type and this assignment overwrites it.
    button.button = {SDL_MOUSEBUTTONDOWN, 0, 4, 0, SDL_BUTTON_RIGHT, SDL_PRESSED, 1, 0, 10, 20};
    // lParam packs the position with y in the high word and x in the low one: 20 * 65536 + 10 =
    // 1310730.
    EXPECT_EQ((Messages{{4, WM_RBUTTONDOWN, 0, (20 << 16) | 10}}), translate(button));
    button.type = SDL_MOUSEBUTTONUP;
    button.button.state = SDL_RELEASED;
    button.button.button = SDL_BUTTON_LEFT;
    // at() throws on an empty result, so a missing message fails the test instead of reading
    // outside the vector.
    EXPECT_EQ(WM_LBUTTONUP, translate(button).at(0).message);
    // The extra side buttons have no window message here, so the event is dropped.
    button.button.button = SDL_BUTTON_X1;
    EXPECT_TRUE(translate(button).empty());

    SDL_Event window{};
    window.type = SDL_WINDOWEVENT;
    window.window.windowID = 5;
    window.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    // Gaining and losing focus share one message; wParam tells them apart, 1 for gained and 0 for
    // lost.
    EXPECT_EQ((Messages{{5, WM_ACTIVATEAPP, 1, 0}}), translate(window));
    window.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    EXPECT_EQ((Messages{{5, WM_ACTIVATEAPP, 0, 0}}), translate(window));
    window.window.event = SDL_WINDOWEVENT_CLOSE;
    EXPECT_EQ((Messages{{5, WM_CLOSE, 0, 0}}), translate(window));
    window.window.event = SDL_WINDOWEVENT_MOVED;
    EXPECT_TRUE(translate(window).empty());

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Quitting concerns no single window, so the window is 0.
    EXPECT_EQ((Messages{{0, WM_QUIT, 0, 0}}), translate(quit));
}

// The queue functions work on state shared by the whole process, so it is emptied before and after
// each test. clearMessages also withdraws a quit or interrupt request, which would otherwise show
// up as WM_QUIT in the next test.
class Queue : public ::testing::Test {
protected:
    void SetUp() override { clearMessages(); }
    void TearDown() override { clearMessages(); }
};

TEST_F(Queue, PostedMessagesComeInOrder) {
    const Messages posted = {{1, WM_KEYDOWN, 65, 1}, {1, WM_CHAR, 97, 1}, {1, WM_KEYUP, 65, 0xC0000001}};
    for (const mvWindowMessage& message : posted) {
        postMessage(message);
    }
    // Queued like the others, so it must come last; the exit code 3 travels in wParam.
    postQuitMessage(3);
    Messages taken;
    mvWindowMessage message;
    // Each successful peek takes its message off the queue, and false on an empty queue ends the
    // loop.
    while (peekMessage(message)) {
        taken.push_back(message);
    }
    Messages expected = posted;
    expected.push_back({0, WM_QUIT, 3, 0});
    EXPECT_EQ(expected, taken);
    // A posted quit is used up once taken, so a message posted afterwards is handed out as usual.
    // A quit made with requestQuit behaves differently, as the next test shows.
    postMessage(posted[0]);
    ASSERT_TRUE(waitMessage(message));
    EXPECT_EQ(posted[0], message);
}

TEST_F(Queue, QuitRequestOvertakesEverything) {
    postMessage({1, WM_KEYDOWN, 65, 1});
    // Comes ahead of the key posted before it, where postQuitMessage would line up behind.
    requestQuit();
    mvWindowMessage message;
    ASSERT_TRUE(peekMessage(message));
    EXPECT_EQ(WM_QUIT, message.message);
    ASSERT_TRUE(waitMessage(message));
    EXPECT_EQ(WM_QUIT, message.message);  // it stays until withdrawn
    clearMessages();
    // The key message was never taken, so this also shows that clearing drops what was still
    // queued.
    EXPECT_FALSE(peekMessage(message));
}

TEST_F(Queue, SignalsRequestQuit) {
    installQuitSignalHandlers();
    std::raise(SIGTERM);
    // raise returns after the handler has run, so the request can be read at once, without
    // waiting.
    EXPECT_TRUE(quitRequested());
    EXPECT_TRUE(interruptRequested());
    // Withdraws the request made by SIGTERM, so that SIGINT has to make its own.
    clearMessages();
    EXPECT_FALSE(interruptRequested());
    std::raise(SIGINT);
    mvWindowMessage message;
    // The request is already pending, so this wait returns at once.
    ASSERT_TRUE(waitMessage(message));
    EXPECT_EQ(WM_QUIT, message.message);
}

// Signals that come together (a terminal's Ctrl+C and `timeout -s INT` signal the engine and its
// process group, so it gets two at once) are one request, whichever of the two they are; one that
// comes more than a second after the first ends the process at once, killed by that signal. Each
// case runs in a child, which raises both signals itself.
TEST_F(Queue, SignalsTogetherAreOneRequestALaterOneEndsTheProcess) {
    using namespace std::chrono_literals;
    const struct {
        int first;
        int second;
        // 0ms keeps the pair within the one second, 1100ms puts the second signal just beyond it;
        // the check below divides the rows at 1000ms.
        std::chrono::milliseconds pause;
    } cases[] = {
        {SIGINT, SIGINT, 0ms},      {SIGTERM, SIGTERM, 0ms},   {SIGINT, SIGTERM, 0ms},
        {SIGINT, SIGINT, 1100ms},   {SIGTERM, SIGINT, 1100ms},
    };
    for (const auto& c : cases) {
        // A late second signal kills its process, so it must not be the test runner. The child's
        // handlers and quit request also stay out of the parent.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            installQuitSignalHandlers();
            std::raise(c.first);
            std::this_thread::sleep_for(c.pause);
            std::raise(c.second);
            // Reached when the second signal did not kill the child. _exit skips the exit handlers
            // and buffered output copied from the parent; status 0 says the request still stands.
            _exit(interruptRequested() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        // The signal that kills must be the second one: SIGTERM followed 1100 ms later by SIGINT
        // has to report SIGINT.
        if (c.pause > 1000ms)
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.second) << c.pause.count() << ": " << status;
        else
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.first << " " << c.second << ": " << status;
    }
}

// Nothing can send input to a headless run: waiting takes what is pending and never blocks.
TEST_F(Queue, HeadlessRunsNeverWait) {
    // Set before any wait, because the second waitMessage finds an empty queue and would otherwise
    // have nothing to end it.
    setHeadless(true);
    mvWindowMessage message;
    postMessage({1, WM_KEYDOWN, 65, 1});
    ASSERT_TRUE(waitMessage(message));
    EXPECT_EQ(WM_KEYDOWN, message.message);
    // The one message has been taken, so false here means nothing is pending.
    EXPECT_FALSE(waitMessage(message));
    // The setting outlives the test, so it is turned off for those that follow in the same
    // process.
    setHeadless(false);
}

// A quit request wakes a sleep (a signal cuts the current slice short as well).
TEST_F(Queue, QuitRequestWakesSleep) {
    // Made before the sleep starts, so the test needs no second thread to wake it.
    requestQuit();
    // INT32_MAX milliseconds are nearly 25 days: a sleep that missed the request would hang the
    // test rather than fail a check.
    sleepMs(INT32_MAX);
    // Waking must not use up the request; it stays for whoever reads the queue next.
    EXPECT_TRUE(quitRequested());
}
