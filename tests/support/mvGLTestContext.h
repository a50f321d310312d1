// Test fixture with a hidden window and a current GL compatibility context. Tests skip when no
// display or offscreen driver can give one.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "platform/mvPlatformWindow.h"

// A video driver a test runs under: SDL's offscreen one (as with --headless) or the display's.
struct mvVideoDriver {
    const char* name;
    bool headless;
};

inline void PrintTo(const mvVideoDriver& driver, std::ostream* out) { *out << driver.name; }

class mvGLTestContext : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // SetUp under driver. The first window of a process chooses the video driver for the run:
    // skips when video runs under the other one already, or when this one is not available here.
    void setUpUnder(const mvVideoDriver& driver);

    // Opens the test window; a fixture may change settings before calling it again.
    void openWindow(const mvWindowSettings& settings);

    std::unique_ptr<mvPlatformWindow> window;
};

// The same with SDL's offscreen driver, as under --headless.
class mvHeadlessGLTestContext : public mvGLTestContext {
protected:
    void SetUp() override;
    void TearDown() override;
};
