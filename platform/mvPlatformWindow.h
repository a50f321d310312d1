// An SDL2 window with its OpenGL (compatibility) context: pixel format search, buffer swap,
// full-screen display modes and the cursor. SDL video starts with the first window (or display
// mode query) and stays up for the run, so programs without a window need no display. Also the
// scope that makes a window's context current around the work done for it (mvContextScope).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;

// A window's GL context, by the SDL id of its window (never reused within a run); 0 is none.
using mvContextId = uint32_t;

// A framebuffer's depths. As a request, colorBits, depthBits, samples and accumBits count.
struct mvPixelFormat {
    int32_t colorBits = 24;    // red + green + blue
    int32_t depthBits = 16;
    int32_t stencilBits = 0;
    int32_t accumBits = 0;     // summed over the four channels; 0 = no accumulation buffer
    int32_t samples = 0;       // multisample samples per pixel; 0 = none
};

struct mvDisplayMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 32;
    int32_t refreshRate = 0;   // Hz; 0 = the display's default
};

struct mvWindowSettings {
    std::string title;         // 8-bit text
    int32_t width = 640;
    int32_t height = 480;
    mvPixelFormat format;
    bool borderless = false;   // the full-screen style: no caption or border
};

class mvPlatformWindow {
public:
    // Opens a hidden window whose GL context is current, with swap interval 0. With samples
    // or accumulation bits wanted it tries the sample counts samples, samples - 2, ... down
    // to 1, then no samples, each with the accumulation bits, before the plain format; what
    // was obtained is in pixelFormat(). Headless runs use SDL's offscreen driver (EGL).
    // Returns null with a message in error when no window or context can be made.
    static std::unique_ptr<mvPlatformWindow> open(const mvWindowSettings& settings, std::string& error);

    // Whether the display offers exactly this mode. 32 bits per pixel also matches a 24-bit
    // display depth (X11's depth for 32-bit pixels); refresh rate 0 matches any rate.
    static bool hasDisplayMode(const mvDisplayMode& mode);

    ~mvPlatformWindow();
    mvPlatformWindow(const mvPlatformWindow&) = delete;
    mvPlatformWindow& operator=(const mvPlatformWindow&) = delete;

    // The SDL window id that messages for this window carry; it also names the window's context.
    mvContextId id() const { return m_id; }
    SDL_Window* sdlWindow() const { return window; }
    // What the context's framebuffer has, read back from GL.
    const mvPixelFormat& pixelFormat() const { return obtained; }
    // Size of the drawable in pixels.
    int32_t clientWidth() const;
    int32_t clientHeight() const;

    void show();
    void setTitle(const std::string& title);
    // Makes the context current, unless it is already. Work for a window binds its context
    // through mvContextScope, which also gives the one current before back.
    void makeCurrent();
    // Shows the back buffer (captured first when frame capture is on), in the window's own
    // context, then waits until the GL has drawn the frame swapped
    // FRAMES_IN_FLIGHT swaps before, so that however fast the frames come and whatever the
    // driver, no more than that many stay queued (a swap that already throttles never waits).
    void swapBuffers();

    static constexpr size_t FRAMES_IN_FLIGHT = 2;

    // The current mode of the display the window is on; zeros when unknown.
    mvDisplayMode displayMode() const;

    // Switches the display to mode for this window; false (nothing changed) when the display
    // has no such mode or refuses it.
    bool enterFullscreen(const mvDisplayMode& mode);
    // Gives the display its mode back when this window changed it.
    void leaveFullscreen();

    static void showCursor(bool shown);
    // Cursor position relative to the window's client area.
    void warpMouse(int32_t x, int32_t y);
    void mousePosition(int32_t& x, int32_t& y) const;

    // The open window of an id, or null (none, or closed since: its context went with it).
    static mvPlatformWindow* find(mvContextId id);
    // The open window whose context is current, or null.
    static mvPlatformWindow* current();
    // Leaves no context current.
    static void releaseCurrent();

private:
    mvPlatformWindow(SDL_Window* window, void* context);

    // Fences after the last swaps (GL sync objects) or, without them, a finish every
    // FRAMES_IN_FLIGHT swaps.
    void limitFramesInFlight();

    SDL_Window* window = nullptr;
    void* context = nullptr;   // SDL_GLContext
    mvContextId m_id = 0;
    mvPixelFormat obtained;
    bool changedMode = false;
    bool fences = false;       // the context has sync objects
    std::array<void*, FRAMES_IN_FLIGHT> frameFences{};   // GLsync of the last swaps, oldest at nextFence
    size_t nextFence = 0;
};

// Makes a window's GL context current for the length of a scope. Each context has names of its
// own (texture 1 of one window is not texture 1 of another), so whatever draws, reads back or
// swaps for a window, or makes or frees GL names for it, does so inside a scope of its context.
// Scopes nest: at the end of one, the context current at its start is current again.
class mvContextScope {
public:
    // 0 binds nothing (the scope only gives the context current now back at its end). A context
    // whose window has closed leaves none current: its names went with it, and no GL call of the
    // scope may reach another window's context.
    explicit mvContextScope(mvContextId context);
    // The context current at the start, when it was one of ours and another than now: current
    // again while its window is open, else none is.
    ~mvContextScope();
    mvContextScope(const mvContextScope&) = delete;
    mvContextScope& operator=(const mvContextScope&) = delete;

    // The scope's context is open and current: its names may be made, used and freed.
    bool bound() const { return m_bound; }

    // The context current now, when it is one of our open windows'; else 0.
    static mvContextId current();

private:
    mvContextId m_previous;
    bool m_bound = false;
};
