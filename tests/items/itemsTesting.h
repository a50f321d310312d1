// Test fixture for the render items: a 160 x 120 GL window, the real script language (shader
// descriptions are scripts), a root whose "errorMsg" texts are collected, and under it a window
// stand-in with an initialised video device, one viewport and a visible scene module. Data files
// go into a fresh working directory.
#pragma once

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/mvFlyingCamera.h"
#include "render/mvTextures_OGL.h"
#include "render/mvVideo_OGL.h"
#include "render/mvViewport.h"
#include "support/mvDataFiles.h"
#include "support/mvDdsBytes.h"
#include "support/mvScriptedGLTest.h"

inline constexpr int32_t ITEMS_WIDTH = 160;
inline constexpr int32_t ITEMS_HEIGHT = 120;

// A pixel's colour (the window may have no alpha channel to read back).
struct mvPixel {
    uint8_t r, g, b;
    bool operator==(const mvPixel&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const mvPixel& p) {
    return out << "(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ")";
}

class ItemsTest : public mvScriptedGLTest {
protected:
    void SetUp() override {
        mvScriptedGLTest::SetUp();
        if (IsSkipped()) return;
        mvWindowSettings settings;
        settings.width = ITEMS_WIDTH;
        settings.height = ITEMS_HEIGHT;
        openWindow(settings);
        if (IsSkipped()) return;
        startEngine();
    }

    // The tree, once the data files are written (the first load builds the data index). The
    // device takes the capabilities as the window's init would leave them.
    void buildTree(bool is2D, bool glsl = false, bool pointSprites = false) {
        copyShipped("textures/default.dds");
        windowModule = new mvModule(root.get());
        windowModule->attachToOwner();
        windowModule->setVisible(true);
        video = new mvVideo_OGL(windowModule);
        video->attachToOwner();
        video->glsl = glsl;
        video->pointSprites = pointSprites;
        viewport = new mvViewPort(video);
        viewport->attachToOwner();
        viewport->setVisible(true);
        viewport->width = ITEMS_WIDTH;
        viewport->height = ITEMS_HEIGHT;
        viewport->is2D = is2D;
        scene = addModule();
        viewport->setModule(scene);
        ASSERT_TRUE(video->init());
    }
    // A visible module at a position, under owner or else the root (not under the window).
    mvModule* addModule(const mvVector3& position = {0, 0, 0}, mvModule* owner = nullptr) {
        auto* module = new mvModule(owner ? owner : root.get());
        module->attachToOwner();
        module->setVisible(true);
        module->setMatrix(mvMatrix(position));
        return module;
    }
    // A 3D camera at the origin looking along -z, 60 degrees, far 100.
    void addCamera() {
        auto* camera = new mvFlyingCamera(root.get());
        camera->attachToOwner();
        viewport->setCamera(camera);
    }

    // One frame as the window runs it: clear to black, polygon count from 0, the device update.
    void drawFrame() {
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        video->framePolygons = 0;
        ASSERT_TRUE(video->update(0.01f));
        glFinish();
    }

    // Pixel at (x, y) from the top left of the window.
    static mvPixel pixelAt(int32_t x, int32_t y) {
        uint8_t rgba[4] = {};
        glReadBuffer(GL_BACK);
        glReadPixels(x, ITEMS_HEIGHT - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }
    // Pixels of a rectangle (from the top left) that are not black.
    static int32_t litPixels(int32_t left, int32_t top, int32_t right, int32_t bottom) {
        int32_t lit = 0;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = left; x < right; ++x) {
                const mvPixel p = pixelAt(x, y);
                lit += (p.r | p.g | p.b) != 0;
            }
        return lit;
    }

    // A 4 x 4 DDS file of one colour.
    static void writeTexture(const std::string& key, mvColor color) {
        std::vector<uint8_t> bytes = mvDdsBytes::bgra(4, 4).build();
        for (size_t i = 128; i + 3 < bytes.size(); i += 4) {
            bytes[i] = color.b;
            bytes[i + 1] = color.g;
            bytes[i + 2] = color.r;
            bytes[i + 3] = color.a;
        }
        writeData(key, bytes);
    }
    // The "errorMsg" texts so far.
    std::vector<std::string> errors() const { return runner->printed(); }

    mvModule* windowModule = nullptr; // stands in for the window that owns the device
    mvVideo_OGL* video = nullptr;
    mvViewPort* viewport = nullptr;
    mvModule* scene = nullptr;
};
