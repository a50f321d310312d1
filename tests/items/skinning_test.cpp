// Skinned meshes under GL: a two-bone quad drawn on the processor (buffer objects or client
// memory) and on the card, the rest pose without a skeleton, weight limits, zero weights,
// 32-bit indices, the transparent class's sort slot and bones outside the skeleton.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/mvMemoryFile.h"
#include "items/itemsTesting.h"
#include "items/meshTesting.h"
#include "items/mvMeshItem_OGL.h"
#include "items/mvMeshShaderAlpha_OGL.h"
#include "items/mvMeshShaderHWSkin_OGL.h"
#include "items/mvMeshShaderSWSkin_OGL.h"
#include "render/mvShader_OGL.h"
#include "render/mvShaders_OGL.h"
#include "scene/mvObject.h"
#include "scene/mvSkeleton.h"
#include "tools/mvAnimationWriter.h"

namespace {

// Draws a small weighted quad through the GL mesh items and reads pixels back, so skinning on the
// processor and on the card is checked against positions worked out by hand. build comes first and
// sets the video switches, which must be in place before create makes the mesh item. addSkeleton
// then gives the same object two bones, quad supplies the mesh, and frame updates the object
// before drawing so that a moved bone reaches the picture. Tests that loop over paths call
// TearDown and SetUp after each round, which leaves a fresh fixture for the next round and for the
// framework's own final TearDown.
enum class Path { PROCESSOR, CLIENT_MEMORY, CARD };

const char* nameOf(Path path) {
    switch (path) {
    case Path::PROCESSOR: return "processor";
    case Path::CLIENT_MEMORY: return "client memory";
    case Path::CARD: return "card";
    }
    return "";
}

// base at the origin, tip 1 above it.
std::vector<uint8_t> twoBones() {
    // The tip's position is relative to its parent. With the base at the origin it is also the
    // tip's place in the object, so moving the base would carry the tip along.
    mvToolSkeleton skeleton{"quad", {}, {}};
    skeleton.bones.resize(2);
    skeleton.bones[0].name = "base";
    skeleton.bones[1].name = "tip";
    skeleton.bones[1].parent = 0;
    skeleton.bones[1].position[1] = 1;
    return makeSkeletonFile(skeleton);
}

class Skinning : public ItemsTest {
protected:
    void build(Path path) {
        copyShipped("shaders");
        writeTexture("white.dds", mvColor(255, 255, 255, 255));
        buildTree(false, path == Path::CARD);
        addCamera();
        video->hardwareSkinning = path == Path::CARD;
        // Client memory differs from the processor path just in turning vertex buffers off; the
        // card path keeps them on and asks for hardware skinning.
        video->vertexBuffers = path != Path::CLIENT_MEMORY;
        object = new mvObject(scene);
        object->attachToOwner();
        object->setVisible(true);
    }
    // Needs the object that build makes. The skeleton is filled from the file before the object
    // gets it, and tests pose it afterwards through skeleton->bone.
    void addSkeleton() {
        object->usedBones = {1, 1};
        skeleton = new mvSkeleton(object, 0, 0);
        skeleton->attachToOwner();
        const std::vector<uint8_t> bytes = twoBones();
        mvMemoryFile file(bytes.data(), bytes.size());
        skeleton->readFile(file);
        object->setSkeleton(skeleton);
    }
    // A white quad of half size 1 at depth -5: the lower corners on the base, the upper on the tip.
    MeshBuilder quad(uint32_t flags = 0, mvColor emission = mvColor(32, 32, 32, 255)) {
        MeshBuilder builder;
        mvMeshMaterial& material = builder.material(flags, "white.dds");
        // With ambient and diffuse black, the picture's brightness rests on the emission and the
        // white texture, not on any light.
        material.material.ambient = mvColor(0, 0, 0, 255);
        // The bitwise test binds tighter than the conditional, so this reads (flags &
        // MATERIAL_ALPHA) ? 128 : 255: half opaque for the alpha material, opaque otherwise.
        material.material.diffuse = mvColor(0, 0, 0, flags & MATERIAL_ALPHA ? 128 : 255);
        material.material.emission = emission;
        builder.quad(0, 0, -5, 1);
        // Weights lie in one flat array, MESH_WEIGHT_SLOTS entries per vertex, with vertex v
        // starting at v * MESH_WEIGHT_SLOTS. Every slot is cleared first because the next line
        // fills just the first slot of each vertex.
        builder.weights.assign(builder.vertices.size() * MESH_WEIGHT_SLOTS, mvBoneWeight{0, 0});
        for (size_t v = 0; v < 4; ++v) builder.weights[v * MESH_WEIGHT_SLOTS] = {v < 2 ? 0 : 1, 1};
        return builder;
    }
    mvMeshItem_OGL* create(MeshBuilder& builder) {
        mvMeshData mesh = builder.data();
        // The cast gives null when the device makes an item of another class, which is why callers
        // check the result before using it.
        return dynamic_cast<mvMeshItem_OGL*>(video->createMeshItem(object, &mesh, 0));
    }
    void frame() {
        object->update(0.01f);
        drawFrame();
    }
    // The quad covers pixels 60 to 100 across and 40 to 80 down (20 pixels a unit). Lit pixels
    // of its upper left part, and of a part right of it that the tip's corners reach when the
    // tip moves 3 to the right.
    int32_t upperLeft() { return litPixels(60, 40, 78, 50); }
    int32_t upperRight() { return litPixels(120, 40, 140, 50); }

