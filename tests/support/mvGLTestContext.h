// Test fixture with a hidden window and a current GL compatibility context. Tests skip when no
// display or offscreen driver can give one.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/mvPlatformWindow.h"

class mvGLTestContext : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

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
