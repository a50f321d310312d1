// Base of the OpenGL render items: what the device's passes call on an item.
#pragma once

#include "platform/mvPlatformWindow.h"
#include "render/mvVideo.h"
#include "script/mvWeak.h"

class mvFont;
class mvVideo_OGL;
class mvShader_OGL;

class mvVideoItem_OGL : public mvVideoItem {
public:
    mvVideoItem_OGL(mvModule* owner, mvVideo_OGL* device, bool link);
    const char* className() const override { return "mvVideoItem_OGL"; }

    // From the module walk: draw at once in the current projection, or queue in the device's
    // lists (opaque, alpha, glow) while they have room. Queued opaque entries are called again
    // from the sorted opaque pass to draw.
    virtual void render() = 0;
    // From the alpha pass, farthest entry first.
    virtual void renderTransparent() {}
    // Glowing items: draw inside their own occlusion query when the device has queries.
    virtual void renderOcclusionQuery() {}
    // Glowing items: size the flare; false leaves the glow list for this frame.
    virtual bool measureGlow() { return false; }
    // Glowing items: draw the flare in the viewport's 2D coordinates (drawFlare).
    virtual void renderFlare() {}
    // The shader a queued opaque entry draws with; the opaque pass groups entries by it.
    virtual const mvShader_OGL* drawShader() const { return nullptr; }
    // Primitive items: switch to new data (updatePrimitiveItem).
    virtual void setData(mvPrimitiveData*) {}
    // Text items: the description and font the device measures with.
    virtual const mvTextData* textData() const { return nullptr; }
    virtual const mvFont* font() const { return nullptr; }

    // The device that made the item, for the passes of that device (the module walk draws an
    // item only when madeBy it). Elsewhere use liveDevice().
    mvVideo_OGL* device;
    // True when the device of that handle made this item. Handles are never reused, so a device
    // made later at a freed device's address is another one.
    bool madeBy(int32_t deviceHandle) const { return m_maker.handle() != 0 && m_maker.handle() == deviceHandle; }
    // The device that made the item; null once it or the context the item was made in has gone
    // (GL names are then left to the context's end, or went with it).
    mvVideo_OGL* liveDevice() const;
    // The context current when the item was made, which its names belong to: the device's
    // factories bind their window's. deleteVideoItem binds it before the item frees them.
    const mvContextId context;

private:
    mvWeak<mvVideo_OGL> m_maker;
};
