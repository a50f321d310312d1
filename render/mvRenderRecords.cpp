// Checks of the render records that producers and consumers share.
#include "render/mvRenderRecords.h"

namespace {

bool materialIsValid(const mvMeshData& mesh, const mvMeshMaterial& material) {
    const uint64_t indexEnd = uint64_t(material.firstIndex) + material.indexCount;
    const uint64_t vertexEnd = uint64_t(material.firstVertex) + material.vertexCount;
    if (indexEnd > mesh.indexCount || vertexEnd > mesh.vertexCount || material.indexCount % 3 != 0)
        return false;
    // Every index of the run lies in [firstVertex, vertexEnd): taken from firstVertex, it is
    // below vertexCount (a smaller one wraps round). One comparison per index, a loop the
    // compiler vectorises.
    uint32_t outside = 0;
    const uint32_t* run = mesh.indices + material.firstIndex;
    for (uint32_t i = 0; i < material.indexCount; ++i)
        outside |= uint32_t(run[i] - material.firstVertex >= material.vertexCount);
    return outside == 0;
}

} // namespace

bool validateMesh(const mvMeshData& mesh) {
    if ((mesh.vertexCount && !mesh.vertices) || (mesh.indexCount && !mesh.indices) ||
        (mesh.materialCount && !mesh.materials))
        return false;
    for (uint32_t m = 0; m < mesh.materialCount; ++m)
        if (!materialIsValid(mesh, mesh.materials[m])) return false;
    return true;
}
