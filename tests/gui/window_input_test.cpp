// A desktop as the OpenGL window's input target: captured mouse motion moves its pointer,
// window button and key messages become a click on the control under it and keys down its
// focus chain.
#include <SDL.h>

#include <gtest/gtest.h>

#include "engine/moduleTesting.h"
#include "gui/mvDesktop.h"
#include "platform/mvMessageQueue.h"
#include "render/mvWindow_OGL.h"

namespace {

class WindowInput : public TreeTest {
protected:
    void SetUp() override {
        clearMessages();
        window = new mvWindow_OGL(&root);
        window->attachToOwner();
        window->width = 64;
        window->height = 48;
        if (!window->init()) GTEST_SKIP() << "no GL window: " << (errors.empty() ? "" : errors.back());
        desktop = new mvDesktop(window);
        desktop->attachToOwner();
        desktop->setRect(0, 0, 1, 0.75f);
        desktop->setVisible(true);
        button = new mvControl(desktop);
        button->attachToOwner();
        button->setRect(0.2f, 0.1f, 0.1f, 0.05f);
        button->setVisible(true);
    }
    void TearDown() override { clearMessages(); }

    void post(uint32_t message, uint64_t wParam, int64_t lParam = 1) {
        postMessage({window->windowId(), message, wParam, lParam});
    }
    void logEvents(mvScriptObject& object, const std::string& name, const std::vector<std::string>& events) {
        for (const std::string& event : events) {
            object.addEventHandler(event, handler([this, name, event](const mvArgList&, mvVariant*) {
                log.push_back(name + ":" + event);
                return nullptr;
            }));
        }
    }

    mvWindow_OGL* window = nullptr;
    mvDesktop* desktop = nullptr;
    mvControl* button = nullptr;
};

TEST_F(WindowInput, MotionMovesThePointerAndButtonsClickTheControlUnderIt) {
    window->addInputTarget(desktop, 0);
    window->setMouseCapture(true);
    SDL_Window* sdlWindow = SDL_GetWindowFromID(window->windowId());
    // The X display is shared with the GL tests that run beside this one, and their windows can
    // move the pointer between the warp and the read: a few tries, each from the centre.
    bool moved = false;
    for (int attempt = 0; attempt < 5 && !moved; ++attempt) {
        window->update(0.01f); // puts the cursor back on the centre
        desktop->mouseX = 0;
        desktop->mouseY = 0;
        SDL_WarpMouseInWindow(sdlWindow, window->captureCentreX + 16, window->captureCentreY + 8);
        window->update(0.01f);
        // 16 and 8 pixels over the width, 64.
        moved = desktop->mouseX == 0.25f && desktop->mouseY == 0.125f;
    }
    ASSERT_TRUE(moved) << desktop->mouseX << ", " << desktop->mouseY;
    EXPECT_EQ(desktop->hoverControl(), button);

    logEvents(*window, "window", {"keyDown_MouseLeft", "keyDown_A"});
    logEvents(*button, "button", {"activate", "mouseDown_MouseLeft", "mouseUp_MouseLeft", "keyDown_A"});
    post(WM_LBUTTONDOWN, 0);
    post(WM_LBUTTONUP, 0);
    post(WM_KEYDOWN, VK_A);
    window->update(0.01f);
    EXPECT_EQ(log, (std::vector<std::string>{"window:keyDown_MouseLeft", "button:activate", "button:mouseDown_MouseLeft",
                                             "button:mouseUp_MouseLeft", "window:keyDown_A", "button:keyDown_A"}));
    EXPECT_EQ(desktop->focusChild(), button);
    EXPECT_EQ(desktop->pressedControl(), nullptr);
}

} // namespace
