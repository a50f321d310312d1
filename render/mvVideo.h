// The video device in the abstract (mvVideo): viewports in drawing order, lights, the current
// viewport and camera, the view data culling code reads, fog settings and the walk that draws
// a viewport's module tree. Also the point light (mvLight) and the render-item base
// (mvVideoItem). The OpenGL device (mvVideo_OGL) supplies the GL side.
#pragma once

#include <cstdint>
#include <vector>

#include "core/mvColor.h"
#include "core/mvOrderedSet.h"
#include "core/mvVector3.h"
#include "engine/mvModule.h"
#include "render/mvRenderRecords.h"
#include "script/mvWeak.h"

class mvCamera;
class mvFont;
class mvLight;
class mvVideoItem_OGL;
class mvViewPort;

class mvVideo : public mvModule {
public:
    // Makes itself the video device of owner (the window) and of everything under it.
    explicit mvVideo(mvModule* owner);
    // Takes itself off the window it was made for, so nothing draws with it any more.
    ~mvVideo() override;
    const char* className() const override { return "mvVideo"; }
    static const mvMembers<mvVideo>& members();
    const mvMemberTable* memberTable() const override { return &members(); }

    // Viewports register when they become the device's children and leave when they stop.
    void addChild(mvModule* child) override;
    void removeChild(mvModule* child) override;
    // Takes itself off its window first: from then on the window's tree has no device.
    void destroy() override;
    // The children, then every visible viewport of non-empty size in list order.
    bool update(float dt) override;

    // Appends and makes the viewport current.
    virtual void addViewport(mvViewPort* viewport);
    // Removes every entry; a removed current viewport is replaced by the last one left.
    virtual void removeViewport(mvViewPort* viewport);
    // Render-item factories and text metrics, supplied by the OpenGL device; null or 0 here.
    virtual mvVideoItem* createMeshItem(mvModule* owner, mvMeshData* mesh, int32_t reserved);
    virtual mvVideoItem* createPrimitiveItem(mvModule* owner, mvPrimitiveData* data, uint32_t itemFlags);
    virtual mvVideoItem* createTextItem(mvModule* owner, mvTextData* data, uint32_t itemFlags);
    virtual void updatePrimitiveItem(mvVideoItem* item, mvPrimitiveData* data);
    virtual float charWidth(mvVideoItem* textItem, uint8_t character);
    virtual float textWidth(mvVideoItem* textItem);
    // The font a text item draws with, whose layoutText places its glyphs; null for anything
    // but a text item.
    virtual const mvFont* textFont(mvVideoItem* textItem);
    // Takes the font into the device's font cache: a missing one is reported as its files are
    // (once, as the cache keeps it), whether or not a text item is ever made with it.
    virtual void loadFont(const std::string& name);
    // Sets the view data from the current camera and walks the current viewport's module.
    virtual void drawScene(float x, float y, float width, float height);
    // Draws the current viewport; nothing here.
    virtual void drawViewport();
    // Walks the visible children whose prepareDraw agrees.
    virtual void drawModule(mvModule* module);

    // Drawing order: first drawn first, later ones over it.
    const std::vector<mvViewPort*>& viewports() const { return m_viewports.items(); }
    void sendViewportToBack(mvViewPort* viewport);
    void bringViewportToFront(mvViewPort* viewport);

    // The camera of the viewport being drawn (of the last visible one after a frame); null
    // when there is none or it has been deleted.
    mvCamera* currentCamera() const;

    // Lights made for this device, in creation order; deleted lights are gone from the list.
    const std::vector<mvLight*>& lights() const { return m_lights.items(); }
    void addLight(mvLight* light);
    void removeLight(mvLight* light);

    // The view of a 3D viewport without a camera: from the origin down -z.
    static constexpr float DEFAULT_FOV = 60;
    static constexpr float DEFAULT_VIEW_DISTANCE = 100;

    // The viewport being drawn; after a frame the last of the list; null when there is none.
    mvViewPort* currentViewport = nullptr;
    // View data of the last 3D set-up, read by culling code.
    mvVector3 eye{0, 0, 0};
    mvVector3 farPoint{0, 0, 0};
    mvVector3 viewVector{0, 0, 1}; // view direction scaled to the view distance
    float viewSlope = 1;           // tangent of the half-angle of the cone around the frustum
    uint8_t fogEnabled = 0;
    mvFloatColor fogColor{1, 1, 1, 1};
    float fogStart = 10000;
    float fogEnd = 100000;

private:
    // Clears this device where it is recorded as a module's device.
    void withdraw();

    // Each takes a viewport or light out without searching the others (deleting thousands oldest
    // first costs each the same).
    mvOrderedSet<mvViewPort> m_viewports;
    mvOrderedSet<mvLight> m_lights;
    mvWeak<mvCamera> m_currentCamera;
    mvWeak<mvModule> m_window; // the module this device was made for
};

// A positional light; it joins its video device's lights when made and leaves when deleted.
class mvLight : public mvModule {
public:
    explicit mvLight(mvModule* owner);
    ~mvLight() override;
    const char* className() const override { return "mvLight"; }

    mvVector3 position{0, 0, 0};
    mvFloatColor diffuse{1, 1, 1, 1};
    mvFloatColor ambient{1, 1, 1, 1};
    mvFloatColor specular{1, 1, 1, 1};

private:
    mvWeak<mvVideo> m_device; // the device whose list holds the light
};

// Base of every render item. Made with link set, it joins its owner's videoItems; it leaves
// that list when deleted.
class mvVideoItem {
public:
    mvVideoItem(mvModule* owner, bool link);
    virtual ~mvVideoItem();
    mvVideoItem(const mvVideoItem&) = delete;
    mvVideoItem& operator=(const mvVideoItem&) = delete;
    // The declared class name, listed by a module's "videoitems".
    virtual const char* className() const { return "mvVideoItem"; }
    // How many render items have been deleted so far: a pass that queues items to draw later
    // compares it to learn whether script code it ran freed some of them.
    static uint64_t deletedCount();

    mvModule* owner;
    // This item as an OpenGL item, set by mvVideoItem_OGL (null for other items): the device
    // draws a module's items without a cast per item.
    mvVideoItem_OGL* glItem = nullptr;
};

// Deletes a render item (null: nothing) inside a scope of the GL context it was made in, so
// that the names it frees are its own, whichever window's context is current. Every deletion of
// an item goes through here (the module tree's seam too).
void deleteVideoItem(mvVideoItem* item);
