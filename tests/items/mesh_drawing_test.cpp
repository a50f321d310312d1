// Mesh items drawn under GL and read back as pixels: plain, lit, textured, alpha-tested,
// transparent, buffered and glowing materials.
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

TEST_F(MeshItems, MaterialColoursLightAndTextures) {
    writeTexture("textures/colormap.dds", mvColor(255, 255, 255, 255));
    buildTree(false);
    addCamera();
    // A generated box: grey material, the colour map the generators name.
    auto* box = new mvObject(scene);
    box->attachToOwner();
    box->setVisible(true);
    box->setVideo(video);
    box->setPosition({0, 0, -5});
    box->update(0.01f);
    drainGLErrors();
    box->genMeshBox({1, 1, 1});
    ASSERT_EQ(box->videoItems().size(), 1u);
    auto* item = dynamic_cast<mvMeshItem_OGL*>(box->videoItems()[0]);
    ASSERT_NE(item, nullptr);
    drawFrame();
    EXPECT_EQ(video->framePolygons, 12);
    const mvPixel unlit = pixelAt(80, 60);
    EXPECT_NEAR(unlit.r, 102, 3); // light-model ambient 0.8 x 128 / 255
    EXPECT_EQ(unlit.r, unlit.g);
    EXPECT_EQ(unlit.r, unlit.b);
    EXPECT_EQ(pixelAt(5, 5), (mvPixel{0, 0, 0}));

    // A light in front brightens the face turned to it.
    auto* light = new mvLight(windowModule);
    light->attachToOwner();
    light->position = {0, 0, 0};
    light->ambient = {0, 0, 0, 1};
    drawFrame();
    EXPECT_GT(pixelAt(80, 60).r, unlit.r + 50);
    light->destroy();
    box->setVisible(false);

    // Emission 32 is full white.
    MeshBuilder glowing;
    glowing.material(0).material.emission = mvColor(32, 32, 32, 255);
    glowing.quad(0, 0, -5, 1);
    ASSERT_NE(create(glowing), nullptr);
    drawFrame();
    EXPECT_EQ(pixelAt(80, 60), (mvPixel{255, 255, 255}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A sun without a clock shines from 23 degrees above +x, disc or not: an unturned generated box
// shows a bright +x side, a dimmer top and a front (+z) that only the ambient light reaches.
TEST_F(MeshItems, TheSunShadesTheFacesOfAnUnturnedBox) {
    buildTree(false);
    addCamera();
    auto* sun = new mvSun(windowModule);
    sun->attachToOwner();
    auto* box = new mvObject(scene);
    box->attachToOwner();
    box->setVisible(true);
    box->setVideo(video);
    box->setPosition({-1.5f, -1.5f, -4});
    box->update(0.01f);
    box->genMeshBox({1, 1, 1});
    sun->update(0.01f);
    drawFrame();
    const mvPixel side = pixelAt(53, 100), top = pixelAt(40, 86), front = pixelAt(35, 105);
    EXPECT_NEAR(front.r, 128, 3) << front; // ambient only: (0.8 + 0.2) x 128 / 255
    EXPECT_GT(top.r, front.r + 30) << top;
    EXPECT_GT(side.r, top.r + 30) << side;
}

TEST_F(MeshItems, AlphaTestedCutOutsShowTheBackgroundAndBothFaces) {
    // Left half opaque, right half cut out.
    std::vector<uint8_t> bytes = mvDdsBytes::bgra(4, 4).build();
    for (size_t i = 128, texel = 0; i + 3 < bytes.size(); i += 4, ++texel) {
        bytes[i] = bytes[i + 1] = bytes[i + 2] = 255;
        bytes[i + 3] = texel % 4 < 2 ? 255 : 0;
    }
    writeData("textures/cutout.dds", bytes);
    buildTree(false);
    addCamera();
    MeshBuilder builder;
    makeEmissive(builder.material(MATERIAL_ALPHA_TEST, "textures/cutout.dds"), EMISSION_WHITE);
    builder.quad(0, 0, -5, 1);
    // The same quad turned away from the camera, further left: culling is off for it.
    makeEmissive(builder.material(MATERIAL_ALPHA_TEST, "textures/cutout.dds"), EMISSION_WHITE);
    builder.quad(-2.5f, 0, -5, 1);
    std::swap(builder.indices[7], builder.indices[8]);
    std::swap(builder.indices[10], builder.indices[11]);
    mvMeshItem_OGL* item = create(builder);
    ASSERT_NE(item, nullptr);
    drawFrame();
    EXPECT_EQ(pixelAt(72, 60), (mvPixel{255, 255, 255}));
    EXPECT_EQ(pixelAt(88, 60), (mvPixel{0, 0, 0}));
    EXPECT_GT(litPixels(20, 50, 60, 70), 100); // the back face
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE) == GL_FALSE); // the pass ends with culling off
}

TEST_F(MeshItems, TransparentMaterialsBlendFarThenNear) {
    buildTree(false);
    addCamera();
    // The near material first in the mesh; the pass draws the far one first.
    MeshBuilder builder;
    makeEmissive(builder.material(0x1), EMISSION_GREEN, 128);
    builder.quad(0, 0, -4, 1);
    makeEmissive(builder.material(0x1), EMISSION_RED, 128);
    builder.quad(0, 0, -6, 1);
    ASSERT_NE(create(builder), nullptr);
    drawFrame();
    const mvPixel p = pixelAt(80, 60);
    EXPECT_NEAR(p.r, 64, 3);
    EXPECT_NEAR(p.g, 128, 3);
}

TEST_F(MeshItems, BufferedTrianglesResortFromTheOtherSide) {
    // Texels: the left two columns red, the right two green, both opaque.
    std::vector<uint8_t> bytes = mvDdsBytes::bgra(4, 4).build();
    for (size_t i = 128, texel = 0; i + 3 < bytes.size(); i += 4, ++texel) {
        const bool red = texel % 4 < 2;
        bytes[i] = 0, bytes[i + 1] = red ? 0 : 255, bytes[i + 2] = red ? 255 : 0, bytes[i + 3] = 255;
    }
    writeData("textures/halves.dds", bytes);
    buildTree(false);
    addCamera();
    viewport->cameraChanged = 1; // as a script's camera: re-sorts are forced
    video->vertexBuffers = 1;
    mvModule* owner = addModule({0, 0, -5}, scene);
    MeshBuilder builder;
    makeEmissive(builder.material(0x1 | 0x40, "textures/halves.dds"), EMISSION_WHITE, 128);
    builder.quad(0, 0, 1, 1);  // red, in front of the owner
    builder.quad(0, 0, -1, 1); // green, behind it
    for (size_t i = 0; i < 8; ++i) {
        const float u = builder.vertices[i].u == 0 ? 0.125f : 0.375f;
        builder.vertices[i].u = i < 4 ? u : u + 0.5f;
    }
    mvMeshItem_OGL* item = create(builder, owner);
    ASSERT_NE(item, nullptr);
    ASSERT_STREQ(item->shader(0)->className(), "mvMeshShaderAlphaBuffered_OGL");
    drainGLErrors();
    drawFrame();
    mvPixel p = pixelAt(80, 60); // green far, then red near
    EXPECT_NEAR(p.r, 128, 4);
    EXPECT_NEAR(p.g, 64, 4);

    // Turned round, green is near: the forced re-sort draws red first now.
    mvMatrix turned(3.14159265f, mvVector3(0, 1, 0));
    turned.position() = {0, 0, -5};
    owner->setMatrix(turned);
    drawFrame();
    p = pixelAt(80, 60);
    EXPECT_NEAR(p.r, 64, 4);
    EXPECT_NEAR(p.g, 128, 4);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(MeshItems, GlowsGetFlaresWhenSeen) {
    buildTree(false);
    addCamera();
    struct Case {
        const char* name;
        bool queries;
        mvVector3 glowAt;
        bool wall; // an opaque quad between the eye and the glow
        bool flared;
    };
    const Case cases[] = {
        {"in view, no queries", false, {0, 0, -5}, false, true},
        {"in view, queries", true, {0, 0, -5}, false, true},
        {"behind a wall, queries", true, {0, 0, -5}, true, false},
        {"90 degrees off, no queries", false, {5, 0, 0}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        video->occlusionQuery = c.queries;
        MeshBuilder builder;
        if (c.wall) {
            builder.material(0).material.ambient = mvColor(0, 0, 0, 255);
            builder.quad(0, 0, -3, 2);
        }
        makeEmissive(builder.material(0x20), EMISSION_RED);
        builder.quad(c.glowAt.x, c.glowAt.y, c.glowAt.z, 0.5f);
        mvMeshItem_OGL* item = create(builder);
        ASSERT_NE(item, nullptr);
        drainGLErrors();
        drawFrame();
        const int32_t polygons = (c.wall ? 4 : 2) + (c.flared ? 48 : 0);
        EXPECT_EQ(video->framePolygons, polygons);
        // The flare reaches beyond the quad (which covers about 12 pixels around the centre).
        EXPECT_EQ(pixelAt(80, 40).r > 0, c.flared);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        delete item;
    }
}

TEST_F(MeshItems, LateQueriesAndCameralessViewportsDrawWithoutErrors) {
    buildTree(false); // no camera: the eye is the origin, looking down -z
    video->vertexBuffers = 1;
    MeshBuilder builder;
    makeEmissive(builder.material(0x20), EMISSION_RED);
    builder.quad(0, 0, -5, 0.5f);
    makeEmissive(builder.material(0x1), EMISSION_GREEN, 128);
    builder.quad(0, 0, -4, 1);
    makeEmissive(builder.material(0x1 | 0x40), EMISSION_GREEN, 128);
    builder.quad(0, 0, -4, 1);
    mvMeshItem_OGL* item = create(builder);
    ASSERT_NE(item, nullptr);
    auto* glow = dynamic_cast<mvMeshShaderGlow_OGL*>(item->shader(0));
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->query, 0u);
    drainGLErrors();
    drawFrame(); // without queries
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    video->occlusionQuery = 1; // switched on after the glow was made and the viewport drawn
    for (int32_t frame = 0; frame < 2; ++frame) {
        drawFrame();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(video->framePolygons, 6 + 48);
    }
    EXPECT_NE(glow->query, 0u);
    EXPECT_GT(pixelAt(80, 60).g, 100);
    // Sized against the viewport's samples counted once queries were on, not against 1.
    EXPECT_GT(glow->glowSize, 0);
    EXPECT_LT(glow->glowSize, 0.1f);
}

} // namespace
