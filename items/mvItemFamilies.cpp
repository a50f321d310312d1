#include "items/mvItemFamilies.h"

#include "items/mvMeshItem_OGL.h"
#include "items/mvPrimitiveItems_OGL.h"
#include "items/mvTextItem_OGL.h"
#include "render/mvItemFactories.h"
#include "render/mvVideo_OGL.h"

namespace {

template <class Item, class Record>
mvVideoItem_OGL* makeItem(mvModule* owner, mvVideo_OGL* device, Record* data, uint32_t itemFlags) {
    return new Item(owner, device, data, itemFlags);
}

// Shader descriptions run script code, which may free the owner or the device: they run before
// the item is made, and an owner or device destroyed meanwhile gets no item.
bool stillTakesItems(const mvModule* owner, const mvVideo_OGL* device) {
    return !owner->isDestroyed() && !device->isDestroyed();
}

mvVideoItem_OGL* makeShadedPointsItem(mvModule* owner, mvVideo_OGL* device, mvPrimitiveData* data, uint32_t itemFlags) {
    mvDynamicShadedPointsItem_OGL::loadShader(*device, *data);
    if (!stillTakesItems(owner, device)) return nullptr;
    return new mvDynamicShadedPointsItem_OGL(owner, device, data, itemFlags);
}

mvVideoItem_OGL* makeTextItem(mvModule* owner, mvVideo_OGL* device, mvTextData* data, uint32_t) {
    return new mvDynamic2DTextItem_OGL(owner, device, data);
}

// No item when every material of the mesh was skipped.
mvVideoItem_OGL* makeMeshItem(mvModule* owner, mvVideo_OGL* device, mvMeshData* mesh, uint32_t) {
    mvMeshItem_OGL::loadShaders(*device, *mesh);
    if (!stillTakesItems(owner, device)) return nullptr;
    auto* item = new mvMeshItem_OGL(owner, device, mesh);
    if (item->shaderCount() > 0) return item;
    deleteVideoItem(item);
    return nullptr;
}

} // namespace

void registerItemFamilies() {
    mvItemFactories<mvPrimitiveData>::add(mvItemKind::PRIMITIVE, makeItem<mvDynamicPrimitiveItem_OGL, mvPrimitiveData>);
    mvItemFactories<mvPrimitiveData>::add(mvItemKind::POINTS, makeItem<mvDynamicPointsItem_OGL, mvPrimitiveData>);
    mvItemFactories<mvPrimitiveData>::add(mvItemKind::SHADED_POINTS, makeShadedPointsItem);
    mvItemFactories<mvTextData>::add(mvItemKind::TEXT_2D, makeTextItem);
    mvItemFactories<mvMeshData>::add(mvItemKind::MESH, makeMeshItem);
}
