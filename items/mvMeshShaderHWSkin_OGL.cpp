// Hardware-skinned mesh shaders: skin groups compiled into display lists.
#define GL_GLEXT_PROTOTYPES
#include "items/mvMeshShaderHWSkin_OGL.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "items/mvMeshShaderSWSkin_OGL.h"
#include "items/mvSkinGrouping.h"
#include "render/mvShader_OGL.h"
#include "render/mvShaders_OGL.h"
#include "render/mvVideo_OGL.h"
#include "scene/mvSkeleton.h"

namespace {

// Compiles a skinned material into one display list per skin group and replays the lists with the
// matching bone matrices. beginMaterialState opens a list, addGeometry fills it and opens another
// for each further group, and endResetState closes the last, so these calls must come in that
// order. The first list of a material therefore carries its state and the last its reset, which is
// why render calls the groups in the order they were made. createSkinnedMeshShader picks this
// class or one that blends on the processor.
constexpr uint32_t MAX_SHORT_INDEXED_VERTICES = 65535;

// Each entry of triangles is the offset of a triangle's first index within the material. With
// firstIndex 300, firstVertex 100 and an entry of 6, the code reads mesh.indices[306] to [308],
// and a value of 105 becomes 5. T has to match type and hold the largest rebased index. The local
// vector may go when the call returns, because GL reads client arrays while it compiles the list.
template <class T>
void drawTriangles(const mvMeshData& mesh, const mvMeshMaterial& material, std::span<const uint32_t> triangles,
                   GLenum type) {
    std::vector<T> indices;
    indices.reserve(triangles.size() * 3);
    for (const uint32_t first : triangles)
        for (uint32_t k = 0; k < 3; ++k)
            indices.push_back(T(mesh.indices[material.firstIndex + first + k] - material.firstVertex));
    glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), type, indices.data());
}

}  // namespace

mvMeshShaderHWSkin_OGL::~mvMeshShaderHWSkin_OGL() {
    if (!liveDevice()) return;
    for (size_t i = skinGroups.size(); i-- > 0;) glDeleteLists(skinGroups[i].displayList, 1);
}

// The bone table gets all its boneLimit entries here, so the limit has to be set first.
void mvMeshShaderHWSkin_OGL::openGroup() {
    skinGroups.push_back({glGenLists(1), std::vector<int32_t>(size_t(boneLimit), 0)});
    glNewList(skinGroups.back().displayList, GL_COMPILE);
}

void mvMeshShaderHWSkin_OGL::beginMaterialState() {
    boneLimit = shader ? int32_t(shader->parameters & mvShader_OGL::BONE_LIMIT_MASK) : 0;
    openGroup();
}

void mvMeshShaderHWSkin_OGL::endResetState() { glEndList(); }

