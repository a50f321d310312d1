// Software-skinned mesh shaders, opaque and transparent.
#define GL_GLEXT_PROTOTYPES
#include "items/mvMeshShaderSWSkin_OGL.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

#include "items/mvMeshShaderAlpha_OGL.h"
#include "render/mvShaders_OGL.h"
#include "render/mvVideo_OGL.h"
#include "scene/mvSkeleton.h"

namespace {

// Blends skinned vertices on the processor at every draw and hands them to GL, with a variant that
// also sorts transparent triangles. addGeometry splits a material in two: texture coordinates and
// colours that stay fixed, and positions and normals that render overwrites from the kept rest
// pose. Each array lives either in a buffer object or in a client vector, chosen once in the
// constructor, and both cases share one path through render. In the alpha class render only queues
// the object; renderTransparent re-sorts when due, rewrites the indices and then runs the base
// render.
constexpr uint32_t MAX_SHORT_INDEXED_VERTICES = 65535;
constexpr int32_t SORT_SLOTS = 8;
constexpr float ONE_THIRD = 0.33333334f;

// Where GL reads an array: a byte offset into the bound buffer, or into client memory (none for
// a material without vertices, which draws nothing).
const void* arrayPointer(bool buffered, const std::vector<uint8_t>& client, int32_t offset) {
    if (buffered) return reinterpret_cast<const void*>(static_cast<intptr_t>(offset));
    return client.empty() ? nullptr : client.data() + offset;
}

// p * M with the translation, no division: skin matrices are affine.
mvVector3 transformAffine(const mvMatrix& m, const mvVector3& p) {
    return {p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12], p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
            p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]};
}

// Sums, for each vertex, the transformed rest position times the slot weight: two bones that move
// x to 4 and 8 with weights 0.75 and 0.25 give 3 + 2 = 5. The weights are used as given, without
// rescaling. weights needs MESH_WEIGHT_SLOTS entries per vertex, and out needs room for as many
// records as rest has.
template <class Record>
void blend(const mvSkeleton& skeleton, std::span<const Record> rest, std::span<const mvBoneWeight> weights,
           int32_t maxWeights, Record* out) {
    constexpr bool TANGENTS = std::is_same_v<Record, mvSkinRestTangent>;
    const size_t slots = size_t(std::clamp(maxWeights, 0, int32_t(MESH_WEIGHT_SLOTS)));
    for (size_t i = 0; i < rest.size(); ++i) {
        const Record& source = rest[i];
        // The sum is built in a local and stored once, because out may be write-only mapped memory
        // that must not be read back.
        Record result{};
        for (size_t j = 0; j < slots; ++j) {
            const mvBoneWeight& slot = weights[MESH_WEIGHT_SLOTS * i + j];
            if (slot.weight == 0) continue;
            const mvMatrix* m = skeleton.skinMatrix(slot.bone);
            if (!m) continue;  // a bone the skeleton does not have moves nothing
            result.position += transformAffine(*m, source.position) * slot.weight;
            result.normal += m->transformDirection(source.normal) * slot.weight;
            if constexpr (TANGENTS) result.tangent += m->transformDirection(source.tangent) * slot.weight;
        }
        // Blending directions that differ shortens them, so the length is restored after the sum.
        result.normal = result.normal.normalized();
        if constexpr (TANGENTS) result.tangent = result.tangent.normalized();
        out[i] = result;
    }
}

template <class T>
std::vector<uint8_t> bytesOf(const std::vector<T>& records) {
    std::vector<uint8_t> bytes(records.size() * sizeof(T));
    // An empty vector may give null from data(), which memcpy does not accept even for zero bytes.
    if (!bytes.empty()) std::memcpy(bytes.data(), records.data(), bytes.size());
    return bytes;
}

}  // namespace

// ---- mvMeshShaderSWSkin_OGL ----

mvMeshShaderSWSkin_OGL::mvMeshShaderSWSkin_OGL(mvModule* owner, mvVideo_OGL* device, const mvMeshMaterial& material)
    : mvMeshShader_OGL(owner, device, material), m_buffered(device->vertexBuffers != 0) {
    resetList = glGenLists(1);
    if (m_buffered) {
        glGenBuffers(1, &staticBuffer);
        glGenBuffers(1, &dynamicBuffer);
        glGenBuffers(1, &indexBuffer);
    }
}

