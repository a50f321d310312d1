// Mesh shaders: each draws one material of a mesh, or a run of consecutive materials that share a
// shader, with that shader. The plain class compiles the state and geometry of its whole run into
// one display list and at every draw only multiplies the owner's matrix, binds its shader and calls
// the list. Mesh shaders belong to their mesh item (they are not in the owner's items); the owner
// gives the world matrix.
//
// The compile protocol, driven by the mesh item for every material in order:
//   a new run: endList on the previous run's shader; startRun (shader, then beginList)
//   compileMaterial: beginMaterialState, the material's GL state, bounds and center grow,
//                    endMaterialState, addGeometry, beginResetState, the reset state,
//                    endResetState
//   after the last material: endList on the last run's shader.
// Subclasses rely on it: the material state comes between beginMaterialState and
// endMaterialState, the reset between beginResetState and endResetState, and shader, bounds and
// center are up to date when addGeometry runs.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/mvVector3.h"
#include "render/mvRenderRecords.h"
#include "render/mvVideoItem_OGL.h"
#include "script/mvWeak.h"

class mvCompiledRun;

// GL texture names of units 0 to 3 for one material (0: the unit has no texture).
using mvMaterialTextures = std::array<uint32_t, 4>;

class mvMeshShader_OGL : public mvVideoItem_OGL {
public:
    // Not linked into the owner's items; generates the display list.
    mvMeshShader_OGL(mvModule* owner, mvVideo_OGL* device, const mvMeshMaterial& material);
    // Deletes the display list (while the device, and so the GL context, is there).
    ~mvMeshShader_OGL() override;
    const char* className() const override { return "mvMeshShader_OGL"; }

    // Push, multiply by the owner's matrix, bind shader for the owner, call the list, pop. The
    // shader stays bound.
    void render() override;
    const mvShader_OGL* drawShader() const override { return shader; }

    virtual void beginList();
    virtual void beginMaterialState() {}
    virtual void endMaterialState() {}
    // The material's triangles from client arrays at stride 36, tangents on unit 1 when the
    // shader asks for them, indices rebased to the first vertex (16-bit up to 65535 vertices).
    virtual void addGeometry(const mvMeshData& mesh, const mvMeshMaterial& material);
    virtual void beginResetState() {}
    virtual void endResetState() {}
    virtual void endList();
    // Whether the next material with the same shader may join this object.
    virtual bool canShareList() const { return true; }

    // Protocol steps of the mesh item: a run starts with its shader, then every material of it
    // is compiled in.
    void startRun(mvShader_OGL* runShader);
    void compileMaterial(const mvMeshData& mesh, const mvMeshMaterial& material, const mvMaterialTextures& textures);

    // Draws run, the list of an equal run compiled before, in place of a list of its own: the
    // shader and the bounds become the run's. The shader's own list, unless it is run's, goes.
    void useCompiledRun(mvShader_OGL* runShader, std::shared_ptr<mvCompiledRun> run);

    // One unit tangent per vertex of the material (zero where the texture coordinates give none).
    static std::vector<mvVector3> computeTangents(const mvMeshData& mesh, const mvMeshMaterial& material);
    // The material's GL state (alpha test, material colours, current colour, textures) and its
    // reset, as compiled around the geometry.
    static void issueMaterialState(const mvMeshMaterial& material, const mvMaterialTextures& textures);
    static void issueResetState(const mvMeshMaterial& material, const mvMaterialTextures& textures);

    mvShader_OGL* shader = nullptr;
    mvBoundingBox bounds; // of every material compiled in, owner space; empty at first
    mvVector3 center{0, 0, 0};
    uint32_t displayList = 0;

protected:
    // Whether the shader asks for per-vertex tangents.
    bool wantsTangents() const;
    // Push, multiply by the owner's matrix, bind the shader for the owner.
    void beginDraw() const;

private:
    // The shared list drawn, which owns displayList; null while the shader owns its own.
    std::shared_ptr<mvCompiledRun> m_compiledRun;
};
