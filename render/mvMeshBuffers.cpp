// The size limit of generated meshes.
#include "render/mvMeshBuffers.h"

#include <string>

#include "script/mvBlock.h"

// The limit itself passes: 1048576 is accepted, 1048577 is reported. The 64-bit count holds
// products beyond 32 bits.
bool checkGeneratedVertices(int64_t vertexCount) {
    if (vertexCount <= MAX_GENERATED_VERTICES) return true;
    reportScriptError(nullptr, "Mesh too large (limit is " + std::to_string(MAX_GENERATED_VERTICES) + " vertices)");
    return false;
}
