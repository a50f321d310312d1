// The built-in shader description a material without a shader name is drawn with.
#pragma once

#include <cstdint>

// By mvMaterialFlags: specular (4), specular map (0x10, only with 4) and normal map (8);
// skinnedOnCard picks the skinning variant. Null means the shader cache's default shader.
const char* materialShaderPath(uint32_t flags, bool skinnedOnCard);
