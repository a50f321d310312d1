// A render item that waits for its device's window to open, then stands for the item built.
#include "render/mvPendingItem_OGL.h"

#include "render/mvVideo_OGL.h"

mvPendingItem_OGL::mvPendingItem_OGL(mvModule* owner, mvVideo_OGL* device, Record record, uint32_t itemFlags)
    : mvVideoItem_OGL(owner, device, true), m_record(record), m_itemFlags(itemFlags), m_device(device) {
    device->addPendingItem(this);
}

mvPendingItem_OGL::mvPendingItem_OGL(mvModule* owner, mvVideo_OGL* device, const mvMeshData& mesh, int32_t reserved)
    : mvPendingItem_OGL(owner, device, Record::MESH, 0) {
    m_reserved = reserved;
    m_vertices.assign(mesh.vertices, mesh.vertices + mesh.vertexCount);
    m_indices.assign(mesh.indices, mesh.indices + mesh.indexCount);
    m_materials.assign(mesh.materials, mesh.materials + mesh.materialCount);
    if (mesh.skinWeights) m_skinWeights.assign(mesh.skinWeights, mesh.skinWeights + mesh.vertexCount * MESH_WEIGHT_SLOTS);
    m_mesh = mesh;
    m_mesh.vertices = m_vertices.data();
    m_mesh.indices = m_indices.data();
    m_mesh.materials = m_materials.data();
    m_mesh.skinWeights = mesh.skinWeights ? m_skinWeights.data() : nullptr;
}

mvPendingItem_OGL::mvPendingItem_OGL(mvModule* owner, mvVideo_OGL* device, mvPrimitiveData* data, uint32_t itemFlags)
    : mvPendingItem_OGL(owner, device, Record::PRIMITIVE, itemFlags) {
    m_primitive = data;
}

mvPendingItem_OGL::mvPendingItem_OGL(mvModule* owner, mvVideo_OGL* device, mvTextData* data, uint32_t itemFlags)
    : mvPendingItem_OGL(owner, device, Record::TEXT, itemFlags) {
    m_text = data;
}

mvPendingItem_OGL::~mvPendingItem_OGL() {
    *m_alive = false;
    deleteVideoItem(m_built);
    if (mvVideo_OGL* waiting = m_device.get()) waiting->removePendingItem(this);
}

const char* mvPendingItem_OGL::className() const {
    return m_built ? m_built->className() : "mvPendingItem_OGL";
}

void mvPendingItem_OGL::build() {
    mvVideo_OGL* const builder = m_device.get();
    if (!builder || m_built || !owner || owner->isDestroyed()) return;
    const std::shared_ptr<bool> alive = m_alive;
    mvVideoItem* built = nullptr;
    switch (m_record) {
    case Record::MESH: built = builder->createMeshItem(owner, &m_mesh, m_reserved); break;
    case Record::PRIMITIVE: built = builder->createPrimitiveItem(owner, m_primitive, m_itemFlags); break;
    case Record::TEXT: built = builder->createTextItem(owner, m_text, m_itemFlags); break;
    }
    if (!built) return;
    // The handlers of what the building reported deleted this item, not the one built (its
    // module asked for another since, say): the built one has nobody to stand for.
    if (!*alive) {
        deleteVideoItem(built);
        return;
    }
    // The built item joined the owner's items; this one keeps its place there.
    owner->removeVideoItem(built);
    m_built = built->glItem;
}

void mvPendingItem_OGL::render() {
    if (m_built) m_built->render();
}

void mvPendingItem_OGL::setData(mvPrimitiveData* data) {
    m_primitive = data;
    if (!m_built) return;
    const mvContextScope own(m_built->context);
    m_built->setData(data);
}

const mvTextData* mvPendingItem_OGL::textData() const {
    return m_built ? m_built->textData() : m_text;
}

const mvFont* mvPendingItem_OGL::font() const {
    return m_built ? m_built->font() : nullptr;
}
