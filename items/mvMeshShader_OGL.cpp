// The plain mesh shader: compile protocol, material state, geometry and tangents.
#define GL_GLEXT_PROTOTYPES
#include "items/mvMeshShader_OGL.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "items/mvCompiledRun.h"
#include "render/mvShader_OGL.h"
#include "render/mvShaders_OGL.h"
#include "render/mvVideo_OGL.h"

namespace {

// Compiles the fixed-function state and triangles of a run of mesh materials into one OpenGL
// display list, then draws by calling that list under the owner's matrix. startRun opens the list,
// compileMaterial records state, geometry and reset for each material, and endList closes it. The
// bounds grow across the whole run. A shader either owns its list or holds a shared compiled run
// that does, and deletion depends on which. The reset undoes what the state step enabled, so the
// two must change together.
constexpr uint32_t MAX_SHORT_INDEXED_VERTICES = 65535;
// The fixed pipeline refuses specular exponents outside 0..128.
constexpr float MAX_SHININESS = 128;

// Maps bytes to 0..1, so 255 gives 1.0 and 51 gives 0.2.
std::array<float, 4> colorOf(const mvColor& color) {
    return {color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f};
}

// Mesh indices I..I+n-1 minus the first vertex, in the index type T.
template <class T>
std::vector<T> rebasedIndices(const mvMeshData& mesh, const mvMeshMaterial& material) {
    // The subtraction comes before the narrowing to T: with firstVertex 70000, index 70002 becomes
    // 2 and fits 16 bits. An index below firstVertex would wrap around.
    std::vector<T> indices(material.indexCount);
    for (uint32_t i = 0; i < material.indexCount; ++i)
        indices[i] = T(mesh.indices[material.firstIndex + i] - material.firstVertex);
    return indices;
}

} // namespace

mvMeshShader_OGL::mvMeshShader_OGL(mvModule* owner, mvVideo_OGL* device, const mvMeshMaterial&)
    : mvVideoItem_OGL(owner, device, false) {
    bounds.setEmpty();
    displayList = glGenLists(1);
}

mvMeshShader_OGL::~mvMeshShader_OGL() {
    // With a shared run the list belongs to the run, and other shaders may still call it.
    if (!m_compiledRun && liveDevice()) glDeleteLists(displayList, 1);
}

void mvMeshShader_OGL::useCompiledRun(mvShader_OGL* runShader, std::shared_ptr<mvCompiledRun> run) {
    // The inequality covers a run built from this shader's own list, which must survive the
    // handover. Once a run is held, displayList is not ours to delete.
    if (!m_compiledRun && displayList != run->displayList && liveDevice()) glDeleteLists(displayList, 1);
    shader = runShader;
    displayList = run->displayList;
    bounds = run->bounds;
    center = bounds.center();
    // Moved last, because the lines above still read through run. The assignment also drops a run
    // held earlier.
    m_compiledRun = std::move(run);
}

bool mvMeshShader_OGL::wantsTangents() const {
    return shader && (shader->attributes & mvShader_OGL::ATTRIBUTE_TANGENT);
}

// Leaves the matrix pushed, so each caller must end with glPopMatrix.
void mvMeshShader_OGL::beginDraw() const {
    glPushMatrix();
    glMultMatrixf(owner->matrix().m);
    device->shaderCache->bind(shader, owner);
}

void mvMeshShader_OGL::render() {
    beginDraw();
    glCallList(displayList);
    glPopMatrix();
}

void mvMeshShader_OGL::beginList() {
    glNewList(displayList, GL_COMPILE);
}

void mvMeshShader_OGL::endList() {
    glEndList();
}

// The shader is set before the virtual beginList, so an override can already read it.
void mvMeshShader_OGL::startRun(mvShader_OGL* runShader) {
    shader = runShader;
    beginList();
}

void mvMeshShader_OGL::compileMaterial(const mvMeshData& mesh, const mvMeshMaterial& material,
                                       const mvMaterialTextures& textures) {
    beginMaterialState();
    issueMaterialState(material, textures);
    // Every vertex in the material's range counts, whether or not an index uses it.
    for (uint32_t i = 0; i < material.vertexCount; ++i) bounds.addPoint(mesh.vertices[material.firstVertex + i].position);
    center = bounds.center();
    endMaterialState();
    // A material without triangles draws nothing; its vertex array may be absent.
    if (material.indexCount > 0) addGeometry(mesh, material);
    beginResetState();
    issueResetState(material, textures);
    endResetState();
}

