// Hardware skinning: mesh shaders of skinned materials whose skin shader blends the vertices on
// the card. At compile time each material's triangles are split into skin groups
// (mvSkinGrouping), each one display list with its own table of skeleton bones; a draw loads
// the group's skin matrices into the shader's "bones" before calling its list. Consecutive
// materials with the same shader share one object.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "items/mvMeshShader_OGL.h"

class mvSkeleton;

// One group: its display list and its table of bone-limit skeleton bone numbers (entries past
// the group's bones are 0).
struct mvSkinGroup {
    uint32_t displayList;
    std::vector<int32_t> bones;
};

class mvMeshShaderHWSkin_OGL : public mvMeshShader_OGL {
public:
    using mvMeshShader_OGL::mvMeshShader_OGL;
    ~mvMeshShaderHWSkin_OGL() override;
    const char* className() const override { return "mvMeshShaderHWSkin_OGL"; }

    void beginList() override {}
    // Takes the bone limit and opens the material's first group, whose list gets the state.
    void beginMaterialState() override;
    void endMaterialState() override {}
    // Groups the triangles; the last group's list stays open for the reset.
    void addGeometry(const mvMeshData& mesh, const mvMeshMaterial& material) override;
    void beginResetState() override {}
    void endResetState() override;
    void endList() override {}
    bool canShareList() const override { return true; }

    // Binds the shader; per group loads the bones and calls the list. No model matrix.
    void render() override;

    // Loads the skin matrices of the listed bones into a skin shader's "bones", in list order;
    // a number outside the skeleton loads a zero matrix. Nothing without a skeleton or for a
    // shader that is not a skin shader.
    static void setBones(mvShader_OGL* shader, const mvSkeleton* skeleton, std::span<const int32_t> bones);

    std::vector<mvSkinGroup> skinGroups;
    int32_t boneLimit = 0;

private:
    void openGroup();
};

// The mesh shader of a skinned material: on the card when its shader takes weights and bones,
// else on the processor (the transparent class for alpha materials).
mvMeshShader_OGL* createSkinnedMeshShader(mvModule* owner, mvVideo_OGL* device, const mvMeshMaterial& material,
                                          const mvShader_OGL& shader);
