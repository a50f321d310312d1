// Frame time of one 3D viewport with 2,000 scene objects that carry generated box meshes, against
// a bare loop that draws the same vertex data with the same GL calls: one display list per mesh,
// compiled like the engine's, and per object push, multiply, call, pop. The overhead benchmark
// reports engine / bare as a ratio.
#define GL_GLEXT_PROTOTYPES
#include <benchmark/benchmark.h>

#include "mvSideBySide.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "core/mvFileIndex.h"
#include "platform/mvPlatformWindow.h"
#include "platform/mvSystem.h"
#include "render/mvFlyingCamera.h"
#include "render/mvTextures_OGL.h"
#include "render/mvVideo_OGL.h"
#include "render/mvViewport.h"
#include "scene/mvObject.h"

namespace {

constexpr int32_t OBJECT_COUNT = 2000;

// Keeps a copy of the first mesh it is given, then lets the object make its item.
class CapturingObject : public mvObject {
public:
    using mvObject::mvObject;
    void meshLoaded(mvMeshData* mesh) override {
        if (vertices.empty()) {
            vertices.assign(mesh->vertices, mesh->vertices + mesh->vertexCount);
            indices.assign(mesh->indices, mesh->indices + mesh->indexCount);
            material = mesh->materials[0];
        }
        mvObject::meshLoaded(mesh);
    }
    std::vector<mvVertex> vertices;
    std::vector<uint32_t> indices;
    mvMeshMaterial material;
};

std::array<float, 4> colorOf(const mvColor& c) {
    return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

class MeshScene {
public:
    MeshScene() {
        configureHeap();
        setHeadless(true);
        // The generated meshes name the shipped colour and normal maps.
        if (chdir(MV_SOURCE_DIR "/data") != 0) return;
        resetFileIndex();
        mvWindowSettings settings;
        settings.width = 640;
        settings.height = 480;
        std::string error;
        window = mvPlatformWindow::open(settings, error);
        if (!window) return;
        root = new mvModule(nullptr);
        root->setVisible(true);
        auto* device = new mvVideo_OGL(root);
        device->attachToOwner();
        auto* viewport = new mvViewPort(device);
        viewport->attachToOwner();
        viewport->setVisible(true);
        auto* camera = new mvFlyingCamera(root);
        camera->attachToOwner();
        camera->position = {0, 0, 20};
        auto* scene = new mvObject(root);
        scene->attachToOwner();
        scene->setVisible(true);
        viewport->setModule(scene);
        viewport->setCamera(camera);
        if (!device->init()) return;
        for (int32_t i = 0; i < OBJECT_COUNT; ++i) {
            auto* object = new CapturingObject(scene);
            object->attachToOwner();
            object->setVisible(true);
            object->setPosition({float(i % 50) * 0.4f - 10, float(i / 50) * 0.4f - 8, 0});
            object->genMeshBox({0.3f, 0.3f, 0.3f});
            if (i == 0) first = object;
        }
        root->update(0.016f); // world matrices
        texture = device->textureCache->acquire(first->material.material.texture[0]);
        for (mvModule* child : scene->children()) matrices.push_back(child->matrix());
        compileBareList();
        video = device;
    }
    ~MeshScene() {
        if (!root) return;
        if (bareList) glDeleteLists(bareList, 1);
        if (video) video->textureCache->release(first->material.material.texture[0]);
        root->destroyAndRelease();
        resetFileIndex();
    }

    bool ready() const { return video != nullptr; }

    void engineFrame() {
        clear();
        video->update(0.016f);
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
        gluLookAt(0, 0, 20, 0, 0, 19, 0, 1, 0);
        glEnable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        for (const mvMatrix& matrix : matrices) {
            glPushMatrix();
            glMultMatrixf(matrix.m);
            glCallList(bareList);
            glPopMatrix();
        }
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glFinish();
    }

private:
    // The box's material state, arrays and reset, as the plain mesh shader compiles them.
    void compileBareList() {
        const mvMaterial& m = first->material.material;
        bareList = glGenLists(1);
        glNewList(bareList, GL_COMPILE);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, colorOf(m.ambient).data());
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, colorOf(m.diffuse).data());
        const float black[4] = {0, 0, 0, 1};
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
        glColor4f(1, 1, 1, 1);
        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glClientActiveTexture(GL_TEXTURE0);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        const mvVertex* v = first->vertices.data();
        glTexCoordPointer(2, GL_FLOAT, sizeof(mvVertex), &v->u);
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(mvVertex), &v->color);
        glNormalPointer(GL_FLOAT, sizeof(mvVertex), &v->normal);
        glVertexPointer(3, GL_FLOAT, sizeof(mvVertex), &v->position);
        const std::vector<uint16_t> indices(first->indices.begin(), first->indices.end());
        glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, indices.data());
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisable(GL_TEXTURE_2D);
        glEndList();
    }

    static void clear() {
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    std::unique_ptr<mvPlatformWindow> window;
    mvModule* root = nullptr;
    mvVideo_OGL* video = nullptr;
    CapturingObject* first = nullptr;
    std::vector<mvMatrix> matrices;
    uint32_t texture = 0;
    uint32_t bareList = 0;
};

MeshScene& meshScene() {
    static MeshScene scene;
    return scene;
}

// BM_MeshEngineFrame, BM_MeshBareFrame and BM_MeshEngineOverhead (goal 1.1).
[[maybe_unused]] const bool registered = registerSideBySide("BM_Mesh", meshScene, "no GL window or data");

} // namespace
