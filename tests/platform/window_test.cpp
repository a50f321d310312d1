// The SDL window with its GL context, under X11 (Xvfb in CI) and under the offscreen driver.
#define GL_GLEXT_PROTOTYPES
#include <SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mvVersion.h"
#include "platform/mvGLEntryPoints.h"
#include "platform/mvMessageQueue.h"
#include "platform/mvScreenshot.h"
#include "platform/mvSystem.h"
#include "platform/mvVersionInfo.h"
#include "support/mvGLTestContext.h"

namespace {

// Drives the SDL window and its GL context for real: tests draw plain colours, swap, and compare
// pixels, PNG files or queued messages with what they drew or posted. The fixtures open a window
// before the test body, and openWindow() brings one with other settings. A few tests need no
// window and work on the PNG writer, the version text or fake driver functions. The extension
// source, the function loader, frame capture and the message queue are reached through free
// functions rather than the window, so tests that change them reset them.
struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Obeys the scissor test, which the screenshot test uses to paint half the window. Each byte
// survives on an 8-bit channel: 51 / 255 is 0.2, stored as 51 again.
void clearTo(Rgb colour) {
    glClearColor(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

Rgb readPixel(int x, int y) {
    uint8_t pixel[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return {pixel[0], pixel[1], pixel[2]};
}

// Reads a PNG file as top-down RGB rows.
bool readPng(const std::string& path, png_image& image, std::vector<uint8_t>& rgb) {
    image = {};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return false;
    }
    // The format has to be set between the two calls: the first fills in width and height, and the
    // buffer size follows from them and the format, 64 x 48 x 3 = 9216 bytes for the test window.
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

// The process id keeps test processes that run side by side off each other's files; within a
// process the same name gives the same path.
std::string tempPath(const char* name) {
    return "/tmp/mv_" + std::to_string(getpid()) + "_" + name;
}

// Expects a 64 x 48 window, so (0, 0) and (63, 47) are opposite corners. The pixels are read
// before the swap, which leaves the back buffer undefined, and GL keeps an error until it is read,
// so the last check covers the calls before it.
void expectWorkingContext(mvPlatformWindow& window) {
    EXPECT_EQ(64, window.clientWidth());
    EXPECT_EQ(48, window.clientHeight());
    EXPECT_GE(window.pixelFormat().colorBits, 24);
    EXPECT_GE(window.pixelFormat().depthBits, 16);
    const Rgb colour{51, 102, 153};
    clearTo(colour);
    EXPECT_EQ(colour, readPixel(0, 0));
    EXPECT_EQ(colour, readPixel(63, 47));
    window.swapBuffers();
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

}  // namespace

using Window = mvGLTestContext;
using HeadlessWindow = mvHeadlessGLTestContext;

TEST_F(Window, OpensWithCompatibilityContext) {
    expectWorkingContext(*window);
    // Fixed-function state exists only in a legacy context.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // A core profile would have raised GL_INVALID_OPERATION in the matrix calls.
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

// llvmpipe with worker threads draws behind the swaps, so frames can queue (the suite's own
// runs draw on the calling thread). The first window of the process makes the choice.
class ThreadedHeadlessWindow : public HeadlessWindow {
protected:
    void SetUp() override {
        const char* threads = std::getenv("LP_NUM_THREADS");
        if (threads != nullptr) previousThreads = threads;
        setenv("LP_NUM_THREADS", "2", 1);
        HeadlessWindow::SetUp();
    }
    void TearDown() override {
        HeadlessWindow::TearDown();
        // Runs also when an assertion ended the test early with the filtered extension list still
        // in place.
        setGLExtensionSource({});
        if (previousThreads.empty()) {
            unsetenv("LP_NUM_THREADS");
        } else {
            setenv("LP_NUM_THREADS", previousThreads.c_str(), 1);
        }
    }
    std::string previousThreads;
};

// A frame of many blended quads over the whole window: long for a software rasteriser.
void drawSlowFrame() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Each quad mixes with what lies beneath, so none of the 400 can be skipped as hidden.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_QUADS);
    for (int i = 0; i < 400; ++i) {
        glColor4f(float(i % 7) / 7.0f, 0.5f, 0.25f, 0.5f);
        glVertex2f(-1, -1);
        glVertex2f(1, -1);
        glVertex2f(1, 1);
        glVertex2f(-1, 1);
    }
    glEnd();
    glDisable(GL_BLEND);
}

// However fast the frames come, a swap returns only when the frame FRAMES_IN_FLIGHT swaps back
// is drawn: with sync objects (a fence per swap) and without them (a finish every few swaps).
TEST_F(ThreadedHeadlessWindow, SwapsKeepAtMostTwoFramesInFlight) {
    static_assert(mvPlatformWindow::FRAMES_IN_FLIGHT == 2);
    if (!window) return;
    for (const bool syncObjects : {true, false}) {
        SCOPED_TRACE(syncObjects ? "fences" : "finishes");
        if (!syncObjects) {
            // Fetched before the source is replaced: a source that called getGLExtensions() would
            // end up calling itself. The erase() below can rely on finding the name, as the first
            // pass has asserted it.
            const std::string real = getGLExtensions();
            setGLExtensionSource([real] {
                std::string without = real;
                without.erase(without.find("GL_ARB_sync"), std::string("GL_ARB_sync").size());
                return without;
            });
        }
        mvWindowSettings settings;
        settings.width = 640;
        settings.height = 480;
        openWindow(settings);
        ASSERT_TRUE(window);
        ASSERT_EQ(syncObjects, getGLExtensions().find("GL_ARB_sync") != std::string::npos);
        drawSlowFrame();
        // Queued behind the slow frame, so it signals only once that frame is drawn. It works in
        // the second pass too, where only the extension string lacks sync objects.
        const GLsync drawn = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        window->swapBuffers();
        // The slow frame's own swap is followed by two more, FRAMES_IN_FLIGHT of them; the last
        // may return only when the slow frame is done.
        for (int frame = 0; frame < 2; ++frame) {
            clearTo({0, 0, 0});
            window->swapBuffers();
        }
        GLint status = GL_UNSIGNALED;
        // Asks without waiting; a wait would let the fence signal and hide a swap that came back
        // too early.
        glGetSynciv(drawn, GL_SYNC_STATUS, 1, nullptr, &status);
        EXPECT_EQ(GL_SIGNALED, status);
        glDeleteSync(drawn);
    }
}

TEST_F(HeadlessWindow, OpensUnderTheOffscreenDriver) {
    EXPECT_STREQ("offscreen", SDL_GetCurrentVideoDriver());
    expectWorkingContext(*window);
}

TEST_F(HeadlessWindow, UnobtainableFormatFallsBackToThePlainOne) {
    // EGL has no accumulation buffers: the search must end with the plain format.
    mvWindowSettings settings;
    settings.width = 64;
    settings.height = 48;
    settings.format.samples = 3;
    settings.format.accumBits = 64;
    openWindow(settings);
    // A skip inside openWindow() returns only from that function, so the test has to leave by
    // itself.
    if (IsSkipped()) {
        return;
    }
    EXPECT_EQ(0, window->pixelFormat().accumBits);
    expectWorkingContext(*window);
}

TEST_F(Window, MultisampleSearchReportsWhatItGot) {
    mvWindowSettings settings;
    settings.width = 64;
    settings.height = 48;
    settings.format.samples = 4;
    openWindow(settings);
    if (IsSkipped()) {
        return;
    }
    const int32_t samples = window->pixelFormat().samples;
    EXPECT_TRUE(samples == 0 || samples >= 2) << samples;
    EXPECT_EQ(samples, [] { GLint value = 0; glGetIntegerv(GL_SAMPLES, &value); return value; }());
}

TEST_F(Window, ScreenshotIsTopRowFirst) {
    // Lower half red, upper half blue.
    clearTo({0, 0, 255});
    glEnable(GL_SCISSOR_TEST);
    // GL counts rows from the bottom, so rows 0 to 23 are the lower half.
    glScissor(0, 0, 64, 24);
    clearTo({255, 0, 0});
    glDisable(GL_SCISSOR_TEST);

    const std::string path = tempPath("shot.png");
    std::string error;
    ASSERT_TRUE(writeScreenshot(path, 64, 48, error)) << error;
    png_image image;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(readPng(path, image, rgb));
    std::remove(path.c_str());
    ASSERT_EQ(64u, image.width);
    ASSERT_EQ(48u, image.height);
    const auto at = [&](size_t x, size_t y) { return Rgb{rgb[(y * 64 + x) * 3], rgb[(y * 64 + x) * 3 + 1], rgb[(y * 64 + x) * 3 + 2]}; };
    EXPECT_EQ((Rgb{0, 0, 255}), at(0, 0));
    // Rows 23 and 24 lie on either side of the colour change, so a picture upside down or off by
    // one row fails.
    EXPECT_EQ((Rgb{0, 0, 255}), at(63, 23));
    EXPECT_EQ((Rgb{255, 0, 0}), at(0, 24));
    EXPECT_EQ((Rgb{255, 0, 0}), at(63, 47));
}

TEST_F(Window, CaptureKeepsTheLastFrameSwapped) {
    const std::string path = tempPath("captured.png");
    std::string error;
    setFrameCapture(true);
    EXPECT_FALSE(writeCapturedFrame(path, error));  // nothing swapped yet
    clearTo({10, 20, 30});
    window->swapBuffers();
    clearTo({40, 50, 60});
    window->swapBuffers();
    clearTo({70, 80, 90});  // drawn, never shown
    // Kept in a variable so that capture is off again before an assertion can leave the test.
    const bool written = writeCapturedFrame(path, error);
    setFrameCapture(false);
    ASSERT_TRUE(written) << error;
    png_image image;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(readPng(path, image, rgb));
    std::remove(path.c_str());
    ASSERT_EQ(64u, image.width);
    ASSERT_EQ(48u, image.height);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        ASSERT_EQ((Rgb{40, 50, 60}), (Rgb{rgb[i], rgb[i + 1], rgb[i + 2]})) << "pixel " << i / 3;
    }
}

TEST_F(Window, NoCaptureWhileOff) {
    std::string error;
    setFrameCapture(false);
    window->swapBuffers();
    EXPECT_FALSE(writeCapturedFrame(tempPath("none.png"), error));
    EXPECT_NE(std::string::npos, error.find("No frame")) << error;
}

TEST(Png, BadRequestsAreRefused) {
    std::string error;
    const std::vector<uint8_t> pixels(2 * 2 * 3, 0);
    EXPECT_FALSE(writePng(tempPath("bad.png"), 0, 2, pixels, error));
    EXPECT_FALSE(writePng(tempPath("bad.png"), -2, 2, pixels, error));
    // 2^40 pixels of 3 bytes: computed in 32 bits, the size would wrap to 0 and any buffer would
    // seem long enough.
    EXPECT_FALSE(writePng(tempPath("bad.png"), 1 << 20, 1 << 20, pixels, error));
    EXPECT_FALSE(writePng(tempPath("bad.png"), 3, 2, pixels, error));  // too little data
    EXPECT_FALSE(writePng("/nonexistent-dir/shot.png", 2, 2, pixels, error));
    EXPECT_NE(std::string::npos, error.find("/nonexistent-dir/shot.png")) << error;
    EXPECT_TRUE(writePng(tempPath("good.png"), 2, 2, pixels, error)) << error;
    std::remove(tempPath("good.png").c_str());
}

TEST_F(Window, ExtensionStringsAndEntryPoints) {
    const std::string gl = getGLExtensions();
    EXPECT_NE(std::string::npos, gl.find("GL_ARB_multitexture"));
    EXPECT_NE(nullptr, getGLProcAddress("glActiveTexture"));
    const std::string windowSystem = getWindowSystemExtensions();
    EXPECT_NE(std::string::npos, windowSystem.find("WGL_ARB_pixel_format"));
    const bool fbo = gl.find("GL_ARB_framebuffer_object") != std::string::npos;
    EXPECT_EQ(fbo, windowSystem.find("WGL_ARB_pbuffer WGL_ARB_render_texture") != std::string::npos);
}

TEST(GLEntryPoints, FakesStandInForTheDriver) {
    setGLExtensionSource([] { return std::string("GL_ARB_multitexture GL_EXT_framebuffer_object"); });
    setGLProcLoader([](const char* name) -> void* {
        static int marker;
        return std::string(name) == "glFake" ? &marker : nullptr;
    });
    EXPECT_EQ("WGL_ARB_pixel_format WGL_ARB_pbuffer WGL_ARB_render_texture", getWindowSystemExtensions());
    EXPECT_NE(nullptr, getGLProcAddress("glFake"));
    EXPECT_EQ(nullptr, getGLProcAddress("glActiveTexture"));
    setGLExtensionSource([] { return std::string("GL_ARB_multitexture"); });
    EXPECT_EQ("WGL_ARB_pixel_format", getWindowSystemExtensions());
    // Empty functions bring the driver's own back; left in place, the fakes would answer in later
    // tests.
    setGLExtensionSource({});
    setGLProcLoader({});
    EXPECT_EQ("", getGLExtensions());  // no current context
}

TEST(VersionText, DescriptionAndFourPartVersion) {
    EXPECT_EQ(std::string(MV_FILE_DESCRIPTION) + " v. " + MV_FILE_VERSION, getVersionText());
}

TEST_F(Window, TitleAndClipboardAreLatin1) {
    window->setTitle("Caf\xE9");
    // SDL takes UTF-8, so Latin-1 byte E9 becomes the two bytes C3 A9; the clipboard check below
    // covers the way back as well.
    EXPECT_STREQ("Caf\xC3\xA9", SDL_GetWindowTitle(window->sdlWindow()));
    ASSERT_TRUE(setClipboardText("na\xEFve"));
    EXPECT_EQ("na\xEFve", getClipboardText());
}

TEST_F(Window, DisplayModesAreMatchedExactly) {
    EXPECT_FALSE(mvPlatformWindow::hasDisplayMode({12345, 7, 32, 0}));
    EXPECT_FALSE(window->enterFullscreen({12345, 7, 32, 0}));
    SDL_DisplayMode desktop{};
    if (std::string(SDL_GetCurrentVideoDriver()) == "offscreen" || SDL_GetDesktopDisplayMode(0, &desktop) != 0) {
        return;  // no real display modes to check against
    }
    EXPECT_TRUE(mvPlatformWindow::hasDisplayMode({desktop.w, desktop.h, 32, 0}));
    EXPECT_FALSE(mvPlatformWindow::hasDisplayMode({desktop.w, desktop.h, 8, 0}));
}

TEST_F(Window, PostedMessagesComeBeforeSdlEvents) {
    // Messages left by earlier tests or by opening the window would mix with the keys collected
    // below.
    clearMessages();
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = window->id();
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = SDL_SCANCODE_B;
    event.key.keysym.sym = SDLK_b;
    ASSERT_EQ(1, SDL_PushEvent(&event));
    postMessage({window->id(), WM_KEYDOWN, VK_A, 1});

    std::vector<uint64_t> keys;
    mvWindowMessage message;
    while (peekMessage(message)) {
        if (message.message == WM_KEYDOWN) {
            keys.push_back(message.wParam);
        }
    }
    // The posted A comes first though the SDL event for B was pushed before it; the scancode
    // arrives as virtual key A + 1, which is B.
    EXPECT_EQ((std::vector<uint64_t>{VK_A, VK_A + 1}), keys);
    clearMessages();
}
