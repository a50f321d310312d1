// Skinning: a grid of N vertices with four weights each, drawn once a frame by the processor
// (map, blend, unmap, draw) and by the card (group uploads, list calls) under the same GL; and
// the frame update of 100 skeletons of 60 bones blending 4 animation instances with noise.
// Vertices per millisecond are counted as "vertices/ms"; their ratio gives the CPU/GPU figure.
#include <benchmark/benchmark.h>

#include "mvBenchStage.h"

#include <GL/gl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/mvFileIndex.h"
#include "core/mvMemoryFile.h"
#include "core/mvRandom.h"
#include "engine/mvEngineConstants.h"
#include "platform/mvSystem.h"
#include "render/mvFlyingCamera.h"
#include "render/mvVideo_OGL.h"
#include "render/mvViewport.h"
#include "scene/mvObject.h"
#include "scene/mvSkeleton.h"
#include "script/mvLanguage.h"
#include "support/mvTempDirectory.h"
#include "tools/mvAnimationWriter.h"

namespace {

// The chain's length also sets the grid's width: vertices lie at x from 0 to 12, so the four bones
// of the last column are 12 to 15 and no weight names a bone past the end.
constexpr int32_t CHAIN_BONES = 16;

// A chain of bones along x, one unit apart.
std::vector<uint8_t> chainSkeleton(int32_t bones) {
    mvToolSkeleton skeleton{"chain", {}, {}};
    for (int32_t i = 0; i < bones; ++i) {
        mvToolBone bone;
        bone.name = "b" + std::to_string(i);
        bone.parent = i - 1;
        // Each position is relative to the parent, so a step of 1 puts bone i at x = i at rest.
        // Bone 0 has parent -1 and stays at the origin.
        bone.position[0] = i == 0 ? 0.0f : 1.0f;
        skeleton.bones.push_back(bone);
    }
    return makeSkeletonFile(skeleton);
}

// Expects `bytes` to hold a skeleton of `bones` bones. All of them are marked as used before the
// skeleton is made, whether or not a mesh will name them; BM_SkeletonFrame has no mesh at all.
mvSkeleton* attachSkeleton(mvObject* object, const std::vector<uint8_t>& bytes, int32_t bones) {
    object->usedBones.assign(size_t(bones), 1);
    auto* skeleton = new mvSkeleton(object, 0, 0);
    skeleton->attachToOwner();
    mvMemoryFile file(bytes.data(), bytes.size());
    skeleton->readFile(file);
    object->setSkeleton(skeleton);
    return skeleton;
}

// A square grid of about n vertices over the chain, each on the four bones around its x.
struct SkinnedGrid {
    explicit SkinnedGrid(int32_t n) {
        // The root is cut to a whole number, so 100,000 gives a side of 316 and 99,856 vertices.
        // The side must be at least 2, because the positions below divide by side - 1.
        const int32_t side = int32_t(std::sqrt(double(n)));
        for (int32_t j = 0; j < side; ++j)
            for (int32_t i = 0; i < side; ++i) {
                const float x = float(i) / float(side - 1) * float(CHAIN_BONES - 4);
                vertices.emplace_back(mvVector3{x, float(j) / float(side - 1) * 4 - 2, 0}, mvVector3{0, 0, 1},
                                      mvColor(200, 160, 120, 255), 0, 0);
                // A vertex at x = 7.3 takes bones 7 to 10. The last column, at x = 12, takes 12 to
                // 15, the highest start the chain allows.
                const int32_t first = std::min(int32_t(x), CHAIN_BONES - 4);
                const float share[4] = {0.4f, 0.3f, 0.2f, 0.1f};
                // Four entries are pushed for each vertex in vertex order, so those of vertex v
                // start at 4 * v. The shares add up to 1.
                for (int32_t k = 0; k < 4; ++k) weights.push_back({first + k, share[k]});
            }
        for (int32_t j = 0; j + 1 < side; ++j)
            for (int32_t i = 0; i + 1 < side; ++i) {
                // With a side of 100 the first cell has a = 0, b = 1, c = 100, d = 101 and gives
                // the triangles 0, 1, 100 and 1, 101, 100. Both wind the same way, facing +z like
                // the normals and towards the camera.
                const uint32_t a = uint32_t(j * side + i), b = a + 1, c = a + uint32_t(side), d = c + 1;
                indices.insert(indices.end(), {a, b, c, b, d, c});
            }
        material.indexCount = uint32_t(indices.size());
        material.vertexCount = uint32_t(vertices.size());
        material.material.flags = 0;
    }
    // The result only points into this grid's vectors and material, so the grid must outlive its
    // use and its vectors must not grow meanwhile.
    mvMeshData data() {
        mvMeshData mesh;
        mesh.vertices = vertices.data();
        mesh.vertexCount = uint32_t(vertices.size());
        mesh.indices = indices.data();
        mesh.indexCount = uint32_t(indices.size());
        mesh.materials = &material;
        mesh.materialCount = 1;
        mesh.skinWeights = weights.data();
        mesh.flags = 2;
        return mesh;
    }
    std::vector<mvVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<mvBoneWeight> weights;
    mvMeshMaterial material;
};

class SkinningScene {
public:
    // The order matters: the folder is changed before the file index is reset, and the constants
    // are defined before the stage and its video exist. Every early exit leaves `video` null,
    // which prepare() reports as failure.
    SkinningScene() {
        setHeadless(true);
        // The shipped skin shaders come through the data index of the data folder.
        if (chdir(MV_SOURCE_DIR "/data") != 0) return;
        resetFileIndex();
        // Shader descriptions are scripts that use the engine's constants.
        initScriptLanguage();
        defineEngineConstants();
        stage.emplace(320, 240);
        video = stage->video;
        if (!video) return;
        mvModule* root = stage->root;
        video->glsl = true;
        auto* viewport = new mvViewPort(video);
        viewport->attachToOwner();
        viewport->setVisible(true);
        scene = new mvModule(root);
        scene->attachToOwner();
        scene->setVisible(true);
        auto* camera = new mvFlyingCamera(root);
        camera->attachToOwner();
        camera->position = {6, 0, 14};
        viewport->setModule(scene);
        viewport->setCamera(camera);
        // A failed start clears the pointer, so each later prepare() returns false instead of
        // drawing.
        if (!video->init()) video = nullptr;
    }
    // An object holding the grid's mesh item, skinned on the card or on the processor.
    bool prepare(int32_t vertexCount, bool onCard) {
        if (!video) return false;
        // The scene outlives a single run, so the object of the previous run goes first; otherwise
        // its grid would be drawn and timed too.
        if (object) object->destroyAndRelease();
        // Set before the mesh item is created, and read again at the end: if the flag no longer
        // holds what was asked, the run is skipped rather than reported under the wrong name.
        video->hardwareSkinning = onCard;
        object = new mvObject(scene);
        object->attachToOwner();
        object->setVisible(true);
        skeleton = attachSkeleton(object, chainSkeleton(CHAIN_BONES), CHAIN_BONES);
        SkinnedGrid grid(vertexCount);
        mvMeshData mesh = grid.data();
        video->createMeshItem(object, &mesh, 0);
        // The true count, which may be below the one asked for, so that the rate is not
        // overstated.
        vertices = int32_t(grid.vertices.size());
        return onCard == video->hardwareSkinning;
    }

