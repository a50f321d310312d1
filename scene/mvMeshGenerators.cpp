// Generated meshes of mvObject: a box and an ellipsoid, textured, centred on the object's origin
// and aligned with its axes, handed to meshLoaded like a mesh read from a file.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/mvConstants.h"
#include "render/mvMeshBuffers.h"
#include "scene/mvObject.h"
#include "script/mvTextConv.h"

namespace {

// Builds the vertices and triangles of a box or an ellipsoid in a local mvMeshBuffers, gives them
// one fixed material and passes the mesh to meshLoaded for the length of that call. Afterwards the
// generator replaces the object's mesh box, bounds and radius with values from the half extents,
// and sets a name only where there is none. The ellipsoid's row count serves both the size check
// and the building loops, so the two have to change together.
constexpr float TWO_PI = 6.2831855f;
const char* const COLOR_MAP = "textures/colormap.dds";
const char* const NORMAL_MAP = "textures/normalmap.dds";

// Corners of the six box faces, as signs of the half extents, with the face normals.
constexpr float BOX_FACE_NORMALS[6][3] = {{0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}};
// Corners 1 and 2 of a face are the diagonal its two triangles share, and the edges from corner 0
// to 1 and from 0 to 2 have a cross product along the face normal. Reordering corners would flip
// or tear a face.
constexpr float BOX_FACE_CORNERS[6][4][3] = {
    {{1, 1, 1}, {1, 1, -1}, {-1, 1, 1}, {-1, 1, -1}},
    {{1, -1, 1}, {-1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    {{1, 1, 1}, {-1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
    {{1, 1, -1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, -1}},
    {{1, 1, 1}, {1, -1, 1}, {1, 1, -1}, {1, -1, -1}},
    {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, 1}, {-1, -1, -1}},
};

// The look of a generated mesh's one material (its ranges come from mvMeshBuffers).
void fillMaterial(mvMeshMaterial& material, bool specular) {
    material.material.texture[0] = COLOR_MAP;
    material.material.texture[1] = NORMAL_MAP;
    material.material.flags = specular ? MATERIAL_SPECULAR | MATERIAL_NORMAL_MAP : MATERIAL_NORMAL_MAP;
    material.material.ambient = GRAY;
    material.material.diffuse = GRAY;
    material.material.specular = specular ? GRAY : BLACK;
    material.material.emission = BLACK;
    material.shininess = specular ? 8.0f : 4.0f;
}

std::string sizeText(const char* kind, const mvVector3& size) {
    return std::string(kind) + floatToText(size.x) + "x" + floatToText(size.y) + "x" + floatToText(size.z);
}

} // namespace

void mvObject::genMeshBox(const mvVector3& size) {
    const mvVector3 h = size * 0.5f;
    mvMeshBuffers buffers;
    std::vector<mvVertex>& vertices = buffers.vertices;
    std::vector<uint32_t>& indices = buffers.indices;
    // Faces share no corners, since each needs its own normal: 6 * 4 vertices, 6 * 6 indices.
    vertices.reserve(24);
    indices.reserve(36);
    for (uint32_t k = 0; k < 6; ++k) {
        const mvVector3 normal(BOX_FACE_NORMALS[k][0], BOX_FACE_NORMALS[k][1], BOX_FACE_NORMALS[k][2]);
        for (uint32_t c = 0; c < 4; ++c) {
            const float* sign = BOX_FACE_CORNERS[k][c];
            const mvVector3 corner(sign[0] * h.x, sign[1] * h.y, sign[2] * h.z);
            vertices.emplace_back(corner, normal, WHITE, float((c / 2) % 2), float(c % 2));
        }
        const uint32_t b = 4 * k;
        // Both triangles wind the same way; face 1 gives 4, 5, 6 and 7, 6, 5.
        indices.insert(indices.end(), {b, b + 1, b + 2, b + 3, b + 2, b + 1});
    }
    fillMaterial(buffers.material, false);
    mvMeshData mesh = buffers.meshData(MESH_VISUAL);
    meshLoaded(&mesh);

    meshBounds = {-h, h};
    bounds = {position - h, position + h};
    // Half the diagonal, which holds the box however it is turned: size (2, 4, 4) gives 3.
    radius = h.length();
    if (name.empty()) name = sizeText("Box ", size);
}

namespace {

// Rows per column: 2 * (s / 4) - 1, which is s / 2 - 1 where s / 4 leaves 0 or 1 and keeps every
// index inside the vertices for the other counts. Fewer than 4 segments: none, only the poles.
int32_t ellipsoidRows(int32_t s) {
    return s >= 4 ? 2 * (s / 4) - 1 : 0;
}

} // namespace

// Multiplies in 64 bits, so that a huge segment count cannot overflow before it is checked. 8
// segments have 3 rows: 8 * 3 + 2 = 26.
int64_t mvObject::ellipsoidVertexCount(int32_t segments) {
    const int32_t s = std::max(segments, 0);
    return int64_t{s} * ellipsoidRows(s) + 2;
}

void mvObject::genMeshEllipsoid(const mvVector3& size, int32_t segments) {
    // Comes first, so that a refusal leaves the object untouched and the 32-bit index arithmetic
    // below sees accepted counts only.
    if (!checkGeneratedVertices(ellipsoidVertexCount(segments))) return;
    const mvVector3 r = size * 0.5f;
    const int32_t s = std::max(segments, 0);
    const int32_t q = s / 4;
    const int32_t rows = ellipsoidRows(s);
    const int32_t columns = rows > 0 ? s : 0;
    mvMeshBuffers buffers;
    std::vector<mvVertex>& vertices = buffers.vertices;
    std::vector<uint32_t>& indices = buffers.indices;
    vertices.reserve(size_t(columns) * size_t(rows) + 2);
    // Exact: 8 segments take 16 quads and 16 pole triangles, 144 indices.
    indices.reserve(size_t(6) * size_t(columns) * size_t(rows));
    for (int32_t i = 0; i < columns; ++i) {
        const float t = float(i) / float(s);
        const float theta = t * TWO_PI;
        // Rows run from south to north without the poles: 8 segments give l = -1, 0, 1, at -45, 0
        // and 45 degrees.
        for (int32_t l = -q + 1; l <= q - 1; ++l) {
            const float phi = (float(l) / float(s)) * TWO_PI;
            const mvVector3 p(std::cos(phi) * std::cos(theta) * r.x, std::sin(phi) * r.y,
                              std::cos(phi) * std::sin(theta) * r.z);
            vertices.emplace_back(p, p.normalized(), WHITE, t * 8, float(l + q) / float(s) * 8);
        }
        for (int32_t m = 0; m + 1 < rows; ++m) {
            const uint32_t n = uint32_t(i * rows + m);
            // The modulo joins the last column to the first.
            const uint32_t o = uint32_t(((i + 1) % s) * rows + m);
            indices.insert(indices.end(), {n, n + 1, o + 1, n, o + 1, o});
        }
    }
    const uint32_t north = uint32_t(columns * rows);
    const uint32_t south = north + 1;
    vertices.emplace_back(mvVector3(0, r.y, 0), mvVector3(0, 1, 0), WHITE, 0.0f, 0.0f);
    vertices.emplace_back(mvVector3(0, -r.y, 0), mvVector3(0, -1, 0), WHITE, 0.0f, 0.0f);
    for (int32_t l = 0; l < columns; ++l) {
        const uint32_t a = uint32_t(l * rows);
        const uint32_t b = uint32_t(((l + 1) % s) * rows);
        const uint32_t top = uint32_t(rows - 1);
        // Row 0 closes to the south pole and the top row to the north pole.
        indices.insert(indices.end(), {south, a, b, north, b + top, a + top});
    }
    fillMaterial(buffers.material, true);
    mvMeshData mesh = buffers.meshData(MESH_VISUAL);
    meshLoaded(&mesh);

    meshBounds = {-r, r};
    bounds = {position - r, position + r};
    radius = std::max({r.x, r.y, r.z});
    if (name.empty()) name = sizeText("Ellipsoid ", size);
}
