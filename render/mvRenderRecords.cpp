// Checks of the render records that producers and consumers share.
#include "render/mvRenderRecords.h"

#include <algorithm>

namespace {

bool materialIsValid(const mvMeshData& mesh, const mvMeshMaterial& material) {
    const uint64_t indexEnd = uint64_t(material.firstIndex) + material.indexCount;
    const uint64_t vertexEnd = uint64_t(material.firstVertex) + material.vertexCount;
    if (indexEnd > mesh.indexCount || vertexEnd > mesh.vertexCount || material.indexCount % 3 != 0)
        return false;
    if (material.indexCount == 0) return true;
    // The smallest and largest index of the run (a loop the compiler vectorises).
    uint32_t lowest = UINT32_MAX, highest = 0;
    const uint32_t* run = mesh.indices + material.firstIndex;
    for (uint32_t i = 0; i < material.indexCount; ++i) {
        lowest = std::min(lowest, run[i]);
        highest = std::max(highest, run[i]);
    }
    return lowest >= material.firstVertex && highest < vertexEnd;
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
