// Mesh items and mesh shaders under GL: runs and shader classes, textures and lifetimes, draw-list
// entries and polygon counts, index widths, tangents, weights, sort slots and flares.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "items/meshItemsTesting.h"
#include "items/mvMeshItem_OGL.h"
#include "items/mvMeshShaderAlpha_OGL.h"
#include "items/mvMeshShaderGlow_OGL.h"
#include "items/mvPrimitiveItems_OGL.h"
#include "items/mvSun.h"
#include "render/mvShader_OGL.h"
#include "scene/mvObject.h"
#include "render/mvShaders_OGL.h"

namespace {

// Each case turns a list of material flags into the list of shader classes expected in the item,
// in order. In the first case, four materials become three shaders: materials 0 and 1 share one,
// the transparent material 2 ends that run, and material 3 starts a new one although it matches
// the first two.
TEST_F(MeshItems, ConsecutiveMaterialsWithOneShaderShareARun) {
    copyShipped("shaders");
    buildTree(false, true);
    struct Case {
        const char* name;
        std::vector<uint32_t> flags; // one quad per material
        std::vector<std::string> classes;
    };
    const Case cases[] = {
        {"plain, plain, transparent, plain",
         {0, 0, 1, 0},
         {"mvMeshShader_OGL", "mvMeshShaderAlpha_OGL", "mvMeshShader_OGL"}},
        {"plain materials of different shaders", {0, MATERIAL_SPECULAR}, {"mvMeshShader_OGL", "mvMeshShader_OGL"}},
        {"glowing materials never share", {0x20, 0x20}, {"mvMeshShaderGlow_OGL", "mvMeshShaderGlow_OGL"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshBuilder builder;
        for (uint32_t flags : c.flags) {
            builder.material(flags);
            builder.quad(0, 0, -5, 1);
        }
        mvMeshItem_OGL* item = create(builder);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(classesOf(*item), c.classes);
        // Three classes pick out the first case, the one whose first shader covers two materials.
        // The fourth argument of quad() is half the side, so size 1 about (0, 0, -5) puts the
        // lowest corner at (-1, -1, -5).
        if (c.classes.size() == 3) {
            // The first run's bounds cover both of its materials' quads.
            expectVector(item->shader(0)->bounds.min, {-1, -1, -5});
            expectVector(item->shader(0)->center, {0, 0, -5});
        }
        // Both runs of this case have the same class name, so the list of names can't show why
        // they were split. The shader pointers do: one class draws them with two different
        // shaders.
        if (c.flags[1] == MATERIAL_SPECULAR) {
            EXPECT_NE(item->shader(0)->shader, item->shader(1)->shader);
        }
        delete item;
    }
    EXPECT_TRUE(errors().empty());
}

// The shader class depends on the material flags, on the device's vertexBuffers switch and on
// whether the mesh carries weights. Transparency (0x1) wins over glow (0x20), and 0x40 changes the
// class only together with 0x1 and with vertexBuffers on. With weights, glow gives way to the
// plain software skinning class.
TEST_F(MeshItems, MaterialFlagsChooseTheShaderClass) {
    buildTree(false);
    struct Case {
        uint32_t flags;
        bool vertexBuffers;
        bool skinned;
        const char* made;
    };
    const Case cases[] = {
        {0, true, false, "mvMeshShader_OGL"},
        {0x1 | 0x20, true, false, "mvMeshShaderAlpha_OGL"}, // transparent, no flare
        {0x40, true, false, "mvMeshShader_OGL"},
        {0x40 | 0x20, true, false, "mvMeshShaderGlow_OGL"},
        {0x1 | 0x40, true, false, "mvMeshShaderAlphaBuffered_OGL"},
        {0x1 | 0x40, false, false, "mvMeshShaderAlpha_OGL"},
        {0x20, true, false, "mvMeshShaderGlow_OGL"},
        // Skinned materials whose shader takes no weights skin on the processor.
        {0, true, true, "mvMeshShaderSWSkin_OGL"},
        {0x1, true, true, "mvMeshShaderSWSkinAlpha_OGL"},
        {0x20, false, true, "mvMeshShaderSWSkin_OGL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Set before create(), because the class is picked while the item is made. Each row sets
        // it anew, so the one row with it off can't leak into those after it.
        video->vertexBuffers = c.vertexBuffers;
        MeshBuilder builder;
        builder.material(c.flags);
        builder.quad(0, 0, -5, 1);
        // Weights come in groups of MESH_WEIGHT_SLOTS per vertex, so the array has to be that many
        // times as long as the vertex array. Their presence is what makes the mesh skinned; the
        // flags stay the same as in the unskinned rows.
        if (c.skinned) builder.weights.assign(builder.vertices.size() * MESH_WEIGHT_SLOTS, mvBoneWeight{0, 0.25f});
        mvMeshItem_OGL* item = create(builder);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(classesOf(*item), std::vector<std::string>{c.made});
        delete item;
    }
}

// The same flags and device switch give the buffered class for a small mesh. Here 65536 vertices
// are one more than short indices are used for, so the material falls back to the transparent
// class that draws it whole.
TEST_F(MeshItems, BufferedMaterialsTooLargeForShortIndicesDrawWhole) {
    buildTree(false);
    video->vertexBuffers = 1;
    MeshBuilder builder;
    builder.material(0x1 | 0x40);
    builder.quad(0, 0, -5, 1);
    // The padding vertices are named by no index; the size of the vertex range alone decides. The
    // material's own vertexCount has to be raised as well, since quad() set it for just the quad's
    // vertices.
    builder.vertices.resize(65536);
    builder.materials[0].vertexCount = 65536;
    mvMeshItem_OGL* item = create(builder);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(classesOf(*item), std::vector<std::string>{"mvMeshShaderAlpha_OGL"});
}

// Three outcomes are told apart: a mesh with no materials gives null silently, a mesh with some
// broken materials gives an item for the rest and a single error, and a mesh with only broken ones
// gives null and an error.
TEST_F(MeshItems, MeshesWithoutValidMaterialsGetNoItem) {
    buildTree(false);
    MeshBuilder builder;
    EXPECT_EQ(create(builder), nullptr); // no materials
    EXPECT_TRUE(errors().empty());

    builder.material(0);
    builder.quad(0, 0, -5, 1);
    builder.material(0);
    builder.quad(0, 0, -5, 1);
    builder.material(0);
    builder.quad(0, 0, -5, 1);
    // A quad adds six indices, so index 6 is the first one of the second material. Vertex 0
    // belongs to the first quad and lies outside the second material's range.
    builder.indices[6] = 0;               // second material: an index outside its vertices
    // The third material's indices start at 12 of 18, so a count of 7 ends at 19, one past the
    // array, and 7 is no multiple of 3 either.
    builder.materials[2].indexCount = 7; // third: not whole triangles, past the index array
    mvMeshItem_OGL* item = create(builder);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shaderCount(), 1);
    EXPECT_EQ(errors(), std::vector<std::string>{"Invalid mesh: 2 of 3 materials break its ranges and are not drawn"});

    // With the sound first material gone only the two broken ones are left, so there is nothing to
    // make an item from. errors() still holds the earlier message, hence a total of two.
    builder.materials.erase(builder.materials.begin());
    EXPECT_EQ(create(builder), nullptr);
    EXPECT_EQ(errors().size(), 2u);
}

TEST_F(MeshItems, MaterialsWithoutVerticesMakeItemsThatDrawNothing) {
    // A mesh may name materials and hold no vertices or indices at all (absent arrays): loaded
    // into an object, every shader class makes its item without touching the arrays, and the
    // item draws nothing.
    buildTree(false);
    addCamera();
    struct Case {
        uint32_t flags;
        bool skinned;
    };
    const Case cases[] = {{0, false}, {MATERIAL_ALPHA, false}, {MATERIAL_ALPHA | MATERIAL_BUFFERED, false},
                          {MATERIAL_GLOW, false}, {0, true}, {MATERIAL_ALPHA, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << (c.skinned ? " skinned" : ""));
        MeshBuilder builder;
        // The first material emits red so that a stray triangle would show up as lit pixels in the
        // count further down, not vanish into a black frame.
        makeEmissive(builder.material(c.flags), EMISSION_RED);
        builder.material(c.flags);
        mvMeshData mesh = builder.data();
        mesh.vertices = nullptr;
        mesh.indices = nullptr;
        // A non-null skinWeights pointer is enough to make the mesh count as skinned, even with no
        // vertices. The array holds the slots of one vertex so that the pointer refers to real
        // storage.
        mvBoneWeight noWeights[MESH_WEIGHT_SLOTS] = {};
        if (c.skinned) mesh.skinWeights = noWeights;
        auto* object = new mvObject(scene);
        object->attachToOwner();
        object->setVisible(true);
        object->setVideo(video);
        object->meshLoaded(&mesh);
        ASSERT_EQ(object->videoItems().size(), 1u);
        // glGetError() reports errors recorded earlier, so those left from loading are emptied out
        // first. The check after the frame then speaks for the drawing alone.
        drainGLErrors();
        drawFrame();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(video->framePolygons, 0);
        EXPECT_EQ(litPixels(0, 0, ITEMS_WIDTH, ITEMS_HEIGHT), 0);
        EXPECT_TRUE(errors().empty());
        object->deleteModule();
    }
}

// The cache counts references by file name. One is held by the test and one is taken for each of
// the two materials, which makes 3 for a.dds. The b.dds named for unit 1 is not acquired at all,
// as the default shader has no use for that unit.
TEST_F(MeshItems, TexturesOnlyForTheShadersUnitsAndGivenBack) {
    writeTexture("textures/a.dds", mvColor(255, 0, 0, 255));
    writeTexture("textures/b.dds", mvColor(0, 255, 0, 255));
    buildTree(false);
    // This extra reference keeps a.dds in the cache after the item is deleted. The count must then
    // drop from 3 to exactly 1, which shows that the item gives back as many references as it
    // took.
    const GLuint held = video->textureCache->acquire("textures/a.dds"); // a reference from elsewhere
    ASSERT_NE(held, 0u);
    MeshBuilder builder;
    for (int32_t i = 0; i < 2; ++i) {
        mvMeshMaterial& material = builder.material(0, "textures/a.dds");
        material.material.texture[1] = "textures/b.dds"; // the default shader uses unit 0 only
        builder.quad(0, 0, -5, 1);
    }
    mvMeshItem_OGL* item = create(builder);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->textureNames, (std::vector<std::string>{"textures/a.dds", "textures/a.dds"}));
    EXPECT_EQ(cachedCount("textures/a.dds"), 3);
    EXPECT_EQ(cachedCount("textures/b.dds"), 0);
    // The list's name is copied out now because the shader holding it goes with the item, and the
    // name is still needed to ask GL whether the list was freed.
    const GLuint list = item->shader(0)->displayList;
    EXPECT_TRUE(glIsList(list));
    delete item;
    EXPECT_EQ(cachedCount("textures/a.dds"), 1);
    EXPECT_FALSE(glIsList(list));
    video->textureCache->release("textures/a.dds");

    // Items outliving their device give nothing back and leave GL alone.
    item = create(builder);
    ASSERT_NE(item, nullptr);
    windowModule->destroy();
    delete item;
}

// Two items may draw from one display list when their runs are plain and agree in vertices, colour
// and shader. The list then belongs to both, and deleting one item must not take it from the
// other.
TEST_F(MeshItems, EqualPlainRunsShareOneListWhileOneIsDrawn) {
    copyShipped("shaders");
    buildTree(false, true);
    // Flags, size and colour are the only inputs, so each case below differs from the first mesh
    // in one respect at most, and a failure points at that respect.
    auto quadMesh = [](uint32_t flags, float size, mvColor diffuse) {
        MeshBuilder builder;
        builder.material(flags).material.diffuse = diffuse;
        builder.quad(0, 0, -5, size);
        return builder;
    };
    const mvColor grey(128, 128, 128, 255);
    MeshBuilder first = quadMesh(0, 1, grey);
    mvMeshItem_OGL* item = create(first);
    ASSERT_NE(item, nullptr);
    // The first item stays alive through the whole loop. That matters because GL may hand out the
    // name of a deleted list again, which would make two unrelated lists look equal.
    const GLuint list = item->shader(0)->displayList;
    struct Case {
        const char* what;
        MeshBuilder mesh;
        bool shares;
    } cases[] = {
        {"the same mesh", quadMesh(0, 1, grey), true},
        {"other vertices", quadMesh(0, 2, grey), false},
        {"another colour", quadMesh(0, 1, mvColor(128, 0, 0, 255)), false},
        {"another shader", quadMesh(MATERIAL_SPECULAR, 1, grey), false},
        {"a transparent run", quadMesh(MATERIAL_ALPHA, 1, grey), false},
    };
    for (Case& c : cases) {
        mvMeshItem_OGL* other = create(c.mesh);
        ASSERT_NE(other, nullptr) << c.what;
        EXPECT_EQ(other->shader(0)->displayList == list, c.shares) << c.what;
        // Vertex 2 is the quad's corner with the highest x and y. The bounds are checked for
        // sharing runs too: a run that borrows a list still needs correct bounds of its own.
        expectVector(other->shader(0)->bounds.max, c.mesh.vertices[2].position);
        delete other;
        EXPECT_TRUE(glIsList(list)) << c.what;
    }

    // The list stays while any item draws it and goes with the last.
    MeshBuilder again = quadMesh(0, 1, grey);
    mvMeshItem_OGL* second = create(again);
    // The second item was made while the first still held the list, so it shares it. Deleting the
    // first leaves one user and the list survives; the frame then draws from it, and deleting the
    // second frees it.
    delete item;
    EXPECT_TRUE(glIsList(list));
    drawFrame();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    delete second;
    EXPECT_FALSE(glIsList(list));
    EXPECT_TRUE(errors().empty());
}

// The polygon count comes from the indices: 4 triangles for the two quads of the first material, 2
// for the glowing quad, and 4 for the last material's quad and two single triangles. That is 10,
// or 30 indices divided by 3. The glow's flare adds 48.
TEST_F(MeshItems, EachDrawQueuesItsRunsAndCountsItsTriangles) {
    buildTree(false);
    addCamera();
    MeshBuilder builder;
    builder.material(0);
    for (int32_t i = 0; i < 2; ++i) builder.quad(0, 0, -5, 1);
    builder.material(0x20);
    builder.quad(0, 0, -5, 1);
    builder.material(0);
    builder.quad(0, 0, -5, 1);
    // These triangles have three equal vertices and cover no pixels, yet they count, because the
    // counter goes by submitted triangles and not by what becomes visible.
    for (int32_t i = 0; i < 2; ++i) builder.triangle(mvVertex(), mvVertex(), mvVertex());
    ASSERT_EQ(builder.indices.size(), 30u);
    mvMeshItem_OGL* item = create(builder);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->shaderCount(), 3);
    // The second frame shows that the list and the counter start afresh each time. Entries left
    // over from the first frame would make the list hold 6 and the count double.
    for (int32_t frame = 0; frame < 2; ++frame) {
        drawFrame();
        EXPECT_EQ(video->opaqueList.count(), 3);
        EXPECT_EQ(video->framePolygons, 10 + 48); // and the glow's flare
    }
    // Last shader first into the list.
    EXPECT_EQ(video->opaqueList[0], item->shader(2));

    // 2D viewports process no lists: nothing is queued there.
    viewport->is2D = true;
    drawFrame();
    EXPECT_EQ(video->framePolygons, 0);
}

// Items keep the device that made them: a device made after it was deleted, at the same address
// or not, never draws them (they are bound to the old device's caches).
TEST_F(MeshItems, ADeviceMadeAgainDoesNotDrawTheItemsOfTheOneBefore) {
    buildTree(false);
    addCamera();
    MeshBuilder builder;
    builder.material(0);
    builder.quad(0, 0, -5, 1);
    mvMeshItem_OGL* item = create(builder);
    ASSERT_NE(item, nullptr);
    drawFrame();
    EXPECT_EQ(video->framePolygons, 2);
    // Kept as a plain address and only compared later, never followed, since the device behind it
    // is released on the next line.
    const void* before = video;
    video->destroyAndRelease();
    // The allocator may give the freed place to the next device of that size: make devices until
    // one lands there (a few tries), and keep every one that did not.
    std::vector<mvVideo_OGL*> others;
    // Rejected devices are kept alive on purpose. If one were released at once, the allocator
    // could give its place to the next attempt and the loop would keep trying the same wrong
    // address. When no attempt lands on the old address, the checks below still hold.
    for (int32_t i = 0; i < 8; ++i) {
        video = new mvVideo_OGL(windowModule);
        video->attachToOwner();
        if (static_cast<const void*>(video) == before) break;
        others.push_back(video);
    }
    viewport = new mvViewPort(video);
    viewport->attachToOwner();
    viewport->setVisible(true);
    viewport->width = ITEMS_WIDTH;
    viewport->height = ITEMS_HEIGHT;
    viewport->setModule(scene);
    ASSERT_TRUE(video->init());
    // If the new device sits at the old address, comparing pointers would wrongly match. The item
    // has to tell devices apart by handle, and it reports no live device once its own is gone.
    EXPECT_FALSE(item->madeBy(video->handle()));
    EXPECT_EQ(item->liveDevice(), nullptr);
    drawFrame();
    EXPECT_EQ(video->framePolygons, 0);
    EXPECT_EQ(litPixels(0, 0, ITEMS_WIDTH, ITEMS_HEIGHT), 0);
    for (mvVideo_OGL* other : others) other->destroyAndRelease();
}

// Each draw list has a fixed capacity: 8192 opaque, 2048 alpha and 256 glow entries. Once a list
// is full, a further entry must be dropped without overwriting one already there. Each list is
// filled with a known entry, one more is offered, and the contents are compared.
TEST_F(MeshItems, FullListsLeaveEntriesUndrawn) {
    buildTree(false);
    addCamera();
    video->vertexBuffers = 1;
    MeshBuilder builder;
    for (uint32_t flags : {0u, 1u, 0x20u}) {
        builder.material(flags);
        builder.quad(0, 0, -5, 1);
    }
    mvMeshItem_OGL* item = create(builder);
    ASSERT_NE(item, nullptr);
    mvPrimitiveData data;
    mvVertex vertices[4];
    data.vertices = vertices;
    data.count = 4;
    data.material.flags = 0;
    // This item serves two ends: it differs from every mesh shader, so an overwritten opaque entry
    // would stand out, and being transparent it goes to the alpha list when it renders itself.
    mvVideoItem* transparent = video->createPrimitiveItem(scene, &data, ITEM_DYNAMIC | ITEM_QUADS | ITEM_TRANSPARENT);
    ASSERT_NE(transparent, nullptr);

    // render() is called directly below, outside drawFrame(), so the current viewport has to be
    // named by hand.
    video->currentViewport = viewport;
    auto* filler = static_cast<mvVideoItem_OGL*>(transparent);
    // append() returns false when the list is full, which is what ends these three loops; their
    // bodies are empty because the call does the work.
    while (video->opaqueList.append(filler)) {
    }
    while (video->alphaList.append({0, item->shader(0)})) {
    }
    while (video->glowList.append(item->shader(0))) {
    }
    item->render(); // the 8193rd draw-list entry
    // ASSERT_EQ leaves the test at the first wrong entry, where EXPECT_EQ could print thousands of
    // messages.
    for (mvVideoItem_OGL* entry : video->opaqueList) ASSERT_EQ(entry, filler);
    item->shader(1)->render(); // the 2049th alpha entry
    filler->render(); // a transparent primitive item, the 2049th alpha entry too
    EXPECT_EQ(video->alphaList[video->alphaList.count() - 1].item, item->shader(0));
    item->shader(2)->render(); // the 257th glow entry, so never flared
    for (mvVideoItem_OGL* glow : video->glowList) EXPECT_NE(glow, item->shader(2));
    // No frame was run to work through these entries, so the lists are emptied by hand before the
    // items they point to go away.
    video->opaqueList.clear();
    video->alphaList.clear();
    video->glowList.clear();
}

// The three counts straddle the switch from 16-bit to 32-bit indices. With 65537 vertices the
// triangle uses indices 65534, 65535 and 65536; cut to 16 bits the last would become 0 and name a
// vertex far off screen, and the centre pixel would not be covered as expected.
TEST_F(MeshItems, ShortIndicesUpTo65535VerticesLongOnesBeyond) {
    buildTree(false);
    addCamera();
    for (const uint32_t vertexCount : {65535u, 65536u, 65537u}) {
        SCOPED_TRACE(vertexCount);
        // Every vertex far off screen but the last three, a triangle over the centre; a
        // truncated index would name the first vertices instead.
        MeshBuilder builder;
        makeEmissive(builder.material(0), EMISSION_WHITE);
        builder.vertices.assign(vertexCount, mvVertex({100, 100, -5}, {0, 0, 1}, mvColor(), 0, 0));
        builder.vertices[vertexCount - 3].position = {-1, -1, -5};
        builder.vertices[vertexCount - 2].position = {1, -1, -5};
        builder.vertices[vertexCount - 1].position = {0, 1, -5};
        builder.indices = {vertexCount - 3, vertexCount - 2, vertexCount - 1};
        // The arrays are filled directly here, not through quad() or triangle(), so the material's
        // counts have to be written by hand to match them.
        builder.materials[0].indexCount = 3;
        builder.materials[0].vertexCount = vertexCount;
        mvMeshItem_OGL* item = create(builder);
        ASSERT_NE(item, nullptr);
        drawFrame();
        EXPECT_EQ(pixelAt(80, 60), (mvPixel{255, 255, 255}));
        delete item;
    }
}

// The tangent points the way the texture's u grows. In the first triangle v is 0.5 at all three
// corners, so the texture coordinates span no area (1 x 0 - 0 x 0 = 0) and no direction can be
// solved for; the result must be a zero vector, not a division by zero. On the quad u grows along
// x, giving (1, 0, 0).
TEST_F(MeshItems, TangentsFollowTheTextureU) {
    MeshBuilder builder;
    builder.material(0);
    const mvVector3 n{0, 0, 1};
    builder.triangle(mvVertex({0, 0, 0}, n, mvColor(), 0, 0.5f), mvVertex({1, 0, 0}, n, mvColor(), 1, 0.5f),
                     mvVertex({0, 1, 0}, n, mvColor(), 0, 0.5f));
    mvMeshData mesh = builder.data();
    for (const mvVector3& tangent : mvMeshShader_OGL::computeTangents(mesh, builder.materials[0]))
        expectVector(tangent, {0, 0, 0});

    MeshBuilder quad;
    quad.material(0);
    quad.quad(3, 3, 0, 2);
    mesh = quad.data();
    for (const mvVector3& tangent : mvMeshShader_OGL::computeTangents(mesh, quad.materials[0]))
        expectVector(tangent, {1, 0, 0});
}

TEST_F(MeshItems, TangentShadersGetTangentsOnUnitOne) {
    copyShipped("shaders");
    buildTree(false, true);
    addCamera();
    video->vertexBuffers = 1;
    MeshBuilder builder;
    makeEmissive(builder.material(MATERIAL_NORMAL_MAP), EMISSION_WHITE);
    builder.quad(0, 0, -5, 1);
    makeEmissive(builder.material(MATERIAL_NORMAL_MAP | 0x1 | 0x40), EMISSION_WHITE, 128);
    builder.quad(0, 0, -5, 1);
    // Emptied before create() and not just before the frame, so the check at the end also covers
    // GL errors raised while buffers and lists are made.
    drainGLErrors();
    mvMeshItem_OGL* item = create(builder);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->shader(0)->shader->attributes & mvShader_OGL::ATTRIBUTE_TANGENT);
    // The cast gives null unless the second material got the buffered class, which takes
    // transparency, 0x40 and vertexBuffers together. Its layout puts the tangent behind the 36
    // bytes of the plain vertex, and three floats more make the stride 36 + 12 = 48.
    const auto* buffered = dynamic_cast<mvMeshShaderAlphaBuffered_OGL*>(item->shader(1));
    ASSERT_NE(buffered, nullptr);
    EXPECT_EQ(buffered->vertexStride, 48);
    EXPECT_EQ(buffered->tangentOffset, 36);
    drawFrame();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(errors().empty());
}

