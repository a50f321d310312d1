// The drawing benchmarks' stage: a window of the platform layer (640 x 480 unless asked otherwise)
// and a video device under a visible root module, in the source tree's data folder, where the
// shipped fonts, shaders and maps are found. Without a window every member stays null.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/mvPlatformWindow.h"
#include "render/mvVideo_OGL.h"

struct mvBenchStage {
    explicit mvBenchStage(int32_t width = 640, int32_t height = 480) {
        const char* source = std::getenv("MV_SOURCE_DIR");
        const std::filesystem::path data = std::filesystem::path(source ? source : MV_SOURCE_DIR) / "data";
        std::error_code ignored;
        if (std::filesystem::is_directory(data / "fonts", ignored)) std::filesystem::current_path(data, ignored);
        mvWindowSettings settings;
        settings.width = width;
        settings.height = height;
        std::string error;
        window = mvPlatformWindow::open(settings, error);
        if (!window) return;
        root = new mvModule(nullptr);
        root->setVisible(true);
        video = new mvVideo_OGL(root);
        video->attachToOwner();
    }
    ~mvBenchStage() {
        if (root) root->destroyAndRelease();
    }
    mvBenchStage(const mvBenchStage&) = delete;
    mvBenchStage& operator=(const mvBenchStage&) = delete;

    std::unique_ptr<mvPlatformWindow> window;
    mvModule* root = nullptr;
    mvVideo_OGL* video = nullptr;
};
