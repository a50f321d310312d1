// The arrays of a mesh a module generates itself (generated boxes and ellipsoids, the sky's dome,
// the sun's disc): vertices, indices and one material over all of them, kept while the mesh is
// handed on.
#pragma once

#include <cstdint>
#include <vector>

#include "render/mvRenderRecords.h"

// Most vertices of a generated mesh (ellipsoid, sky dome, sun disc): about 36 MB of vertices
// and, for the densest of them, twelve indices per vertex.
constexpr int64_t MAX_GENERATED_VERTICES = int64_t(1) << 20;

// False, after reporting the script error "Mesh too large (limit is 1048576 vertices)", when a
// generated mesh of vertexCount vertices would pass MAX_GENERATED_VERTICES: the generator then
// makes nothing and the module keeps its mesh.
bool checkGeneratedVertices(int64_t vertexCount);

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
