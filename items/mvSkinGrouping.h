// Splits the triangles of a skinned material into skin groups for skinning on the card: each
// group names at most the group size of skeleton bones and weighs every triangle it draws only
// by those bones. Plain computation; the hardware-skinning mesh shader emits each group.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "render/mvRenderRecords.h"

class mvSkinGrouping {
public:
    // One group as it is handed out: its bones (at most the group size, in table order), the
    // first mesh-relative indices (3t) of the triangles it draws, and per vertex of the material
    // the weights of group bones 0-3 (set A) and 4-7 (set B). Vertices no group has written yet
    // hold (0, 0, 0, 1).
    struct Group {
        std::span<const int32_t> bones;
        std::span<const uint32_t> triangles;
        std::span<const std::array<float, 4>> weightsA;
        std::span<const std::array<float, 4>> weightsB;
        bool last;
    };
    using Emit = std::function<void(const Group&)>;

    // The number of bones a group can weigh: the bone limit, but no more than the weight slots
    // reach (4, or 8 for shaders taking more than four weights).
    static int32_t groupSize(int32_t boneLimit, int32_t weightCount);

    // Groups the material's triangles and calls emit once per group, in order; a material
    // without triangles still gets one (empty) group. Bones that a triangle cannot keep (more
    // than the group size less optimize, which is clamped into 0..group size) are dropped from
    // its vertices' slots in mesh.skinWeights. Indices outside the material's vertex range
    // carry no weight.
    static void build(const mvMeshData& mesh, const mvMeshMaterial& material, int32_t boneLimit, int32_t optimize,
                      int32_t weightCount, const Emit& emit);
};