mvMeshShaderSWSkin_OGL::~mvMeshShaderSWSkin_OGL() {
    if (!liveDevice()) return;
    if (m_buffered) {
        glDeleteBuffers(1, &indexBuffer);
        glDeleteBuffers(1, &dynamicBuffer);
        glDeleteBuffers(1, &staticBuffer);
    }
    glDeleteLists(resetList, 1);
}

// Only state goes into the two lists; the vertices change from draw to draw and would be frozen if
// they were compiled here.
void mvMeshShaderSWSkin_OGL::beginMaterialState() { glNewList(displayList, GL_COMPILE); }
void mvMeshShaderSWSkin_OGL::endMaterialState() { glEndList(); }
void mvMeshShaderSWSkin_OGL::beginResetState() { glNewList(resetList, GL_COMPILE); }
void mvMeshShaderSWSkin_OGL::endResetState() { glEndList(); }

void mvMeshShaderSWSkin_OGL::uploadVertexBuffers(const mvMeshData& mesh, const mvMeshMaterial& material) {
    const uint32_t first = material.firstVertex;
    vertexCount = int32_t(material.vertexCount);
    const size_t n = material.vertexCount;
    // Each static record is 12 bytes: u at 0, v at 4 and the colour at 8, so vertex 2 fills bytes
    // 24 to 35. staticStride, uvOffset and colorOffset below describe the same layout and must
    // change with it.
    std::vector<uint8_t> statics(n * 12);
    for (size_t i = 0; i < n; ++i) {
        const mvVertex& vertex = mesh.vertices[first + i];
        std::memcpy(&statics[12 * i], &vertex.u, 4);
        std::memcpy(&statics[12 * i + 4], &vertex.v, 4);
        std::memcpy(&statics[12 * i + 8], &vertex.color, 4);
    }
    // The slots are copied from the material's first vertex on, so they are numbered from 0 like
    // the rest vertices.
    vertexWeights.assign(n * MESH_WEIGHT_SLOTS, mvBoneWeight{});
    if (mesh.skinWeights)
        std::copy_n(mesh.skinWeights + size_t(first) * MESH_WEIGHT_SLOTS, vertexWeights.size(), vertexWeights.begin());
    staticStride = 12;
    uvOffset = 0;
    colorOffset = 8;
    normalOffset = 12;
    positionOffset = 0;
    std::vector<uint8_t> dynamics;
    if (wantsTangents()) {
        const std::vector<mvVector3> tangents = computeTangents(mesh, material);
        restVerticesTangent.resize(n);
        for (size_t i = 0; i < n; ++i)
            restVerticesTangent[i] = {mesh.vertices[first + i].position, mesh.vertices[first + i].normal, tangents[i]};
        // Three vectors of 12 bytes make 36, with the tangent at 24. These numbers have to match
        // mvSkinRestTangent, since skin writes that struct straight into the memory GL reads.
        dynamicStride = 36;
        tangentOffset = 24;
        dynamics = bytesOf(restVerticesTangent);
    } else {
        restVertices.resize(n);
        for (size_t i = 0; i < n; ++i) restVertices[i] = {mesh.vertices[first + i].position, mesh.vertices[first + i].normal};
        dynamicStride = 24;
        tangentOffset = 0;
        dynamics = bytesOf(restVertices);
    }
    if (!m_buffered) {
        m_staticData = std::move(statics);
        m_dynamicData = std::move(dynamics);
        return;
    }
    glBindBuffer(GL_ARRAY_BUFFER, staticBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(statics.size()), statics.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, dynamicBuffer);
    // The rest pose is the first content and also fixes the buffer's size, which the later mapping
    // in render relies on.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(dynamics.size()), dynamics.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void mvMeshShaderSWSkin_OGL::storeIndices(std::span<const uint32_t> indices, bool stream) {
    indexCount = int32_t(indices.size());
    // 65535 vertices give a highest rebased index of 65534, which still fits 16 bits. vertexCount
    // must already be set, so uploadVertexBuffers has to run before this.
    wideIndices = uint32_t(vertexCount) > MAX_SHORT_INDEXED_VERTICES;
    std::vector<uint8_t> bytes(indices.size() * (wideIndices ? 4 : 2));
    for (size_t i = 0; i < indices.size(); ++i) {
        if (wideIndices) {
            std::memcpy(&bytes[4 * i], &indices[i], 4);
        } else {
            const uint16_t index = uint16_t(indices[i]);
            std::memcpy(&bytes[2 * i], &index, 2);
        }
    }
    if (!m_buffered) {
        m_indexData = std::move(bytes);
        return;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(bytes.size()), bytes.data(), stream ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    // With an index buffer left bound, GL would take a later client index pointer as an offset
    // into it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Overwrites the existing store in place, with the width and count that storeIndices chose, so it
// neither grows the store nor changes indexCount; extra indices are dropped. If mapping fails,
// target is null and the last order stays.
void mvMeshShaderSWSkin_OGL::rewriteIndices(std::span<const uint32_t> indices) {
    uint8_t* target = m_indexData.data();
    if (m_buffered) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        target = static_cast<uint8_t*>(glMapBuffer(GL_ELEMENT_ARRAY_BUFFER, GL_WRITE_ONLY));
    }
    if (target) {
        for (size_t i = 0; i < indices.size() && i < size_t(indexCount); ++i) {
            if (wideIndices) {
                std::memcpy(target + 4 * i, &indices[i], 4);
            } else {
                const uint16_t index = uint16_t(indices[i]);
                std::memcpy(target + 2 * i, &index, 2);
            }
        }
        if (m_buffered) glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
    }
    if (m_buffered) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void mvMeshShaderSWSkin_OGL::addGeometry(const mvMeshData& mesh, const mvMeshMaterial& material) {
    uploadVertexBuffers(mesh, material);
    std::vector<uint32_t> indices(material.indexCount);
    for (uint32_t i = 0; i < material.indexCount; ++i) indices[i] = mesh.indices[material.firstIndex + i] - material.firstVertex;
    storeIndices(indices, false);
}

void mvMeshShaderSWSkin_OGL::skinVertices(const mvSkeleton& skeleton, std::span<const mvSkinRest> rest,
                                          std::span<const mvBoneWeight> weights, int32_t maxWeights, mvSkinRest* out) {
    blend(skeleton, rest, weights, maxWeights, out);
}

void mvMeshShaderSWSkin_OGL::skinVertices(const mvSkeleton& skeleton, std::span<const mvSkinRestTangent> rest,
                                          std::span<const mvBoneWeight> weights, int32_t maxWeights,
                                          mvSkinRestTangent* out) {
    blend(skeleton, rest, weights, maxWeights, out);
}

void mvMeshShaderSWSkin_OGL::skin(void* out) const {
    const mvSkeleton* skeleton = owner->getSkeleton();
    // An unbuffered material without vertices may pass null here, since its vector is empty.
    if (!skeleton || !out) return;
    // tangentOffset doubles as the flag for the record type, as a tangent never sits at offset 0.
    if (tangentOffset)
        skinVertices(*skeleton, restVerticesTangent, vertexWeights, device->maxVertexWeights,
                     static_cast<mvSkinRestTangent*>(out));
    else
        skinVertices(*skeleton, restVertices, vertexWeights, device->maxVertexWeights, static_cast<mvSkinRest*>(out));
}

void mvMeshShaderSWSkin_OGL::render() {
    device->shaderCache->bind(shader, owner);
    glCallList(displayList);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);

    // Each pointer call remembers the array buffer bound at that moment, so the static buffer has
    // to be bound for the next two calls and the dynamic one before the normal and vertex
    // pointers.
    if (m_buffered) glBindBuffer(GL_ARRAY_BUFFER, staticBuffer);
    glTexCoordPointer(2, GL_FLOAT, staticStride, arrayPointer(m_buffered, m_staticData, uvOffset));
    glColorPointer(4, GL_UNSIGNED_BYTE, staticStride, arrayPointer(m_buffered, m_staticData, colorOffset));

    // No skeleton: the dynamic vertices keep what they last held (the rest pose at first).
    if (owner->getSkeleton()) {
        if (m_buffered) {
            glBindBuffer(GL_ARRAY_BUFFER, dynamicBuffer);
            if (void* mapped = glMapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY)) {
                skin(mapped);
                glUnmapBuffer(GL_ARRAY_BUFFER);
            }
        } else {
            skin(m_dynamicData.data());
        }
    }
    // Bound again here because the branch above is skipped when there is no skeleton.
    if (m_buffered) glBindBuffer(GL_ARRAY_BUFFER, dynamicBuffer);
    glNormalPointer(GL_FLOAT, dynamicStride, arrayPointer(m_buffered, m_dynamicData, normalOffset));
    glVertexPointer(3, GL_FLOAT, dynamicStride, arrayPointer(m_buffered, m_dynamicData, positionOffset));
    if (tangentOffset) {
        glClientActiveTexture(GL_TEXTURE1);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(3, GL_FLOAT, dynamicStride, arrayPointer(m_buffered, m_dynamicData, tangentOffset));
    }
    if (m_buffered) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    }
    if (indexCount > 0)
        glDrawElements(GL_TRIANGLES, indexCount, wideIndices ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                       arrayPointer(m_buffered, m_indexData, 0));
    if (m_buffered) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (tangentOffset) {
        glClientActiveTexture(GL_TEXTURE1);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glClientActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glCallList(resetList);
}