    void frame(int32_t tick) {
        // The angle climbs from 0 to 0.099 radians and starts again every 100 frames, so the pose
        // differs from one frame to the next.
        skeleton->bone(1)->rotation = mvQuaternion(0.001f * float(tick % 100), mvVector3(0, 0, 1));
        object->update(0.016f);
        video->update(0.016f);
        // Waits until GL has finished the frame, so its drawing falls within the measured time.
        glFinish();
    }

    // Optional because the stage can only be built in the constructor's body, after the folder and
    // the script constants are ready.
    std::optional<mvBenchStage> stage;
    mvModule* scene = nullptr;
    mvVideo_OGL* video = nullptr;
    mvObject* object = nullptr;
    mvSkeleton* skeleton = nullptr;
    int32_t vertices = 0;
};

// Built at the first call and shared by both skinning benchmarks, which therefore run under the
// same GL.
SkinningScene& skinningScene() {
    static SkinningScene scene;
    return scene;
}

void runSkinning(benchmark::State& state, bool onCard) {
    SkinningScene& scene = skinningScene();
    if (!scene.prepare(int32_t(state.range(0)), onCard)) return state.SkipWithError("no GL window or no GLSL");
    int32_t tick = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) scene.frame(tick++);
    const double milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Wall time: the card's work shows only there.
    state.counters["vertices/ms"] = double(scene.vertices) * double(state.iterations()) / milliseconds;
}

void BM_SkinOnProcessor(benchmark::State& state) { runSkinning(state, false); }
void BM_SkinOnCard(benchmark::State& state) { runSkinning(state, true); }
BENCHMARK(BM_SkinOnProcessor)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkinOnCard)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// 100 skeletons of 60 bones, every bone used, 4 instances blended on every bone, noise on.
void BM_SkeletonFrame(benchmark::State& state) {
    constexpr int32_t SKELETONS = 100, BONES = 60;
    mvToolAnimation animation{"walk", 1, {}, {}};
    for (int32_t b = 0; b < BONES; ++b) {
        // Tracks carry the same names, b0 to b59, that chainSkeleton gives its bones.
        mvToolTrack track{"b" + std::to_string(b), {}, {}};
        for (int32_t k = 0; k < 4; ++k) {
            mvToolKey key;
            key.position[0] = 1;
            key.rotation[2] = 0.1f * float(k);
            key.rotation[3] = 1;
            track.keys.push_back(key);
        }
        animation.tracks.push_back(track);
    }
    const mvTempDirectory directory;
    {
        const std::vector<uint8_t> bytes = makeAnimationFile(animation);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before loadAnimation asks for it.
        std::ofstream("walk.anim", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           std::streamsize(bytes.size()));
    }
    resetFileIndex();
    const std::vector<uint8_t> skeletonBytes = chainSkeleton(BONES);
    auto* root = new mvModule(nullptr);
    std::vector<mvObject*> objects;
    for (int32_t s = 0; s < SKELETONS; ++s) {
        auto* object = new mvObject(root);
        object->attachToOwner();
        mvSkeleton* skeleton = attachSkeleton(object, skeletonBytes, BONES);
        for (int32_t i = 0; i < 4; ++i) {
            const std::string name = "i" + std::to_string(i);
            skeleton->loadAnimation(name, "walk.anim", 0, 0);
            // Four weights of 0.25 add up to 1.
            skeleton->setAnimationWeight(name, 0.25f);
            skeleton->playAnimation(name, 0.5f + 0.25f * float(i), true);
        }
        skeleton->noiseAmount = 0.1f;
        objects.push_back(object);
    }
    // A fixed seed restarts the random sequence at each call, so repeated runs begin alike.
    mvSrand(1);
    // One iteration updates all 100 skeletons; divide the reported time by 100 for a single one.
    for (auto _ : state)
        for (mvObject* object : objects) object->update(0.016f);
    // The objects go before the animation cache is reset, and the temporary directory, declared
    // earlier, is destroyed last.
    root->destroyAndRelease();
    resetAnimationCache();
    resetFileIndex();
}
BENCHMARK(BM_SkeletonFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
