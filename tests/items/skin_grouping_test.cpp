// Skin groups as tables: which bones each group names and which triangles it draws, bones
// dropped from crowded triangles and the weights each group hands the card.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "items/mvSkinGrouping.h"

namespace {

// Triangles of three vertices each; every vertex weighs the triangle's bones equally, or as
// given.
struct SkinMesh {
    // Triangles share no vertices: each adds three, so the indices simply count up. Every vertex
    // fills all its weight slots, with bone 0 and weight 0 in those left over. Two bones without
    // given weights get 0.5 each; given weights must be at least as many as the bones.
    void triangle(const std::vector<int32_t>& bones, const std::vector<float>& weights = {}) {
        for (int v = 0; v < 3; ++v) {
            indices.push_back(uint32_t(vertices.size()));
            vertices.emplace_back();
            for (uint32_t s = 0; s < MESH_WEIGHT_SLOTS; ++s) {
                mvBoneWeight slot{0, 0};
                if (s < bones.size()) slot = {bones[s], weights.empty() ? 1.0f / float(bones.size()) : weights[s]};
                slots.push_back(slot);
            }
        }
    }
    struct Group {
        std::vector<int32_t> bones;
        std::vector<uint32_t> triangles;  // triangle numbers
    };
    // Grouping writes dropped bones back into the slots, so a second build on the same mesh would
    // start from the trimmed weights.
    std::vector<Group> build(int32_t boneLimit, int32_t optimize = 0, int32_t weightCount = 4) {
        material.indexCount = uint32_t(indices.size());
        material.vertexCount = uint32_t(vertices.size());
        mvMeshData mesh;
        mesh.vertices = vertices.data();
        mesh.vertexCount = uint32_t(vertices.size());
        mesh.indices = indices.data();
        mesh.indexCount = uint32_t(indices.size());
        mesh.materials = &material;
        mesh.materialCount = 1;
        mesh.skinWeights = slots.data();
        std::vector<Group> groups;
        mvSkinGrouping::build(mesh, material, boneLimit, optimize, weightCount, [&](const mvSkinGrouping::Group& g) {
            // Bones and triangles are copied out, so the results stay valid after the callback
            // returns.
            Group group{{g.bones.begin(), g.bones.end()}, {}};
            // The grouping names a triangle by the position of its first index, so 3 means
            // triangle 1.
            for (const uint32_t first : g.triangles) group.triangles.push_back(first / 3);
            groups.push_back(group);
            // Each group overwrites the weights of the one before; after the build only those of
            // the last group remain.
            lastWeightsA.assign(g.weightsA.begin(), g.weightsA.end());
        });
        return groups;
    }
    std::vector<mvVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<mvBoneWeight> slots;
    mvMeshMaterial material;
    std::vector<std::array<float, 4>> lastWeightsA;
};

using Groups = std::vector<std::vector<int32_t>>;

Groups bonesOf(const std::vector<SkinMesh::Group>& groups) {
    Groups bones;
    for (const auto& group : groups) bones.push_back(group.bones);
    return bones;
}

}  // namespace

TEST(SkinGrouping, GroupsGrowFromTheRichestTriangleByTheFewestNewBones) {
    // In the partial join, the triangle with four bones fills a group and takes in {1, 2}. The
    // next group starts from {5, 6, 7}, gains {5, 8} for one new bone, and is then full, so 9
    // starts a third. With a limit of 8 but four weight slots, two triangles of four bones can't
    // share a group; eight slots allow it.
    const struct {
        const char* what;
        std::vector<std::vector<int32_t>> triangles;
        int32_t boneLimit, optimize, weightCount;
        Groups groups;
    } cases[] = {
        {"limit 2", {{1}, {1, 2}, {3}}, 2, 0, 4, {{1, 2}, {3}}},
        {"limit 4, partial join", {{1, 2, 3, 4}, {1, 2}, {5, 8}, {5, 6, 7}, {9}}, 4, 0, 4, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9}}},
        {"one group holds all", {{3}, {1, 2}, {2, 3}}, 4, 0, 4, {{1, 2, 3}}},
        {"limit above the four weight slots", {{1, 2, 3, 4}, {5, 6, 7, 8}}, 8, 0, 4, {{1, 2, 3, 4}, {5, 6, 7, 8}}},
        {"eight slots take eight", {{1, 2, 3, 4}, {5, 6, 7, 8}}, 8, 0, 8, {{1, 2, 3, 4, 5, 6, 7, 8}}},
        {"weightless triangle joins the first group", {{}, {4}}, 2, 0, 4, {{4}}},
        {"negative optimize counts as 0", {{1, 2}}, 2, -3, 4, {{1, 2}}},
        {"optimize above the limit drops every bone", {{1, 2}}, 2, 9, 4, {{}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // A fresh mesh for each case, since a build may change its weights.
        SkinMesh mesh;
        for (const auto& bones : test.triangles) mesh.triangle(bones);
        EXPECT_EQ(test.groups, bonesOf(mesh.build(test.boneLimit, test.optimize, test.weightCount)));
    }
    SkinMesh partExample;
    for (const auto& bones : std::vector<std::vector<int32_t>>{{1}, {1, 2}, {3}}) partExample.triangle(bones);
    const auto groups = partExample.build(2);
    // The group grew from triangle 1, which has more bones, yet its triangles are listed in mesh
    // order.
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), groups[0].triangles);
    EXPECT_EQ((std::vector<uint32_t>{2}), groups[1].triangles);
}

TEST(SkinGrouping, CrowdedTrianglesLoseTheirLightestBonesAndWeightsAreRenormalised) {
    SkinMesh mesh;
    mesh.triangle({1, 2, 3, 4}, {0.4f, 0.3f, 0.2f, 0.1f});
    // With optimizeSkinGroups 1 a triangle keeps at most 3 of the limit's 4 bones.
    const auto groups = mesh.build(4, 1);
    ASSERT_EQ(1u, groups.size());
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), groups[0].bones);
    // Slot 3 is the fourth slot of the first vertex, which held bone 4 with the lightest weight,
    // 0.1.
    EXPECT_EQ(0, mesh.slots[3].bone);  // written back: bone 4 gone from the vertex
    EXPECT_EQ(0.0f, mesh.slots[3].weight);
    const std::array<float, 4> weights = mesh.lastWeightsA[0];
    // The remaining weights add up to 0.9, so dividing by that brings their sum back to 1.
    EXPECT_FLOAT_EQ(0.4f / 0.9f, weights[0]);
    EXPECT_FLOAT_EQ(0.3f / 0.9f, weights[1]);
    EXPECT_FLOAT_EQ(0.2f / 0.9f, weights[2]);
    EXPECT_EQ(0.0f, weights[3]);
    // Equal sums: the lowest bone goes first.
    SkinMesh even;
    even.triangle({5, 6, 7});
    // Bones 5, 6 and 7 weigh the same over the triangle and the limit is 2, so 5 is dropped.
    EXPECT_EQ((Groups{{6, 7}}), bonesOf(even.build(2)));
}

TEST(SkinGrouping, AMaterialWithoutTrianglesKeepsOneGroup) {
    SkinMesh mesh;
    const auto groups = mesh.build(4);
    // The callback still runs once, with an empty group, so the material doesn't end up without
    // one.
    ASSERT_EQ(1u, groups.size());
    EXPECT_TRUE(groups[0].bones.empty());
    EXPECT_TRUE(groups[0].triangles.empty());
}
