// Meshes for the mesh item tests: materials of quads facing +z, built into an mvMeshData.
#pragma once

#include <cassert>
#include <string>
#include <vector>

#include "render/mvRenderRecords.h"

class MeshBuilder {
public:
    // Starts a material (the quads added next belong to it): no textures, black emission,
    // white ambient, diffuse and specular.
    mvMeshMaterial& material(uint32_t flags, const std::string& texture0 = "", const std::string& shader = "") {
        mvMeshMaterial& m = materials.emplace_back();
        m.firstIndex = uint32_t(indices.size());
        m.firstVertex = uint32_t(vertices.size());
        m.material.flags = flags;
        m.material.texture[0] = texture0;
        m.material.shader = shader;
        m.material.emission = mvColor(0, 0, 0, 255);
        m.shininess = 1;
        return m;
    }
    // A square of half size h around (x, y) at depth z, facing +z, in the last material.
    void quad(float x, float y, float z, float h) {
        assert(!materials.empty());
        mvMeshMaterial& m = materials.back();
        const uint32_t base = uint32_t(vertices.size());
        const mvVector3 normal{0, 0, 1};
        const mvColor white(255, 255, 255, 255);
        vertices.emplace_back(mvVector3{x - h, y - h, z}, normal, white, 0, 0);
        vertices.emplace_back(mvVector3{x + h, y - h, z}, normal, white, 1, 0);
        vertices.emplace_back(mvVector3{x + h, y + h, z}, normal, white, 1, 1);
        vertices.emplace_back(mvVector3{x - h, y + h, z}, normal, white, 0, 1);
        for (uint32_t index : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + index);
        m.indexCount += 6;
        m.vertexCount += 4;
    }
    // One triangle of three new vertices in the last material.
    void triangle(const mvVertex& a, const mvVertex& b, const mvVertex& c) {
        mvMeshMaterial& m = materials.back();
        for (const mvVertex* v : {&a, &b, &c}) {
            indices.push_back(uint32_t(vertices.size()));
            vertices.push_back(*v);
        }
        m.indexCount += 3;
        m.vertexCount += 3;
    }
    // The record over the builder's arrays (valid while the builder is unchanged).
    mvMeshData data() {
        mvMeshData mesh;
        mesh.vertices = vertices.data();
        mesh.vertexCount = uint32_t(vertices.size());
        mesh.indices = indices.data();
        mesh.indexCount = uint32_t(indices.size());
        mesh.materials = materials.data();
        mesh.materialCount = uint32_t(materials.size());
        mesh.skinWeights = weights.empty() ? nullptr : weights.data();
        mesh.flags = 2;
        return mesh;
    }

    std::vector<mvVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<mvMeshMaterial> materials;
    std::vector<mvBoneWeight> weights; // MESH_WEIGHT_SLOTS per vertex
};
