// Test fixture for GL code of the renderer: a current GL context, a root whose "errorMsg" texts
// are recorded, and a fresh working directory with its own data index.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/mvFileIndex.h"
#include "engine/mvMain.h"
#include "script/fakeLanguage.h"
#include "support/mvDataFiles.h"
#include "support/mvGLTestContext.h"
#include "support/mvTempDirectory.h"

class RenderTest : public mvGLTestContext {
protected:
    void SetUp() override {
        mvGLTestContext::SetUp();
        if (IsSkipped()) return;
        resetFileIndex();
        root.addEventHandler("errorMsg", record(errors));
    }
    void TearDown() override {
        root.destroy();
        resetFileIndex();
        mvGLTestContext::TearDown();
    }
    // A handler that appends the text of each message it gets to texts.
    mvFunction* record(std::vector<std::string>& texts) {
        handlers.push_back(std::make_unique<FakeHandler>([&texts](const mvArgList& args, mvVariant*) {
            texts.push_back(args.size() == 1 ? args[0]->toText() : "<wrong argument count>");
            return nullptr;
        }));
        return handlers.back()->function();
    }

    mvTempDirectory directory;
    FakeLanguage language;
    std::vector<std::unique_ptr<FakeHandler>> handlers;
    mvMain root{0, nullptr};
    std::vector<std::string> errors;
};