void mvMeshShaderHWSkin_OGL::addGeometry(const mvMeshData& mesh, const mvMeshMaterial& material) {
    const int32_t weightCount = int32_t(shader->attributes & mvShader_OGL::WEIGHT_COUNT_MASK);
    const bool tangents = wantsTangents();
    std::vector<mvVector3> tangentArray;
    if (tangents) tangentArray = computeTangents(mesh, material);
    const mvVertex* first = mesh.vertices + material.firstVertex;
    constexpr GLsizei STRIDE = sizeof(mvVertex);
    mvSkinGrouping::build(mesh, material, boneLimit, device->optimizeSkinGroups, weightCount,
                          [&](const mvSkinGrouping::Group& group) {
        // The table was sized to boneLimit, so a group may not bring more bones than that; a
        // shorter one leaves zeros behind it.
        std::copy(group.bones.begin(), group.bones.end(), skinGroups.back().bones.begin());
        // An empty group draws nothing but still has its list, so the state and reset around it
        // are recorded.
        if (!group.triangles.empty()) {
            // Array switches and pointers are client state: they take effect at once and are not
            // stored in the list, so the switches are undone below.
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_COLOR_ARRAY);
            glEnableClientState(GL_NORMAL_ARRAY);
            glClientActiveTexture(GL_TEXTURE0);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, STRIDE, &first->u);
            glColorPointer(4, GL_UNSIGNED_BYTE, STRIDE, &first->color);
            glNormalPointer(GL_FLOAT, STRIDE, &first->normal);
            glVertexPointer(3, GL_FLOAT, STRIDE, &first->position);
            if (tangents) {
                glClientActiveTexture(GL_TEXTURE1);
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glTexCoordPointer(3, GL_FLOAT, 0, tangentArray.data());
            }
            glClientActiveTexture(GL_TEXTURE2);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            // The weights are packed four to a vertex and read by the same rebased index as the
            // positions.
            glTexCoordPointer(4, GL_FLOAT, 0, group.weightsA.data());
            if (weightCount > 4) {
                glClientActiveTexture(GL_TEXTURE3);
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glTexCoordPointer(4, GL_FLOAT, 0, group.weightsB.data());
            }
            // Compiling keeps the arrays as they are now; later groups rewrite the weights.
            if (material.vertexCount > MAX_SHORT_INDEXED_VERTICES)
                drawTriangles<uint32_t>(mesh, material, group.triangles, GL_UNSIGNED_INT);
            else
                drawTriangles<uint16_t>(mesh, material, group.triangles, GL_UNSIGNED_SHORT);
            if (weightCount > 4) {
                glClientActiveTexture(GL_TEXTURE3);
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            }
            glClientActiveTexture(GL_TEXTURE2);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            if (tangents) {
                glClientActiveTexture(GL_TEXTURE1);
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            }
            glClientActiveTexture(GL_TEXTURE0);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glDisableClientState(GL_VERTEX_ARRAY);
            glDisableClientState(GL_COLOR_ARRAY);
            glDisableClientState(GL_NORMAL_ARRAY);
        }
        if (!group.last) {
            glEndList();
            openGroup();
        }
    });
}

void mvMeshShaderHWSkin_OGL::setBones(mvShader_OGL* shader, const mvSkeleton* skeleton, std::span<const int32_t> bones) {
    auto* skinShader = dynamic_cast<mvSkinShader_GLSL*>(shader);
    if (!skinShader || !skeleton) return;
    // Static storage keeps its capacity between draws; assign refills every entry, so no matrix of
    // an earlier group is left.
    static std::vector<mvMatrix> matrices;
    matrices.assign(bones.size(), mvMatrix(false));
    for (size_t i = 0; i < bones.size(); ++i)
        if (const mvMatrix* skin = skeleton->skinMatrix(bones[i])) matrices[i] = *skin;
    skinShader->loadBones(matrices.data(), int32_t(matrices.size()));
}

void mvMeshShaderHWSkin_OGL::render() {
    device->shaderCache->bind(shader, owner);
    const mvSkeleton* skeleton = owner->getSkeleton();
    for (const mvSkinGroup& group : skinGroups) {
        // Unused table entries name bone 0, so each load passes boneLimit matrices however few the
        // group uses.
        setBones(shader, skeleton, group.bones);
        glCallList(group.displayList);
    }
}

mvMeshShader_OGL* createSkinnedMeshShader(mvModule* owner, mvVideo_OGL* device, const mvMeshMaterial& material,
                                          const mvShader_OGL& shader) {
    // A shader with weights but no bones takes none.
    const bool onCard = (shader.attributes & mvShader_OGL::WEIGHT_COUNT_MASK) != 0 &&
                        (shader.parameters & mvShader_OGL::BONE_LIMIT_MASK) != 0;
    // This test comes before the alpha flag, so a transparent material whose shader skins on the
    // card gets this class too.
    if (onCard) return new mvMeshShaderHWSkin_OGL(owner, device, material);
    if (material.material.flags & MATERIAL_ALPHA) return new mvMeshShaderSWSkinAlpha_OGL(owner, device, material);
    return new mvMeshShaderSWSkin_OGL(owner, device, material);
}
