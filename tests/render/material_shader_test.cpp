// Choice of the built-in shader from material flags.
#include <string>

#include <gtest/gtest.h>

#include "render/mvMaterialShaders.h"

namespace {

struct ShaderCase {
    uint32_t flags;
    const char* skinned; // on the card; "" = the default shader
    const char* plain;
};

TEST(MaterialShader, ChoosesByFlags) {
    const ShaderCase cases[] = {
        {0x00, "shaders/skin.shader", ""},
        {0x04, "shaders/spec_skin.shader", "shaders/spec.shader"},
        {0x14, "shaders/specmap_skin.shader", "shaders/specmap.shader"},
        {0x1C, "shaders/normal_specmap_skin.shader", "shaders/normal_specmap.shader"},
        {0x0C, "shaders/normal_spec_skin.shader", "shaders/normal_spec.shader"},
        {0x08, "shaders/normal_skin.shader", "shaders/normal.shader"},
        // The specular map counts only with the specular flag.
        {0x10, "shaders/skin.shader", ""},
        {0x18, "shaders/normal_skin.shader", "shaders/normal.shader"},
        // Alpha, alpha test and glow do not choose a shader.
        {0x23, "shaders/skin.shader", ""},
        {0x2F, "shaders/normal_spec_skin.shader", "shaders/normal_spec.shader"},
    };
    auto text = [](const char* path) { return std::string(path ? path : ""); };
    for (const ShaderCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        EXPECT_EQ(c.skinned, text(materialShaderPath(c.flags, true)));
        EXPECT_EQ(c.plain, text(materialShaderPath(c.flags, false)));
    }
}

} // namespace
