// A video device without GL for fuzz targets that load meshes. Each mesh item it is asked for
// reads the mesh as the OpenGL mesh item does when it compiles it: the skin weights normalised
// in place, then every material that keeps the mesh's ranges, with its vertex range, its indices
// rebased to its first vertex and the tangents of its triangles. The item joins its owner's
// items, so a record a reader hands on that breaks its own counts or arrays shows here.
#pragma once

#include <cstdint>
#include <vector>

#include "items/mvMeshItem_OGL.h"
#include "items/mvMeshShader_OGL.h"
#include "render/mvRenderRecords.h"
#include "render/mvVideo.h"

class mvFuzzMeshItem : public mvVideoItem {
public:
    explicit mvFuzzMeshItem(mvModule* owner) : mvVideoItem(owner, true) {}
    const char* className() const override { return "mvFuzzMeshItem"; }

    mvBoundingBox bounds = mvBoundingBox().setEmpty();
    std::vector<uint32_t> rebasedIndices;
    std::vector<mvVector3> tangents;
};

class mvFuzzRecordingVideo : public mvVideo {
public:
    using mvVideo::mvVideo;

    mvVideoItem* createMeshItem(mvModule* owner, mvMeshData* mesh, int32_t) override {
        if (!mesh || mesh->materialCount == 0 || !mesh->materials) return nullptr;
        mvMeshItem_OGL::normalizeWeights(*mesh, int32_t(MESH_WEIGHT_SLOTS));
        auto* item = new mvFuzzMeshItem(owner);
        for (uint32_t m = 0; m < mesh->materialCount; ++m) {
            const mvMeshMaterial& material = mesh->materials[m];
            mvMeshData single = *mesh;
            single.materials = &mesh->materials[m];
            single.materialCount = 1;
            if (!validateMesh(single)) continue;
            for (uint32_t v = 0; v < material.vertexCount; ++v)
                item->bounds.addPoint(mesh->vertices[material.firstVertex + v].position);
            if (material.indexCount == 0) continue;
            for (uint32_t i = 0; i < material.indexCount; ++i)
                item->rebasedIndices.push_back(mesh->indices[material.firstIndex + i] - material.firstVertex);
            const std::vector<mvVector3> tangents = mvMeshShader_OGL::computeTangents(*mesh, material);
            item->tangents.insert(item->tangents.end(), tangents.begin(), tangents.end());
        }
        return item;
    }
};
