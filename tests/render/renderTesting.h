// Test fixture for GL code of the renderer: a current GL context, a root whose "errorMsg" texts
// are recorded, and a fresh working directory with its own data index.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/mvFileIndex.h"
#include "core/mvMain.h"
#include "script/fakeLanguage.h"
#include "support/mvGLTestContext.h"
#include "support/mvTempDirectory.h"

class RenderTest : public mvGLTestContext {
protected:
    void SetUp() override {
        mvGLTestContext::SetUp();
        if (IsSkipped()) return;
        resetFileIndex();
        handlers.push_back(std::make_unique<FakeHandler>([this](const mvArgList& args, mvVariant*) {
            errors.push_back(args.size() == 1 ? args[0]->toText() : "<wrong argument count>");
            return nullptr;
        }));
        root.addEventHandler("errorMsg", handlers.back()->function());
    }
    void TearDown() override {
        root.destroy();
        resetFileIndex();
        mvGLTestContext::TearDown();
    }

    // Writes a data file into the working directory (before the first load builds the index).
    static void writeData(const std::string& key, const std::vector<uint8_t>& bytes) {
        std::filesystem::path path(key);
        if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Copies a file the engine ships (data/<key>) into the working directory under the same key.
    static void copyShipped(const std::string& key) {
        const char* source = std::getenv("MV_SOURCE_DIR");
        std::filesystem::path from = std::filesystem::path(source ? source : ".") / "data" / key;
        std::filesystem::path to(key);
        if (to.has_parent_path()) std::filesystem::create_directories(to.parent_path());
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    }

    mvTempDirectory directory;
    FakeLanguage language;
    std::vector<std::unique_ptr<FakeHandler>> handlers;
    mvMain root{0, nullptr};
    std::vector<std::string> errors;
};
