// Transparent mesh shaders, whole-material and buffered.
#define GL_GLEXT_PROTOTYPES
#include "items/mvMeshShaderAlpha_OGL.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

#include "render/mvVideo_OGL.h"

namespace {

// Spreads the sorting cost: a buffered shader sorts in one frame out of this many, unless the
// device forces a sort.
constexpr int32_t SORT_SLOTS = 8;
constexpr float ONE_THIRD = 0.33333334f;

int32_t g_sortSlot = 0;

// Byte offset into the bound buffer, as the pointer GL takes for it.
const void* bufferOffset(int32_t offset) {
    return reinterpret_cast<const void*>(static_cast<intptr_t>(offset));
}

} // namespace

// Hands out slots in turn, 0 to 7 and then 0 again, so shaders made one after another sort in
// different frames. Slots are not given back when a shader is destroyed.
int32_t takeSortSlot() {
    const int32_t slot = g_sortSlot;
    g_sortSlot = (g_sortSlot + 1) % SORT_SLOTS;
    return slot;
}

void sortFarToNear(std::vector<mvSortTriangle>& triangles) {
    // Stable, so triangles at equal distance keep their order from the previous sort instead of
    // swapping from one sort to the next.
    std::stable_sort(triangles.begin(), triangles.end(),
                     [](const mvSortTriangle& a, const mvSortTriangle& b) { return a.key > b.key; });
}

// ---- mvMeshShaderAlpha_OGL ----

void mvMeshShaderAlpha_OGL::render() {
    // Draws nothing yet: it queues the shader with the squared distance from the eye to its centre
    // in world space. Squared distances order the same as distances and need no root.
    const float key = device->eyePosition.distanceSquared(owner->matrix().transformPoint(center));
    device->alphaList.append({key, this});
}

void mvMeshShaderAlpha_OGL::renderTransparent() {
    // The qualified call reaches the base's drawing directly; a plain render() would run the
    // override above and queue the shader again.
    mvMeshShader_OGL::render();
}

// ---- mvMeshShaderAlphaBuffered_OGL ----

mvMeshShaderAlphaBuffered_OGL::mvMeshShaderAlphaBuffered_OGL(mvModule* owner, mvVideo_OGL* device,
                                                             const mvMeshMaterial& material)
    : mvMeshShaderAlpha_OGL(owner, device, material), sortSlot(takeSortSlot()) {
    // A second list beside displayList, which renderTransparent calls after the triangles. The
    // names are only reserved here; the lists and buffers are filled later.
    resetList = glGenLists(1);
    glGenBuffers(1, &vertexBuffer);
    glGenBuffers(1, &indexBuffer);
}

mvMeshShaderAlphaBuffered_OGL::~mvMeshShaderAlphaBuffered_OGL() {
    if (!liveDevice()) return;
    glDeleteBuffers(1, &indexBuffer);
    glDeleteBuffers(1, &vertexBuffer);
    glDeleteLists(resetList, 1);
}

// The list between this and endMaterialState holds state without the triangles, which are drawn
// from buffers because their order changes. GL allows one open list at a time, so it must be ended
// before beginResetState.
void mvMeshShaderAlphaBuffered_OGL::beginMaterialState() {
    glNewList(displayList, GL_COMPILE);
}

void mvMeshShaderAlphaBuffered_OGL::endMaterialState() {
    glEndList();
}

void mvMeshShaderAlphaBuffered_OGL::beginResetState() {
    glNewList(resetList, GL_COMPILE);
}

void mvMeshShaderAlphaBuffered_OGL::endResetState() {
    glEndList();
}