// ---- mvMeshShaderSWSkinAlpha_OGL ----

mvMeshShaderSWSkinAlpha_OGL::mvMeshShaderSWSkinAlpha_OGL(mvModule* owner, mvVideo_OGL* device,
                                                         const mvMeshMaterial& material)
    : mvMeshShaderSWSkin_OGL(owner, device, material), sortSlot(takeSortSlot()) {}

// The base call comes first because it sets vertexCount, which storeIndices needs to choose the
// index width. The indices are then stored again from whole triangles: an indexCount of 10 gives 3
// triangles and 9 indices.
void mvMeshShaderSWSkinAlpha_OGL::addGeometry(const mvMeshData& mesh, const mvMeshMaterial& material) {
    mvMeshShaderSWSkin_OGL::addGeometry(mesh, material);
    triangles.resize(material.indexCount / 3);
    std::vector<uint32_t> indices(triangles.size() * 3);
    for (size_t t = 0; t < triangles.size(); ++t) {
        Triangle& triangle = triangles[t];
        triangle.key = 0;
        mvVector3 sum{0, 0, 0};
        for (size_t k = 0; k < 3; ++k) {
            const uint32_t index = mesh.indices[material.firstIndex + 3 * t + k];
            triangle.index[k] = index - material.firstVertex;
            indices[3 * t + k] = triangle.index[k];
            sum += mesh.vertices[index].position;
        }
        // Corners with x 0, 3 and 6 sum to 9 and give a centroid x of 3.
        triangle.centroid = sum * ONE_THIRD;
    }
    // Sorting rewrites the indices: a stream buffer.
    storeIndices(indices, true);
}

