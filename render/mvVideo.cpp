// The video device base, lights and render items.
#include "render/mvVideo.h"

#include <algorithm>

#include "core/mvPrefetch.h"
#include "render/mvCamera.h"
#include "render/mvProjection.h"
#include "render/mvVideoItem_OGL.h"
#include "render/mvViewport.h"
#include "script/mvValueFactory.h"

namespace {

// The walk reads each child's fields (a scene object's visibility, bounds and draw distances lie
// in its first 512 bytes), its item list and its first item, all scattered over the heap and out
// of the caches after the GL's work of the last frame. Fetching them a few children ahead turns
// those misses into hits.
constexpr size_t MODULE_BYTES_AHEAD = 4;
constexpr size_t ITEM_LIST_AHEAD = 2;
constexpr size_t ITEM_AHEAD = 1;
constexpr size_t MODULE_PREFETCH_BYTES = 512;
constexpr size_t ITEM_PREFETCH_BYTES = 2 * CACHE_LINE;

void prefetchChildren(const std::vector<mvModule*>& children, size_t i) {
    if (i + MODULE_BYTES_AHEAD < children.size()) prefetchBytes(children[i + MODULE_BYTES_AHEAD], MODULE_PREFETCH_BYTES);
    if (i + ITEM_LIST_AHEAD < children.size()) {
        const std::vector<mvVideoItem*>& items = children[i + ITEM_LIST_AHEAD]->videoItems();
        if (!items.empty()) __builtin_prefetch(items.data());
    }
    if (i + ITEM_AHEAD < children.size()) {
        const std::vector<mvVideoItem*>& items = children[i + ITEM_AHEAD]->videoItems();
        if (!items.empty()) prefetchBytes(items[0], ITEM_PREFETCH_BYTES);
    }
}

// Render items are deleted and named through the module tree's seam.
class mvVideoItemDeleter : public mvVideoItemSeam {
public:
    void deleteItem(mvVideoItem* item) override { deleteVideoItem(item); }
    const char* className(const mvVideoItem* item) override { return item->className(); }
};

} // namespace

mvVideo::mvVideo(mvModule* owner) : mvModule(owner), m_window(owner) {
    setVideo(this);
    if (owner) owner->setVideo(this);
}

mvVideo::~mvVideo() {
    withdraw();
}

void mvVideo::withdraw() {
    if (mvModule* window = m_window.get(); window && window->recordedVideo() == this) window->setVideo(nullptr);
    m_window.reset();
    setVideo(nullptr);
}

void mvVideo::destroy() {
    if (!isDestroyed()) withdraw();
    mvModule::destroy();
}

const mvMembers<mvVideo>& mvVideo::members() {
    using M = mvMember<mvVideo>;
    static const mvMembers<mvVideo> table(&mvModule::members(), {
        M::property("fogEnabled", [](mvVideo& d) { return makeVBool(d.fogEnabled); },
                    [](mvVideo& d, mvVariant* v) { d.fogEnabled = v->toBool(); }),
    });
    return table;
}

void mvVideo::addChild(mvModule* child) {
    if (auto* viewport = dynamic_cast<mvViewPort*>(child)) addViewport(viewport);
    mvModule::addChild(child);
}

void mvVideo::removeChild(mvModule* child) {
    if (auto* viewport = dynamic_cast<mvViewPort*>(child)) removeViewport(viewport);
    mvModule::removeChild(child);
}

bool mvVideo::update(float dt) {
    if (!mvModule::update(dt)) return false;
    // By index, each viewport held while it draws: draw-time reads run script code that may
    // change the list, delete the viewport, this device or its window.
    const mvHeldModule self(this);
    for (size_t i = 0; i < m_viewports.size() && !isDestroyed(); ++i) {
        mvViewPort* viewport = m_viewports.items()[i];
        currentViewport = viewport;
        if (!viewport->isVisible()) continue;
        const mvHeldModule held(viewport);
        mvCamera* camera = viewport->camera();
        m_currentCamera = mvWeak<mvCamera>(camera);
        // A viewport without area has no projection.
        if (viewport->width > 0 && viewport->height > 0) drawViewport();
    }
    return true;
}

void mvVideo::addViewport(mvViewPort* viewport) {
    m_viewports.add(viewport);
    currentViewport = viewport;
}

