// The OpenGL window: init, the window procedure with injected messages, frame timing.
#include <GL/gl.h>
#include <SDL.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/mvFileIndex.h"
#include "core/mvInputReplay.h"
#include "engine/moduleTesting.h"
#include "platform/mvMessageQueue.h"
#include "platform/mvVersionInfo.h"
#include "render/mvTextures_OGL.h"
#include "render/mvVideo_OGL.h"
#include "render/mvWindow_OGL.h"
#include "support/mvDdsBytes.h"
#include "support/mvManualTimerCounter.h"
#include "support/mvTempDirectory.h"

namespace {

namespace fs = std::filesystem;

// An input target that logs what reaches it.
class LoggingTarget : public mvModule, public mvBufferedInput {
public:
    LoggingTarget(mvModule* owner, std::vector<std::string>& log) : mvModule(owner), log(log) {}
    void keyDown(int32_t code) override { log.push_back("down " + std::to_string(code)); }
    void keyUp(int32_t code) override { log.push_back("up " + std::to_string(code)); }
    void charTyped(int32_t c) override { log.push_back("char " + std::to_string(c)); }
    void setFocus(bool) override {}

    std::vector<std::string>& log;
};

// A buffered target that records its focus calls.
class FocusTarget : public mvModule, public mvBufferedInput {
public:
    explicit FocusTarget(mvModule* owner) : mvModule(owner) {}
    void setFocus(bool focused) override {
        focusCalls.push_back(focused);
        mvBufferedInput::setFocus(focused);
    }
    std::vector<bool> focusCalls;
};

class WindowOGL : public TreeTest {
protected:
    void SetUp() override {
        clearMessages();
        window = new mvWindow_OGL(&root);
        window->attachToOwner();
        window->width = 64;
        window->height = 48;
    }
    void TearDown() override { clearMessages(); }

    // Inits the window; skips when no GL window can be made here.
    void initWindow() {
        if (!window->init()) {
            GTEST_SKIP() << "no GL window: " << (errors.empty() ? "" : errors.back());
        }
    }
    void logEvent(const std::string& name) {
        window->addEventHandler(name, handler([this, name](const mvArgList&, mvVariant*) {
            log.push_back(name);
            return nullptr;
        }));
    }
    void post(uint32_t message, uint64_t wParam, int64_t lParam = 1) {
        postMessage({window->windowId(), message, wParam, lParam});
    }
    LoggingTarget* addTarget() {
        auto* target = new LoggingTarget(&root, log);
        target->attachToOwner();
        window->addInputTarget(target, 0);
        return target;
    }

