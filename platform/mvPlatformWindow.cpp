// SDL2 window and OpenGL context.
#include "platform/mvPlatformWindow.h"

#define GL_GLEXT_PROTOTYPES
#include <SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <vector>

#include "platform/mvGLEntryPoints.h"
#include "platform/mvScreenshot.h"
#include "platform/mvSystem.h"

namespace {

// Starts SDL video on first use: the offscreen driver when headless, SDL's choice otherwise.
// Video and the GL driver then stay up for the run, since unloading and reloading the driver
// leaks inside it; the headless choice is therefore made once, by the first window.
bool startVideo(std::string& error) {
    // Set only after both the video subsystem and the GL library are up, so a failed start leaves
    // it false and the next call tries again.
    static bool started = false;
    if (started) {
        return true;
    }
    // SDL picks its video driver inside SDL_InitSubSystem, so the hint has to be in place before
    // that call.
    if (isHeadless()) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    }
    // Closing the window reaches the pump as WM_CLOSE; the window decides to quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("Could not start SDL video: ") + SDL_GetError();
        return false;
    }
    // Loading the library here takes a reference of its own, besides the one each OpenGL window
    // holds, so closing the last window does not unload the driver.
    if (SDL_GL_LoadLibrary(nullptr) != 0) {
        error = std::string("Could not load OpenGL: ") + SDL_GetError();
        // Gives back the subsystem started above, so that a later call begins from the same state;
        // the error text has already been copied.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    started = true;
    return true;
}

// One candidate of the search. Only these two values vary between tries; colour and depth bits
// come from the request each time.
struct mvFormatTry {
    int32_t samples;
    int32_t accumBits;
};

// The formats to try, best first; the plain format comes last.
std::vector<mvFormatTry> formatSearch(const mvPixelFormat& wanted) {
    std::vector<mvFormatTry> tries;
    if (wanted.samples > 0 || wanted.accumBits > 0) {
        // A request of 4 samples and 32 accumulation bits gives {4, 32}, {2, 32}, {0, 32} and then
        // {0, 0}; an odd count such as 5 goes 5, 3, 1.
        for (int32_t samples = wanted.samples; samples > 0; samples -= 2) {
            tries.push_back({samples, wanted.accumBits});
        }
        // Without accumulation bits this entry would equal the plain format added below and be
        // tried twice.
        if (wanted.accumBits > 0) {
            tries.push_back({0, wanted.accumBits});
        }
    }
    tries.push_back({0, 0});
    return tries;
}

// SDL keeps these attributes globally and reads them when a window and its context are created.
// Each try therefore sets the whole group, zeros included, or values of the try before would carry
// over.
void setFormatAttributes(const mvPixelFormat& wanted, const mvFormatTry& format) {
    // A request of 16 bits or fewer asks for 5-6-5 channels, anything deeper for 8-8-8.
    const bool deep = wanted.colorBits > 16;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, deep ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, deep ? 8 : 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, deep ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, wanted.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, format.samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, format.samples);
    // Splits the total over four channels, rounding up: 32 gives 8 each, 30 gives (30 + 3) / 4 =
    // 8, and 0 stays 0.
    const int32_t accumChannel = (format.accumBits + 3) / 4;
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, accumChannel);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, accumChannel);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, accumChannel);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, accumChannel);
    // The renderer draws with the fixed-function pipeline: a legacy context.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
}

int32_t glInteger(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Queries whichever context is current, so open() calls it right after creating one. Alpha is left
// out of colorBits but counted in accumBits, matching how a request counts them.
mvPixelFormat readPixelFormat() {
    mvPixelFormat format;
    format.colorBits = glInteger(GL_RED_BITS) + glInteger(GL_GREEN_BITS) + glInteger(GL_BLUE_BITS);
    format.depthBits = glInteger(GL_DEPTH_BITS);
    format.stencilBits = glInteger(GL_STENCIL_BITS);
    format.accumBits = glInteger(GL_ACCUM_RED_BITS) + glInteger(GL_ACCUM_GREEN_BITS) +
                       glInteger(GL_ACCUM_BLUE_BITS) + glInteger(GL_ACCUM_ALPHA_BITS);
    format.samples = glInteger(GL_SAMPLES);
    return format;
}

// A wanted depth of 32 or 24 accepts a display depth of 24 or 32, and 16 also accepts 15; other
// depths must be equal.
bool bitsMatch(int32_t wanted, int32_t display) {
    if (wanted > 16) {
        return display == 24 || display == 32;
    }
    return display == wanted || (wanted == 16 && display == 15);
}

// The display's mode equal to wanted, searched on the first display.
bool findDisplayMode(const mvDisplayMode& wanted, SDL_DisplayMode& found) {
    // A failed query returns a negative count, which skips the loop and reports no match.
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w == wanted.width && mode.h == wanted.height &&
            bitsMatch(wanted.bitsPerPixel, int32_t(SDL_BITSPERPIXEL(mode.format))) &&
            (wanted.refreshRate == 0 || mode.refresh_rate == wanted.refreshRate)) {
            // The first match in SDL's order wins, which matters when refresh rate 0 lets several
            // modes through.
            found = mode;
            return true;
        }
    }
    return false;
}

