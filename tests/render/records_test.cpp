// Render records: defaults and the byte layout GL reads.
#include <gtest/gtest.h>

#include <cstring>

#include "render/mvRenderRecords.h"

// Checks what a newly made material, vertex, point and mesh hold, then fills arrays with known
// values and reads them back as raw bytes. The offsets are literals, so a changed stride or a
// moved member shows up as a wrong value.
TEST(RenderRecords, FreshRecordsHaveTheirDefaults) {
    const mvMaterial material;
    for (const std::string& name : material.texture) EXPECT_TRUE(name.empty());
    EXPECT_TRUE(material.shader.empty());
    for (const mvColor& c : {material.ambient, material.diffuse, material.specular, material.emission})
        EXPECT_EQ(c, mvColor(255, 255, 255, 255));

    const mvVertex vertex;
    EXPECT_TRUE(vertex.position.isZero());
    EXPECT_TRUE(vertex.normal.isZero());
    EXPECT_EQ(vertex.color, mvColor(255, 255, 255, 255));
    EXPECT_EQ(vertex.u, 0);
    EXPECT_EQ(vertex.v, 0);

    const mvPoint point;
    EXPECT_TRUE(point.position.isZero());
    EXPECT_EQ(point.color, mvColor(255, 255, 255, 255));

    mvMeshData mesh;
    EXPECT_EQ(mesh.vertices, nullptr);
    EXPECT_EQ(mesh.indices, nullptr);
    EXPECT_EQ(mesh.materials, nullptr);
    EXPECT_EQ(mesh.skinWeights, nullptr);
    EXPECT_EQ(mesh.vertexCount + mesh.indexCount + mesh.materialCount, 0u);
    EXPECT_EQ(mesh.nearDistance, 0);
    EXPECT_EQ(mesh.farDistance, 1e16f);

    EXPECT_EQ(mvMeshMaterial().collide, 1);
}

TEST(RenderRecords, VertexArrayIsTheInterleavedLayout) {
    mvVertex vertices[3];
    vertices[2] = mvVertex({1, 2, 3}, {0, 1, 0}, mvColor(10, 20, 30, 40), 0.25f, 0.75f);
    const auto* bytes = reinterpret_cast<const unsigned char*>(vertices);
    float x, u;
    // A vertex takes 36 bytes, so vertices[2] starts at byte 72: position at +0, colour at +24, u
    // at +28, that is byte 100. memcpy reads the float without aliasing the byte array.
    std::memcpy(&x, bytes + 36 * 2, 4);
    std::memcpy(&u, bytes + 36 * 2 + 28, 4);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(u, 0.25f);
    EXPECT_EQ(bytes[36 * 2 + 24], 10);
    EXPECT_EQ(bytes[36 * 2 + 27], 40);

    mvPoint points[2];
    points[1] = mvPoint({4, 5, 6}, mvColor(1, 2, 3, 4), 7);
    const auto* pointBytes = reinterpret_cast<const unsigned char*>(points);
    float size;
    // A point takes 20 bytes: 12 of position, 4 of colour, then the size, so points[1].size lies
    // at byte 20 + 16 = 36.
    std::memcpy(&size, pointBytes + 20 + 16, 4);
    EXPECT_EQ(size, 7);
    EXPECT_EQ(pointBytes[20 + 12], 1);
}
