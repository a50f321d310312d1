// mvWindow_OGL: the concrete application window: an SDL2 window with an OpenGL context (optionally
// full screen and multisampled) that pumps the window messages once per frame, measures the frame
// rate, holds the captured mouse, and clears and swaps the frame around the update of its
// children, among them its video device. Its init tests the GL implementation into the device's
// capability flags and describes the video mode it obtained. Its init, frames and redraw run in
// its own GL context (mvContextScope), whatever other windows have made current.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/mvPlatformWindow.h"
#include "platform/mvWindowMessage.h"
#include "render/mvWindow.h"

class mvVideo_OGL;

class mvWindow_OGL : public mvWindow {
public:
    // Creates the video device (mvVideo_OGL) as its child; no window or GL context yet.
    explicit mvWindow_OGL(mvModule* owner);
    ~mvWindow_OGL() override;

    const char* className() const override { return "mvWindow_OGL"; }
    static const mvMembers<mvWindow_OGL>& members();
    const mvMemberTable* memberTable() const override { return &members(); }
    static const mvEventTable& declaredEvents();
    const mvEventTable* eventTable() const override { return &declaredEvents(); }
    // Opens the window and its context, tests the GL features, inits the children, writes the
    // "mode" and "version" texts and shows the window. False when no window can be opened (the
    // reason goes to "errorMsg") or a child's init fails. A window opens once: a call made while
    // its init runs (from a handler of init's own messages) or once it is open (also after a
    // child's init failed) is refused with an "errorMsg" and false. Only an init that could not
    // open the window leaves it to be tried again.
    bool init() override;
    // Timing, messages (false on the quit message), mouse capture, clear, children, swap.
    bool update(float dt) override;
    void redraw() override;
    void setTitle(const std::string& title) override;

    // Switches the display mode (width x height, 16 or 32 bits, frequency Hz) on or gives the
    // display its mode back. A refused switch reports "Switching to fullscreen-mode failed!"
    // and clears fullscreen.
    virtual void setFullscreen(bool on);
    // The window procedure: key, character, button, wheel, activation and close messages. It
    // decodes them; the window base routes the input.
    virtual int64_t handleMessage(const mvWindowMessage& message);
    // The procedure for a message given by its fields, its key code taken from them.
    int64_t handleMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
        return handleMessage({windowId(), message, wParam, lParam});
    }

    int32_t antialiasing = 0;  // samples wanted; after init, obtained (0 = none)
    int32_t colorBits = 24;
    int32_t depthBits = 16;
    int32_t accumBits = 16;    // requested only when the device's motionBlur is above 0
    int32_t frequency = 0;     // full-screen refresh rate; 0 = the display's default
    uint8_t fullscreen = 1;
    uint8_t initialised = 0;

    // The SDL window id its messages carry; 0 before init.
    uint32_t windowId() const { return m_window ? m_window->id() : 0; }

    // Window-relative point the captured cursor is held at.
    int32_t captureCentreX = 0;
    int32_t captureCentreY = 0;

private:
    // Where the window is in its one opening: init refuses every call but the first, and the
    // first is taken as soon as it starts, before any handler of its messages runs.
    enum class Opening : uint8_t { CLOSED, OPENING, OPEN };

    mvVideo_OGL* device() const;
    // init without the refusals; the window ends it OPEN once a platform window exists.
    bool open();
    bool openWindow();
    // Decides the device's features by the driver; stops once a handler of one of its messages
    // destroyed the device or this window.
    void testFeatures(mvVideo_OGL& video);
    std::string describeMode(const mvVideo_OGL& video) const;
    // Replayed input (--input) goes to one window, whichever order the windows update in: the
    // one opened first of those open now.
    bool takesReplayedInput() const;
    void measureFrame();
    // False on the quit message.
    bool pumpMessages();
    static void dispatch(const mvWindowMessage& message);
    void captureMouse();
    void clearFrame();

    std::unique_ptr<mvPlatformWindow> m_window;
    Opening m_opening = Opening::CLOSED;
    int64_t m_lastCounter = 0;
    int32_t m_windowFrames = 0;
    float m_windowTime = 0;
    int32_t m_totalFrames = 0;
    float m_totalTime = 0;
};