    mvObject* object = nullptr;
    mvSkeleton* skeleton = nullptr;
};

// The tip's rest position is (0, 1, 0), so (3, 1, 0) shifts it by 3 units, or 60 pixels. The top
// edge goes from pixels 60 to 100 to pixels 120 to 160 while the bottom edge stays, which slants
// the quad.
TEST_F(Skinning, AQuadFollowsAMovedBoneOnEveryPath) {
    for (const Path path : {Path::PROCESSOR, Path::CLIENT_MEMORY, Path::CARD}) {
        SCOPED_TRACE(nameOf(path));
        build(path);
        // The skip returns from the whole test, so the card has to be the last path in the list
        // for the others to run first.
        if (path == Path::CARD && !video->glsl) GTEST_SKIP() << "no GLSL";
        addSkeleton();
        MeshBuilder builder = quad();
        mvMeshItem_OGL* item = create(builder);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(path == Path::CARD ? "mvMeshShaderHWSkin_OGL" : "mvMeshShaderSWSkin_OGL",
                  std::string(item->shader(0)->className()));
        frame();
        // The rectangle is 18 by 10 pixels and lies wholly inside the resting quad, so all 180 are
        // lit.
        EXPECT_EQ(180, upperLeft());
        EXPECT_EQ(0, upperRight());
        // The tip moves 3 to the right: the upper corners follow, the lower stay.
        skeleton->bone(1)->position = {3, 1, 0};
        frame();
        EXPECT_EQ(0, upperLeft());
        EXPECT_GT(upperRight(), 150);
        // Near the bottom the slanted quad has hardly moved: at row 75 it spans about pixels 67 to
        // 107, so column 80 is still covered.
        EXPECT_EQ(pixelAt(80, 75), (mvPixel{255, 255, 255}));
        EXPECT_TRUE(errors().empty());
        TearDown();
        SetUp();
    }
}

TEST_F(Skinning, WithoutASkeletonTheMeshKeepsItsRestPose) {
    build(Path::PROCESSOR);
    MeshBuilder builder = quad();
    ASSERT_NE(create(builder), nullptr);
    frame();
    EXPECT_EQ(180, upperLeft());
    EXPECT_EQ(pixelAt(80, 60), (mvPixel{255, 255, 255}));
}

TEST_F(Skinning, OneWeightSlotFollowsTheFirstBoneOnly) {
    build(Path::PROCESSOR);
    addSkeleton();
    // Has to be lowered before create, since the limit is applied to the weights the shader keeps
    // when the item is made.
    video->maxVertexWeights = 1;
    MeshBuilder builder = quad();
    // The upper corners hang half on each bone, the tip named first.
    for (size_t v = 2; v < 4; ++v) {
        builder.weights[v * MESH_WEIGHT_SLOTS] = {1, 0.5f};
        builder.weights[v * MESH_WEIGHT_SLOTS + 1] = {0, 0.5f};
    }
    mvMeshItem_OGL* item = create(builder);
    const auto* shader = dynamic_cast<const mvMeshShaderSWSkin_OGL*>(item->shader(0));
    ASSERT_NE(shader, nullptr);
    // The first slot is scaled back up from 0.5 to 1 once the second is dropped. Without that the
    // vertex would be pulled half way to the origin.
    EXPECT_EQ(1.0f, shader->vertexWeights[2 * MESH_WEIGHT_SLOTS].weight);
    EXPECT_EQ(0.0f, shader->vertexWeights[2 * MESH_WEIGHT_SLOTS + 1].weight);
    skeleton->bone(1)->position = {3, 1, 0};
    frame();
    // All the way with the tip: half way the upper corners would end left of x 131.
    EXPECT_EQ(76, litPixels(131, 40, 150, 44));
}

TEST_F(Skinning, VerticesWithoutWeightsLandAtTheOriginOnBothPaths) {
    for (const Path path : {Path::PROCESSOR, Path::CARD}) {
        SCOPED_TRACE(nameOf(path));
        build(path);
        if (path == Path::CARD && !video->glsl) GTEST_SKIP() << "no GLSL";
        addSkeleton();
        MeshBuilder builder = quad();
        std::fill(builder.weights.begin(), builder.weights.end(), mvBoneWeight{0, 0});
        ASSERT_NE(create(builder), nullptr);
        frame();
        // All four corners fall on one point, so the triangles have no area and no pixel is lit.
        EXPECT_EQ(0, litPixels(0, 0, ITEMS_WIDTH, ITEMS_HEIGHT));
        TearDown();
        SetUp();
    }
}

TEST_F(Skinning, BonesOutsideTheSkeletonMoveNothing) {
    build(Path::PROCESSOR);
    addSkeleton();
    const std::vector<mvSkinRest> rest = {{{1, 2, 3}, {0, 0, 1}}};
    const std::vector<mvBoneWeight> weights = {{7, 0.5f}, {0, 0.5f}, {-1, 1}, {0, 0}};
    skeleton->bone(0)->position = {10, 0, 0};
    // skinVertices is called directly here, without frame, so the object is updated by hand after
    // the bone is moved.
    object->update(0.01f);
    mvSkinRest out;
    mvMeshShaderSWSkin_OGL::skinVertices(*skeleton, rest, weights, 4, &out);
    // Bones 7 and -1 are skipped along with their weights. Bone 0 takes x = 1 to 11, and its half
    // gives 5.5; the remaining weight is not scaled up to 1.
    EXPECT_EQ(mvVector3(5.5f, 1, 1.5f).x, out.position.x);  // only bone 0's half
    // The position keeps the lost weight, but the normal comes out at unit length: 0.5 along z
    // becomes 1.
    EXPECT_EQ(1.0f, out.normal.z);
    const std::vector<mvBoneWeight> none(4, mvBoneWeight{0, 0});
    mvMeshShaderSWSkin_OGL::skinVertices(*skeleton, rest, none, 4, &out);
    // A normal with no weight behind it must stay zero; dividing by its length would give NaN.
    EXPECT_TRUE(out.position.isZero() && out.normal.isZero());
}

TEST_F(Skinning, SetBonesLoadsAZeroMatrixForABoneTheSkeletonLacks) {
    build(Path::CARD);
    if (!video->glsl) GTEST_SKIP() << "no GLSL";
    addSkeleton();
    object->update(0.01f);
    auto* shader = dynamic_cast<mvSkinShader_GLSL*>(video->shaderCache->getShader("shaders/skin.shader"));
    ASSERT_NE(shader, nullptr);
    // GL writes uniforms to the program in use, so the shader is bound before setBones.
    video->shaderCache->bind(shader, object);
    // The array maps shader slots to skeleton bones: slot 0 takes bone 1, the tip, and slot 1
    // takes bone 5, which a two-bone skeleton does not have.
    const int32_t bones[] = {1, 5};
    mvMeshShaderHWSkin_OGL::setBones(shader, skeleton, bones);
    float loaded[2][16] = {};
    glGetUniformfv(shader->program, glGetUniformLocation(shader->program, "bones[0]"), loaded[0]);
    glGetUniformfv(shader->program, glGetUniformLocation(shader->program, "bones[1]"), loaded[1]);
    EXPECT_EQ(1.0f, loaded[0][0]);
    for (const float element : loaded[1]) EXPECT_EQ(0.0f, element);
    video->shaderCache->unbind();
}

TEST_F(Skinning, MaterialsAboveShortIndicesDrawOnBothPaths) {
    for (const Path path : {Path::PROCESSOR, Path::CARD}) {
        SCOPED_TRACE(nameOf(path));
        build(path);
        if (path == Path::CARD && !video->glsl) GTEST_SKIP() << "no GLSL";
        addSkeleton();
        MeshBuilder builder = quad();
        // Many vertices far off screen before the quad's four.
        const uint32_t extra = 65536;
        builder.vertices.insert(builder.vertices.begin(), extra, mvVertex({100, 100, -5}, {0, 0, 1}, mvColor(), 0, 0));
        for (uint32_t& index : builder.indices) index += extra;
        // Vertices, indices, the material's vertex count and the weights have to grow together, or
        // the quad's weights would no longer line up with its vertices.
        builder.materials[0].vertexCount += extra;
        builder.weights.insert(builder.weights.begin(), size_t(extra) * MESH_WEIGHT_SLOTS, mvBoneWeight{0, 1});
        mvMeshItem_OGL* item = create(builder);
        ASSERT_NE(item, nullptr);
        frame();
        EXPECT_EQ(pixelAt(80, 60), (mvPixel{255, 255, 255}));
        // The cast gives null on the card path, so the index width is checked for the processor's
        // class alone.
        if (auto* sw = dynamic_cast<const mvMeshShaderSWSkin_OGL*>(item->shader(0))) {
            EXPECT_TRUE(sw->wideIndices);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(Skinning, TheTransparentClassTakesTheSharedSortSlot) {
    build(Path::PROCESSOR);
    addSkeleton();
    // takeSortSlot hands out slots 0 to 7 in turn and wraps, so taking one here predicts the
    // item's: after 7 the item gets 0.
    const int32_t next = (takeSortSlot() + 1) % 8;
    MeshBuilder builder = quad(MATERIAL_ALPHA);
    mvMeshItem_OGL* item = create(builder);
    const auto* shader = dynamic_cast<const mvMeshShaderSWSkinAlpha_OGL*>(item->shader(0));
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(next, shader->sortSlot);
    EXPECT_EQ(next + 1 == 8 ? 0 : next + 1, takeSortSlot());
    // Drawn from the alpha pass, sorted in its slot; a viewport without a camera reads no camera.
    video->frameCounter = shader->sortSlot;
    frame();
    const mvPixel blended = pixelAt(80, 60);
    // Half-opaque white over black comes to about 128; the range leaves room for rounding.
    EXPECT_GT(blended.r, 100);
    EXPECT_LT(blended.r, 160);
    viewport->setCamera(nullptr);
    video->forceSort = 1;
    frame();
}

// The tip moves by (2, 1) and carries three quarters of the upper corners' weight, so they shift
// by (1.5, 0.75). The emission is low enough to keep the channels apart, since a picture saturated
// to white would hide differences.
TEST_F(Skinning, BothPathsDrawAPosedMeshAlike) {
    std::vector<mvPixel> pictures[2];
    for (const Path path : {Path::PROCESSOR, Path::CARD}) {
        build(path);
        if (path == Path::CARD && !video->glsl) GTEST_SKIP() << "no GLSL";
        addSkeleton();
        MeshBuilder builder = quad(0, mvColor(20, 12, 6, 255));
        for (size_t v = 2; v < 4; ++v) {
            builder.weights[v * MESH_WEIGHT_SLOTS] = {1, 0.75f};
            builder.weights[v * MESH_WEIGHT_SLOTS + 1] = {0, 0.25f};
        }
        ASSERT_NE(create(builder), nullptr);
        skeleton->bone(1)->position = {2, 2, 0};
        frame();
        // The comparison serves as the index: false picks picture 0 for the processor, true picks
        // picture 1 for the card.
        std::vector<mvPixel>& picture = pictures[path == Path::CARD];
        for (int32_t y = 0; y < ITEMS_HEIGHT; y += 2)
            for (int32_t x = 0; x < ITEMS_WIDTH; x += 2) picture.push_back(pixelAt(x, y));
        TearDown();
        SetUp();
    }
    int32_t lit = 0;
    for (size_t i = 0; i < pictures[0].size(); ++i) {
        const mvPixel a = pictures[0][i], b = pictures[1][i];
        lit += a.r != 0;
        EXPECT_LE(std::abs(a.r - b.r), 2) << i;
        EXPECT_LE(std::abs(a.g - b.g), 2) << i;
        EXPECT_LE(std::abs(a.b - b.b), 2) << i;
    }
    // Guards against two black pictures passing as alike. The posed quad is about 40 by 55 pixels,
    // and sampling every second pixel both ways leaves some 550 lit.
    EXPECT_GT(lit, 300);
}

// The class follows from what the shader declares, not from the device's switch: build turns
// hardware skinning off, yet the shader with bones still gets the card's class. That class also
// serves the alpha material, while the processor has a separate one for it.
TEST_F(Skinning, AShaderWithWeightsButNoBonesSkinsOnTheProcessor) {
    build(Path::PROCESSOR);
    mvShader_OGL weightsOnly(nullptr);
    weightsOnly.attributes = 4;  // WEIGHTx4, BONEx0
    mvShader_OGL withBones(nullptr);
    withBones.attributes = 4;
    withBones.parameters = 8;
    MeshBuilder builder = quad(MATERIAL_ALPHA);
    const struct {
        const mvShader_OGL* shader;
        uint32_t flags;
        const char* made;
    } cases[] = {
        {&weightsOnly, 0, "mvMeshShaderSWSkin_OGL"},
        {&weightsOnly, MATERIAL_ALPHA, "mvMeshShaderSWSkinAlpha_OGL"},
        {&withBones, MATERIAL_ALPHA, "mvMeshShaderHWSkin_OGL"},
    };
    for (const auto& test : cases) {
        builder.materials[0].material.flags = test.flags;
        // The caller owns the mesh shader, and the pointer frees it at the end of each round,
        // before the shaders it was made from are destroyed.
        std::unique_ptr<mvMeshShader_OGL> made(
            createSkinnedMeshShader(object, video, builder.materials[0], *test.shader));
        EXPECT_STREQ(test.made, made->className());
    }
    weightsOnly.destroy();
    withBones.destroy();
}

}  // namespace