// Uploads the vertices once and for all, and the indices in mesh order as a start for
// sortTriangles to rewrite. The offsets and stride kept here are what renderTransparent later sets
// its array pointers with.
void mvMeshShaderAlphaBuffered_OGL::addGeometry(const mvMeshData& mesh, const mvMeshMaterial& material) {
    const uint32_t first = material.firstVertex, m = material.vertexCount;
    const mvVertex* vertices = mesh.vertices + first;
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    uvOffset = offsetof(mvVertex, u);
    colorOffset = offsetof(mvVertex, color);
    normalOffset = offsetof(mvVertex, normal);
    positionOffset = offsetof(mvVertex, position);
    if (wantsTangents()) {
        const std::vector<mvVector3> tangents = computeTangents(mesh, material);
        vertexStride = sizeof(mvVertex) + sizeof(mvVector3);
        // Each tangent directly follows its vertex in the record. This offset is never 0, so
        // renderTransparent can take a non-zero tangentOffset to mean that there are tangents.
        tangentOffset = sizeof(mvVertex);
        std::vector<uint8_t> records(size_t(m) * size_t(vertexStride));
        for (uint32_t i = 0; i < m; ++i) {
            uint8_t* record = records.data() + size_t(i) * size_t(vertexStride);
            std::memcpy(record, &vertices[i], sizeof(mvVertex));
            std::memcpy(record + tangentOffset, &tangents[i], sizeof(mvVector3));
        }
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(records.size()), records.data(), GL_STATIC_DRAW);
    } else {
        vertexStride = sizeof(mvVertex);
        tangentOffset = 0;
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(m) * sizeof(mvVertex)), vertices, GL_STATIC_DRAW);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Past this limit the casts to 16 bits below would cut indices off. createShader sends larger
    // materials to the whole-material class.
    if (m > MAX_VERTICES) return;

    // Whole triangles only: 8 indices give 2 triangles and the last two indices are left out.
    triangleCount = int32_t(material.indexCount / 3);
    triangles.resize(size_t(triangleCount));
    std::vector<uint16_t> indices(size_t(triangleCount) * 3);
    for (size_t t = 0; t < triangles.size(); ++t) {
        mvSortTriangle& triangle = triangles[t];
        triangle.key = 0;
        mvVector3 sum{0, 0, 0};
        for (size_t k = 0; k < 3; ++k) {
            const uint32_t index = mesh.indices[material.firstIndex + 3 * t + k];
            // The vertex buffer starts at the material's first vertex, so the index is rebased to
            // it (102 becomes 2 when first is 100), while the position below is read from the
            // whole mesh with the original index.
            triangle.index[k] = uint16_t(index - first);
            indices[3 * t + k] = triangle.index[k];
            sum += mesh.vertices[index].position;
        }
        // The mean of the three corners, in the mesh's own space, so it stays valid when the owner
        // moves.
        triangle.centroid = sum * ONE_THIRD;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)), indices.data(),
                 GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

bool mvMeshShaderAlphaBuffered_OGL::sortDue() const {
    // The second remainder brings a negative counter into 0 to 7 as well: 13 gives slot 5, and -3
    // gives -3, then 5.
    return device->forceSort || (device->frameCounter % SORT_SLOTS + SORT_SLOTS) % SORT_SLOTS == sortSlot;
}

void mvMeshShaderAlphaBuffered_OGL::sortTriangles() {
    // Taking the eye into the mesh's space costs one transform, where taking the centroids to the
    // world would cost one per triangle.
    const mvVector3 eye = owner->matrix().inverse().transformPoint(device->eyePosition);
    for (mvSortTriangle& triangle : triangles) triangle.key = triangle.centroid.distanceSquared(eye);
    sortFarToNear(triangles);
    // Maps whatever index buffer is bound, so the caller must have bound indexBuffer. If mapping
    // fails, the buffer keeps its earlier order and is drawn with that.
    auto* indices = static_cast<uint16_t*>(glMapBuffer(GL_ELEMENT_ARRAY_BUFFER, GL_WRITE_ONLY));
    if (!indices) return;
    for (const mvSortTriangle& triangle : triangles) {
        std::memcpy(indices, triangle.index, sizeof(triangle.index));
        indices += 3;
    }
    // GL does not draw from a buffer that is still mapped, so this has to come before the caller's
    // glDrawElements.
    glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
}

void mvMeshShaderAlphaBuffered_OGL::renderTransparent() {
    beginDraw();
    glCallList(displayList);

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // Each pointer call below records the buffer bound at that moment, which is why the array
    // buffer can be unbound again before the draw.
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glTexCoordPointer(2, GL_FLOAT, vertexStride, bufferOffset(uvOffset));
    glColorPointer(4, GL_UNSIGNED_BYTE, vertexStride, bufferOffset(colorOffset));
    glNormalPointer(GL_FLOAT, vertexStride, bufferOffset(normalOffset));
    glVertexPointer(3, GL_FLOAT, vertexStride, bufferOffset(positionOffset));
    if (tangentOffset) {
        // Tangents travel as the three-component texture coordinates of unit 1.
        glClientActiveTexture(GL_TEXTURE1);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(3, GL_FLOAT, vertexStride, bufferOffset(tangentOffset));
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Bound for both steps that follow: sortTriangles maps it, and glDrawElements reads its last
    // argument as an offset into it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);

    if (triangleCount > 0) {
        // Sorting comes right before the draw, so a new order shows in the same frame.
        if (sortDue()) sortTriangles();
        glDrawElements(GL_TRIANGLES, triangleCount * 3, GL_UNSIGNED_SHORT, bufferOffset(0));
    }

    // Left bound, it would turn the index pointers of later draws from client memory into buffer
    // offsets.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (tangentOffset) {
        glClientActiveTexture(GL_TEXTURE1);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    // Unit 0 is handled last so that it is the active client unit again for whatever draws next.
    glClientActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);

    glCallList(resetList);
    glPopMatrix();
}
