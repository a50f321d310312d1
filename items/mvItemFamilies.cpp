#include "items/mvItemFamilies.h"

#include "items/mvMeshItem_OGL.h"
#include "items/mvPrimitiveItems_OGL.h"
#include "items/mvTextItem_OGL.h"
#include "render/mvItemFactories.h"

namespace {

template <class Item, class Record>
mvVideoItem_OGL* makeItem(mvModule* owner, mvVideo_OGL* device, Record* data, uint32_t itemFlags) {
    return new Item(owner, device, data, itemFlags);
}

mvVideoItem_OGL* makeTextItem(mvModule* owner, mvVideo_OGL* device, mvTextData* data, uint32_t) {
    return new mvDynamic2DTextItem_OGL(owner, device, data);
}

// No item when every material of the mesh was skipped.
mvVideoItem_OGL* makeMeshItem(mvModule* owner, mvVideo_OGL* device, mvMeshData* mesh, uint32_t) {
    auto* item = new mvMeshItem_OGL(owner, device, mesh);
    if (item->shaderCount() > 0) return item;
    delete item;
    return nullptr;
}

} // namespace

void registerItemFamilies() {
    mvItemFactories<mvPrimitiveData>::add(mvItemKind::PRIMITIVE, makeItem<mvDynamicPrimitiveItem_OGL, mvPrimitiveData>);
    mvItemFactories<mvPrimitiveData>::add(mvItemKind::POINTS, makeItem<mvDynamicPointsItem_OGL, mvPrimitiveData>);
    mvItemFactories<mvPrimitiveData>::add(mvItemKind::SHADED_POINTS,
                                          makeItem<mvDynamicShadedPointsItem_OGL, mvPrimitiveData>);
    mvItemFactories<mvTextData>::add(mvItemKind::TEXT_2D, makeTextItem);
    mvItemFactories<mvMeshData>::add(mvItemKind::MESH, makeMeshItem);
}
