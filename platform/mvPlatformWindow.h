// An SDL2 window with its OpenGL (compatibility) context: pixel format search, buffer swap,
// full-screen display modes and the cursor. SDL video starts with the first window (or display
// mode query) and stays up for the run, so programs without a window need no display.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;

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

    // The SDL window id that messages for this window carry.
    uint32_t id() const;
    SDL_Window* sdlWindow() const { return window; }
    // What the context's framebuffer has, read back from GL.
    const mvPixelFormat& pixelFormat() const { return obtained; }
    // Size of the drawable in pixels.
    int32_t clientWidth() const;
    int32_t clientHeight() const;

    void show();
    void setTitle(const std::string& title);
    void makeCurrent();
    // Shows the back buffer, then waits until the GL has drawn the frame swapped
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

private:
    mvPlatformWindow(SDL_Window* window, void* context);

    // Fences after the last swaps (GL sync objects) or, without them, a finish every
    // FRAMES_IN_FLIGHT swaps.
    void limitFramesInFlight();

    SDL_Window* window = nullptr;
    void* context = nullptr;   // SDL_GLContext
    mvPixelFormat obtained;
    bool changedMode = false;
    bool fences = false;       // the context has sync objects
    std::array<void*, FRAMES_IN_FLIGHT> frameFences{};   // GLsync of the last swaps, oldest at nextFence
    size_t nextFence = 0;
};
