// The mesh item tests' fixture: items made from MeshBuilder meshes under the tests' device, with
// helpers for their shader classes, cached textures and emissive materials.
#pragma once

#include <string>
#include <vector>

#include "items/itemsTesting.h"
#include "items/meshTesting.h"
#include "items/mvMeshItem_OGL.h"
#include "render/mvShader_OGL.h"

class MeshItems : public ItemsTest {
protected:
    mvMeshItem_OGL* create(MeshBuilder& builder, mvModule* owner = nullptr) {
        mvMeshData mesh = builder.data();
        return dynamic_cast<mvMeshItem_OGL*>(video->createMeshItem(owner ? owner : scene, &mesh, 0));
    }
    std::vector<std::string> classesOf(const mvMeshItem_OGL& item) const {
        std::vector<std::string> classes;
        for (int32_t i = 0; i < item.shaderCount(); ++i) classes.emplace_back(item.shader(i)->className());
        return classes;
    }
    int32_t cachedCount(const std::string& texture) const {
        auto found = video->textureCache->cache().find(texture);
        return found == video->textureCache->cache().end() ? 0 : found->second.referenceCount;
    }
    static void drainGLErrors() {
        while (glGetError() != GL_NO_ERROR) {
        }
    }
};

// A material that shows its emission colour only, with the diffuse alpha as its opacity.
inline void makeEmissive(mvMeshMaterial& material, mvColor color, uint8_t alpha = 255) {
    material.material.ambient = mvColor(0, 0, 0, 255);
    material.material.diffuse = mvColor(0, 0, 0, alpha);
    material.material.emission = color;
}

inline void expectVector(const mvVector3& v, const mvVector3& want) {
    EXPECT_NEAR(v.x, want.x, 1e-6f);
    EXPECT_NEAR(v.y, want.y, 1e-6f);
    EXPECT_NEAR(v.z, want.z, 1e-6f);
}

constexpr mvColor EMISSION_RED(32, 0, 0, 255), EMISSION_GREEN(0, 32, 0, 255), EMISSION_WHITE(32, 32, 32, 255);