void mvVideo::removeViewport(mvViewPort* viewport) {
    m_viewports.remove(viewport);
    if (currentViewport == viewport) currentViewport = m_viewports.empty() ? nullptr : m_viewports.items().back();
}

mvVideoItem* mvVideo::createMeshItem(mvModule*, mvMeshData*, int32_t) {
    return nullptr;
}

mvVideoItem* mvVideo::createPrimitiveItem(mvModule*, mvPrimitiveData*, uint32_t) {
    return nullptr;
}

mvVideoItem* mvVideo::createTextItem(mvModule*, mvTextData*, uint32_t) {
    return nullptr;
}

void mvVideo::updatePrimitiveItem(mvVideoItem*, mvPrimitiveData*) {}

float mvVideo::charWidth(mvVideoItem*, uint8_t) {
    return 0;
}

float mvVideo::textWidth(mvVideoItem*) {
    return 0;
}

const mvFont* mvVideo::textFont(mvVideoItem*) {
    return nullptr;
}

void mvVideo::loadFont(const std::string&) {}

void mvVideo::drawScene(float, float, float width, float height) {
    if (!owner() || !owner()->isVisible() || !currentViewport) return;
    mvModule* module = currentViewport->module();
    if (!module) return;
    if (mvCamera* camera = currentCamera(); camera && width > 0 && height > 0) {
        eye = camera->getPosition();
        viewVector = (camera->getLookAt() - eye) * camera->getDistance();
        farPoint = eye + viewVector;
        viewSlope = viewSlopeFor(camera->getFov(), width, height);
    } else if (width > 0 && height > 0) {
        // Without a camera the pass looks from the origin down -z.
        eye = {0, 0, 0};
        viewVector = {0, 0, -DEFAULT_VIEW_DISTANCE};
        farPoint = viewVector;
        viewSlope = viewSlopeFor(DEFAULT_FOV, width, height);
    }
    const mvHeldModule held(module);
    if (module->isVisible() && module->prepareDraw() && !module->isDestroyed()) drawModule(module);
}

void mvVideo::drawViewport() {}

void mvVideo::drawModule(mvModule* module) {
    // The caller holds module. Each child is held while it draws: its prepareDraw may read
    // values whose script code deletes it, this module, the window or anything else; a child
    // destroyed meanwhile is not drawn, and the walk goes by position over what is left.
    for (size_t i = 0; i < module->children().size(); ++i) {
        prefetchChildren(module->children(), i);
        mvModule* child = module->children()[i];
        if (!child->isVisible()) continue;
        const mvHeldModule held(child);
        if (child->prepareDraw() && !child->isDestroyed()) drawModule(child);
    }
}

void mvVideo::sendViewportToBack(mvViewPort* viewport) {
    m_viewports.addFirst(viewport);
}

void mvVideo::bringViewportToFront(mvViewPort* viewport) {
    m_viewports.remove(viewport);
    m_viewports.add(viewport);
}

mvCamera* mvVideo::currentCamera() const {
    return m_currentCamera.get();
}

void mvVideo::addLight(mvLight* light) {
    m_lights.add(light);
}

void mvVideo::removeLight(mvLight* light) {
    m_lights.remove(light);
}

mvLight::mvLight(mvModule* owner) : mvModule(owner) {
    if (mvVideo* const device = video()) {
        device->addLight(this);
        m_device = mvWeak<mvVideo>(device);
    }
}

mvLight::~mvLight() {
    // Through the handle: the device may be gone, or no longer this light's video.
    if (mvVideo* device = m_device.get()) device->removeLight(this);
}

mvVideoItem::mvVideoItem(mvModule* owner, bool link) : owner(owner) {
    static mvVideoItemDeleter deleter;
    static const bool seamInstalled = (setVideoItemSeam(&deleter), true);
    (void)seamInstalled;
    if (link && owner) owner->addVideoItem(this);
}

namespace {
uint64_t itemsDeleted = 0;
} // namespace

mvVideoItem::~mvVideoItem() {
    ++itemsDeleted;
    if (owner) owner->removeVideoItem(this);
}

uint64_t mvVideoItem::deletedCount() {
    return itemsDeleted;
}

void deleteVideoItem(mvVideoItem* item) {
    const mvContextScope context(item && item->glItem ? item->glItem->context : 0);
    delete item;
}
