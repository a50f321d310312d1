// mvPendingItem_OGL: a render item asked for before its device's window opened. Until then the
// device has no GL context and does not know what the driver offers, so no item can be built:
// this one keeps what the factory was given, and when the window opens it asks the device again
// and stands for the item it gets, so the module that asked keeps its one item pointer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/mvRenderRecords.h"
#include "render/mvVideoItem_OGL.h"

class mvPendingItem_OGL : public mvVideoItem_OGL {
public:
    // A mesh record holds only for the call: the item copies it.
    mvPendingItem_OGL(mvModule* owner, mvVideo_OGL* device, const mvMeshData& mesh, int32_t reserved);
    // Primitive and text records stay the owner's, read later as a built item reads them.
    mvPendingItem_OGL(mvModule* owner, mvVideo_OGL* device, mvPrimitiveData* data, uint32_t itemFlags);
    mvPendingItem_OGL(mvModule* owner, mvVideo_OGL* device, mvTextData* data, uint32_t itemFlags);
    // Deletes the built item too, and leaves the device's list of items to build.
    ~mvPendingItem_OGL() override;
    // The built item's class; "mvPendingItem_OGL" before.
    const char* className() const override;

    // Builds the item through the device, now open. What the building reports fires before this
    // returns, and its handlers may delete this item (with its owner's items) or anything else.
    void build();

    // The built item draws, and queues itself for the passes; nothing before it is built.
    void render() override;
    void setData(mvPrimitiveData* data) override;
    const mvTextData* textData() const override;
    const mvFont* font() const override;

private:
    enum class Record : uint8_t { MESH, PRIMITIVE, TEXT };

    mvPendingItem_OGL(mvModule* owner, mvVideo_OGL* device, Record record, uint32_t itemFlags);

    Record m_record;
    uint32_t m_itemFlags;
    int32_t m_reserved = 0;
    mvPrimitiveData* m_primitive = nullptr;
    mvTextData* m_text = nullptr;
    std::vector<mvVertex> m_vertices;
    std::vector<uint32_t> m_indices;
    std::vector<mvMeshMaterial> m_materials;
    std::vector<mvBoneWeight> m_skinWeights;
    mvMeshData m_mesh;
    mvWeak<mvVideo_OGL> m_device;
    mvVideoItem_OGL* m_built = nullptr;
    // Cleared when the item is deleted: build runs handlers that may delete it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