// The windows open now, whose contexts scopes may bind.
std::vector<mvPlatformWindow*>& openWindows() {
    // The pointers are not owned: the constructor adds a window and the destructor takes it out,
    // so an entry found here is still alive.
    static std::vector<mvPlatformWindow*> windows;
    return windows;
}

}  // namespace

std::unique_ptr<mvPlatformWindow> mvPlatformWindow::open(const mvWindowSettings& settings, std::string& error) {
    if (settings.width <= 0 || settings.height <= 0) {
        error = "Invalid window size " + std::to_string(settings.width) + "x" + std::to_string(settings.height);
        return nullptr;
    }
    if (!startVideo(error)) {
        return nullptr;
    }
    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | (settings.borderless ? SDL_WINDOW_BORDERLESS : 0);
    const std::string title = latin1ToUtf8(settings.title);
    // The pixel format is fixed when the window is created, so each try needs a new window. A try
    // that fails leaves its text in error even if a later one succeeds; the returned pointer is
    // what tells success.
    for (const mvFormatTry& format : formatSearch(settings.format)) {
        setFormatAttributes(settings.format, format);
        SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                              settings.width, settings.height, flags);
        if (window == nullptr) {
            error = SDL_GetError();
            continue;
        }
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (context == nullptr) {
            error = SDL_GetError();
            // No mvPlatformWindow owns the window yet, so it must be destroyed here before the
            // next try.
            SDL_DestroyWindow(window);
            continue;
        }
        // The swap interval belongs to the current context, which SDL_GL_CreateContext has just
        // made this one.
        SDL_GL_SetSwapInterval(0);
        std::unique_ptr<mvPlatformWindow> opened(new mvPlatformWindow(window, context));
        opened->obtained = readPixelFormat();
        // Decides which way limitFramesInFlight() throttles: with fences, or with glFinish.
        opened->fences = getGLExtensions().find("GL_ARB_sync") != std::string::npos;
        return opened;
    }
    error = "Could not create an OpenGL window: " + error;
    return nullptr;
}

bool mvPlatformWindow::hasDisplayMode(const mvDisplayMode& mode) {
    std::string error;
    SDL_DisplayMode found{};
    // This query can be what starts video, and with it what settles the headless choice. A failed
    // start counts as not having the mode.
    return startVideo(error) && findDisplayMode(mode, found);
}

mvPlatformWindow::mvPlatformWindow(SDL_Window* window, void* context)
    : window(window), context(context), m_id(SDL_GetWindowID(window)) {
    openWindows().push_back(this);
}

mvPlatformWindow::~mvPlatformWindow() {
    leaveFullscreen();
    // Its fences are names of its own context; the context current before comes back after.
    const mvContextScope own(m_id);
    for (void* fence : frameFences) {
        if (fence != nullptr) glDeleteSync(GLsync(fence));
    }
    std::vector<mvPlatformWindow*>& open = openWindows();
    // Comes after the scope above has looked this window up by id, and before that scope ends: if
    // this context was the one current before, the scope then finds no window and leaves none
    // current.
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
}

mvPlatformWindow* mvPlatformWindow::find(mvContextId id) {
    if (id == 0) return nullptr;
    for (mvPlatformWindow* window : openWindows()) {
        if (window->m_id == id) return window;
    }
    return nullptr;
}

mvPlatformWindow* mvPlatformWindow::current() {
    void* const context = SDL_GL_GetCurrentContext();
    if (context == nullptr) return nullptr;
    // A context that belongs to none of these windows gives null, so mvContextScope treats it as 0
    // and does not restore it.
    for (mvPlatformWindow* window : openWindows()) {
        if (window->context == context) return window;
    }
    return nullptr;
}

void mvPlatformWindow::releaseCurrent() {
    if (SDL_GL_GetCurrentContext() != nullptr) SDL_GL_MakeCurrent(nullptr, nullptr);
}

int32_t mvPlatformWindow::clientWidth() const {
    int width = 0;
    SDL_GL_GetDrawableSize(window, &width, nullptr);
    return width;
}

