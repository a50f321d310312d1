// The plain records modules hand to the video device: materials, vertices and points, primitive
// and text descriptions, meshes. The layouts of mvVertex and mvPoint are the interleaved arrays
// GL reads (strides 36 and 20).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include "core/mvColor.h"
#include "core/mvVector3.h"

// Bits of mvMaterial::flags.
enum mvMaterialFlags : uint32_t {
    MATERIAL_ALPHA = 0x1,
    MATERIAL_ALPHA_TEST = 0x2,
    MATERIAL_SPECULAR = 0x4,
    MATERIAL_NORMAL_MAP = 0x8,
    MATERIAL_SPECULAR_MAP = 0x10,
    MATERIAL_GLOW = 0x20,
    MATERIAL_BUFFERED = 0x40,
    MATERIAL_ADDITIVE = 0x80,        // points items
    MATERIAL_ALPHA_ADDITIVE = 0x100, // points items
};

// What kind of item a module asks createPrimitiveItem and createTextItem for.
enum mvItemFlags : uint32_t {
    ITEM_2D = 0x1,
    ITEM_DYNAMIC = 0x2,
    ITEM_QUADS = 0x4,
    ITEM_QUAD_STRIP = 0x8,
    ITEM_LINES = 0x10,
    ITEM_LINE_STRIP = 0x20,
    ITEM_BOTH_SIDES = 0x40,
    ITEM_TRANSPARENT = 0x80,
    ITEM_POINTS = 0x100,
};

// How a run of geometry looks: four texture names (unit 0 the colour map), an optional shader
// description, the flags and four colours. The producer always sets flags.
class mvMaterial {
public:
    std::string texture[4];
    std::string shader;
    uint32_t flags;
    mvColor ambient, diffuse, specular, emission;

    // Names empty, colours opaque white, flags left for the producer.
    mvMaterial() {}
};

class mvVertex {
public:
    mvVector3 position;
    mvVector3 normal;
    mvColor color;
    float u = 0, v = 0;

    mvVertex() = default;
    mvVertex(const mvVector3& position, const mvVector3& normal, const mvColor& color, float u, float v)
        : position(position), normal(normal), color(color), u(u), v(v) {}
};

static_assert(sizeof(mvVertex) == 36 && std::is_standard_layout_v<mvVertex>);
static_assert(offsetof(mvVertex, normal) == 12 && offsetof(mvVertex, color) == 24 &&
              offsetof(mvVertex, u) == 28 && offsetof(mvVertex, v) == 32);

class mvPoint {
public:
    mvVector3 position;
    mvColor color;
    float size; // set by the producer

    mvPoint() {}
    mvPoint(const mvVector3& position, const mvColor& color, float size)
        : position(position), color(color), size(size) {}
};

static_assert(sizeof(mvPoint) == 20 && std::is_standard_layout_v<mvPoint>);
static_assert(offsetof(mvPoint, color) == 12 && offsetof(mvPoint, size) == 16);

// A lines, quads or points list. Items keep pointers to count and pointSize and read them at
// every draw; new arrays or a new texture need updatePrimitiveItem.
class mvPrimitiveData {
public:
    mvVertex* vertices = nullptr;
    mvPoint* points = nullptr;
    int32_t count = 0; // 0: no item is made
    mvMaterial material;
    float pointSize = 1;
};

// A rectangle that drawing a text keeps inside (y grows downward); the default clips nothing.
struct mvTextClip {
    float left = -std::numeric_limits<float>::infinity();
    float top = -std::numeric_limits<float>::infinity();
    float right = std::numeric_limits<float>::infinity();
    float bottom = std::numeric_limits<float>::infinity();
};

// The bytes of a text from `from` up to `to` (excluded); the default holds all of it.
struct mvTextRange {
    size_t from = 0;
    size_t to = std::numeric_limits<size_t>::max();
};

// A 2D text; the item reads it at every draw, the font name only when it is made.
class mvTextData {
public:
    const char* text = nullptr; // null or empty draws nothing
    std::string font;
    mvVector3 position;
    mvVector3 scale{1, 1, 1};
    mvVector3 shadowOffset;
    mvColor colour;
    mvColor background{0, 0, 0, 0};
    mvColor shadow{0, 0, 0, 0};
    float startX = 0;
    // Only what lies inside this rectangle (2D units) is drawn; glyphs across its edges are cut.
    mvTextClip clip;
    // Only the glyphs of these bytes of the text are drawn, each where the whole text lays it
    // out (a highlight over part of a text).
    mvTextRange shown;
    // Off: colour codes colour nothing (they still take no room).
    bool colourCodes = true;

    // Where the pen starts, in glyph units; a text squeezed to no width has nowhere to start.
    float glyphStartX() const { return scale.x != 0 ? startX / scale.x : 0; }
};

// One run of triangles that share a material.
class mvMeshMaterial {
public:
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0; // above 65535 the run is drawn with 32-bit indices
    mvMaterial material;
    float shininess = 0;
    uint8_t collide = 1;
};

// Roles of a mesh (mvMeshData::flags): who takes it.
enum mvMeshFlags : uint32_t {
    MESH_COLLISION = 0x1, // the triangle shape of a rigid body
    MESH_VISUAL = 0x2,    // gets a mesh item from the video device
    MESH_RAY = 0x4,       // a rigid body's separate mesh for ray tests
    MESH_KIND4 = 0x8,     // set with MESH_VISUAL for the model file's mesh kinds 4, 5 and 6
    MESH_KIND5 = 0x10,
    MESH_KIND6 = 0x20,
};

// One skin slot of a vertex. Vertex i owns slots 4i to 4i + 3; an unused slot is bone 0,
// weight 0.
class mvBoneWeight {
public:
    int32_t bone = 0;
    float weight = 0;
};

static_assert(sizeof(mvBoneWeight) == 8 && std::is_standard_layout_v<mvBoneWeight>);

// Skin slots per vertex in mvMeshData::skinWeights.
constexpr uint32_t MESH_WEIGHT_SLOTS = 4;

// A triangle mesh as its producer hands it to consumers (createMeshItem, collision-mesh
// builders), valid only for that call: consumers copy what they keep. Index values are vertex
// numbers of the whole mesh; a material's indices lie in its vertex range.
class mvMeshData {
public:
    mvVertex* vertices = nullptr;
    uint32_t vertexCount = 0;
    uint32_t* indices = nullptr;
    uint32_t indexCount = 0;
    mvMeshMaterial* materials = nullptr;
    uint32_t materialCount = 0;            // 0: no item is made
    mvBoneWeight* skinWeights = nullptr;   // MESH_WEIGHT_SLOTS per vertex, or null: no skin
    uint32_t flags;                        // mvMeshFlags, set by the producer
    float nearDistance = 0;
    float farDistance = 1e16f;
};

// The invariants every consumer relies on and every producer keeps: arrays present for their
// counts; each material's index run inside the indices and a multiple of 3; its vertex range
// inside the vertices; each of its indices inside its vertex range. (skinWeights, when set,
// must hold MESH_WEIGHT_SLOTS slots per vertex: a pointer carries no length to check.)
bool validateMesh(const mvMeshData& mesh);
