// Video device base without GL: viewport registration and order, view data, weak references to
// cameras, modules and lights, and the device's script settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/mvCamera.h"
#include "render/mvFlyingCamera.h"
#include "render/mvFont.h"
#include "render/mvVideo.h"
#include "render/mvVideoItem_OGL.h"
#include "render/mvVideo_OGL.h"
#include "render/mvViewport.h"
#include "script/mvValueFactory.h"
#include "script/mvVariant.h"

namespace {

// Records which viewport each drawViewport call draws and runs the base scene walk.
class RecordingVideo : public mvVideo {
public:
    using mvVideo::mvVideo;
    // The base class picks currentViewport before it calls this. Handing the rectangle on to
    // drawScene() starts the module walk, which comes back through drawModule() below.
    void drawViewport() override {
        drawn.push_back(currentViewport);
        drawScene(currentViewport->x, currentViewport->y, currentViewport->width, currentViewport->height);
    }
    void drawModule(mvModule* module) override {
        // Recorded before the base call, so a parent stands ahead of its children in the list.
        walked.push_back(module);
        mvVideo::drawModule(module);
    }
    // Both lists grow with each update. A test that updates more than once clears them in between.
    std::vector<mvViewPort*> drawn;
    std::vector<mvModule*> walked;
};

// Constructing a module with an owner does not yet join it to the tree; attachToOwner() does. The
// result keeps its own type, so a new expression can be wrapped directly.
template <typename T>
T* attach(T* module) {
    module->attachToOwner();
    return module;
}

void deleteModule(mvModule* module) {
    module->destroyAndRelease();
}

// The result is null when the call yields no value. Otherwise the caller has to release it.
mvVariant* call(mvScriptObject* object, const std::string& name, const mvArgList& args = mvNoArgs) {
    return object->callMethod(name, nullptr, args);
}

// Uses up the caller's reference to the value, so pass a freshly made one. Tests that need the
// value again call setProperty() and release it themselves.
void set(mvScriptObject* object, const std::string& name, mvVariant* value) {
    object->setProperty(name, value);
    value->release();
}

// A plain module without an owner plays the window at the root of the tree, with the recording
// device attached below it. Updating the window is what makes the device draw.
class VideoTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = new mvModule(nullptr);
        window->setVisible(true);
        video = attach(new RecordingVideo(window));
    }
    // Only the root is deleted by hand; what a test leaves attached below it goes along.
    void TearDown() override { deleteModule(window); }

    mvViewPort* addViewport(mvModule* owner) {
        auto* viewport = attach(new mvViewPort(owner));
        viewport->setVisible(true);
        return viewport;
    }

    mvModule* window;
    RecordingVideo* video;
};

} // namespace

TEST_F(VideoTest, ViewportsDrawInListOrderAndReorder) {
    mvViewPort* a = addViewport(video);
    mvViewPort* b = addViewport(video);
    mvViewPort* underRoot = addViewport(window); // never registered, never drawn
    EXPECT_EQ(video->currentViewport, b);

    // The steps build on each other, each starting from the order the last one left. The list is
    // drawn from first to last, so the front viewport is at the end: bringToFront on a turns {a,
    // b} into {b, a}.
    struct Step {
        const char* call;
        mvViewPort* target;
        std::vector<mvViewPort*> order;
    } steps[] = {
        {nullptr, nullptr, {a, b}},
        {"bringToFront", a, {b, a}},
        {"sendToBack", a, {a, b}},
        {"sendToBack", b, {b, a}},
    };
    for (const Step& step : steps) {
        // The first row makes no call and checks the order in which the viewports were added.
        if (step.call) {
            EXPECT_EQ(call(step.target, step.call), nullptr);
        }
        video->drawn.clear();
        ASSERT_TRUE(window->update(0.01f));
        EXPECT_EQ(video->drawn, step.order) << (step.call ? step.call : "initial");
    }
    (void)underRoot;
}

TEST_F(VideoTest, CurrentViewportIsTheLastEvenWhenHidden) {
    mvViewPort* a = addViewport(video);
    mvViewPort* b = addViewport(video);
    auto* camera = attach(new mvFlyingCamera(window));
    a->setCamera(camera);
    b->setVisible(false);
    ASSERT_TRUE(window->update(0.01f));
    EXPECT_EQ(video->currentViewport, b);
    // The hidden b is current but was never given a camera, so the current camera is still the one
    // set on a.
    EXPECT_EQ(video->currentCamera(), camera);
    EXPECT_EQ(video->drawn, std::vector<mvViewPort*>{a});

    // Deleting the current viewport makes the last remaining one current, and null once none is
    // left.
    deleteModule(b);
    EXPECT_EQ(video->currentViewport, a);
    deleteModule(a);
    EXPECT_EQ(video->currentViewport, nullptr);
    EXPECT_TRUE(video->viewports().empty());
}

