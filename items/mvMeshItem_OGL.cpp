// Mesh items: weights, runs, textures and the compile pass.
#include "items/mvMeshItem_OGL.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "engine/mvMain.h"
#include "items/mvCompiledRun.h"
#include "items/mvMeshShaderAlpha_OGL.h"
#include "items/mvMeshShaderGlow_OGL.h"
#include "items/mvMeshShaderHWSkin_OGL.h"
#include "render/mvShader_OGL.h"
#include "render/mvTextures_OGL.h"
#include "render/mvVideo_OGL.h"
#include "render/mvViewport.h"

namespace {

// The mesh's invariants hold for this one material.
bool materialFits(const mvMeshData& mesh, const mvMeshMaterial& material) {
    // The copy shares the mesh's arrays and differs in its material list alone, so validateMesh
    // judges the shared data together with this one material, and a bad neighbour cannot make it
    // fail.
    mvMeshData single = mesh;
    single.materials = const_cast<mvMeshMaterial*>(&material);
    single.materialCount = 1;
    return validateMesh(single);
}

template <class T> void append(mvCompiledRun::Signature& out, const T* values, size_t count) {
    // Grows the signature first and copies into the new tail. The count test keeps memcpy from
    // being handed a null pointer, which an empty array may give and which is not allowed even for
    // zero bytes.
    const size_t at = out.size();
    out.resize(at + count * sizeof(T));
    if (count) std::memcpy(out.data() + at, values, count * sizeof(T));
}

// Everything a plain mesh shader compiles of the material: its state, its textures, its vertices
// and its rebased indices.
void appendSignature(mvCompiledRun::Signature& out, const mvMeshData& mesh, const mvMeshMaterial& material,
                     const mvMaterialTextures& textures) {
    const mvMaterial& m = material.material;
    // The two counts go ahead of the variable-length data, so the same bytes split differently
    // between vertices and indices cannot pass for an equal signature.
    const uint32_t head[4] = {m.flags, material.vertexCount, material.indexCount, 0};
    append(out, head, 4);
    for (const mvColor& c : {m.ambient, m.diffuse, m.specular, m.emission}) {
        const uint8_t bytes[4] = {c.r, c.g, c.b, c.a};
        append(out, bytes, 4);
    }
    append(out, &material.shininess, 1);
    // These are the handles takeTextures returned, with 0 for each unit the shader does not use,
    // so a texture name on an unused unit does not keep two runs apart.
    append(out, textures.data(), textures.size());
    append(out, mesh.vertices + material.firstVertex, material.vertexCount);
    const size_t at = out.size();
    out.resize(at + size_t(material.indexCount) * sizeof(uint32_t));
    for (uint32_t i = 0; i < material.indexCount; ++i) {
        // Rebasing makes the signature independent of where the material sits in the vertex array:
        // with firstVertex 100, index 102 is stored as 2, as it would be for the same mesh placed
        // at 0.
        const uint32_t index = mesh.indices[material.firstIndex + i] - material.firstVertex;
        std::memcpy(out.data() + at + size_t(i) * sizeof(uint32_t), &index, sizeof(uint32_t));
    }
}

} // namespace

// Works in place on the caller's record, and the constructor calls it before anything is compiled.
// With two slots used, weights 0.6 and 0.2 sum to 0.8, are scaled by 1.25 and become 0.75 and
// 0.25.
void mvMeshItem_OGL::normalizeWeights(mvMeshData& mesh, int32_t maxWeights) {
    if (!mesh.skinWeights) return;
    const uint32_t used = uint32_t(std::clamp(maxWeights, 0, int32_t(MESH_WEIGHT_SLOTS)));
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        mvBoneWeight* slots = mesh.skinWeights + size_t(v) * MESH_WEIGHT_SLOTS;
        float sum = 0;
        for (uint32_t k = 0; k < used; ++k) sum += slots[k].weight;
        // A sum of 0 becomes the factor itself, which avoids the division and leaves the weights
        // at 0.
        const float f = sum > 0 ? 1 / sum : sum;
        for (uint32_t k = 0; k < used; ++k) slots[k].weight *= f;
        for (uint32_t k = used; k < MESH_WEIGHT_SLOTS; ++k) slots[k] = mvBoneWeight();
    }
}

// Must pick materials by the same test and pass the same arguments as the constructor's first
// pass; otherwise the constructor would ask for a shader whose description has not run yet.
void mvMeshItem_OGL::loadShaders(mvVideo_OGL& device, const mvMeshData& mesh) {
    const bool skinned = mesh.skinWeights != nullptr;
    for (uint32_t i = 0; i < mesh.materialCount; ++i) {
        const mvMeshMaterial& material = mesh.materials[i];
        if (materialFits(mesh, material))
            device.selectMaterialShader(material.material.flags, material.material.shader, skinned);
    }
}

