// Checks of the render records that producers and consumers share.
#include "render/mvRenderRecords.h"

namespace {

bool materialIsValid(const mvMeshData& mesh, const mvMeshMaterial& material) {
    const uint64_t indexEnd = uint64_t(material.firstIndex) + material.indexCount;
    const uint64_t vertexEnd = uint64_t(material.firstVertex) + material.vertexCount;
    if (indexEnd > mesh.indexCount || vertexEnd > mesh.vertexCount || material.indexCount % 3 != 0)
        return false;
    for (uint64_t i = material.firstIndex; i < indexEnd; ++i) {
        const uint32_t index = mesh.indices[i];
        if (index < material.firstVertex || index >= vertexEnd) return false;
    }
    return true;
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
