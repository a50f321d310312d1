// Frame time of one 3D viewport with 2,000 test render items, against a bare loop that issues
// the same GL calls without the engine. The overhead benchmark reports engine / bare as a ratio.
#include <benchmark/benchmark.h>

#include "mvBenchStage.h"
#include "mvSideBySide.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <vector>

#include "render/mvFlyingCamera.h"
#include "render/mvVideo_OGL.h"
#include "render/mvViewport.h"
#include "support/mvTestRenderItem.h"

namespace {

constexpr int32_t ITEM_COUNT = 2000;

// Quad i of a grid in front of the camera.
void placeQuad(int32_t i, float& left, float& top, float& right, float& bottom) {
    // Fifty columns and forty rows, 0.4 apart, with quads 0.3 wide, so neighbours leave a gap of
    // 0.1. Quad 0 starts at (-10, -8); quad 1999 is column 49, row 39, and starts at (9.6, 7.6).
    left = float(i % 50) * 0.4f - 10;
    bottom = float(i / 50) * 0.4f - 8;
    right = left + 0.3f;
    top = bottom + 0.3f;
}

// Holds one scene that can be drawn two ways, through the engine's viewport or by direct GL calls.
// Camera, grid and colours are written out in both places, so a change to one must be repeated in
// the other or the ratio compares different pictures.
class DrawingScene {
public:
    DrawingScene() {
        video = stage.video;
        // Without a window the other pointers stay null, so ready() must be checked before a frame
        // is drawn.
        if (!video) return;
        mvModule* root = stage.root;
        auto* viewport = new mvViewPort(video);
        viewport->attachToOwner();
        viewport->setVisible(true);
        scene = new mvModule(root);
        scene->attachToOwner();
        scene->setVisible(true);
        camera = new mvFlyingCamera(root);
        camera->attachToOwner();
        camera->position = {0, 0, 20};
        viewport->setModule(scene);
        viewport->setCamera(camera);
        auto* light = new mvLight(scene);
        light->attachToOwner();
        video->init();
        for (int32_t i = 0; i < ITEM_COUNT; ++i) {
            auto* item = new mvTestRenderItem(scene, video, mvTestRenderItem::IMMEDIATE, "", nullptr);
            placeQuad(i, item->left, item->top, item->right, item->bottom);
            // The same formula as in bareFrame: item 300 gets red 44 and blue 211.
            item->color = mvColor(i % 256, 128, 255 - i % 256, 255);
        }
    }
    bool ready() const { return video != nullptr; }

    void engineFrame() {
        clear();
        video->update(0.016f);
        // Waits until the GL has finished drawing, so the time covers the rendering and not just
        // the queueing of commands.
        glFinish();
    }

    // The GL calls of engineFrame's 3D pass, issued directly.
    void bareFrame() {
        clear();
        glViewport(0, 0, 640, 480);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(60, 640.0 / 480.0, 0.1, 100);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_LIGHTING);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // The eye matches the engine camera's position, (0, 0, 20), looking down the negative z
        // axis.
        gluLookAt(0, 0, 20, 0, 0, 19, 0, 1, 0);
        // The fourth component 1 makes this a positional light. GL transforms it by the current
        // modelview matrix, so it must be set after gluLookAt to stand at the world's origin.
        const float position[4] = {0, 0, 0, 1};
        glLightfv(GL_LIGHT0, GL_POSITION, position);
        glEnable(GL_LIGHT0);
        glEnable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        for (int32_t i = 0; i < ITEM_COUNT; ++i) {
            float left, top, right, bottom;
            placeQuad(i, left, top, right, bottom);
            glColor4ub(GLubyte(i % 256), 128, GLubyte(255 - i % 256), 255);
            glBegin(GL_QUADS);
            glNormal3f(0, 0, 1);
            // Counter-clockwise as seen from the camera; in the other order face culling would
            // drop every quad.
            glVertex3f(left, top, 0);
            glVertex3f(left, bottom, 0);
            glVertex3f(right, bottom, 0);
            glVertex3f(right, top, 0);
            glEnd();
        }
        // Switches off what this frame switched on, so the state does not leak into the next one.
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glFinish();
    }

private:
    static void clear() {
        // glClear obeys the depth mask: if an earlier frame left it off, the depth buffer would
        // keep its old values.
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // Built before the constructor's body runs, which takes the window's root and video from it.
    mvBenchStage stage;
    mvModule* scene = nullptr;
    mvFlyingCamera* camera = nullptr;
    mvVideo_OGL* video = nullptr;
};

DrawingScene& drawingScene() {
    static DrawingScene scene;
    return scene;
}

// BM_EngineFrame, BM_BareFrame and BM_EngineOverhead (target 1.3).
[[maybe_unused]] const bool registered = registerSideBySide("BM_", drawingScene, "no GL window");

} // namespace
