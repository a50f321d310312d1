// Skin groups: drop the lightest bones of crowded triangles, then grow each group from the
// triangle with the most bones, adding the triangles that bring the fewest new bones.
#include "items/mvSkinGrouping.h"

#include <algorithm>
#include <map>

namespace {

using BoneMap = std::map<int32_t, float>;  // bone -> summed weight, ascending bone order

struct SkinTriangle {
    uint8_t covered = 0;
    uint32_t firstIndex = 0;
    BoneMap bones;
};

class Grouper {
public:
    Grouper(const mvMeshData& mesh, const mvMeshMaterial& material) : m_mesh(mesh), m_material(material) {}

    // The slots of the vertex behind material index i, or null outside the material.
    mvBoneWeight* slotsOf(uint32_t index) const {
        const uint64_t at = uint64_t(m_material.firstIndex) + index;
        if (at >= m_mesh.indexCount) return nullptr;
        const uint32_t vertex = m_mesh.indices[at];
        if (vertex < m_material.firstVertex || vertex - m_material.firstVertex >= m_material.vertexCount ||
            vertex >= m_mesh.vertexCount)
            return nullptr;
        return &m_mesh.skinWeights[size_t(vertex) * MESH_WEIGHT_SLOTS];
    }
    int64_t localVertex(uint32_t index) const {
        return int64_t(m_mesh.indices[m_material.firstIndex + index]) - int64_t(m_material.firstVertex);
    }

    void accumulate(SkinTriangle& triangle) const {
        triangle.bones.clear();
        for (uint32_t k = 0; k < 3; ++k) {
            const mvBoneWeight* slots = slotsOf(triangle.firstIndex + k);
            if (!slots) continue;
            for (uint32_t s = 0; s < MESH_WEIGHT_SLOTS; ++s)
                if (slots[s].weight > 0) triangle.bones[slots[s].bone] += slots[s].weight;
        }
    }

    // The lightest bone: from 1000.0 down with a strict test, so the lowest bone wins ties and
    // goes when no sum is below 1000.
    void removeLightestBone(SkinTriangle& triangle) const {
        float lightest = 1000.0f;
        auto chosen = triangle.bones.begin();
        for (auto it = triangle.bones.begin(); it != triangle.bones.end(); ++it) {
            if (it->second < lightest) {
                lightest = it->second;
                chosen = it;
            }
        }
        const int32_t bone = chosen->first;
        triangle.bones.erase(chosen);
        for (uint32_t k = 0; k < 3; ++k) {
            mvBoneWeight* slots = slotsOf(triangle.firstIndex + k);
            if (!slots) continue;
            for (uint32_t s = 0; s < MESH_WEIGHT_SLOTS; ++s)
                if (slots[s].bone == bone) slots[s] = mvBoneWeight{0, 0};
        }
    }

    // The vertex's weights over the group's bones, renormalised; slot s of the result is group
    // bone first + s.
    std::array<float, 4> groupWeights(const mvBoneWeight* slots, const std::vector<int32_t>& group, size_t first) const {
        float sum = 0;
        for (uint32_t s = 0; s < MESH_WEIGHT_SLOTS; ++s)
            if (std::ranges::find(group, slots[s].bone) != group.end()) sum += slots[s].weight;
        const float f = sum != 0 ? 1 / sum : 0.0f;
        std::array<float, 4> result{0, 0, 0, 0};
        for (size_t s = first; s < std::min(group.size(), first + 4); ++s) {
            for (uint32_t slot = 0; slot < MESH_WEIGHT_SLOTS; ++slot) {
                if (slots[slot].weight > 0 && slots[slot].bone == group[s]) {
                    result[s - first] = f * slots[slot].weight;
                    break;
                }
            }
        }
        return result;
    }

private:
    const mvMeshData& m_mesh;  // its weights are changed through the pointer
    const mvMeshMaterial& m_material;
};

size_t countGroupBones(const BoneMap& bones, const std::vector<int32_t>& group) {
    size_t count = 0;
    for (const int32_t bone : group) count += bones.count(bone);
    return count;
}

}  // namespace

