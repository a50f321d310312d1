// Frame time of one 3D viewport with scene objects that carry generated box meshes, against a bare
// loop that draws the same vertex data with the same GL calls: one display list per distinct
// mesh, compiled like the engine's, and per object push, multiply, call, pop. Three scenes:
// 2,000 equal boxes (one mesh, one list on both sides), 2,000 boxes of different sizes (2,000
// lists on both sides) and 20,000 equal boxes, where the engine's per-object cost shows more
// clearly: its draw list takes 8,192 entries a pass, so it walks and culls 20,000 objects and
// draws the first 8,192, and the bare loop draws the same 8,192. Each reports engine and bare
// frame time and engine / bare as "overhead", the median of three repetitions, after one frame
// of each that is not timed (the GL compiles its shader variants in the first). llvmpipe draws on
// the calling thread (LP_NUM_THREADS=0 unless set): its worker threads make frame times vary
// widely.
#define GL_GLEXT_PROTOTYPES
#include <benchmark/benchmark.h>

#include "mvBenchStage.h"
#include "mvSideBySide.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <vector>

#include "core/mvFileIndex.h"
#include "platform/mvSystem.h"
#include "render/mvFlyingCamera.h"
#include "render/mvTextures_OGL.h"
#include "render/mvVideo_OGL.h"
#include "render/mvViewport.h"
#include "scene/mvObject.h"

namespace {

// The scenes: object count, boxes per row, their spacing and size, and whether each box has a
// size of its own.
struct BoxLayout {
    int32_t count;
    int32_t columns;
    float spacing;
    float size;
    bool distinct;
};
constexpr BoxLayout LAYOUTS[] = {
    {2000, 50, 0.4f, 0.3f, false},
    {2000, 50, 0.4f, 0.3f, true},
    {20000, 200, 0.14f, 0.1f, false},
};
enum Scene { EQUAL_BOXES, DISTINCT_BOXES, MANY_EQUAL_BOXES };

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
        stage.emplace();
        mvVideo_OGL* device = stage->video;
        if (!device) return;
        mvModule* root = stage->root;
        viewport = new mvViewPort(device);
        viewport->attachToOwner();
        viewport->setVisible(true);
        auto* camera = new mvFlyingCamera(root);
        camera->attachToOwner();
        camera->position = {0, 0, 20};
        viewport->setCamera(camera);
        if (!device->init()) return;
        video = device;
        // The two scenes of 2,000 are made side by side, box after box.
        for (Scene scene : {EQUAL_BOXES, DISTINCT_BOXES}) sets[scene].scene = makeScene();
        for (int32_t i = 0; i < LAYOUTS[EQUAL_BOXES].count; ++i) {
            for (Scene scene : {EQUAL_BOXES, DISTINCT_BOXES}) makeBox(scene, i);
        }
        texture = video->textureCache->acquire(sets[0].objects[0]->material.material.texture[0]);
        for (Scene scene : {EQUAL_BOXES, DISTINCT_BOXES}) finishScene(scene);
    }
    ~MeshScene() {
        if (!stage || !stage->root) return;
        for (Boxes& boxes : sets)
            for (uint32_t list : boxes.lists) glDeleteLists(list, 1);
        if (texture) video->textureCache->release(sets[0].objects[0]->material.material.texture[0]);
        stage.reset();
        resetFileIndex();
    }

    bool ready() const { return video != nullptr; }

    // Draws scene from now on (made at its first use).
    void select(Scene scene) {
        current = &sets[scene];
        if (!current->scene) {
            current->scene = makeScene();
            for (int32_t i = 0; i < LAYOUTS[scene].count; ++i) makeBox(scene, i);
            finishScene(scene);
        }
        viewport->setModule(current->scene);
        engineFrame();
        bareFrame();
    }

    // Out of line, so that a profiler counts each side's frames apart.
    [[gnu::noinline]] void engineFrame() {
        clear();
        video->update(0.016f);
        glFinish();
    }

    // The GL calls of engineFrame's 3D pass, issued directly.
    [[gnu::noinline]] void bareFrame() {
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
        // What the engine draws: its draw list's capacity of objects, first to last.
        const size_t drawn = std::min(current->matrices.size(), size_t(mvOpaqueList::capacity));
        for (size_t i = 0; i < drawn; ++i) {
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
    };

    mvObject* makeScene() {
        auto* scene = new mvObject(stage->root);
        scene->attachToOwner();
        scene->setVisible(true);
        return scene;
    }

    // Box i of the scene's grid, from the lower left corner row by row.
    void makeBox(Scene scene, int32_t i) {
        const BoxLayout& layout = LAYOUTS[scene];
        const int32_t rows = layout.count / layout.columns;
        const mvVector3 position{float(i % layout.columns - layout.columns / 2) * layout.spacing,
                                 float(i / layout.columns - rows / 2) * layout.spacing, 0};
        const float size = layout.distinct ? layout.size - float(i) * 1e-5f : layout.size;
        Boxes& boxes = sets[scene];
        auto* object = new CapturingObject(boxes.scene);
        object->attachToOwner();
        object->setVisible(true);
        object->setPosition(position);
        object->genMeshBox({size, size, size});
        boxes.objects.push_back(object);
    }

    // World matrices, then the bare loop's lists.
    void finishScene(Scene scene) {
        Boxes& boxes = sets[scene];
        boxes.scene->update(0.016f);
        for (CapturingObject* object : boxes.objects) boxes.matrices.push_back(object->matrix());
        const size_t count = LAYOUTS[scene].distinct ? boxes.objects.size() : 1;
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

    std::optional<mvBenchStage> stage;
    mvVideo_OGL* video = nullptr;
    mvViewPort* viewport = nullptr;
    Boxes sets[std::size(LAYOUTS)];
    Boxes* current = &sets[0];
    uint32_t texture = 0;
};

MeshScene& meshScene() {
    static MeshScene scene;
    return scene;
}

// Engine and bare frames of one scene side by side; engine_ms, bare_ms and "overhead".
void sideBySide(benchmark::State& state, Scene which) {
    MeshScene& scene = meshScene();
    if (!scene.ready()) return state.SkipWithError("no GL window or data");
    scene.select(which);
    const mvSideBySideTimes times = runSideBySide(state, scene);
    const double frames = double(state.iterations());
    state.counters["engine_ms"] = times.engine * 1000 / frames;
    state.counters["bare_ms"] = times.bare * 1000 / frames;
    state.counters["overhead"] = times.bare > 0 ? times.engine / times.bare : 0;
}

// Goals: at most 1.05 with one shared mesh, 1.1 with 2,000 meshes.
void BM_MeshEqualBoxes(benchmark::State& state) { sideBySide(state, EQUAL_BOXES); }
void BM_MeshDistinctBoxes(benchmark::State& state) { sideBySide(state, DISTINCT_BOXES); }
void BM_MeshManyEqualBoxes(benchmark::State& state) { sideBySide(state, MANY_EQUAL_BOXES); }
BENCHMARK(BM_MeshEqualBoxes)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_MeshDistinctBoxes)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_MeshManyEqualBoxes)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace
