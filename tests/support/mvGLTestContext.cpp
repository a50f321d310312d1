// Test fixture with a hidden window and a current GL compatibility context.
#include "support/mvGLTestContext.h"

#include <SDL.h>

#include <cstring>

#include "platform/mvSystem.h"

namespace {

mvWindowSettings testWindowSettings() {
    mvWindowSettings settings;
    settings.title = "mvengine test";
    settings.width = 64;
    settings.height = 48;
    return settings;
}

}  // namespace

void mvGLTestContext::SetUp() {
    openWindow(testWindowSettings());
}

void mvGLTestContext::TearDown() {
    window.reset();
}

void mvGLTestContext::openWindow(const mvWindowSettings& settings) {
    // The old window must go first: assigning alone would destroy it only after the new one had
    // opened.
    window.reset();
    std::string error;
    window = mvPlatformWindow::open(settings, error);
    if (!window) {
        // The skip returns from this method only; a caller that goes on afterwards must ask
        // IsSkipped().
        GTEST_SKIP() << "no GL window: " << error;
    }
}

void mvGLTestContext::setUpUnder(const mvVideoDriver& driver) {
    const char* running = SDL_GetCurrentVideoDriver();
    // True when the running driver is of the other kind: "offscreen" with headless false, or
    // another driver with headless true.
    if (running != nullptr && (std::strcmp(running, "offscreen") == 0) != driver.headless) {
        GTEST_SKIP() << "video already runs under " << running << " in this process";
    }
    setHeadless(driver.headless);
    mvGLTestContext::SetUp();
    // The setting matters only while the window opens, so it is put back before any return below.
    setHeadless(false);
    if (IsSkipped()) return;
    running = SDL_GetCurrentVideoDriver();
    // Asks SDL again, because the driver it ended up with may not be the one requested.
    if (running == nullptr || (std::strcmp(running, "offscreen") == 0) != driver.headless) {
        GTEST_SKIP() << "no " << driver.name << " video here";
    }
}

void mvHeadlessGLTestContext::SetUp() {
    // The first window of a process chooses the video driver for the run.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "offscreen") != 0) {
        GTEST_SKIP() << "video already runs under " << driver << " in this process";
    }
    // Must come before the window opens, and stays set until TearDown() so that the test body runs
    // with it too.
    setHeadless(true);
    mvGLTestContext::SetUp();
}

void mvHeadlessGLTestContext::TearDown() {
    // Also runs after a skipped SetUp(), when window is null and the reset does nothing.
    mvGLTestContext::TearDown();
    setHeadless(false);
}