int32_t mvPlatformWindow::clientHeight() const {
    int height = 0;
    SDL_GL_GetDrawableSize(window, nullptr, &height);
    return height;
}

void mvPlatformWindow::show() {
    SDL_ShowWindow(window);
}

void mvPlatformWindow::setTitle(const std::string& title) {
    SDL_SetWindowTitle(window, latin1ToUtf8(title).c_str());
}

void mvPlatformWindow::makeCurrent() {
    if (SDL_GL_GetCurrentContext() != context) SDL_GL_MakeCurrent(window, context);
}

void mvPlatformWindow::swapBuffers() {
    const mvContextScope own(m_id);
    // Must come before the swap, after which the back buffer's content is undefined.
    captureFrame(clientWidth(), clientHeight());
    SDL_GL_SwapWindow(window);
    limitFramesInFlight();
}

void mvPlatformWindow::limitFramesInFlight() {
    // A reference to the slot, so it still names this one after nextFence moves on. With two
    // slots, the third swap waits for the fence of the first and then stores its own in that
    // place.
    void*& oldest = frameFences[nextFence];
    nextFence = (nextFence + 1) % FRAMES_IN_FLIGHT;
    if (!fences) {
        // Every FRAMES_IN_FLIGHT-th swap: the slots only count the swaps.
        if (nextFence == 0) glFinish();
        return;
    }
    if (oldest != nullptr) {
        constexpr GLuint64 ONE_SECOND = 1000000000;
        GLenum waited = GL_TIMEOUT_EXPIRED;
        while (waited == GL_TIMEOUT_EXPIRED) {
            // The flush bit sends the fence to the GL, without which the wait might not end. A
            // timeout waits again; any other result, a failed wait included, leaves the loop.
            waited = glClientWaitSync(GLsync(oldest), GL_SYNC_FLUSH_COMMANDS_BIT, ONE_SECOND);
        }
        glDeleteSync(GLsync(oldest));
    }
    oldest = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

mvDisplayMode mvPlatformWindow::displayMode() const {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) {
        return {0, 0, 0, 0};
    }
    return {mode.w, mode.h, int32_t(SDL_BITSPERPIXEL(mode.format)), mode.refresh_rate};
}

bool mvPlatformWindow::enterFullscreen(const mvDisplayMode& mode) {
    SDL_DisplayMode found{};
    // The mode is set on the window first, because SDL applies the window's stored mode when it
    // goes full screen. The checks stop at the first failure.
    if (!findDisplayMode(mode, found) || SDL_SetWindowDisplayMode(window, &found) != 0 ||
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) {
        return false;
    }
    changedMode = true;
    return true;
}

void mvPlatformWindow::leaveFullscreen() {
    // The flag makes repeated calls harmless and lets the destructor call this for a window that
    // was not full screen.
    if (changedMode) {
        SDL_SetWindowFullscreen(window, 0);
        changedMode = false;
    }
}

void mvPlatformWindow::showCursor(bool shown) {
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void mvPlatformWindow::warpMouse(int32_t x, int32_t y) {
    SDL_WarpMouseInWindow(window, x, y);
}

void mvPlatformWindow::mousePosition(int32_t& x, int32_t& y) const {
    int mouseX = 0;
    int mouseY = 0;
    SDL_GetMouseState(&mouseX, &mouseY);
    x = mouseX;
    y = mouseY;
}

// m_previous is taken before anything is bound, so the destructor knows what to go back to.
mvContextScope::mvContextScope(mvContextId context) : m_previous(current()) {
    if (context == 0) return;
    if (context == m_previous) {
        m_bound = true;
        return;
    }
    mvPlatformWindow* const window = mvPlatformWindow::find(context);
    // Releasing keeps the previous window's context from receiving GL calls meant for the closed
    // one; m_bound stays false.
    if (window == nullptr) {
        mvPlatformWindow::releaseCurrent();
        return;
    }
    window->makeCurrent();
    m_bound = true;
}

mvContextScope::~mvContextScope() {
    // With no earlier context of ours to go back to, the one bound by this scope stays current.
    if (m_previous == 0 || current() == m_previous) return;
    // Looked up again by id, since the earlier window may have closed during the scope and a kept
    // pointer would dangle.
    if (mvPlatformWindow* const window = mvPlatformWindow::find(m_previous)) {
        window->makeCurrent();
    } else {
        mvPlatformWindow::releaseCurrent();
    }
}

mvContextId mvContextScope::current() {
    const mvPlatformWindow* const window = mvPlatformWindow::current();
    return window != nullptr ? window->id() : 0;
}