// Slots past the limit are cleared and the kept weights divided by their sum. With a limit of 2,
// 0.5 and 0.3 add up to 0.8 and become 0.625 and 0.375. A limit of 9 acts like the full slot
// count, a limit of 0 or below clears all slots, and weights that sum to 0 stay as they are, which
// avoids dividing by zero.
TEST_F(MeshItems, WeightsAreNormalisedInPlace) {
    using Slots = std::array<mvBoneWeight, MESH_WEIGHT_SLOTS>;
    struct Case {
        int32_t maxWeights;
        Slots before, after;
    };
    const Case cases[] = {
        {2, {{{3, 0.5f}, {4, 0.3f}, {5, 0.2f}, {6, 0}}}, {{{3, 0.625f}, {4, 0.375f}, {0, 0}, {0, 0}}}},
        {4, {{{1, 1}, {2, 1}, {3, 1}, {4, 1}}}, {{{1, 0.25f}, {2, 0.25f}, {3, 0.25f}, {4, 0.25f}}}},
        {9, {{{1, 0}, {2, 0}, {3, 0}, {4, 0}}}, {{{1, 0}, {2, 0}, {3, 0}, {4, 0}}}},
        {0, {{{1, 1}, {2, 1}, {3, 1}, {4, 1}}}, {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}}},
        {-3, {{{1, 1}, {2, 1}, {3, 1}, {4, 1}}}, {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxWeights);
        // A guard vertex after the one tested: nothing outside a vertex's own slots changes.
        std::vector<mvBoneWeight> weights(c.before.begin(), c.before.end());
        // The guard's weights of 2 are not normalised, so a pass that ran one vertex too far would
        // change them and be noticed.
        weights.resize(2 * MESH_WEIGHT_SLOTS, mvBoneWeight{7, 2});
        mvMeshData mesh;
        mesh.vertexCount = 1;
        mesh.skinWeights = weights.data();
        mvMeshItem_OGL::normalizeWeights(mesh, c.maxWeights);
        for (size_t k = 0; k < MESH_WEIGHT_SLOTS; ++k) {
            EXPECT_EQ(weights[k].bone, c.after[k].bone);
            EXPECT_FLOAT_EQ(weights[k].weight, c.after[k].weight);
            EXPECT_EQ(weights[MESH_WEIGHT_SLOTS + k].bone, 7);
            EXPECT_EQ(weights[MESH_WEIGHT_SLOTS + k].weight, 2);
        }
    }
}

