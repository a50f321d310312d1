// Transparent mesh shaders. mvMeshShaderAlpha_OGL queues the whole material in the device's alpha
// list, keyed by the squared distance from the eye to its centre, and draws its display list from
// the sorted alpha pass. mvMeshShaderAlphaBuffered_OGL keeps the material in a vertex buffer and a
// 16-bit index buffer and re-sorts its own triangles back to front: when the device forces a
// re-sort, else once every 8 frames in its sort slot.
#pragma once

#include <cstdint>
#include <vector>

#include "items/mvMeshShader_OGL.h"

// A transparent triangle: sort key (squared distance from the eye), indices rebased to the
// material's first vertex and centroid in the owner's space.
struct mvSortTriangle {
    float key;
    uint16_t index[3];
    mvVector3 centroid;
};

// The process-wide rotating re-sort slot, 0 to 7: returns the current value and advances it, so
// consecutive sorted transparent shaders re-sort in different frames.
int32_t takeSortSlot();

// Sorts far to near (descending key); equal keys keep their order.
void sortFarToNear(std::vector<mvSortTriangle>& triangles);

class mvMeshShaderAlpha_OGL : public mvMeshShader_OGL {
public:
    using mvMeshShader_OGL::mvMeshShader_OGL;
    const char* className() const override { return "mvMeshShaderAlpha_OGL"; }

    // Queues in the alpha list (a full list leaves the material undrawn for this pass).
    void render() override;
    // Draws as the plain class's render does.
    void renderTransparent() override;
    bool canShareList() const override { return false; }
};

class mvMeshShaderAlphaBuffered_OGL : public mvMeshShaderAlpha_OGL {
public:
    // The most vertices a material may have: its indices are 16-bit.
    static constexpr uint32_t MAX_VERTICES = 65535;

    // Takes a sort slot, then a reset list and two buffer names.
    mvMeshShaderAlphaBuffered_OGL(mvModule* owner, mvVideo_OGL* device, const mvMeshMaterial& material);
    ~mvMeshShaderAlphaBuffered_OGL() override;
    const char* className() const override { return "mvMeshShaderAlphaBuffered_OGL"; }

    // The material state goes to displayList, the reset to resetList; the geometry to buffers.
    void beginList() override {}
    void beginMaterialState() override;
    void endMaterialState() override;
    // Uploads the vertices (36 bytes, or 48 with tangents) and the indices in mesh order. A
    // material of more than 65535 vertices keeps no triangles (the mesh item gives such
    // materials the whole-material class).
    void addGeometry(const mvMeshData& mesh, const mvMeshMaterial& material) override;
    void beginResetState() override;
    void endResetState() override;
    void endList() override {}

    // Material state, buffers, re-sort when due, draw, reset.
    void renderTransparent() override;

    // Whether the triangles are re-sorted in this pass.
    bool sortDue() const;

    uint32_t resetList = 0;
    uint32_t vertexBuffer = 0;
    uint32_t indexBuffer = 0;
    int32_t vertexStride = 0;
    int32_t uvOffset = 0;
    int32_t colorOffset = 0;
    int32_t normalOffset = 0;
    int32_t positionOffset = 0;
    int32_t tangentOffset = 0; // 0: no tangents
    int32_t triangleCount = 0;
    std::vector<mvSortTriangle> triangles;
    int32_t sortSlot;

private:
    // Keys from the eye brought into the owner's space, far to near, written to the index
    // buffer through a write-only mapping; a buffer that cannot be mapped keeps its order.
    void sortTriangles();
};