    mvWindow_OGL* window = nullptr;
};

TEST_F(WindowOGL, InitDescribesWhatItGot) {
    initWindow();
    if (IsSkipped()) return;
    // No display here offers a 64 x 48 mode: the window stays a window.
    EXPECT_EQ(0, window->fullscreen);
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Switching to fullscreen-mode failed!"), errors.end());
    EXPECT_EQ(1, window->initialised);
    EXPECT_EQ((std::vector<std::string>{"initializing OpenGL-window...", "[done]"}),
              std::vector<std::string>(infos.begin(), infos.begin() + 2));
    EXPECT_EQ(12, std::count(window->mode.begin(), window->mode.end(), '\n'));
    EXPECT_EQ(0u, window->mode.find("Video: OpenGL "));
    EXPECT_NE(std::string::npos, window->mode.find("\nDisplay: 64x48 "));
    EXPECT_NE(std::string::npos, window->mode.find("\nAntialias: off\n"));
    EXPECT_NE(std::string::npos, window->mode.find("\nFilter: trilinear\n"));
    EXPECT_NE(std::string::npos, window->mode.find("\nCG: no\n"));
    EXPECT_EQ(getVersionText(), window->version);
    EXPECT_EQ(0, window->antialiasing);
}

// Every GL name the device's caches and items hold lives in the window's context: a second init
// is refused, and the window goes on in the context it has, with the names made in it.
TEST_F(WindowOGL, ASecondInitIsRefusedAndTheNamesStay) {
    // The default texture the cache makes in the window's context.
    const mvTempDirectory folder;
    resetFileIndex();
    fs::create_directories("textures");
    const std::vector<uint8_t> image = mvDdsBytes::bgra(4, 4).build();
    writeBytes("textures/default.dds", std::string(image.begin(), image.end()));
    initWindow();
    resetFileIndex();
    if (IsSkipped()) return;
    mvTextures_OGL& textures = *static_cast<mvVideo_OGL*>(window->video())->textureCache;
    const uint32_t made = textures.defaultTexture();
    ASSERT_NE(0u, made);
    const uint32_t id = window->windowId();
    errors.clear();
    for (const int32_t antialiasing : {0, 4}) {
        SCOPED_TRACE(antialiasing);
        set(*window, "antialiasing", makeVInt(antialiasing));
        EXPECT_EQ("false", call(*window, "init"));
        EXPECT_EQ(std::vector<std::string>{"The window is open already: it cannot be initialised again!"}, errors);
        errors.clear();
    }
    EXPECT_EQ(id, window->windowId());
    EXPECT_EQ(1, window->initialised);
    EXPECT_TRUE(window->update(0.01f));
    const mvContextScope own(window->windowId());
    EXPECT_EQ(GL_TRUE, glIsTexture(made));
}

// A handler of any message of init that calls init again is refused: the window opens once,
// the outer call answers what happened, and init can be called again only once it has failed
// to open the window.
TEST_F(WindowOGL, InitCalledFromItsOwnMessagesIsRefused) {
    struct Case {
        const char* event;
        const char* message;
    };
    const Case cases[] = {
        {"infoMsg", "initializing OpenGL-window..."},
        {"errorMsg", "Switching to fullscreen-mode failed!"},  // no display offers 64 x 48
        {"infoMsg", "[done]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto* win = new mvWindow_OGL(&root);
        win->attachToOwner();
        win->width = 64;
        win->height = 48;
        std::vector<std::string> inner;
        std::vector<uint32_t> openAtInner;
        root.addEventHandler(c.event, handler([&, win, c](const mvArgList& args, mvVariant*) {
            if (args.size() == 1 && args[0]->toText() == c.message && inner.empty()) {
                openAtInner.push_back(win->windowId());
                inner.push_back(call(*win, "init"));
            }
            return nullptr;
        }));
        errors.clear();
        const std::string outer = call(*win, "init");
        if (outer == "false" && win->windowId() == 0) {
            GTEST_SKIP() << "no GL window: " << (errors.empty() ? "" : errors.back());
        }
        EXPECT_EQ("true", outer);
        EXPECT_EQ(std::vector<std::string>{"false"}, inner);
        EXPECT_NE(std::find(errors.begin(), errors.end(),
                            "The window is being initialised: init cannot be called again until it returns!"),
                  errors.end());
        // The window the outer call opened is the one that stays, drawn into.
        EXPECT_EQ(1, win->initialised);
        EXPECT_TRUE(win->update(0.01f));
        errors.clear();
        EXPECT_EQ("false", call(*win, "init"));
        EXPECT_EQ(std::vector<std::string>{"The window is open already: it cannot be initialised again!"}, errors);
        root.removeEventHandler(c.event, handlers.back()->function());
        win->destroyAndRelease();
    }
}

// With two windows, replayed keys, clicks and pointer motion go to the window opened first,
// whichever the frame updates first (the root updates the window made last first).
TEST_F(WindowOGL, ReplayedInputGoesToTheWindowOpenedFirst) {
    initWindow();
    if (IsSkipped()) return;
    auto* second = new mvWindow_OGL(&root);
    second->attachToOwner();
    second->width = 64;
    second->height = 48;
    ASSERT_TRUE(second->init());
    for (mvWindow_OGL* w : {window, second}) {
        const std::string name = w == window ? "first" : "second";
        for (const char* event : {"keyDown_A", "keyDown_MouseLeft"}) {
            w->addEventHandler(event, handler([this, name, event](const mvArgList&, mvVariant*) {
                log.push_back(name + " " + event);
                return nullptr;
            }));
        }
    }
    std::vector<mvReplayedInput> events;
    std::string error;
    ASSERT_TRUE(parseInputReplay("1 down A\n2 down MouseLeft\n", events, error)) << error;
    clearMessages();
    setInputReplay(events);
    for (int frame = 0; frame < 2; ++frame) {
        beginReplayFrame();
        EXPECT_TRUE(root.update(0.01f));
    }
    clearInputReplay();
    EXPECT_EQ((std::vector<std::string>{"first keyDown_A", "first keyDown_MouseLeft"}), log);
}

TEST_F(WindowOGL, KeysFireEventsThenReachTheTarget) {
    initWindow();
    if (IsSkipped()) return;
    addTarget();
    logEvent("keyDown_A");
    logEvent("keyUp_A");
    logEvent("keyDown_Undefined");
    post(WM_KEYDOWN, VK_A);
    post(WM_KEYDOWN, VK_A, 1 | KEY_PREVIOUS_STATE);  // auto-repeat: no event
    post(WM_CHAR, 'a');
    post(WM_KEYUP, VK_A, 1 | KEY_PREVIOUS_STATE | KEY_TRANSITION_STATE);
    post(WM_KEYDOWN, VK_LWIN);
    post(WM_SYSKEYDOWN, VK_MENU);  // the system's: nothing
    EXPECT_TRUE(window->update(0.01f));
    EXPECT_EQ((std::vector<std::string>{"keyDown_A", "down 20", "down 20", "char 97", "keyUp_A", "up 20",
                                        "keyDown_Undefined", "down 0"}),
              log);
}

TEST_F(WindowOGL, HandlerRewritesTheKey) {
    initWindow();
    if (IsSkipped()) return;
    addTarget();
    window->addEventHandler("keyDown_Space", handler([this](const mvArgList&, mvVariant*) {
        set(*window, "key", makeVInt(0));
        return nullptr;
    }));
    post(WM_KEYDOWN, VK_SPACE);
    window->update(0.01f);
    EXPECT_EQ((std::vector<std::string>{"down 0"}), log);
}

TEST_F(WindowOGL, ButtonsAndWheelSteps) {
    initWindow();
    if (IsSkipped()) return;
    addTarget();
    logEvent("keyDown_MouseLeft");
    logEvent("keyUp_MouseLeft");
    logEvent("keyDown_MouseWheelUp");
    logEvent("keyDown_MouseWheelDown");
    post(WM_LBUTTONDOWN, 0);
    post(WM_LBUTTONUP, 0);
    window->update(0.01f);
    EXPECT_EQ((std::vector<std::string>{"keyDown_MouseLeft", "down 90", "keyUp_MouseLeft", "up 90"}), log);

    const auto wheel = [](int16_t delta) { return uint64_t(uint16_t(delta)) << 16; };
    const struct {
        int16_t delta;
        std::vector<std::string> expected;
    } steps[] = {
        {60, {}},
        {60, {"keyDown_MouseWheelUp", "down 93"}},
        {60, {}},  // half a notch left over
        {-360, {"keyDown_MouseWheelDown", "down 94", "keyDown_MouseWheelDown", "down 94"}},  // 0.5 - 3
    };
    for (const auto& step : steps) {
        log.clear();
        post(WM_MOUSEWHEEL, wheel(step.delta), 0);
        window->update(0.01f);
        EXPECT_EQ(step.expected, log) << step.delta;
    }
}

TEST_F(WindowOGL, CloseAndQuitEndTheLoop) {
    initWindow();
    if (IsSkipped()) return;
    logEvent("keyDown_A");
    post(WM_CLOSE, 0);
    post(WM_KEYDOWN, VK_A);
    EXPECT_FALSE(window->update(0.01f));  // the quit message overtakes nothing posted before it
    clearMessages();
    EXPECT_TRUE(window->update(0.01f));
    requestQuit();
    EXPECT_FALSE(window->update(0.01f));
}

TEST_F(WindowOGL, ActivationEvents) {
    initWindow();
    if (IsSkipped()) return;
    logEvent("activate");
    logEvent("deactivate");
    // Straight to the window procedure: the display's own focus changes arrive through the pump
    // whenever the server sends them and would mix into the log.
    window->handleMessage(WM_ACTIVATEAPP, 0, 0);
    EXPECT_EQ(0, window->active);
    window->handleMessage(WM_ACTIVATEAPP, 1, 0);
    EXPECT_EQ(1, window->active);
    EXPECT_EQ((std::vector<std::string>{"deactivate", "activate"}), log);
}

TEST_F(WindowOGL, LosingTheFocusReleasesHeldKeys) {
    initWindow();
    if (IsSkipped()) return;
    auto* target = new FocusTarget(&root);
    target->attachToOwner();
    window->addInputTarget(target, 0);
    target->focusCalls.clear();
    target->keyDown(KEY_UP);
    window->handleMessage(WM_ACTIVATEAPP, 0, 0);
    EXPECT_EQ(0, target->keys[KEY_UP]);
    window->handleMessage(WM_ACTIVATEAPP, 1, 0);
    EXPECT_EQ((std::vector<bool>{false, true}), target->focusCalls);
}

TEST_F(WindowOGL, WaitingEndsWhenAHandlerStopsIt) {
    initWindow();
    if (IsSkipped()) return;
    logEvent("keyDown_A");
    window->addEventHandler("keyDown_B", handler([this](const mvArgList&, mvVariant*) {
        set(*window, "waitMessages", makeVBool(false));
        log.push_back("stop waiting");
        return nullptr;
    }));
    window->setWaitMessages(true);
    post(WM_KEYDOWN, VK_A);
    post(WM_KEYDOWN, VK_A + 1);
    EXPECT_TRUE(window->update(0.01f));
    EXPECT_EQ((std::vector<std::string>{"keyDown_A", "stop waiting"}), log);
    window->setWaitMessages(true);
    postQuitMessage(0);
    EXPECT_FALSE(window->update(0.01f));
}

TEST_F(WindowOGL, FpsOverWindowsOfATenthSecond) {
    mvManualTimerCounter counter;
    initWindow();
    if (IsSkipped()) return;
    std::vector<float> seen;
    for (int frame = 0; frame < 8; ++frame) {
        counter.advanceSeconds(0.025);
        ASSERT_TRUE(window->update(0.025f));
        seen.push_back(window->fps);
    }
    EXPECT_EQ((std::vector<float>{0, 0, 0, 40, 40, 40, 40, 40}), seen);
    EXPECT_FLOAT_EQ(25.0f, window->frameTime);
    EXPECT_FLOAT_EQ(40.0f, window->avgFps);
}

TEST_F(WindowOGL, NothingHappensToAnAbsentWindow) {
    window->setTitle("before init");
    window->redraw();
    EXPECT_TRUE(window->update(0.01f));
    EXPECT_EQ("before init", window->title);
    EXPECT_EQ(0, window->initialised);
    EXPECT_EQ("", window->mode);
}

TEST_F(WindowOGL, ScriptMembers) {
    set(*window, "antialiasing", makeVInt(4));
    set(*window, "frequency", makeVInt(60));
    EXPECT_EQ("4", call(*window, "antialiasing"));
    EXPECT_EQ("60", call(*window, "frequency"));
    EXPECT_EQ("true", call(*window, "fullscreen"));
    set(*window, "fullscreen", makeVBool(false));
    EXPECT_EQ("false", call(*window, "fullscreen"));
    EXPECT_NE(0, result(*window, "video")->toInt());
}

}  // namespace

namespace {

class MotionTarget : public mvModule, public mvInputObject {
public:
    explicit MotionTarget(mvModule* owner) : mvModule(owner) {}
    void mouseMove(float dx, float dy) override { moves.emplace_back(dx, dy); }
    std::vector<std::pair<float, float>> moves;
};

TEST_F(WindowOGL, CapturedMouseReportsMotionOverTheWidth) {
    initWindow();
    if (IsSkipped()) return;
    auto* target = new MotionTarget(&root);
    target->attachToOwner();
    window->addInputTarget(target, 0);
    window->setMouseCapture(true);
    SDL_Window* sdlWindow = SDL_GetWindowFromID(window->windowId());
    // Tried a few times: GL tests beside this one share the X display and its pointer. On a
    // loaded machine the X server's motion event may come seconds after the warp: each attempt
    // waits up to 10 s for it, and goes on as soon as it has come.
    for (int attempt = 0; attempt < 10; ++attempt) {
        window->update(0.01f);  // puts the cursor back on the centre
        target->moves.clear();
        SDL_WarpMouseInWindow(sdlWindow, window->captureCentreX + 16, window->captureCentreY + 8);
        for (int frame = 0; frame < 1000 && target->moves.empty(); ++frame) {
            window->update(0.01f);
            if (target->moves.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (target->moves.size() == 1u && target->moves[0].first == 0.25f) break;
    }
    ASSERT_EQ(1u, target->moves.size());
    EXPECT_FLOAT_EQ(0.25f, target->moves[0].first);  // both over the width, 64
    EXPECT_FLOAT_EQ(0.125f, target->moves[0].second);
}

}  // namespace