TEST_F(VideoTest, EmptyOrNegativeViewportsDrawNothing) {
    mvViewPort* viewport = addViewport(video);
    // Zero width, zero height and a negative width. The update itself still succeeds, only the
    // drawing is skipped.
    for (auto [width, height] : {std::pair{0.0f, 480.0f}, {640.0f, 0.0f}, {-640.0f, 480.0f}}) {
        viewport->width = width;
        viewport->height = height;
        video->drawn.clear();
        ASSERT_TRUE(window->update(0.01f));
        EXPECT_TRUE(video->drawn.empty()) << width << " x " << height;
    }
}

TEST_F(VideoTest, CameraSetsTheViewData) {
    mvViewPort* viewport = addViewport(video);
    auto* scene = attach(new mvModule(window));
    scene->setVisible(true);
    auto* camera = attach(new mvFlyingCamera(window));
    viewport->setModule(scene);
    viewport->setCamera(camera);
    ASSERT_TRUE(window->update(0.01f));
    // The untouched camera looks down the negative z axis, and its view vector reaches 100 units
    // to the far point. The tolerance is wider for z because floats near 100 are spaced more
    // coarsely.
    EXPECT_NEAR(video->viewVector.x, 0, 1e-5);
    EXPECT_NEAR(video->viewVector.y, 0, 1e-5);
    EXPECT_NEAR(video->viewVector.z, -100, 1e-4);
    EXPECT_NEAR(video->farPoint.z, -100, 1e-4);
    EXPECT_NEAR(video->viewSlope, 0.96225f, 1e-5);
    // The walk begins at the viewport's module, so neither the window nor the device appears in
    // it.
    EXPECT_EQ(video->walked, std::vector<mvModule*>{scene});
}

TEST_F(VideoTest, SceneWalkSkipsHiddenAndRefusingModules) {
    // Visible, but turns drawing down when asked, which is a different reason to be skipped than
    // being hidden.
    class Refusing : public mvModule {
    public:
        using mvModule::mvModule;
        bool prepareDraw() override { return false; }
    };
    mvViewPort* viewport = addViewport(video);
    auto* scene = attach(new mvModule(window));
    auto* shown = attach(new mvModule(scene));
    auto* hidden = attach(new mvModule(scene));
    auto* refusing = attach(new Refusing(scene));
    auto* underRefusing = attach(new mvModule(refusing));
    // The list type is spelled out because the pointers differ in type and could not be deduced.
    // The module named hidden is left out, and modules are not visible until told to be.
    for (mvModule* m : std::initializer_list<mvModule*>{scene, shown, refusing, underRefusing}) m->setVisible(true);
    (void)hidden;
    viewport->setModule(scene);
    ASSERT_TRUE(window->update(0.01f));
    // The child of the refusing module is visible itself, so only its parent's refusal can keep it
    // out: a skipped module takes its whole subtree along.
    EXPECT_EQ(video->walked, (std::vector<mvModule*>{scene, shown}));

    video->walked.clear();
    window->setVisible(false); // a hidden window draws no module
    ASSERT_TRUE(window->update(0.01f));
    EXPECT_TRUE(video->walked.empty());
}

TEST_F(VideoTest, DeletedCameraAndModuleLeaveNoDanglingReference) {
    mvViewPort* viewport = addViewport(video);
    auto* scene = attach(new mvModule(window));
    scene->setVisible(true);
    auto* camera = attach(new mvFlyingCamera(window));
    mvVariant* cameraValue = makeVObject(camera);
    mvVariant* sceneValue = makeVObject(scene);
    viewport->setProperty("camera", cameraValue);
    viewport->setProperty("module", sceneValue);
    EXPECT_EQ(viewport->cameraChanged, 1);
    ASSERT_EQ(viewport->camera(), camera);
    ASSERT_EQ(viewport->module(), scene);
    ASSERT_TRUE(window->update(0.01f));

    // The viewport still refers to both modules, and the variants made from them are still held.
    // The getters have to give null afterwards, and the next update has to run without a scene.
    deleteModule(camera);
    deleteModule(scene);
    EXPECT_EQ(viewport->camera(), nullptr);
    EXPECT_EQ(viewport->module(), nullptr);
    EXPECT_EQ(video->currentCamera(), nullptr);
    video->walked.clear();
    ASSERT_TRUE(window->update(0.01f));
    EXPECT_TRUE(video->walked.empty());

    // A value naming a module that is not a camera stores no camera.
    auto* plain = attach(new mvModule(window));
    mvVariant* plainValue = makeVObject(plain);
    viewport->setProperty("camera", plainValue);
    EXPECT_EQ(viewport->camera(), nullptr);
    // These values went through setProperty() directly, so the references from makeVObject() are
    // still the test's to give back.
    for (mvVariant* v : {cameraValue, sceneValue, plainValue}) v->release();
}

TEST_F(VideoTest, ViewportScriptMembers) {
    mvViewPort* viewport = addViewport(video);
    mvVariant* n[4] = {makeVFloat(1), makeVFloat(2), makeVFloat(3), makeVFloat(4)};
    EXPECT_EQ(call(viewport, "setSize", {n[0], n[1], n[2]}), nullptr); // three arguments: an event
    // The width is still the default, so the call with three arguments changed nothing. The four
    // argument form takes x, y, width and height in that order.
    EXPECT_EQ(viewport->width, 640);
    EXPECT_EQ(call(viewport, "setSize", {n[0], n[1], n[2], n[3]}), nullptr);
    EXPECT_EQ(viewport->x, 1);
    EXPECT_EQ(viewport->y, 2);
    EXPECT_EQ(viewport->width, 3);
    EXPECT_EQ(viewport->height, 4);
    for (mvVariant* v : n) v->release();

    set(viewport, "is2D", makeVBool(true));
    mvVariant* is2D = call(viewport, "is2D");
    ASSERT_NE(is2D, nullptr);
    EXPECT_TRUE(is2D->toBool());
    is2D->release();

    // Reordering a viewport whose owner is no video device does nothing.
    mvViewPort* stray = addViewport(window);
    EXPECT_EQ(call(stray, "bringToFront"), nullptr);
    EXPECT_EQ(video->viewports(), std::vector<mvViewPort*>{viewport});
}

TEST_F(VideoTest, LightsJoinTheirDeviceAndLeaveWhenDeleted) {
    auto* scene = attach(new mvModule(window));
    // This light hangs under the scene, which is beside the device and not below it. It has to
    // find the device through the window they share. The list keeps the order in which lights were
    // attached.
    auto* first = attach(new mvLight(scene));
    auto* second = attach(new mvLight(video));
    auto* orphan = attach(new mvLight(nullptr)); // no device: never listed
    EXPECT_EQ(video->lights(), (std::vector<mvLight*>{first, second}));

    // A light of another window's tree joins that window's device.
    auto* otherWindow = new mvModule(nullptr);
    auto* otherVideo = attach(new RecordingVideo(otherWindow));
    auto* otherLight = attach(new mvLight(otherWindow));
    EXPECT_EQ(otherVideo->lights(), std::vector<mvLight*>{otherLight});

    deleteModule(first);
    EXPECT_EQ(video->lights(), std::vector<mvLight*>{second});
    // The device goes first: the light's later deletion must not reach it.
    auto* survivor = attach(new mvLight(otherVideo));
    // Moves the light out of the tree that is about to be deleted, so that it outlives the device
    // it joined. It does not join this window's device by moving, as the last check shows.
    survivor->setOwner(window);
    deleteModule(otherWindow);
    // It has no owner to delete it, so the test has to.
    deleteModule(orphan);
    EXPECT_EQ(video->lights(), std::vector<mvLight*>{second});
}

TEST_F(VideoTest, FogEnabledMember) {
    set(video, "fogEnabled", makeVInt(1));
    EXPECT_EQ(video->fogEnabled, 1);
    mvVariant* value = call(video, "fogEnabled");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->typeId(), VT_BOOL);
    value->release();
}

// Uses the real OpenGL device but never initialises it, so the settings can be tested without a GL
// context.
TEST(VideoOGLSettings, PropertiesAreStoredAsTheDeviceReadsThem) {
    auto* window = new mvModule(nullptr);
    auto* video = new mvVideo_OGL(window);
    video->attachToOwner();

    struct IntCase {
        const char* name;
        int32_t written, stored;
    } weights[] = {{"maxVertexWeights", 7, 4}, {"maxVertexWeights", 3, 3}, {"maxVertexWeights", -2, 0}};
    // Values are clamped to 0..4 on writing: 7 becomes 4, 3 stays, and -2 becomes 0.
    for (const IntCase& c : weights) {
        set(video, c.name, makeVInt(c.written));
        EXPECT_EQ(video->maxVertexWeights, c.stored) << c.written;
    }
    // The read is bound to the field.
    mvVariant* bound = call(video, "maxVertexWeights");
    ASSERT_NE(bound, nullptr);
    video->maxVertexWeights = 2;
    EXPECT_EQ(bound->toInt(), 2);
    bound->release();

    set(video, "anisotropy", makeVFloat(2.9f));
    // The fraction is cut off, not rounded: 2.9 is stored as 2.
    EXPECT_EQ(video->anisotropy, 2.0f);
    set(video, "shaders", makeVInt(3));
    // One number carries both switches as bits: 3 is 1 | 2 and turns both on. Reading the member
    // puts the same 3 together again.
    EXPECT_EQ(video->glsl, 1);
    EXPECT_EQ(video->cg, 1);
    mvVariant* shaders = call(video, "shaders");
    EXPECT_EQ(shaders->toInt(), 3);
    shaders->release();
    set(video, "occlusionQuery", makeVBool(true));
    EXPECT_EQ(video->occlusionQuery, 1);

    // Before init there is no GL context: the items wait to be built there.
    mvMeshMaterial material;
    mvMeshData mesh;
    mesh.materials = &material;
    mesh.materialCount = 1;
    mvPrimitiveData data;
    data.count = 4;
    mvTextData text;
    // Each kind of item is made as a placeholder of the same class, whatever its data or flags.
    for (mvVideoItem* item : {video->createMeshItem(window, &mesh, 0),
                              video->createPrimitiveItem(window, &data, ITEM_DYNAMIC | ITEM_QUADS),
                              video->createTextItem(window, &text, ITEM_2D | ITEM_DYNAMIC)}) {
        ASSERT_NE(item, nullptr);
        EXPECT_STREQ("mvPendingItem_OGL", item->className());
    }
    // Creating an item also lists it with the module passed in. Deleting the window ends the items
    // while the mesh, primitive and text data on the stack still exist.
    EXPECT_EQ(3u, window->videoItems().size());
    deleteModule(window);
}

TEST(VideoOGLTextMetrics, MeasureGlyphsOverHeightTimesScale) {
    // Supplies its text and glyphs directly, so the measuring can be tested without loading a
    // font.
    class TextItem : public mvVideoItem_OGL {
    public:
        TextItem(mvModule* owner, mvVideo_OGL* device) : mvVideoItem_OGL(owner, device, true) {}
        void render() override {}
        const mvTextData* textData() const override { return &data; }
        const mvFont* font() const override { return &glyphs; }
        mvTextData data;
        mvFont glyphs;
    };
    auto* window = new mvModule(nullptr);
    auto* video = new mvVideo_OGL(window);
    video->attachToOwner();
    auto* item = new TextItem(window, video);
    // Glyphs are indexed by unsigned character code. The last two numbers are width and height:
    // 0.5 by 1 for a, and 0.75 by 1 for b.
    item->glyphs.glyphs[uint8_t('a')] = {0, 0, 0.5f, 1};
    item->glyphs.glyphs[uint8_t('b')] = {0, 0, 0.75f, 1};
    item->data.text = "ab";
    item->data.scale = {0.015f, 0.02f, 1};
    // Each glyph adds width / height * scale.x: 0.5 * 0.015 = 0.0075 for a and 0.75 * 0.015 =
    // 0.01125 for b, together 0.01875. The vertical scale of 0.02 plays no part.
    EXPECT_NEAR(video->textWidth(item), 0.01875f, 1e-7);
    EXPECT_NEAR(video->charWidth(item, 'b'), 0.01125f, 1e-7);
    item->data.text = nullptr;
    // Without a text, or without an item at all, the width is 0.
    EXPECT_EQ(video->textWidth(item), 0);
    EXPECT_EQ(video->textWidth(nullptr), 0);
    EXPECT_EQ(video->charWidth(nullptr, 'a'), 0);
    window->destroyAndRelease(); // deletes the item with the module's items
}
