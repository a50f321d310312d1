// Primitive items under GL: the device's factories, 2D and 3D drawing read back as pixels,
// polygon counts, transparent items in the alpha pass, texture switching and item lifetimes.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "items/itemsTesting.h"
#include "items/mvPrimitiveItems_OGL.h"
#include "items/mvTextItem_OGL.h"

namespace {

// The vertices of a quad from (left, top) to (right, bottom) at depth z, in one colour.
std::array<mvVertex, 4> quad(float left, float top, float right, float bottom, mvColor color, float z = 0) {
    // The corners run left top, left bottom, right bottom, right top, so neighbours in the array
    // share an edge, as a quad needs. The winding on screen is the same in 2D, where y grows
    // downwards, and in 3D, where callers pass a top greater than the bottom.
    return {mvVertex({left, top, z}, {0, 0, 1}, color, 0, 0), mvVertex({left, bottom, z}, {0, 0, 1}, color, 0, 1),
            mvVertex({right, bottom, z}, {0, 0, 1}, color, 1, 1), mvVertex({right, top, z}, {0, 0, 1}, color, 1, 0)};
}

const mvColor RED_COLOR(255, 0, 0, 255), GREEN_COLOR(0, 255, 0, 255), BLUE_COLOR(0, 0, 255, 255);
const mvColor WHITE_COLOR(255, 255, 255, 255);

class PrimitiveItems : public ItemsTest {
protected:
    // A primitive data record over vertices, with texture 0 and no blend flags.
    static mvPrimitiveData describe(mvVertex* vertices, int32_t count, const std::string& texture = "") {
        // The record keeps the caller's pointer, so the vertex array must live as long as items
        // draw from it.
        mvPrimitiveData data;
        data.vertices = vertices;
        data.count = count;
        data.material.flags = 0;
        data.material.texture[0] = texture;
        return data;
    }
    mvDynamicPrimitiveItem_OGL* create(mvModule* owner, mvPrimitiveData& data, uint32_t flags) {
        // Null means either that the factory refused or that it made something other than a
        // primitive item, such as a points item.
        return dynamic_cast<mvDynamicPrimitiveItem_OGL*>(video->createPrimitiveItem(owner, &data, flags));
    }
    int32_t cachedCount(const std::string& texture) const {
        auto found = video->textureCache->cache().find(texture);
        // A texture with no cache entry counts as 0, so a released texture and one that was not
        // loaded look the same to the tests.
        return found == video->textureCache->cache().end() ? 0 : found->second.referenceCount;
    }
};

TEST_F(PrimitiveItems, FactoriesMakeItemsOnlyForWhatTheyAccept) {
    buildTree(true);
    mvVertex vertices[4];
    mvPoint points[4] = {};
    mvTextData text;
    struct Case {
        const char* name;
        int32_t count;
        uint32_t flags;
        const char* made; // class of the item, or null
    };
    // A count of 0 or less is refused at creation, though an existing item may have its count set
    // to 0 later.
    const Case primitives[] = {
        {"quads", 4, 0x7, "mvDynamicPrimitiveItem_OGL"},
        {"count 0", 0, 0x7, nullptr},
        {"negative count", -4, 0x7, nullptr},
        {"not dynamic", 4, 0x5, nullptr},
        {"points without point sprites", 4, 0x102, "mvDynamicPointsItem_OGL"},
        {"points, not dynamic", 4, 0x100, nullptr},
    };
    for (const Case& c : primitives) {
        SCOPED_TRACE(c.name);
        mvPrimitiveData data = describe(vertices, c.count);
        // Both arrays are supplied in every case, so only the count and the flags decide what is
        // made.
        data.points = points;
        mvVideoItem* item = video->createPrimitiveItem(scene, &data, c.flags);
        if (!c.made) {
            EXPECT_EQ(item, nullptr);
            continue;
        }
        ASSERT_NE(item, nullptr);
        EXPECT_STREQ(item->className(), c.made);
        // Deleting the item also takes it off the scene's list, which the last check of this test
        // relies on.
        delete item;
    }
    // Both of the two lowest bits are needed: 0x1 and 0x2 alone are refused, while 0x3 and 0x7
    // give a text item.
    const std::pair<uint32_t, bool> texts[] = {{0x3, true}, {0x2, false}, {0x1, false}, {0x7, true}};
    for (const auto& [flags, made] : texts) {
        SCOPED_TRACE(flags);
        mvVideoItem* item = video->createTextItem(scene, &text, flags);
        EXPECT_EQ(item != nullptr, made);
        if (item) {
            EXPECT_STREQ(item->className(), "mvDynamic2DTextItem_OGL");
        }
        delete item;
    }
    // No owner, or one already destroyed, would never delete the item.
    mvPrimitiveData data = describe(vertices, 4);
    EXPECT_EQ(video->createPrimitiveItem(nullptr, &data, 0x7), nullptr);
    mvModule* gone = addModule();
    // The extra reference keeps the module's memory valid after it is destroyed, so the factories
    // are handed a real but dead owner. The release below gives that reference back.
    gone->addRef();
    gone->destroyAndRelease();
    EXPECT_EQ(video->createPrimitiveItem(gone, &data, 0x7), nullptr);
    EXPECT_EQ(video->createTextItem(gone, &text, 0x3), nullptr);
    gone->release();
    // The scene's list is empty because the accepted items were deleted and the refused calls
    // attached nothing.
    EXPECT_TRUE(scene->videoItems().empty());
}

// Items asked for before the device's init wait in the owner's list, in their places, and are
// built by the init.
TEST_F(PrimitiveItems, FactoriesWaitForTheDeviceInit) {
    buildTree(true);
    // A second device beside the fixture's own, attached but left without its init, so its
    // factories can be called early.
    auto* uninitialised = new mvVideo_OGL(addModule());
    uninitialised->attachToOwner();
    mvVertex vertices[4];
    mvPrimitiveData data = describe(vertices, 4);
    mvTextData text;
    mvVideoItem* quads = uninitialised->createPrimitiveItem(scene, &data, 0x7);
    mvVideoItem* label = uninitialised->createTextItem(scene, &text, 0x3);
    ASSERT_NE(quads, nullptr);
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ("mvPendingItem_OGL", quads->className());
    // The waiting items already hold their places, so the order of the list is the order of the
    // calls.
    EXPECT_EQ((std::vector<mvVideoItem*>{quads, label}), scene->videoItems());
    ASSERT_TRUE(uninitialised->init());
    // The pointers handed out before the init stay usable: the same objects now answer with the
    // class name of what was built, and the list has neither grown nor changed order.
    EXPECT_STREQ("mvDynamicPrimitiveItem_OGL", quads->className());
    EXPECT_STREQ("mvDynamic2DTextItem_OGL", label->className());
    EXPECT_EQ((std::vector<mvVideoItem*>{quads, label}), scene->videoItems());
}

TEST_F(PrimitiveItems, TwoDimensionalQuadColoursItsPixels) {
    writeTexture("textures/blue.dds", BLUE_COLOR);
    writeTexture("textures/white.dds", WHITE_COLOR);
    buildTree(true);
    struct Case {
        const char* name;
        const char* texture;
        mvColor vertexColor;
        mvVector3 ownerPosition;
        mvPixel inside;
    };
    // Texture and vertex colours multiply: blue under white vertices stays blue, and white under
    // green vertices turns green.
    const Case cases[] = {
        {"untextured", "", RED_COLOR, {0, 0, 0}, {255, 0, 0}},
        {"textured", "textures/blue.dds", WHITE_COLOR, {0, 0, 0}, {0, 0, 255}},
        {"texture tinted by the vertices", "textures/white.dds", GREEN_COLOR, {0, 0, 0}, {0, 255, 0}},
        {"placed by its owner's matrix", "", RED_COLOR, {0.125f, 0, 0}, {255, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The quad covers x 40..119 and y 16..95 of the 160 x 120 window.
        std::array<mvVertex, 4> vertices = quad(0.25f, 0.1f, 0.75f, 0.6f, c.vertexColor);
        // Both axes scale by the window's width of 160: 0.25 gives x 40, 0.1 gives row 16 and 0.6
        // gives row 96, which is the first row outside.
        mvPrimitiveData data = describe(vertices.data(), 4, c.texture);
        scene->setMatrix(mvMatrix(c.ownerPosition));
        mvDynamicPrimitiveItem_OGL* item = create(scene, data, 0x7);
        ASSERT_NE(item, nullptr);
        drawFrame();
        // 0.125 x 160 moves the quad 20 pixels right, to x 60..139.
        const int32_t shift = int32_t(c.ownerPosition.x * ITEMS_WIDTH);
        // Two opposite corner pixels must be lit and the pixels just beyond the left and right
        // edges black, so an error of one pixel in x fails here.
        EXPECT_EQ(pixelAt(40 + shift, 16), c.inside);
        EXPECT_EQ(pixelAt(119 + shift, 95), c.inside);
        EXPECT_EQ(pixelAt(39 + shift, 50), (mvPixel{0, 0, 0}));
        EXPECT_EQ(pixelAt(120 + shift, 50), (mvPixel{0, 0, 0}));
        EXPECT_EQ(video->framePolygons, 2);
        // Without this the quad would still belong to the scene and be drawn again in the next
        // case, adding to its pixels and its count.
        delete item;
    }
    EXPECT_TRUE(errors().empty());
}

TEST_F(PrimitiveItems, PolygonCountsFollowThePrimitive) {
    buildTree(true);
    struct Case {
        const char* name;
        uint32_t flags;
        int32_t count;
        int32_t polygons;
    };
    // Quads count half their vertices, so 7 gives 3 even though GL draws only the one complete
    // quad. A quad strip counts its vertices less two, with 0 as the floor; lines count half, and
    // a line strip one less than its vertices. With both line strip and quads set the line strip
    // wins: 3, where quads would give 2.
    const Case cases[] = {
        {"quads of 7 vertices", 0x7, 7, 3},
        {"quad strip of 6", 0xB, 6, 4},
        {"quad strip of 1", 0xB, 1, 0},
        {"lines of 5", 0x13, 5, 2},
        {"line strip of 4", 0x23, 4, 3},
        {"line strip over quads", 0x27, 4, 3},
        {"no primitive", 0x3, 4, 0},
    };
    // Eight vertices cover the largest count used. They all lie on one spot, since only the counts
    // are checked.
    std::vector<mvVertex> vertices(8, mvVertex({0.5f, 0.3f, 0}, {0, 0, 1}, RED_COLOR, 0, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mvPrimitiveData data = describe(vertices.data(), c.count);
        mvDynamicPrimitiveItem_OGL* item = create(scene, data, c.flags);
        ASSERT_NE(item, nullptr);
        // The count is worked out at creation, and drawing the item then adds it to the frame's
        // total.
        EXPECT_EQ(item->polygonCount, c.polygons);
        drawFrame();
        EXPECT_EQ(video->framePolygons, c.polygons);
        delete item;
    }
}

TEST_F(PrimitiveItems, CountChangedInPlaceChangesTheDrawingNotThePolygonCount) {
    writeTexture("textures/white.dds", WHITE_COLOR);
    buildTree(true);
    // Two quads side by side: x 0..79 and 80..159.
    std::array<mvVertex, 4> left = quad(0, 0, 0.5f, 0.5f, RED_COLOR);
    std::array<mvVertex, 4> right = quad(0.5f, 0, 1, 0.5f, GREEN_COLOR);
    // An item draws from a single vertex pointer, so the two quads have to be copied into one
    // array.
    std::vector<mvVertex> vertices(left.begin(), left.end());
    vertices.insert(vertices.end(), right.begin(), right.end());
    mvPrimitiveData data = describe(vertices.data(), 8, "textures/white.dds");
    ASSERT_NE(create(scene, data, 0x7), nullptr);
    struct Step {
        int32_t count;
        mvPixel left, right;
        int32_t polygons;
    };
    // The polygon count stays at the 8 / 2 = 4 worked out at creation, so drawing only one of the
    // two quads still adds 4. A count of 0 skips the drawing and adds nothing.
    const Step steps[] = {
        {8, {255, 0, 0}, {0, 255, 0}, 4},
        {4, {255, 0, 0}, {0, 0, 0}, 4},
        {0, {0, 0, 0}, {0, 0, 0}, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.count);
        // The item reads the count from the caller's record at each draw, so no update call is
        // needed.
        data.count = step.count;
        drawFrame();
        EXPECT_EQ(pixelAt(40, 40), step.left);
        EXPECT_EQ(pixelAt(120, 40), step.right);
        EXPECT_EQ(video->framePolygons, step.polygons);
        EXPECT_EQ(cachedCount("textures/white.dds"), 1); // an empty item keeps its texture
    }
}

TEST_F(PrimitiveItems, TransparentItemsDrawFarToNearInTheAlphaPass) {
    buildTree(false);
    addCamera();
    // Made near first: only the sort by distance can put the far one underneath.
    mvModule* nearOwner = addModule({0, 0, -3}, scene);
    mvModule* farOwner = addModule({0, 0, -6}, scene);
    // The y axis points up in 3D, so top is 1 and bottom is -1 here, the reverse of the 2D quads.
    std::array<mvVertex, 4> nearQuad = quad(-1, 1, 1, -1, mvColor(0, 255, 0, 128));
    std::array<mvVertex, 4> farQuad = quad(-1, 1, 1, -1, mvColor(255, 0, 0, 128));
    mvPrimitiveData nearData = describe(nearQuad.data(), 4), farData = describe(farQuad.data(), 4);
    ASSERT_NE(create(nearOwner, nearData, 0x86), nullptr);
    ASSERT_NE(create(farOwner, farData, 0x86), nullptr);
    drawFrame();
    const mvPixel centre = pixelAt(80, 60);
    EXPECT_GT(centre.r, 0);
    // At half alpha the quad drawn last has the stronger colour. Drawn near first, the red one
    // would end on top and red would exceed green.
    EXPECT_GT(centre.g, centre.r); // the near green quad blends over the far red one
    // The pass empties the list once it has drawn it, so the items don't carry over into the next
    // frame.
    EXPECT_EQ(video->alphaList.count(), 0);
    EXPECT_EQ(video->framePolygons, 4);
}

TEST_F(PrimitiveItems, TransparentItemInA2DViewportDrawsAtOnce) {
    buildTree(true);
    // Full alpha keeps the expected colour exact although the item is flagged as transparent.
    std::array<mvVertex, 4> vertices = quad(0.25f, 0.1f, 0.75f, 0.6f, mvColor(255, 0, 0, 255));
    mvPrimitiveData data = describe(vertices.data(), 4);
    ASSERT_NE(create(scene, data, 0x87), nullptr);
    drawFrame();
    EXPECT_EQ(pixelAt(80, 50), (mvPixel{255, 0, 0}));
    EXPECT_EQ(video->alphaList.count(), 0); // nothing left behind for a later 3D pass
}

TEST_F(PrimitiveItems, BothSidedItemRestoresCulling) {
    buildTree(true);
    std::array<mvVertex, 4> vertices = quad(0.25f, 0.1f, 0.75f, 0.6f, RED_COLOR);
    mvPrimitiveData data = describe(vertices.data(), 4);
    mvDynamicPrimitiveItem_OGL* item = create(scene, data, 0x47);
    ASSERT_NE(item, nullptr);
    // Both starting states are tried, because an item that simply switched culling on after
    // drawing would pass with the first and fail with the second.
    for (bool culling : {true, false}) {
        SCOPED_TRACE(culling);
        if (culling) glEnable(GL_CULL_FACE);
        else glDisable(GL_CULL_FACE);
        // Rendered directly, so nothing but the item touches the culling state between setting and
        // reading it.
        item->render();
        EXPECT_EQ(glIsEnabled(GL_CULL_FACE), culling);
    }
}

TEST_F(PrimitiveItems, UpdateSwitchesTexturesKeepingOneThatStays) {
    writeTexture("textures/red.dds", RED_COLOR);
    writeTexture("textures/blue.dds", BLUE_COLOR);
    buildTree(true);
    // White vertices let the texture's own colour through, so the pixel read back tells which
    // texture is bound.
    std::array<mvVertex, 4> vertices = quad(0.25f, 0.1f, 0.75f, 0.6f, WHITE_COLOR);
    mvPrimitiveData first = describe(vertices.data(), 4, "textures/red.dds");
    mvDynamicPrimitiveItem_OGL* item = create(scene, first, 0x7);
    ASSERT_NE(item, nullptr);
    drawFrame();
    EXPECT_EQ(pixelAt(80, 50), (mvPixel{255, 0, 0}));

    mvPrimitiveData second = describe(vertices.data(), 4, "textures/blue.dds");
    video->updatePrimitiveItem(item, &second);
    // The old texture's only reference is given back by the update, and the new one is counted
    // once.
    EXPECT_EQ(cachedCount("textures/red.dds"), 0);
    EXPECT_EQ(cachedCount("textures/blue.dds"), 1);
    drawFrame();
    EXPECT_EQ(pixelAt(80, 50), (mvPixel{0, 0, 255}));

    // The same texture again: had its count reached 0 in between, the texture would be loaded
    // again, and without its file that gives the default texture.
    std::filesystem::remove("textures/blue.dds");
    const uint32_t blue = item->textureId;
    mvPrimitiveData third = describe(vertices.data(), 4, "textures/blue.dds");
    third.count = 0; // the count is read from the new record: nothing drawn
    video->updatePrimitiveItem(item, &third);
    EXPECT_EQ(item->textureId, blue);
    // Updating to the texture already held leaves the count at 1, not 2, so the one release on
    // deletion is enough to bring it to 0.
    EXPECT_EQ(cachedCount("textures/blue.dds"), 1);
    EXPECT_TRUE(errors().empty());
    drawFrame();
    EXPECT_EQ(pixelAt(80, 50), (mvPixel{0, 0, 0}));

    video->updatePrimitiveItem(item, nullptr); // nothing to switch to
    // A null record leaves the item with the texture it had.
    EXPECT_EQ(item->textureId, blue);
    delete item;
    EXPECT_EQ(cachedCount("textures/blue.dds"), 0);
}

TEST_F(PrimitiveItems, ItemsLeaveTheirOwnerAndDieWithIt) {
    writeTexture("textures/red.dds", RED_COLOR);
    buildTree(true);
    std::array<mvVertex, 4> vertices = quad(0.25f, 0.1f, 0.75f, 0.6f, WHITE_COLOR);
    mvPrimitiveData data = describe(vertices.data(), 4, "textures/red.dds");
    mvTextData text;

    mvVideoItem* item = create(scene, data, 0x7);
    ASSERT_EQ(scene->videoItems(), std::vector<mvVideoItem*>{item});
    // First way out: deleting an item by itself takes it off its owner's list and gives its
    // texture back.
    delete item;
    EXPECT_TRUE(scene->videoItems().empty());
    EXPECT_EQ(cachedCount("textures/red.dds"), 0);

    // Second way out: destroying the owner deletes the items it still holds. The same record
    // serves again, because the deleted item did not own it.
    mvModule* owner = addModule();
    ASSERT_NE(create(owner, data, 0x7), nullptr);
    ASSERT_NE(video->createTextItem(owner, &text, 0x3), nullptr);
    EXPECT_EQ(owner->videoItems().size(), 2u);
    EXPECT_EQ(cachedCount("textures/red.dds"), 1);
    // The texture's count falling to 0 shows that the quad item was really deleted along with its
    // owner.
    owner->destroyAndRelease();
    EXPECT_EQ(cachedCount("textures/red.dds"), 0);
}

TEST_F(PrimitiveItems, ItemsMayOutliveTheirDevice) {
    writeTexture("textures/red.dds", RED_COLOR);
    buildTree(true);
    std::array<mvVertex, 4> vertices = quad(0.25f, 0.1f, 0.75f, 0.6f, WHITE_COLOR);
    mvPrimitiveData data = describe(vertices.data(), 4, "textures/red.dds");
    mvPoint cloud[4] = {};
    mvPrimitiveData points = describe(vertices.data(), 4, "textures/red.dds");
    points.points = cloud;
    ASSERT_NE(create(scene, data, 0x7), nullptr);
    // A points item with the same texture is added so that both kinds of item go through the late
    // release.
    ASSERT_NE(video->createPrimitiveItem(scene, &points, 0x102), nullptr);
    windowModule->destroyAndRelease(); // the device and its caches go first, as at shutdown
    // The device is gone, so the fixture's pointer to it would dangle.
    video = nullptr;
    scene->destroyAndRelease(); // the items give nothing back to a cache that is gone
    EXPECT_TRUE(errors().empty());
}

} // namespace
