// A square of flat ground for tests, fuzz targets and benchmarks that need something to stand on.
#pragma once

#include <cstdint>

#include "physics/mvPhysics.h"
#include "physics/mvStaticObj.h"
#include "render/mvRenderRecords.h"

// Two triangles facing up at y = 0, 2 * halfSize across and centred on the origin, as a static
// object of world.
inline mvStaticObj* addFlatGround(mvPhysics* world, float halfSize, uint32_t flags = MESH_COLLISION) {
    const float s = halfSize;
    mvVertex corners[4];
    corners[0].position = {-s, 0, -s};
    corners[1].position = {-s, 0, s};
    corners[2].position = {s, 0, s};
    corners[3].position = {s, 0, -s};
    uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    mvMeshMaterial material;
    material.indexCount = 6;
    material.vertexCount = 4;
    material.collide = 1;
    mvMeshData mesh;
    mesh.vertices = corners;
    mesh.vertexCount = 4;
    mesh.indices = indices;
    mesh.indexCount = 6;
    mesh.materials = &material;
    mesh.materialCount = 1;
    mesh.flags = flags;
    auto* ground = new mvStaticObj(world);
    ground->attachToOwner();
    ground->meshLoaded(&mesh);
    return ground;
}
