// Table of the built-in material shaders.
#include "render/mvMaterialShaders.h"

#include "render/mvRenderRecords.h"

namespace {

// One combination of material features with its two shader files, chosen by whether skinning runs
// on the card.
struct ShaderRow {
    bool specular, specularMap, normalMap;
    const char* skinned;
    const char* plain; // null: the default shader
};

// Three flags would give eight combinations; the two with a specular map but no specular cannot
// occur after the masking in materialShaderPath, so six rows cover everything.
constexpr ShaderRow SHADER_TABLE[] = {
    {true, true, false, "shaders/specmap_skin.shader", "shaders/specmap.shader"},
    {true, true, true, "shaders/normal_specmap_skin.shader", "shaders/normal_specmap.shader"},
    {true, false, false, "shaders/spec_skin.shader", "shaders/spec.shader"},
    {true, false, true, "shaders/normal_spec_skin.shader", "shaders/normal_spec.shader"},
    {false, false, false, "shaders/skin.shader", nullptr},
    {false, false, true, "shaders/normal_skin.shader", "shaders/normal.shader"},
};

} // namespace

const char* materialShaderPath(uint32_t flags, bool skinnedOnCard) {
    const bool specular = flags & MATERIAL_SPECULAR;
    // A specular map without specular is ignored: flags 0x18 select the normal-map row, giving
    // "shaders/normal.shader" when not skinned, where an unmasked lookup would match no row.
    const bool specularMap = specular && (flags & MATERIAL_SPECULAR_MAP);
    const bool normalMap = flags & MATERIAL_NORMAL_MAP;
    for (const ShaderRow& row : SHADER_TABLE) {
        if (row.specular == specular && row.specularMap == specularMap && row.normalMap == normalMap)
            return skinnedOnCard ? row.skinned : row.plain;
    }
    return nullptr;
}