void mvMeshShader_OGL::issueMaterialState(const mvMeshMaterial& material, const mvMaterialTextures& textures) {
    const mvMaterial& m = material.material;
    // Alpha-tested materials show both faces. The reset turns culling back on, so culling enabled
    // is the state assumed between materials.
    if (m.flags & MATERIAL_ALPHA_TEST) {
        glEnable(GL_ALPHA_TEST);
        glDisable(GL_CULL_FACE);
    }
    // The array from colorOf lives until the end of the statement, long enough because OpenGL
    // copies the values during the call.
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, colorOf(m.ambient).data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, colorOf(m.diffuse).data());
    // Emission is stored in eighths: 32 is full intensity.
    const float emission[4] = {m.emission.r * 8 / 255.0f, m.emission.g * 8 / 255.0f, m.emission.b * 8 / 255.0f,
                               m.emission.a / 255.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
    if (m.flags & MATERIAL_SPECULAR) {
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(material.shininess, 0.0f, MAX_SHININESS));
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, colorOf(m.specular).data());
    } else {
        // Material colours persist from one list to the next, so a material without specular sets
        // black instead of inheriting the last highlight.
        const float black[4] = {0, 0, 0, 1};
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    }
    glColor4f(1, 1, 1, 1);
    for (uint32_t unit = 0; unit < textures.size(); ++unit) {
        if (!textures[unit]) continue;
        glActiveTexture(GL_TEXTURE0 + unit);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, textures[unit]);
    }
}

void mvMeshShader_OGL::issueResetState(const mvMeshMaterial& material, const mvMaterialTextures& textures) {
    if (material.material.flags & MATERIAL_ALPHA_TEST) {
        glDisable(GL_ALPHA_TEST);
        glEnable(GL_CULL_FACE);
    }
    // The test runs before the decrement, so the units go 3, 2, 1, 0 and the unsigned counter is
    // never used after wrapping.
    for (uint32_t unit = textures.size(); unit-- > 0;) {
        if (!textures[unit]) continue;
        glActiveTexture(GL_TEXTURE0 + unit);
        glDisable(GL_TEXTURE_2D);
    }
    // Unit 0 is selected again even when no unit had a texture.
    glActiveTexture(GL_TEXTURE0);
}

void mvMeshShader_OGL::addGeometry(const mvMeshData& mesh, const mvMeshMaterial& material) {
    // Client array state is not recorded in a display list: these calls act at once, and must be
    // undone below. glDrawElements reads the arrays while the list compiles, so later draws need
    // neither the mesh nor the local vectors.
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // The pointers start at the material's first vertex, which is why the indices have to be
    // rebased.
    const mvVertex* first = mesh.vertices + material.firstVertex;
    constexpr GLsizei STRIDE = sizeof(mvVertex);
    glTexCoordPointer(2, GL_FLOAT, STRIDE, &first->u);
    glColorPointer(4, GL_UNSIGNED_BYTE, STRIDE, &first->color);
    glNormalPointer(GL_FLOAT, STRIDE, &first->normal);
    glVertexPointer(3, GL_FLOAT, STRIDE, &first->position);

    // Declared outside the branch so that the data outlives glDrawElements.
    std::vector<mvVector3> tangents;
    if (wantsTangents()) {
        tangents = computeTangents(mesh, material);
        glClientActiveTexture(GL_TEXTURE1);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(3, GL_FLOAT, 0, tangents.data());
    }

    const GLsizei count = GLsizei(material.indexCount);
    // With 65535 vertices the highest rebased index is 65534, which still fits 16 bits.
    if (material.vertexCount > MAX_SHORT_INDEXED_VERTICES) {
        const std::vector<uint32_t> indices = rebasedIndices<uint32_t>(mesh, material);
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, indices.data());
    } else {
        const std::vector<uint16_t> indices = rebasedIndices<uint16_t>(mesh, material);
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, indices.data());
    }

    if (!tangents.empty()) {
        glClientActiveTexture(GL_TEXTURE1);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glClientActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}

// Solves each triangle for the direction in which u grows while v stays constant, sums it at the
// three corners and normalizes at the end. With texture coordinates (0,0), (1,0), (0,1), dv1 is 0
// so a stays 0, b becomes 1, and the tangent is the edge from x to y.
std::vector<mvVector3> mvMeshShader_OGL::computeTangents(const mvMeshData& mesh, const mvMeshMaterial& material) {
    std::vector<mvVector3> tangents(material.vertexCount);
    // An incomplete last triple is ignored: 4 indices give one triangle.
    for (uint32_t i = 0; i + 2 < material.indexCount; i += 3) {
        const uint32_t* corner = mesh.indices + material.firstIndex + i;
        const mvVertex &x = mesh.vertices[corner[0]], &y = mesh.vertices[corner[1]], &z = mesh.vertices[corner[2]];
        const float du1 = y.u - x.u, dv1 = y.v - x.v, du2 = z.u - x.u, dv2 = z.v - x.v;
        float a = 0, b = 0;
        if (dv1 != 0) {
            // A zero t means the texture coordinates lie on one line, and the factor stays 0
            // instead of dividing by zero.
            const float t = du2 - du1 * dv2 / dv1;
            if (t != 0) a = 1 / t;
        }
        if (dv2 != 0) {
            const float t = du1 - du2 * dv1 / dv2;
            if (t != 0) b = 1 / t;
        }
        const mvVector3 tangent = (z.position - x.position) * a + (y.position - x.position) * b;
        for (int32_t k = 0; k < 3; ++k) tangents[corner[k] - material.firstVertex] += tangent;
    }
    for (mvVector3& tangent : tangents) {
        // Contributions can cancel out or be absent, and a zero vector has no direction to
        // normalize.
        if (!tangent.isZero()) tangent = tangent.normalized();
    }
    return tangents;
}
