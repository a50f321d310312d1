// GL test fixture with the engine around it: headless message boxes, a fresh working directory
// with its own data index, a root, and the real script language with the engine's constants and
// a script that prints every "errorMsg" text (read them with runner->printed()).
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/mvFileIndex.h"
#include "engine/mvEngineBuiltins.h"
#include "engine/mvEngineConstants.h"
#include "engine/mvMain.h"
#include "platform/mvScreenshot.h"
#include "platform/mvSystem.h"
#include "support/mvDataFiles.h"
#include "support/mvGLTestContext.h"
#include "support/mvScriptRunner.h"
#include "support/mvTempDirectory.h"

class mvScriptedGLTest : public mvGLTestContext {
protected:
    // The GL context under driver (setUpUnder), then the engine with its builtins.
    void startUnder(const mvVideoDriver& driver) {
        setUpUnder(driver);
        if (IsSkipped()) return;
        startEngine();
        registerEngineBuiltins();
    }
    // startUnder, with the shipped files the scene reads copied in and each frame's picture kept
    // for reading back.
    void startCapturing(const mvVideoDriver& driver, std::initializer_list<const char*> shipped) {
        startUnder(driver);
        if (IsSkipped()) return;
        for (const char* key : shipped) copyShipped(key);
        setFrameCapture(true);
        capturing = true;
    }
    // Runs text, which must report no error; what it printed is handed back.
    std::string runReporting(const std::string& text) {
        runner->run(text);
        EXPECT_TRUE(runner->errors().empty()) << text << "\n" << (runner->errors().empty() ? "" : runner->errors()[0]);
        std::string printed = runner->output();
        runner->clear();
        return printed;
    }
    // Runs text, which must print nothing and report no error.
    void runQuietly(const std::string& text) { EXPECT_EQ("", runReporting(text)) << text; }
    // Call once the GL context is up.
    void startEngine() {
        setHeadless(true);
        resetFileIndex();
        directory = std::make_unique<mvTempDirectory>();
        root = std::make_unique<mvMain>(0, nullptr);
        runner = std::make_unique<mvScriptRunner>();
        defineEngineConstants();
        runner->load("event MAIN : errorMsg ($text) { print $text; }", "errors.script");
    }
    void TearDown() override {
        if (capturing) setFrameCapture(false);
        capturing = false;
        if (root) {
            root->destroy();
            for (mvModule* held : holds) held->release();
            runner.reset();
            root.reset();
            directory.reset();
            resetFileIndex();
            setHeadless(false);
        }
        mvGLTestContext::TearDown();
    }

    std::unique_ptr<mvTempDirectory> directory;
    std::unique_ptr<mvMain> root;
    std::unique_ptr<mvScriptRunner> runner;
    // Modules the test holds a reference on, released after the tree is destroyed.
    std::vector<mvModule*> holds;
    bool capturing = false;
};
