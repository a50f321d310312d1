// The uneven ground the vehicle and player benchmarks share: 100 x 50 quads of 8 m (10,000
// triangles), centred on the origin, faces up, as points and triangle indices for both the
// engine and Bullet, and the engine's static object made of it.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/mvVector3.h"
#include "physics/mvPhysics.h"
#include "physics/mvStaticObj.h"
#include "render/mvRenderRecords.h"

inline constexpr int GROUND_W = 100, GROUND_D = 50;
inline constexpr float GROUND_CELL = 8;

inline float groundHeight(float x, float z) { return 0.3f * std::sin(x * 0.05f) * std::cos(z * 0.07f); }

struct mvBenchGround {
    std::vector<mvVector3> points;
    std::vector<uint32_t> indices;

    mvBenchGround() {
        for (int z = 0; z <= GROUND_D; ++z)
            for (int x = 0; x <= GROUND_W; ++x) {
                const float px = (float(x) - GROUND_W / 2.0f) * GROUND_CELL;
                const float pz = (float(z) - GROUND_D / 2.0f) * GROUND_CELL;
                points.push_back({px, groundHeight(px, pz), pz});
            }
        for (uint32_t z = 0; z < GROUND_D; ++z)
            for (uint32_t x = 0; x < GROUND_W; ++x) {
                const uint32_t a = z * (GROUND_W + 1) + x, b = a + 1, c = a + GROUND_W + 1, d = c + 1;
                // Counter-clockwise seen from above: the faces point up.
                indices.insert(indices.end(), {a, c, d, a, d, b});
            }
    }
};

// The ground as a static object of world, one collision mesh of one material.
inline mvStaticObj* addStaticGround(mvPhysics* world, const mvBenchGround& ground) {
    std::vector<mvVertex> vertices(ground.points.size());
    for (size_t i = 0; i < vertices.size(); ++i) vertices[i].position = ground.points[i];
    std::vector<uint32_t> indices = ground.indices;
    mvMeshMaterial material;
    material.indexCount = uint32_t(indices.size());
    material.vertexCount = uint32_t(vertices.size());
    mvMeshData mesh;
    mesh.vertices = vertices.data();
    mesh.vertexCount = uint32_t(vertices.size());
    mesh.indices = indices.data();
    mesh.indexCount = uint32_t(indices.size());
    mesh.materials = &material;
    mesh.materialCount = 1;
    mesh.flags = MESH_COLLISION;
    auto* object = new mvStaticObj(world);
    object->attachToOwner();
    object->meshLoaded(&mesh);
    return object;
}
