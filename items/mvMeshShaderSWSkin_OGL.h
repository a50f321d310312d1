// Software skinning: mesh shaders of one skinned material whose shader takes no vertex weights.
// At every draw the processor blends each vertex from the skin matrices of the owner's skeleton
// into a stream vertex buffer (client memory on a driver without buffer objects), which GL then
// draws without a model matrix: skin matrices already place vertices in the world.
// mvMeshShaderSWSkinAlpha_OGL draws a transparent material from the sorted alpha pass and
// re-sorts its triangles back to front in its frame slot.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "items/mvMeshShader_OGL.h"

class mvSkeleton;

// A rest-pose vertex as the dynamic buffer holds it: position and normal, with tangents also
// the tangent.
struct mvSkinRest {
    mvVector3 position;
    mvVector3 normal;
};
struct mvSkinRestTangent {
    mvVector3 position;
    mvVector3 normal;
    mvVector3 tangent;
};

class mvMeshShaderSWSkin_OGL : public mvMeshShader_OGL {
public:
    mvMeshShaderSWSkin_OGL(mvModule* owner, mvVideo_OGL* device, const mvMeshMaterial& material);
    ~mvMeshShaderSWSkin_OGL() override;
    const char* className() const override { return "mvMeshShaderSWSkin_OGL"; }

    void beginList() override {}
    void beginMaterialState() override;
    void endMaterialState() override;
    // The static (u, v, colour) and dynamic (rest pose) buffers, the weights and the indices
    // (16-bit up to 65535 vertices, else 32-bit).
    void addGeometry(const mvMeshData& mesh, const mvMeshMaterial& material) override;
    void beginResetState() override;
    void endResetState() override;
    void endList() override {}
    bool canShareList() const override { return false; }

    // Skins (when the owner has a skeleton) and draws.
    void render() override;

    // Blends the rest vertices by the skin matrices: per vertex at most maxWeights slots, slots
    // of weight 0 and bones outside the skeleton skipped, normals (and tangents) normalised.
    static void skinVertices(const mvSkeleton& skeleton, std::span<const mvSkinRest> rest,
                             std::span<const mvBoneWeight> weights, int32_t maxWeights, mvSkinRest* out);
    static void skinVertices(const mvSkeleton& skeleton, std::span<const mvSkinRestTangent> rest,
                             std::span<const mvBoneWeight> weights, int32_t maxWeights, mvSkinRestTangent* out);

    uint32_t resetList = 0;
    uint32_t staticBuffer = 0;
    uint32_t dynamicBuffer = 0;
    uint32_t indexBuffer = 0;
    int32_t staticStride = 12;
    int32_t dynamicStride = 24;
    int32_t uvOffset = 0;
    int32_t colorOffset = 8;
    int32_t normalOffset = 12;
    int32_t positionOffset = 0;
    int32_t tangentOffset = 0;  // 0: no tangents
    int32_t indexCount = 0;
    int32_t vertexCount = 0;
    bool wideIndices = false;   // 32-bit indices (more than 65535 vertices)
    std::vector<mvSkinRest> restVertices;
    std::vector<mvSkinRestTangent> restVerticesTangent;
    std::vector<mvBoneWeight> vertexWeights;

protected:
    // Whether the buffers live on the card (the device has buffer objects).
    bool buffered() const { return m_buffered; }
    // Stores the indices, rebased to the first vertex, in the index buffer or client memory.
    void storeIndices(std::span<const uint32_t> indices, bool stream);
    // Writes the indices again (sorted), through a write-only mapping or into client memory.
    void rewriteIndices(std::span<const uint32_t> indices);

private:
    void uploadVertexBuffers(const mvMeshData& mesh, const mvMeshMaterial& material);
    void skin(void* out) const;

    bool m_buffered;
    // Client memory for a driver without buffer objects.
    std::vector<uint8_t> m_staticData;
    std::vector<uint8_t> m_dynamicData;
    std::vector<uint8_t> m_indexData;
};

class mvMeshShaderSWSkinAlpha_OGL : public mvMeshShaderSWSkin_OGL {
public:
    // A transparent triangle: sort key, indices rebased to the first vertex, rest centroid.
    struct Triangle {
        float key;
        uint32_t index[3];
        mvVector3 centroid;
    };

    // Takes its sort slot from the counter it shares with the buffered transparent shader.
    mvMeshShaderSWSkinAlpha_OGL(mvModule* owner, mvVideo_OGL* device, const mvMeshMaterial& material);
    const char* className() const override { return "mvMeshShaderSWSkinAlpha_OGL"; }

    void addGeometry(const mvMeshData& mesh, const mvMeshMaterial& material) override;
    // Queues in the alpha list, keyed by the eye distance of the centre.
    void render() override;
    // Re-sorts when forced or in its slot, then skins and draws.
    void renderTransparent() override;
    bool sortDue() const;

    std::vector<Triangle> triangles;
    int32_t sortSlot;

private:
    void sortTriangles();
};