void mvMeshShaderSWSkinAlpha_OGL::render() {
    const float key = device->eyePosition.distanceSquared(owner->matrix().transformPoint(center));
    device->alphaList.append({key, this});
}

bool mvMeshShaderSWSkinAlpha_OGL::sortDue() const {
    // The second remainder keeps negative counters within 0 to 7: a counter of 13 gives 5, and -3
    // gives -3 + 8 = 5 as well.
    return device->forceSort || (device->frameCounter % SORT_SLOTS + SORT_SLOTS) % SORT_SLOTS == sortSlot;
}

void mvMeshShaderSWSkinAlpha_OGL::sortTriangles() {
    // The eye in the owner's own frame, where the rest centroids are.
    const mvVector3 eye = owner->matrix().inverse().transformPoint(device->eyePosition);
    // The centroids come from the rest pose and are not skinned, so the order follows the eye and
    // the owner's matrix, not the bones. Moving the eye once spares a transform per triangle.
    for (Triangle& triangle : triangles) triangle.key = triangle.centroid.distanceSquared(eye);
    // The triangles stay sorted in place between passes, so those with equal keys keep the order
    // of the last sort and do not swap.
    std::stable_sort(triangles.begin(), triangles.end(), [](const Triangle& a, const Triangle& b) { return a.key > b.key; });
    std::vector<uint32_t> indices;
    indices.reserve(triangles.size() * 3);
    for (const Triangle& triangle : triangles) indices.insert(indices.end(), std::begin(triangle.index), std::end(triangle.index));
    rewriteIndices(indices);
}

void mvMeshShaderSWSkinAlpha_OGL::renderTransparent() {
    // Sorting has to come before the draw, which reads the index store.
    if (!triangles.empty() && sortDue()) sortTriangles();
    // The qualified call runs the base draw; a plain render() would queue the object in the alpha
    // list again.
    mvMeshShaderSWSkin_OGL::render();
}
