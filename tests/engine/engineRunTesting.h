// A run of the engine in a temporary directory whose start script loads a script that appends
// every "errorMsg" to errors.txt. Tests write their files, then start().
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "core/mvFileIndex.h"
#include "engine/mvProgram.h"
#include "support/mvTempDirectory.h"

class EngineRunTest : public ::testing::Test {
protected:
    void start() {
        writeBytes("start.script", "load('capture.script');");
        writeBytes("capture.script", "event MAIN : errorMsg ($m) { appendLine('errors.txt', $m); }");
        resetFileIndex();
        program = std::make_unique<mvProgram>(3, arguments);
        ASSERT_TRUE(program->init());
    }
    void TearDown() override {
        program.reset();
        resetFileIndex();
    }

    static constexpr const char* arguments[] = {"mvengine", "-i", "start.script"};
    mvTempDirectory dir;
    std::unique_ptr<mvProgram> program;
};