// create() applies the device's limit to the caller's own weight array, so a mesh record is
// changed by making an item from it.
TEST_F(MeshItems, CreationNormalisesTheRecordsWeights) {
    buildTree(false);
    video->maxVertexWeights = 2;
    MeshBuilder builder;
    builder.material(0);
    builder.quad(0, 0, -5, 1);
    for (size_t v = 0; v < builder.vertices.size(); ++v)
        builder.weights.insert(builder.weights.end(), {{3, 0.5f}, {4, 0.3f}, {5, 0.2f}, {6, 0}});
    ASSERT_NE(create(builder), nullptr);
    // With four slots per vertex, entry 12 is the first slot of the fourth and last vertex, which
    // shows that the pass reaches the end. Entry 14 is that vertex's third slot, beyond the limit
    // of 2, so its bone 5 is reset to 0.
    EXPECT_FLOAT_EQ(builder.weights[12].weight, 0.625f);
    EXPECT_EQ(builder.weights[14].bone, 0);
}

// Sorting is spread over frames: a shader gets one of eight slots at creation and is due when the
// frame counter modulo 8 equals it. Nine shaders make the slots wrap, so the ninth shares the
// first one's.
TEST_F(MeshItems, BufferedShadersTakeRotatingSortSlots) {
    buildTree(false); // no camera: re-sorts are not forced
    video->vertexBuffers = 1;
    MeshBuilder builder;
    for (int32_t i = 0; i < 9; ++i) {
        builder.material(0x1 | 0x40);
        builder.quad(0, 0, -5, 1);
    }
    mvMeshItem_OGL* item = create(builder);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->shaderCount(), 9);
    std::vector<const mvMeshShaderAlphaBuffered_OGL*> shaders;
    for (int32_t i = 0; i < 9; ++i) shaders.push_back(dynamic_cast<mvMeshShaderAlphaBuffered_OGL*>(item->shader(i)));
    // The starting slot is read and not assumed to be 0, because it depends on how many buffered
    // shaders were made earlier.
    const int32_t first = shaders[0]->sortSlot;
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(shaders[size_t(i)]->sortSlot, (first + i) % 8);

    video->forceSort = 0;
    // (8 + first) % 8 is first, so in this frame only shaders 0 and 8 are due. With forceSort on,
    // the slots no longer matter and all nine are.
    video->frameCounter = 8 + first;
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(shaders[size_t(i)]->sortDue(), i == 0 || i == 8) << i;
    video->forceSort = 1;
    for (const auto* shader : shaders) EXPECT_TRUE(shader->sortDue());
}

// The flare's size is 20 times the glow size but not below 0.05: 0.01 gives 0.2, 1 gives 20 and 0
// gives the minimum. The alpha grows with the glow size too but stops at 224, so 0.05 and 1 give
// the same value.
TEST_F(MeshItems, FlareAlphaAndSizeFollowTheGlowSize) {
    struct Case {
        float glowSize;
        uint8_t alpha;
        float size;
    };
    for (const Case& c : {Case{0.05f, 224, 1}, Case{0.01f, 50, 0.2f}, Case{0, 0, 0.05f}, Case{1, 224, 20}}) {
        SCOPED_TRACE(c.glowSize);
        EXPECT_EQ(mvMeshShaderGlow_OGL::flareAlpha(c.glowSize), c.alpha);
        EXPECT_FLOAT_EQ(mvMeshShaderGlow_OGL::flareSize(c.glowSize), c.size);
    }
}

} // namespace
