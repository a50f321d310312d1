// The render item of one mesh. Made by the device's createMeshItem while the mesh record is valid,
// it normalises the record's skin weights in place, chooses a mesh shader class per material
// (transparent, buffered transparent, glowing or plain), joins consecutive plain materials with
// one shader into runs, acquires the textures the shaders use and compiles every material into
// its run's shader; a plain run equal to one the device compiled before draws that run's list.
// Afterwards a draw only queues the shaders in the device's draw list.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "items/mvMeshShader_OGL.h"
#include "render/mvRenderRecords.h"
#include "render/mvVideoItem_OGL.h"
#include "script/mvWeak.h"

class mvMeshItem_OGL : public mvVideoItem_OGL {
public:
    // Joins the owner's items. Materials that break the mesh's ranges are skipped, with one
    // message for the mesh; shaderCount() is then the number of runs of the rest.
    mvMeshItem_OGL(mvModule* owner, mvVideo_OGL* device, mvMeshData* mesh);
    // Deletes the shaders (their lists, buffers and queries), then gives every acquired texture
    // back, once per acquisition, when the device is still there.
    ~mvMeshItem_OGL() override;
    const char* className() const override { return "mvMeshItem_OGL"; }

    // Queues the shaders in the draw list, last to first (those that find it full are not drawn
    // in this pass), and counts the mesh's triangles. A 2D viewport processes no lists, so there
    // nothing is queued.
    void render() override;

    // Scales each vertex's first maxWeights slots' weights to sum 1 (weights summing to 0 stay 0)
    // and clears its slots after them to bone 0, weight 0. maxWeights is taken in 0..4.
    static void normalizeWeights(mvMeshData& mesh, int32_t maxWeights);
    // Loads the shader of every material the item would draw, so that their descriptions (script
    // code) run before the item is made rather than inside it.
    static void loadShaders(mvVideo_OGL& device, const mvMeshData& mesh);

    int32_t shaderCount() const { return int32_t(m_shaders.size()); }
    mvMeshShader_OGL* shader(int32_t index) const { return m_shaders[size_t(index)].get(); }

    int32_t triangleCount = 0;
    std::vector<std::string> textureNames;

private:
    // A material as the first pass placed it: its shader, its run, whether it starts the run and
    // its textures.
    struct Compiled {
        const mvMeshMaterial* material;
        mvShader_OGL* shader;
        mvMeshShader_OGL* run;
        bool startsRun;
        mvMaterialTextures textures;
    };
    // Compiles the materials of one run into its shader, or, for a plain run equal to one the
    // device has compiled already, lets the shader draw that run's list.
    void compileRun(const mvMeshData& mesh, std::span<const Compiled> run);
    // The class of a material's shader (drawn with shader); skinned meshes take the static
    // classes until skinning has classes of its own. A buffered transparent material of more
    // than 65535 vertices takes the whole-material class (its indices are 16-bit).
    mvMeshShader_OGL* createShader(const mvMeshMaterial& material, const mvShader_OGL& shader, bool skinned) const;
    // Acquires the textures of the units shader uses whose names the material has.
    mvMaterialTextures takeTextures(const mvMaterial& material, const mvShader_OGL& shader);

    std::vector<std::unique_ptr<mvMeshShader_OGL>> m_shaders;
};
