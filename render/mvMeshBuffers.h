// The arrays of a mesh a module generates itself (generated boxes and ellipsoids, the sky's dome,
// the sun's disc): vertices, indices and one material over all of them, kept while the mesh is
// handed on.
#pragma once

#include <cstdint>
#include <vector>

#include "render/mvRenderRecords.h"

struct mvMeshBuffers {
    std::vector<mvVertex> vertices;
    std::vector<uint32_t> indices;
    mvMeshMaterial material;

    // The record: one material covering every index and vertex, no skin weights, the given mesh
    // flags. Valid while these buffers live unchanged.
    mvMeshData meshData(uint32_t flags = 0) {
        material.firstIndex = 0;
        material.indexCount = uint32_t(indices.size());
        material.firstVertex = 0;
        material.vertexCount = uint32_t(vertices.size());
        mvMeshData mesh;
        mesh.vertices = vertices.data();
        mesh.vertexCount = uint32_t(vertices.size());
        mesh.indices = indices.data();
        mesh.indexCount = uint32_t(indices.size());
        mesh.materials = &material;
        mesh.materialCount = 1;
        mesh.flags = flags;
        return mesh;
    }
};