mvMeshItem_OGL::mvMeshItem_OGL(mvModule* owner, mvVideo_OGL* device, mvMeshData* mesh)
    : mvVideoItem_OGL(owner, device, true) {
    normalizeWeights(*mesh, device->maxVertexWeights);
    const bool skinned = mesh->skinWeights != nullptr;

    // First pass: a shader per material, runs, textures.
    std::vector<Compiled> compiled;
    // Only counted in the loop, so a mesh with many bad materials still gives a single message.
    uint32_t skipped = 0;
    const mvShader_OGL* previousShader = nullptr;
    for (uint32_t i = 0; i < mesh->materialCount; ++i) {
        const mvMeshMaterial& material = mesh->materials[i];
        if (!materialFits(*mesh, material)) {
            ++skipped;
            continue;
        }
        mvShader_OGL* shader =
            device->selectMaterialShader(material.material.flags, material.material.shader, skinned);
        // Made for every material just to ask whether it can share a list. If it joins the run
        // before it, it is dropped unused at the end of the iteration.
        std::unique_ptr<mvMeshShader_OGL> candidate(createShader(material, *shader, skinned));
        // Only neighbours join, so drawing order is kept: plain materials with shaders A, A, B, A
        // give three runs. A skipped material leaves previousShader alone, so the materials on
        // either side of it can still join.
        const bool joins = !m_shaders.empty() && shader == previousShader && m_shaders.back()->canShareList() &&
                           candidate->canShareList();
        if (!joins) m_shaders.push_back(std::move(candidate));
        previousShader = shader;
        // The raw run pointer stays valid while m_shaders grows, as the vector moves the owning
        // pointers and not the shaders. Textures are taken for joining materials too, since each
        // entry compiles with its own.
        compiled.push_back({&material, shader, m_shaders.back().get(), !joins, takeTextures(material.material, *shader)});
    }
    if (skipped > 0)
        mvMain::errorMsg("Invalid mesh: " + std::to_string(skipped) + " of " + std::to_string(mesh->materialCount) +
                         " materials break its ranges and are not drawn");
    triangleCount = int32_t(mesh->indexCount / 3);

    // Second pass: run after run, each run's list opened and closed once.
    for (size_t first = 0; first < compiled.size();) {
        // The first entry always starts a run, as m_shaders is empty when it is placed. Start
        // flags true, false, true give the ranges 0 to 1 and 2 to 2. With no entries the loop does
        // not run and shaderCount() stays 0, on which makeMeshItem deletes the item.
        size_t end = first + 1;
        while (end < compiled.size() && !compiled[end].startsRun) ++end;
        compileRun(*mesh, std::span<const Compiled>(compiled).subspan(first, end - first));
        first = end;
    }
}

// Relies on the first pass having acquired the textures of the whole run, because the signature
// includes them and is built before any list is opened.
void mvMeshItem_OGL::compileRun(const mvMeshData& mesh, std::span<const Compiled> run) {
    mvMeshShader_OGL* target = run.front().run;
    mvShader_OGL* shader = run.front().shader;
    // A plain run draws the same whoever owns it: one list serves every equal run of the device.
    const bool shared = typeid(*target) == typeid(mvMeshShader_OGL);
    mvCompiledRun::Signature signature;
    if (shared) {
        // The signature of a run is that of its materials one after another, so runs match only
        // when they hold equal materials in the same order.
        for (const Compiled& entry : run) appendSignature(signature, mesh, *entry.material, entry.textures);
        if (std::shared_ptr<mvCompiledRun> earlier = mvCompiledRun::find(device, shader, signature))
            return target->useCompiledRun(shader, std::move(earlier));
    }
    target->startRun(shader);
    for (const Compiled& entry : run) target->compileMaterial(mesh, *entry.material, entry.textures);
    // The list has to be closed before it is registered, since the next equal run, even one of
    // this same mesh, may be given it at once.
    target->endList();
    if (shared)
        target->useCompiledRun(shader,
                               mvCompiledRun::add(device, shader, std::move(signature), target->displayList, target->bounds));
}

mvMeshItem_OGL::~mvMeshItem_OGL() {
    // The shaders go first, so that no list of this item is left referring to a texture when its
    // reference is given back.
    m_shaders.clear();
    mvVideo_OGL* video = liveDevice();
    if (!video) return;
    // A name used by several materials stands in textureNames once per acquire, so these releases
    // balance the acquires exactly.
    for (const std::string& name : textureNames) video->textureCache->release(name);
}

// The order of the tests decides between flags: skinning comes before everything, and a material
// both transparent and glowing is made transparent. MATERIAL_BUFFERED has an effect only together
// with MATERIAL_ALPHA. The caller owns the result.
mvMeshShader_OGL* mvMeshItem_OGL::createShader(const mvMeshMaterial& material, const mvShader_OGL& shader,
                                               bool skinned) const {
    if (skinned) return createSkinnedMeshShader(owner, device, material, shader);
    const uint32_t flags = material.material.flags;
    if (flags & MATERIAL_ALPHA) {
        if (device->vertexBuffers && (flags & MATERIAL_BUFFERED) && material.vertexCount <= mvMeshShaderAlphaBuffered_OGL::MAX_VERTICES)
            return new mvMeshShaderAlphaBuffered_OGL(owner, device, material);
        return new mvMeshShaderAlpha_OGL(owner, device, material);
    }
    if (flags & MATERIAL_GLOW) return new mvMeshShaderGlow_OGL(owner, device, material);
    return new mvMeshShader_OGL(owner, device, material);
}

mvMaterialTextures mvMeshItem_OGL::takeTextures(const mvMaterial& material, const mvShader_OGL& shader) {
    mvMaterialTextures textures{};
    for (uint32_t unit = 0; unit < textures.size(); ++unit) {
        // Bit n of shader.textures stands for unit n: a mask of 5 takes units 0 and 2. Units
        // passed over keep the 0 they were initialised with.
        if (!(shader.textures & (1u << unit)) || material.texture[unit].empty()) continue;
        textureNames.push_back(material.texture[unit]);
        textures[unit] = device->textureCache->acquire(material.texture[unit]);
    }
    return textures;
}

void mvMeshItem_OGL::render() {
    if (device->currentViewport && device->currentViewport->is2D) return;
    // Testing before decrementing lets the unsigned index stop at 0 without wrapping: three
    // shaders are visited as 2, 1, 0.
    for (size_t i = m_shaders.size(); i-- > 0;) {
        mvMeshShader_OGL* run = m_shaders[i].get();
        device->opaqueList.append(run, run->shader);
    }
    device->framePolygons += triangleCount;
}
