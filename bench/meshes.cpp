// Frame time of one 3D viewport with 2,000 scene objects that carry generated box meshes, against
// a bare loop that draws the same vertex data with the same GL calls: one display list per
// distinct mesh, compiled like the engine's, and per object push, multiply, call, pop. Two
// scenes: 2,000 equal boxes (one mesh, one list on both sides) and 2,000 boxes of different sizes
// (2,000 lists on both sides). Each reports engine and bare frame time and engine / bare as
// "overhead", the median of three repetitions. llvmpipe draws on the calling thread
// (LP_NUM_THREADS=0 unless set): its worker threads make frame times vary widely.
#define GL_GLEXT_PROTOTYPES
#include <benchmark/benchmark.h>

#include "mvSideBySide.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <unistd.h>

#include <cstdlib>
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
        setenv("LP_NUM_THREADS", "0", 0);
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
        viewport = new mvViewPort(device);
        viewport->attachToOwner();
        viewport->setVisible(true);
        auto* camera = new mvFlyingCamera(root);
        camera->attachToOwner();
        camera->position = {0, 0, 20};
        viewport->setCamera(camera);
        if (!device->init()) return;
        sets[1].distinct = true;
        for (Boxes& boxes : sets) {
            boxes.scene = new mvObject(root);
            boxes.scene->attachToOwner();
            boxes.scene->setVisible(true);
        }
        for (int32_t i = 0; i < OBJECT_COUNT; ++i) {
            const mvVector3 position{float(i % 50) * 0.4f - 10, float(i / 50) * 0.4f - 8, 0};
            makeBox(sets[0], position, 0.3f);
            makeBox(sets[1], position, 0.3f - float(i) * 1e-5f);
        }
        root->update(0.016f); // world matrices
        texture = device->textureCache->acquire(sets[0].objects[0]->material.material.texture[0]);
        for (Boxes& boxes : sets) compileBareLists(boxes);
        video = device;
    }
    ~MeshScene() {
        if (!root) return;
        for (Boxes& boxes : sets)
            for (uint32_t list : boxes.lists) glDeleteLists(list, 1);
        if (video) video->textureCache->release(sets[0].objects[0]->material.material.texture[0]);
        root->destroyAndRelease();
        resetFileIndex();
    }

    bool ready() const { return video != nullptr; }

    // Draws the equal boxes (false) or the boxes of different sizes (true) from now on.
    void select(bool distinct) {
        current = &sets[distinct ? 1 : 0];
        viewport->setModule(current->scene);
    }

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
        for (size_t i = 0; i < current->matrices.size(); ++i) {
            glPushMatrix();
            glMultMatrixf(current->matrices[i].m);
            glCallList(current->lists[current->lists.size() == 1 ? 0 : i]);
            glPopMatrix();
        }
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glFinish();
    }

private:
    // One scene of boxes: its objects with their captured meshes, world matrices and the bare
    // loop's lists (one when every box is the same).
    struct Boxes {
        mvObject* scene = nullptr;
        std::vector<CapturingObject*> objects;
        std::vector<mvMatrix> matrices;
        std::vector<uint32_t> lists;
        bool distinct = false; // each box has a size of its own
    };

    static void makeBox(Boxes& boxes, const mvVector3& position, float size) {
        auto* object = new CapturingObject(boxes.scene);
        object->attachToOwner();
        object->setVisible(true);
        object->setPosition(position);
        object->genMeshBox({size, size, size});
        boxes.objects.push_back(object);
    }

    void compileBareLists(Boxes& boxes) {
        for (CapturingObject* object : boxes.objects) boxes.matrices.push_back(object->matrix());
        const size_t count = boxes.distinct ? boxes.objects.size() : 1;
        for (size_t i = 0; i < count; ++i) boxes.lists.push_back(compileBareList(*boxes.objects[i]));
    }

    // The box's material state, arrays and reset, as the plain mesh shader compiles them.
    uint32_t compileBareList(const CapturingObject& box) const {
        const mvMaterial& m = box.material.material;
        const uint32_t list = glGenLists(1);
        glNewList(list, GL_COMPILE);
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
        const mvVertex* v = box.vertices.data();
        glTexCoordPointer(2, GL_FLOAT, sizeof(mvVertex), &v->u);
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(mvVertex), &v->color);
        glNormalPointer(GL_FLOAT, sizeof(mvVertex), &v->normal);
        glVertexPointer(3, GL_FLOAT, sizeof(mvVertex), &v->position);
        const std::vector<uint16_t> indices(box.indices.begin(), box.indices.end());
        glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, indices.data());
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisable(GL_TEXTURE_2D);
        glEndList();
        return list;
    }

    static void clear() {
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    std::unique_ptr<mvPlatformWindow> window;
    mvModule* root = nullptr;
    mvVideo_OGL* video = nullptr;
    mvViewPort* viewport = nullptr;
    Boxes sets[2];
    Boxes* current = &sets[0];
    uint32_t texture = 0;
};

MeshScene& meshScene() {
    static MeshScene scene;
    return scene;
}

// Engine and bare frames of one scene side by side; engine_ms, bare_ms and "overhead".
void sideBySide(benchmark::State& state, bool distinct) {
    MeshScene& scene = meshScene();
    if (!scene.ready()) return state.SkipWithError("no GL window or data");
    scene.select(distinct);
    const mvSideBySideTimes times = runSideBySide(state, scene);
    const double frames = double(state.iterations());
    state.counters["engine_ms"] = times.engine * 1000 / frames;
    state.counters["bare_ms"] = times.bare * 1000 / frames;
    state.counters["overhead"] = times.bare > 0 ? times.engine / times.bare : 0;
}

// Goals: at most 1.05 with one shared mesh, 1.1 with 2,000 meshes.
void BM_MeshEqualBoxes(benchmark::State& state) { sideBySide(state, false); }
void BM_MeshDistinctBoxes(benchmark::State& state) { sideBySide(state, true); }
BENCHMARK(BM_MeshEqualBoxes)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_MeshDistinctBoxes)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace
