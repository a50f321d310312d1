// The OpenGL video device: renderer settings and GL capabilities, the per-pass draw lists, the
// render-item factories, material shader choice, and the drawing of 2D and 3D viewports.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/mvMatrix.h"
#include "platform/mvPlatformWindow.h"
#include "render/mvDrawList.h"
#include "render/mvVideo.h"

class mvFonts_OGL;
class mvPendingItem_OGL;
class mvPostEffect_OGL;
class mvShader_OGL;
class mvShaders_OGL;
class mvTextures_OGL;

class mvVideo_OGL : public mvVideo {
public:
    // Makes no GL call: the window's init makes the context later.
    explicit mvVideo_OGL(mvModule* owner);
    // Releases the device's references on its caches.
    ~mvVideo_OGL() override;
    const char* className() const override { return "mvVideo_OGL"; }
    static const mvMembers<mvVideo_OGL>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // open, then inits the children. A window's device is opened by its window's init alone: an
    // init before that (before the window's, or from a handler of a message the window's init
    // raises before it has a context) is refused with an "errorMsg" that names the order and
    // gives false; once open, it inits the children again.
    bool init() override;
    // Called by the window that made the device: its init opens the device, which has the
    // window's state from then on (closed and opening: refused; open: open).
    void belongToWindow() { m_ofWindow = true; }
    // Once, when the window has opened its context and decided the capabilities, before anything
    // under the window inits: makes the shader cache (its GLSL mode is glsl now), clamps the
    // anisotropy, opens the texture cache (the default texture), then loads the fonts named and
    // builds the items asked for before, in the order they were asked for. Their reports fire
    // here: handlers may delete anything. A device of no window (a test's stand-in) opens at its
    // own init, in the context current then.
    void open();
    bool update(float dt) override;
    // A viewport that joins is measured again (occlusion reference 0).
    void addViewport(mvViewPort* viewport) override;
    // Post-effects among the children join postEffects in the order they are added.
    void addChild(mvModule* child) override;
    void removeChild(mvModule* child) override;

    // Null without an owner that is still in the tree and for descriptions they do not accept.
    // The owner keeps the description alive while the item lives; the item joins the owner's
    // items and is deleted with them. Before open (no GL context yet) the item waits to be built
    // there (mvPendingItem_OGL).
    mvVideoItem* createMeshItem(mvModule* owner, mvMeshData* mesh, int32_t reserved) override;
    mvVideoItem* createPrimitiveItem(mvModule* owner, mvPrimitiveData* data, uint32_t itemFlags) override;
    mvVideoItem* createTextItem(mvModule* owner, mvTextData* data, uint32_t itemFlags) override;
    void updatePrimitiveItem(mvVideoItem* item, mvPrimitiveData* data) override;
    // Glyph widths over heights times the text's scale x; 0 for anything but a text item.
    float charWidth(mvVideoItem* textItem, uint8_t character) override;
    float textWidth(mvVideoItem* textItem) override;
    const mvFont* textFont(mvVideoItem* textItem) override;
    // Before open the name waits for it, so that a font is read where its image can be made.
    void loadFont(const std::string& name) override;
    // The list of items to build at open; an item deleted before leaves it.
    void addPendingItem(mvPendingItem_OGL* item) { m_pendingItems.push_back(item); }
    void removePendingItem(mvPendingItem_OGL* item);

    // The 3D pass into the rectangle.
    void drawScene(float x, float y, float width, float height) override;
    void drawViewport() override;
    // The module's own items in list order, then its children.
    void drawModule(mvModule* module) override;

    // Samples a full-viewport quad covers (1 without occlusion queries).
    float measureScreenSamples(float x, float y, float width, float height);
    // A flare star at (x, y) in the current 2D projection.
    void drawFlare(float x, float y, float size, const mvColor& color);

    // The shader a material is drawn with: a non-empty name, else the built-in description
    // for its flags (the skinning one when skinned on the card). Null before init, and when a
    // description freed the device (the device's callers hold it while they make items).
    mvShader_OGL* selectMaterialShader(uint32_t flags, const std::string& name, bool skinned);

    // Set by open once the GL context is current.
    bool initialised() const { return m_initialised; }

    // The GL context of the window the device was made for, set when that window opens (0
    // before: the device then works in whatever context is current). Its operations that draw or
    // make GL names (init, update, the item factories, updatePrimitiveItem, loadFont, the bloom
    // effect) bind it first; items, caches and targets bind the context they were made in to
    // free their names.
    mvContextId context = 0;

    mvVector3 eyePosition{0, 0, 0};
    mvMatrix projectionMatrix;
    mvMatrix viewMatrix;
    // World points to the current viewport's 2D coordinates (divide by the fourth coordinate).
    mvMatrix screenMatrix;

    // A child of the device, made by init and held by a reference of the device too.
    mvShaders_OGL* shaderCache = nullptr;
    // Children of the device, made with it and held by a reference of the device too: render
    // items use them until the device goes.
    mvTextures_OGL* textureCache;
    mvFonts_OGL* fontCache;

    mvGlowList glowList;
    mvAlphaList alphaList;
    mvOpaqueList opaqueList;

    // The chain a 3D viewport is drawn through: the first captures the 3D pass, each draws
    // into the next, the last into the window.
    std::vector<mvPostEffect_OGL*> postEffects;

    int32_t polyCount = 0;
    int32_t framePolygons = 0;
    int32_t frameCounter = 0;
    uint8_t forceSort = 0;
    float anisotropy = 0;
    float nearPlane = 0.1f;
    float motionBlur = 0; // weight of the earlier frames; 0 = off
    // Wanted until the window's init, then what the driver offers.
    uint8_t glsl = 0;
    uint8_t cg = 0;
    uint8_t occlusionQuery = 0;
    uint8_t pointSprites = 0;
    uint8_t vertexAttributes = 0;
    uint8_t vertexBuffers = 0;
    uint8_t pbuffers = 0;
    uint8_t hardwareSkinning = 0;
    uint8_t firstFrame = 1;
    int32_t maxVertexWeights = 4; // 0..4
    int32_t optimizeSkinGroups = 0;

private:
    // A capability a script switches: after init it can be switched off, never on beyond what
    // the driver offers (its entry points were never checked).
    uint8_t allowCapability(bool wanted, bool offered) const { return wanted && (!m_initialised || offered); }
    void setUpProjection2D(float width, float height);
    void drawThroughPostEffects(float x, float y, float width, float height);
    void setUpLights();
    // Leaves program drawing, at the fixed points of the passes.
    void unbindShader();
    std::array<float, 4> lightColor(const mvFloatColor& color) const;
    // The window's background, the clear colour.
    mvColor backgroundColor() const;
    void drawOpaqueList();
    void drawAlphaList();
    void keepVisibleGlows();
    void blendMotion();

    void buildPendingItems();

    bool m_initialised = false;
    bool m_ofWindow = false;
    std::vector<mvPendingItem_OGL*> m_pendingItems; // null where one was deleted
    std::vector<std::string> m_pendingFonts;
    struct Capabilities {
        bool glsl = false, cg = false, occlusionQuery = false, pointSprites = false, hardwareSkinning = false;
    } m_offered;
};