int32_t mvSkinGrouping::groupSize(int32_t boneLimit, int32_t weightCount) {
    return std::clamp(boneLimit, 0, weightCount > 4 ? 8 : 4);
}

void mvSkinGrouping::build(const mvMeshData& mesh, const mvMeshMaterial& material, int32_t boneLimit, int32_t optimize,
                           int32_t weightCount, const Emit& emit) {
    const int32_t size = groupSize(boneLimit, weightCount);
    const size_t keep = size_t(size - std::clamp(optimize, 0, size));
    const uint32_t triangleCount = material.indexCount / 3;
    std::vector<std::array<float, 4>> weightsA(material.vertexCount, {0, 0, 0, 1});
    std::vector<std::array<float, 4>> weightsB(material.vertexCount, {0, 0, 0, 1});
    std::vector<int32_t> group;
    std::vector<uint32_t> drawn;
    if (triangleCount == 0 || !mesh.skinWeights) {
        emit({group, drawn, weightsA, weightsB, true});
        return;
    }
    Grouper grouper(mesh, material);
    std::vector<SkinTriangle> triangles(triangleCount);
    for (uint32_t t = 0; t < triangleCount; ++t) {
        triangles[t].firstIndex = 3 * t;
        grouper.accumulate(triangles[t]);
        while (triangles[t].bones.size() > keep) grouper.removeLightestBone(triangles[t]);
    }
    // Dropping changed shared vertices: every map again from the final weights.
    for (SkinTriangle& triangle : triangles) grouper.accumulate(triangle);

    size_t remaining = triangles.size();
    while (remaining != 0) {
        // Seed: the first triangle with the most bones.
        size_t seed = 0;
        if (triangles[0].bones.size() < size_t(size)) {
            for (size_t i = 1; i < remaining; ++i) {
                if (triangles[i].bones.size() > triangles[seed].bones.size()) seed = i;
                if (triangles[seed].bones.size() == size_t(size)) break;
            }
        }
        group.clear();
        for (const auto& [bone, weight] : triangles[seed].bones) group.push_back(bone);
        // Filling: the triangle bringing the fewest new bones, the larger on ties, the later
        // on full ties; it may join in part.
        while (group.size() < size_t(size)) {
            size_t bestNew = 1000000, bestSize = 0, candidate = 0;
            for (size_t i = 0; i < remaining; ++i) {
                const size_t mapSize = triangles[i].bones.size();
                const size_t fresh = mapSize - countGroupBones(triangles[i].bones, group);
                if (fresh > 0 && fresh <= bestNew && mapSize >= bestSize) {
                    candidate = i;
                    bestNew = fresh;
                    bestSize = mapSize;
                    if (bestNew == 1 && bestSize == size_t(size)) break;
                }
            }
            if (bestSize == 0) break;
            for (const auto& [bone, weight] : triangles[candidate].bones) {
                if (group.size() >= size_t(size)) break;
                if (std::ranges::find(group, bone) == group.end()) group.push_back(bone);
            }
        }
        for (size_t i = 0; i < remaining; ++i)
            triangles[i].covered = countGroupBones(triangles[i].bones, group) == triangles[i].bones.size();
        // Uncovered first; a stable order inside each part.
        std::stable_partition(triangles.begin(), triangles.begin() + ptrdiff_t(remaining),
                              [](const SkinTriangle& triangle) { return !triangle.covered; });
        size_t coveredCount = 0;
        for (size_t i = 0; i < remaining; ++i) coveredCount += triangles[i].covered;
        remaining -= coveredCount;
        drawn.clear();
        for (size_t i = remaining; i < remaining + coveredCount; ++i) {
            const SkinTriangle& triangle = triangles[i];
            drawn.push_back(triangle.firstIndex);
            for (uint32_t k = 0; k < 3; ++k) {
                const mvBoneWeight* slots = grouper.slotsOf(triangle.firstIndex + k);
                if (!slots) continue;
                const size_t local = size_t(grouper.localVertex(triangle.firstIndex + k));
                weightsA[local] = grouper.groupWeights(slots, group, 0);
                if (weightCount > 4) weightsB[local] = grouper.groupWeights(slots, group, 4);
            }
        }
        emit({group, drawn, weightsA, weightsB, remaining == 0});
    }
}
