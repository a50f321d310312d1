// Writes model and scene files from a compact text description:
//   mvmakemodel <description> <output file>
//
// One node per line; a line indented deeper than the one before it belongs to that node. '#'
// starts a comment. Numbers may be decimal, hex (0x...) or floats.
//
//   object NAME [pos X Y Z] [orient X Y Z W]          object chunk (sub-objects nest inside)
//   mesh KIND                                          mesh chunk of kind 1..7
//     vertex X Y Z [normal X Y Z] [color R G B A] [uv U V]
//     indices I ...
//     quad W D                                         two triangles in the x-z plane, facing +y
//     box X Y Z                                        24 vertices, 36 indices
//     grid N M [W D]                                   N x M cells in the x-z plane
//     cylinder N R W                                   a wheel: N sides of radius R, W wide
//                                                      along x, with both caps
//     skin K [pad N]                                   K records per vertex, one line per vertex:
//       weights BONE WEIGHT ...                        (missing records and vertices: 0, 0)
//     material NAME [spec S] [shine N] [ambient R G B A] [diffuse ...] [specular ...]
//                   [emission ...] [range FIRSTVERTEX VERTEXCOUNT FIRSTINDEX INDEXCOUNT]
//                   [pad B B] [colormap FILE] [normalmap FILE] [specmap FILE]
//       colormap FILE [b0 N] ... [b7 N]                texture records: bytes 0 to 7 (0 unless
//       normalmap FILE [b0 N] ...                      given), then the name
//       specmap FILE [b0 N] ...
//   scene                                              scene chunk
//     split min X Y Z max X Y Z radius R               split node (splits and refs nest inside)
//     ref NAME FILE [type T] [min X Y Z] [max X Y Z] [radius R] [pos X Y Z] [orient X Y Z W]
//
//   skeleton NAME [count N]                            skeleton file
//     bone NAME PARENT [pos X Y Z] [rot X Y Z W] [cut N]
//       attach OBJECT                                  a sub-object the bone drives
//   animation NAME LENGTH [count N]                    animation file
//     track BONE [count N]
//       key [pos X Y Z] [rot X Y Z W] [cut N]
//
// A material without range covers every vertex and index of its mesh. Names longer than their
// field fill it without a NUL. Broken files:
//   count N        (in mesh) overrides the vertex count; indexcount N, materialcount N and
//                  skincount N the other counts
//   size N         declared payload size of the enclosing chunk
//   chunk ID [HEX BYTES]  any chunk with raw payload (children may follow, indented)
//   raw HEX BYTES  bytes placed as they stand among the enclosing chunk's children
//   nest N LINE    LINE's chunk N times, each inside the one before, its children innermost
// "-" stands for an empty name. Counts that make data are bounded: grid cells 1 to 65535 a side,
// cylinder sides 3 to 65535, a mesh at most 4194304 vertices (shapes and vertex lines), skin records 0 to 65535
// (256 MB of them a mesh), nest levels 1 to 1048576; any other value fails its line.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/mvDataWriter.h"
#include "tools/mvToolCommandLine.h"

namespace {

constexpr uint32_t CHUNK_OBJECT = 0x02000000;
constexpr uint32_t CHUNK_VERTICES = 0x02011000;
constexpr uint32_t CHUNK_SKIN = 0x02011100;
constexpr uint32_t CHUNK_INDICES = 0x02012000;
constexpr uint32_t CHUNK_MATERIALS = 0x02013000;
constexpr uint32_t CHUNK_MATERIAL = 0x02013100;
constexpr uint32_t CHUNK_COLOR_MAP = 0x02013110;
constexpr uint32_t CHUNK_NORMAL_MAP = 0x02013120;
constexpr uint32_t CHUNK_SPECULAR_MAP = 0x02013130;
constexpr uint32_t CHUNK_SCENE = 0x02100000;
constexpr uint32_t CHUNK_SPLIT = 0x02101000;
constexpr uint32_t CHUNK_OBJECT_REF = 0x02102000;
constexpr uint32_t CHUNK_SKELETON = 0x2200000;
constexpr uint32_t CHUNK_BONE = 0x2201000;
constexpr uint32_t CHUNK_BONE_ATTACH = 0x2201010;
constexpr uint32_t CHUNK_ANIMATION = 0x2300000;
constexpr uint32_t CHUNK_ANIMATION_TRACK = 0x2301000;
constexpr uint32_t CHUNK_ANIMATION_KEY = 0x2301010;

// Bounds of what a description may ask for, so that a mistyped count is refused at once instead
// of filling the memory.
constexpr uint32_t MAX_SIDES = 65535;             // grid cells a side, cylinder sides
constexpr uint32_t MAX_MESH_VERTICES = 1u << 22;  // vertices of a mesh
constexpr uint32_t MAX_SKIN_RECORDS = 65535;      // weight records per vertex (a u16 field)
constexpr uint64_t MAX_SKIN_BYTES = 1u << 28;     // all weight records of a mesh
constexpr uint32_t MAX_NEST_LEVELS = 1u << 20;

struct Failure {
    std::string message;
};

[[noreturn]] void fail(int line, const std::string& message) {
    throw Failure{"line " + std::to_string(line) + ": " + message};
}

// One line split into words, with a cursor.
class Words {
public:
    Words(std::vector<std::string> words, int line) : m_words(std::move(words)), m_line(line) {}

    bool done() const { return m_next >= m_words.size(); }
    int line() const { return m_line; }
    std::string word() {
        if (done()) fail(m_line, "missing value");
        return m_words[m_next++];
    }
    std::string name() {
        std::string text = word();
        return text == "-" ? std::string() : text;
    }
    std::string peek() const { return done() ? std::string() : m_words[m_next]; }
    // Decimal, float or hex (strtod reads "0x..." too).
    double number() {
        const std::string text = word();
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (!end || *end) fail(m_line, "not a number: " + text);
        return value;
    }
    // A count from least to most: anything else (negative, fractional, NaN, too large) fails
    // the line rather than wrapping to a huge count.
    uint32_t count(const std::string& what, uint32_t least, uint32_t most) {
        const std::string text = peek();
        const double value = number();
        if (!(value >= least && value <= most) || value != std::floor(value)) {
            fail(m_line, what + " must be a whole number from " + std::to_string(least) + " to " +
                             std::to_string(most) + ", not " + text);
        }
        return uint32_t(value);
    }
    float f32() { return float(number()); }
    uint32_t u32() { return uint32_t(int64_t(number())); }
    uint8_t u8() { return uint8_t(u32()); }
    void floats(float* out, int count) {
        for (int i = 0; i < count; ++i) out[i] = f32();
    }
    std::vector<std::string> rest() {
        std::vector<std::string> out(m_words.begin() + long(m_next), m_words.end());
        m_next = m_words.size();
        return out;
    }

private:
    std::vector<std::string> m_words;
    size_t m_next = 0;
    int m_line;
};

uint32_t textureId(const std::string& keyword) {
    return keyword == "colormap" ? CHUNK_COLOR_MAP : keyword == "normalmap" ? CHUNK_NORMAL_MAP : CHUNK_SPECULAR_MAP;
}

struct Line {
    int indent;
    int number;
    std::vector<std::string> words;
};

std::vector<uint8_t> hexBytes(const std::vector<std::string>& words, int line) {
    std::vector<uint8_t> out;
    for (const std::string& word : words) {
        char* end = nullptr;
        const long value = std::strtol(word.c_str(), &end, 16);
        if (!end || *end || value < 0 || value > 255) fail(line, "not a hex byte: " + word);
        out.push_back(uint8_t(value));
    }
    return out;
}

void appendName(std::vector<uint8_t>& out, const std::string& name, size_t field) {
    for (size_t i = 0; i < field; ++i) out.push_back(i < name.size() ? uint8_t(name[i]) : 0);
}

void appendU16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// A chunk being written: its id, its fixed record, and children (chunks or raw bytes) in order.
struct Chunk {
    uint32_t id = 0;
    std::vector<uint8_t> record;
    std::vector<std::unique_ptr<Chunk>> children;
    bool raw = false; // a piece of bytes, not a chunk
    std::optional<uint32_t> sizeOverride;

    // Nested copies of this chunk, each inside the one before; the children go in the innermost.
    uint32_t repeat = 1;

    // Appends the chunk (headers, records, children) or the raw piece to out.
    void write(std::vector<uint8_t>& out) const {
        if (raw) {
            out.insert(out.end(), record.begin(), record.end());
            for (const auto& child : children) child->write(out);
            return;
        }
        std::vector<size_t> starts;
        for (uint32_t level = 0; level < repeat; ++level) {
            starts.push_back(out.size());
            appendU32(out, id);
            appendU32(out, 0);
            out.insert(out.end(), record.begin(), record.end());
        }
        for (const auto& child : children) child->write(out);
        for (size_t start : starts) {
            const uint32_t size = sizeOverride.value_or(uint32_t(out.size() - start - 8));
            for (int i = 0; i < 4; ++i) out[start + 4 + size_t(i)] = uint8_t(size >> (8 * i));
        }
    }
};

struct Vertex {
    float position[3] = {0, 0, 0};
    float normal[3] = {0, 1, 0};
    uint8_t color[4] = {255, 255, 255, 255};
    float uv[2] = {0, 0};
};

struct Material {
    std::string name;
    uint8_t spec = 0, shine = 0, pad[2] = {0, 0};
    uint8_t colors[4][4] = {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}};
    std::optional<uint32_t> range[4];
    Chunk* chunk = nullptr; // its texture records are added as children
};

// A mesh collects vertices, indices, skin lines and materials; its chunk is filled at the end.
struct Mesh {
    Chunk* chunk = nullptr;
    Chunk* vertexChunk = nullptr;
    Chunk* indexChunk = nullptr;
    Chunk* materialsChunk = nullptr;
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    std::optional<uint32_t> vertexCount, indexCount, materialCount, skinCount;
    uint32_t skinRecords = 0;
    int skinLine = 0;
    uint16_t skinPad = 0; // the u16 after the record count
    bool skinned = false;
    Chunk* skinChunk = nullptr;
    std::vector<std::vector<std::pair<uint16_t, float>>> weights;
    std::vector<Material> materials;
};

class Builder {
public:
    explicit Builder(std::vector<Line> lines) : m_lines(std::move(lines)) {}

    std::vector<uint8_t> build() {
        Chunk top;
        top.raw = true;
        size_t next = 0;
        readChildren(top, nullptr, nullptr, -1, next);
        finishMeshes();
        std::vector<uint8_t> out;
        top.write(out);
        return out;
    }

private:
    // Reads the lines indented deeper than indent into parent.
    void readChildren(Chunk& parent, Mesh* mesh, Material* material, int indent, size_t& next) {
        while (next < m_lines.size() && m_lines[next].indent > indent) {
            const Line& line = m_lines[next++];
            Words words(line.words, line.number);
            readNode(parent, mesh, material, line.indent, words, next);
        }
    }

    Chunk& addChunk(Chunk& parent, uint32_t id) {
        parent.children.push_back(std::make_unique<Chunk>());
        parent.children.back()->id = id;
        return *parent.children.back();
    }

    void readNode(Chunk& parent, Mesh* mesh, Material* material, int indent, Words& words, size_t& next) {
        if (words.peek() == "nest") {
            words.word();
            const uint32_t levels = words.count("nest levels", 1, MAX_NEST_LEVELS);
            Chunk& chunk = readNodeAt(parent, mesh, material, indent, words, next);
            chunk.repeat = levels;
            return;
        }
        readNodeAt(parent, mesh, material, indent, words, next);
    }

    // Reads one node and its indented children. Returns the node's chunk (the parent for lines
    // that add no chunk).
    Chunk& readNodeAt(Chunk& parent, Mesh* mesh, Material* material, int indent, Words& words, size_t& next) {
        const std::string keyword = words.word();
        if (keyword == "object") {
            Chunk& chunk = addChunk(parent, CHUNK_OBJECT);
            appendName(chunk.record, words.name(), 32);
            float pos[3] = {0, 0, 0}, orient[4] = {0, 0, 0, 1};
            while (!words.done()) {
                const std::string key = words.word();
                if (key == "pos") words.floats(pos, 3);
                else if (key == "orient") words.floats(orient, 4);
                else fail(words.line(), "unknown object field " + key);
            }
            for (float v : pos) appendF32(chunk.record, v);
            for (float v : orient) appendF32(chunk.record, v);
            readChildren(chunk, nullptr, nullptr, indent, next);
            return chunk;
        }
        if (keyword == "mesh") {
            const uint32_t kind = words.u32();
            Chunk& chunk = addChunk(parent, CHUNK_OBJECT + kind * 0x10000);
            m_meshes.push_back(std::make_unique<Mesh>());
            Mesh* newMesh = m_meshes.back().get();
            newMesh->chunk = &chunk;
            readChildren(chunk, newMesh, nullptr, indent, next);
            return chunk;
        }
        if (keyword == "scene") {
            Chunk& chunk = addChunk(parent, CHUNK_SCENE);
            readChildren(chunk, nullptr, nullptr, indent, next);
            return chunk;
        }
        if (keyword == "skeleton" || keyword == "animation" || keyword == "track")
            return readCounted(parent, keyword, words, indent, next);
        if (keyword == "bone" || keyword == "attach" || keyword == "key")
            return readBoneOrKey(parent, keyword, words, indent, next);
        if (keyword == "split") return readSplit(parent, words, indent, next);
        if (keyword == "ref") return readRef(parent, words);
        if (keyword == "chunk") {
            Chunk& chunk = addChunk(parent, words.u32());
            chunk.record = hexBytes(words.rest(), words.line());
            readChildren(chunk, mesh, material, indent, next);
            return chunk;
        }
        if (keyword == "raw") {
            Chunk& piece = addChunk(parent, 0);
            piece.raw = true;
            piece.record = hexBytes(words.rest(), words.line());
            return parent;
        }
        if (keyword == "size") {
            parent.sizeOverride = words.u32();
            return parent;
        }
        if (mesh) return readMeshLine(parent, *mesh, material, keyword, words, indent, next);
        fail(words.line(), "unexpected " + keyword);
    }

    // skeleton NAME, animation NAME LENGTH, track BONE: a name, a count of the records inside
    // (bones, tracks, keys; "count N" overrides it) and an animation's length.
    Chunk& readCounted(Chunk& parent, const std::string& keyword, Words& words, int indent, size_t& next) {
        const uint32_t id = keyword == "skeleton" ? CHUNK_SKELETON
                            : keyword == "animation" ? CHUNK_ANIMATION : CHUNK_ANIMATION_TRACK;
        const uint32_t childId = keyword == "skeleton" ? CHUNK_BONE
                                 : keyword == "animation" ? CHUNK_ANIMATION_TRACK : CHUNK_ANIMATION_KEY;
        Chunk& chunk = addChunk(parent, id);
        appendName(chunk.record, words.name(), 32);
        const float length = keyword == "animation" ? words.f32() : 0;
        std::optional<uint32_t> count;
        while (!words.done()) {
            const std::string key = words.word();
            if (key == "count") count = uint32_t(int32_t(words.number()));
            else fail(words.line(), "unknown " + keyword + " field " + key);
        }
        readChildren(chunk, nullptr, nullptr, indent, next);
        uint32_t records = 0;
        for (const auto& child : chunk.children) records += !child->raw && child->id == childId;
        appendU32(chunk.record, count.value_or(records));
        if (keyword == "animation") appendF32(chunk.record, length);
        return chunk;
    }

    // bone NAME PARENT [pos X Y Z] [rot X Y Z W], attach OBJECT, key [pos X Y Z] [rot X Y Z W];
    // "cut N" keeps the first N bytes of a bone or key record.
    Chunk& readBoneOrKey(Chunk& parent, const std::string& keyword, Words& words, int indent, size_t& next) {
        const uint32_t id = keyword == "bone" ? CHUNK_BONE : keyword == "attach" ? CHUNK_BONE_ATTACH : CHUNK_ANIMATION_KEY;
        Chunk& chunk = addChunk(parent, id);
        if (keyword != "key") appendName(chunk.record, words.name(), 32);
        if (keyword == "bone") appendU32(chunk.record, uint32_t(int32_t(words.number())));
        if (keyword != "attach") {
            float pos[3] = {0, 0, 0}, rot[4] = {0, 0, 0, 1};
            std::optional<uint32_t> cut;
            while (!words.done()) {
                const std::string key = words.word();
                if (key == "pos") words.floats(pos, 3);
                else if (key == "rot") words.floats(rot, 4);
                else if (key == "cut") cut = words.u32();
                else fail(words.line(), "unknown " + keyword + " field " + key);
            }
            for (float v : pos) appendF32(chunk.record, v);
            for (float v : rot) appendF32(chunk.record, v);
            if (cut && *cut < chunk.record.size()) chunk.record.resize(*cut);
        }
        readChildren(chunk, nullptr, nullptr, indent, next);
        return chunk;
    }

    Chunk& readSplit(Chunk& parent, Words& words, int indent, size_t& next) {
        Chunk& chunk = addChunk(parent, CHUNK_SPLIT);
        float min[3] = {0, 0, 0}, max[3] = {0, 0, 0}, radius = 0;
        while (!words.done()) {
            const std::string key = words.word();
            if (key == "min") words.floats(min, 3);
            else if (key == "max") words.floats(max, 3);
            else if (key == "radius") radius = words.f32();
            else fail(words.line(), "unknown split field " + key);
        }
        for (float v : min) appendF32(chunk.record, v);
        for (float v : max) appendF32(chunk.record, v);
        appendF32(chunk.record, radius);
        readChildren(chunk, nullptr, nullptr, indent, next);
        return chunk;
    }

    Chunk& readRef(Chunk& parent, Words& words) {
        Chunk& chunk = addChunk(parent, CHUNK_OBJECT_REF);
        const std::string name = words.name();
        const std::string file = words.name();
        float min[3] = {0, 0, 0}, max[3] = {0, 0, 0}, radius = 0, pos[3] = {0, 0, 0}, orient[4] = {0, 0, 0, 1};
        uint32_t type = 0;
        while (!words.done()) {
            const std::string key = words.word();
            if (key == "min") words.floats(min, 3);
            else if (key == "max") words.floats(max, 3);
            else if (key == "radius") radius = words.f32();
            else if (key == "type") type = words.u32();
            else if (key == "pos") words.floats(pos, 3);
            else if (key == "orient") words.floats(orient, 4);
            else fail(words.line(), "unknown ref field " + key);
        }
        for (float v : min) appendF32(chunk.record, v);
        for (float v : max) appendF32(chunk.record, v);
        appendF32(chunk.record, radius);
        appendU32(chunk.record, type);
        appendName(chunk.record, name, 32);
        appendName(chunk.record, file, 64);
        for (float v : pos) appendF32(chunk.record, v);
        for (float v : orient) appendF32(chunk.record, v);
        return chunk;
    }

    Chunk& vertexChunk(Chunk& meshChunk, Mesh& mesh) {
        if (!mesh.vertexChunk) mesh.vertexChunk = &addChunk(meshChunk, CHUNK_VERTICES);
        return *mesh.vertexChunk;
    }
    void indexChunk(Chunk& meshChunk, Mesh& mesh) {
        if (!mesh.indexChunk) mesh.indexChunk = &addChunk(meshChunk, CHUNK_INDICES);
    }

    // Appends a grid of n x m cells of size w x d in the x-z plane, facing +y.
    void addGrid(Chunk& meshChunk, Mesh& mesh, uint32_t n, uint32_t m, float w, float d) {
        vertexChunk(meshChunk, mesh);
        indexChunk(meshChunk, mesh);
        const uint32_t base = uint32_t(mesh.vertices.size());
        for (uint32_t j = 0; j <= m; ++j)
            for (uint32_t i = 0; i <= n; ++i) {
                Vertex v;
                v.position[0] = (float(i) / float(n) - 0.5f) * w;
                v.position[2] = (float(j) / float(m) - 0.5f) * d;
                v.uv[0] = float(i) / float(n);
                v.uv[1] = float(j) / float(m);
                mesh.vertices.push_back(v);
            }
        for (uint32_t j = 0; j < m; ++j)
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t a = base + j * (n + 1) + i, b = a + 1, c = a + n + 1, e = c + 1;
                mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, e});
            }
    }

    void addBox(Chunk& meshChunk, Mesh& mesh, float x, float y, float z) {
        vertexChunk(meshChunk, mesh);
        indexChunk(meshChunk, mesh);
        static const float normals[6][3] = {{0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}};
        static const float corners[6][4][3] = {
            {{1, 1, 1}, {1, 1, -1}, {-1, 1, 1}, {-1, 1, -1}},
            {{1, -1, 1}, {-1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
            {{1, 1, 1}, {-1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
            {{1, 1, -1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, -1}},
            {{1, 1, 1}, {1, -1, 1}, {1, 1, -1}, {1, -1, -1}},
            {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, 1}, {-1, -1, -1}},
        };
        const float h[3] = {x / 2, y / 2, z / 2};
        for (uint32_t k = 0; k < 6; ++k) {
            const uint32_t base = uint32_t(mesh.vertices.size());
            for (uint32_t c = 0; c < 4; ++c) {
                Vertex v;
                for (int a = 0; a < 3; ++a) {
                    v.position[a] = corners[k][c][a] * h[a];
                    v.normal[a] = normals[k][a];
                }
                v.uv[0] = float(c / 2);
                v.uv[1] = float(c % 2);
                mesh.vertices.push_back(v);
            }
            mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2, base + 3, base + 2, base + 1});
        }
    }

    // Appends a cylinder about the x axis (a wheel): n side quads of radius r and width w, then
    // the two caps as fans. Every triangle is turned to face outward.
    void addCylinder(Chunk& meshChunk, Mesh& mesh, uint32_t n, float r, float w) {
        vertexChunk(meshChunk, mesh);
        indexChunk(meshChunk, mesh);
        const auto vertex = [&mesh](const Vertex& v) {
            mesh.vertices.push_back(v);
            return uint32_t(mesh.vertices.size() - 1);
        };
        const auto at = [](float x, float y, float z, float nx, float ny, float nz, float u, float v) {
            Vertex out;
            out.position[0] = x, out.position[1] = y, out.position[2] = z;
            out.normal[0] = nx, out.normal[1] = ny, out.normal[2] = nz;
            out.uv[0] = u, out.uv[1] = v;
            return out;
        };
        // A triangle ordered so that (b - a) x (c - a) points along the outward direction d.
        const auto triangle = [&mesh](uint32_t a, uint32_t b, uint32_t c, const float d[3]) {
            float e1[3], e2[3];
            for (int k = 0; k < 3; ++k) {
                e1[k] = mesh.vertices[b].position[k] - mesh.vertices[a].position[k];
                e2[k] = mesh.vertices[c].position[k] - mesh.vertices[a].position[k];
            }
            const float cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                    e1[0] * e2[1] - e1[1] * e2[0]};
            if (cross[0] * d[0] + cross[1] * d[1] + cross[2] * d[2] < 0) std::swap(b, c);
            mesh.indices.insert(mesh.indices.end(), {a, b, c});
        };
        const float half = w / 2;
        const float tau = 6.28318531f;
        for (uint32_t i = 0; i < n; ++i) {
            const float a0 = tau * float(i) / float(n), a1 = tau * float(i + 1) / float(n);
            const float c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
            const float v0 = float(i) / float(n), v1 = float(i + 1) / float(n);
            const uint32_t p = vertex(at(-half, r * c0, r * s0, 0, c0, s0, 0, v0));
            const uint32_t q = vertex(at(half, r * c0, r * s0, 0, c0, s0, 1, v0));
            const uint32_t t = vertex(at(-half, r * c1, r * s1, 0, c1, s1, 0, v1));
            const uint32_t u = vertex(at(half, r * c1, r * s1, 0, c1, s1, 1, v1));
            const float out[3] = {0, c0 + c1, s0 + s1};
            triangle(p, q, t, out);
            triangle(t, q, u, out);
        }
        for (const float side : {-1.0f, 1.0f}) {
            const float out[3] = {side, 0, 0};
            const uint32_t centre = vertex(at(side * half, 0, 0, side, 0, 0, 0.5f, 0.5f));
            const uint32_t first = uint32_t(mesh.vertices.size());
            for (uint32_t i = 0; i < n; ++i) {
                const float a = tau * float(i) / float(n);
                vertex(at(side * half, r * std::cos(a), r * std::sin(a), side, 0, 0, 0.5f + 0.5f * std::cos(a),
                          0.5f + 0.5f * std::sin(a)));
            }
            for (uint32_t i = 0; i < n; ++i) triangle(centre, first + i, first + (i + 1) % n, out);
        }
    }

    // Fails the line when its vertices (a shape's, or one of a vertex line) would take the mesh
    // past MAX_MESH_VERTICES.
    static void checkVertexRoom(const Mesh& mesh, uint64_t added, int line) {
        if (mesh.vertices.size() + added > MAX_MESH_VERTICES)
            fail(line, "a mesh holds at most " + std::to_string(MAX_MESH_VERTICES) + " vertices");
    }

    Chunk& readMeshLine(Chunk& parent, Mesh& mesh, Material* material, const std::string& keyword, Words& words,
                        int indent, size_t& next) {
        Chunk& meshChunk = *mesh.chunk;
        if (keyword == "vertex") {
            checkVertexRoom(mesh, 1, words.line());
            vertexChunk(meshChunk, mesh);
            Vertex v;
            words.floats(v.position, 3);
            while (!words.done()) {
                const std::string key = words.word();
                if (key == "normal") words.floats(v.normal, 3);
                else if (key == "uv") words.floats(v.uv, 2);
                else if (key == "color") for (uint8_t& c : v.color) c = words.u8();
                else fail(words.line(), "unknown vertex field " + key);
            }
            mesh.vertices.push_back(v);
        } else if (keyword == "indices") {
            indexChunk(meshChunk, mesh);
            while (!words.done()) mesh.indices.push_back(words.u32());
        } else if (keyword == "quad") {
            const float w = words.f32(), d = words.f32();
            checkVertexRoom(mesh, 4, words.line());
            addGrid(meshChunk, mesh, 1, 1, w, d);
        } else if (keyword == "grid") {
            const uint32_t n = words.count("grid cells", 1, MAX_SIDES);
            const uint32_t m = words.count("grid cells", 1, MAX_SIDES);
            checkVertexRoom(mesh, uint64_t(n + 1) * (m + 1), words.line());
            const float w = words.done() ? float(n) : words.f32();
            const float d = words.done() ? float(m) : words.f32();
            addGrid(meshChunk, mesh, n, m, w, d);
        } else if (keyword == "cylinder") {
            const uint32_t n = words.count("cylinder sides", 3, MAX_SIDES);
            const float r = words.f32(), w = words.f32();
            checkVertexRoom(mesh, uint64_t(n) * 6 + 2, words.line());
            addCylinder(meshChunk, mesh, n, r, w);
        } else if (keyword == "box") {
            const float x = words.f32(), y = words.f32(), z = words.f32();
            checkVertexRoom(mesh, 24, words.line());
            addBox(meshChunk, mesh, x, y, z);
        } else if (keyword == "count") {
            mesh.vertexCount = words.u32();
        } else if (keyword == "indexcount") {
            mesh.indexCount = words.u32();
        } else if (keyword == "materialcount") {
            mesh.materialCount = words.u32();
        } else if (keyword == "skincount") {
            mesh.skinCount = words.u32();
        } else if (keyword == "skin") {
            mesh.skinned = true;
            mesh.skinRecords = words.count("skin records", 0, MAX_SKIN_RECORDS);
            mesh.skinLine = words.line();
            while (!words.done()) {
                const std::string key = words.word();
                if (key == "pad") mesh.skinPad = uint16_t(words.u32());
                else fail(words.line(), "unknown skin field " + key);
            }
            mesh.skinChunk = &addChunk(vertexChunk(meshChunk, mesh), CHUNK_SKIN);
            readChildren(*mesh.skinChunk, &mesh, nullptr, indent, next);
        } else if (keyword == "weights") {
            std::vector<std::pair<uint16_t, float>> records;
            while (!words.done()) {
                const uint16_t bone = uint16_t(words.u32());
                records.emplace_back(bone, words.f32());
            }
            mesh.weights.push_back(records);
        } else if (keyword == "material") {
            if (!mesh.materialsChunk) mesh.materialsChunk = &addChunk(meshChunk, CHUNK_MATERIALS);
            Chunk& chunk = addChunk(*mesh.materialsChunk, CHUNK_MATERIAL);
            Material m;
            m.name = words.name();
            m.chunk = &chunk;
            readMaterialFields(m, chunk, words);
            mesh.materials.push_back(m);
            readChildren(chunk, &mesh, &mesh.materials.back(), indent, next);
        } else if (keyword == "colormap" || keyword == "normalmap" || keyword == "specmap") {
            if (!material) fail(words.line(), keyword + " outside a material");
            Chunk& chunk = addChunk(parent, textureId(keyword));
            const std::string file = words.name();
            uint8_t head[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            while (!words.done()) {
                const std::string key = words.word();
                if (key.size() == 2 && key[0] == 'b' && key[1] >= '0' && key[1] <= '7')
                    head[key[1] - '0'] = words.u8();
                else
                    fail(words.line(), "unknown texture field " + key);
            }
            chunk.record.assign(head, head + 8);
            appendName(chunk.record, file, 32);
            if (indent >= 0) readChildren(chunk, &mesh, material, indent, next);
        } else {
            fail(words.line(), "unknown mesh line " + keyword);
        }
        return parent;
    }

    // The header fields; "colormap FILE" (and normalmap, specmap) adds a plain texture record.
    void readMaterialFields(Material& m, Chunk& chunk, Words& words) {
        while (!words.done()) {
            const std::string key = words.word();
            if (key == "colormap" || key == "normalmap" || key == "specmap") {
                Chunk& texture = addChunk(chunk, textureId(key));
                texture.record.assign(8, 0);
                appendName(texture.record, words.name(), 32);
            } else if (key == "spec") m.spec = words.u8();
            else if (key == "shine") m.shine = words.u8();
            else if (key == "ambient") for (uint8_t& c : m.colors[0]) c = words.u8();
            else if (key == "diffuse") for (uint8_t& c : m.colors[1]) c = words.u8();
            else if (key == "specular") for (uint8_t& c : m.colors[2]) c = words.u8();
            else if (key == "emission") for (uint8_t& c : m.colors[3]) c = words.u8();
            else if (key == "range") for (auto& r : m.range) r = words.u32();
            else if (key == "pad") for (uint8_t& b : m.pad) b = words.u8();
            else fail(words.line(), "unknown material field " + key);
        }
    }

    // Fills the records of every mesh once all its lines are read.
    void finishMeshes() {
        for (const auto& mesh : m_meshes) {
            const uint32_t vertexCount = uint32_t(mesh->vertices.size());
            const uint32_t indexCount = uint32_t(mesh->indices.size());
            if (mesh->vertexChunk) {
                std::vector<uint8_t>& out = mesh->vertexChunk->record;
                appendU32(out, mesh->vertexCount.value_or(vertexCount));
                for (const Vertex& v : mesh->vertices) {
                    for (float f : v.position) appendF32(out, f);
                    for (float f : v.normal) appendF32(out, f);
                    out.insert(out.end(), v.color, v.color + 4);
                    for (float f : v.uv) appendF32(out, f);
                }
            }
            if (mesh->skinChunk) {
                if (uint64_t(vertexCount) * mesh->skinRecords * 8 > MAX_SKIN_BYTES)
                    fail(mesh->skinLine, "the skin's records take more than " + std::to_string(MAX_SKIN_BYTES) +
                                             " bytes");
                std::vector<uint8_t>& out = mesh->skinChunk->record;
                appendU16(out, uint16_t(mesh->skinCount.value_or(mesh->skinRecords)));
                appendU16(out, mesh->skinPad);
                for (uint32_t v = 0; v < vertexCount; ++v)
                    for (uint32_t j = 0; j < mesh->skinRecords; ++j) {
                        std::pair<uint16_t, float> record{0, 0.0f};
                        if (v < mesh->weights.size() && j < mesh->weights[v].size()) record = mesh->weights[v][j];
                        appendU16(out, record.first);
                        appendU16(out, 0);
                        appendF32(out, record.second);
                    }
            }
            if (mesh->indexChunk) {
                std::vector<uint8_t>& out = mesh->indexChunk->record;
                appendU32(out, mesh->indexCount.value_or(indexCount));
                for (uint32_t i : mesh->indices) appendU32(out, i);
            }
            if (mesh->materialsChunk)
                appendU32(mesh->materialsChunk->record, mesh->materialCount.value_or(uint32_t(mesh->materials.size())));
            for (const Material& m : mesh->materials) {
                std::vector<uint8_t> header;
                appendName(header, m.name, 36);
                header.push_back(m.spec);
                header.push_back(m.shine);
                header.push_back(m.pad[0]);
                header.push_back(m.pad[1]);
                for (const auto& c : m.colors) header.insert(header.end(), c, c + 4);
                appendU32(header, m.range[0].value_or(0));
                appendU32(header, m.range[1].value_or(vertexCount));
                appendU32(header, m.range[2].value_or(0));
                appendU32(header, m.range[3].value_or(indexCount));
                m.chunk->record = header;
            }
        }
    }

    std::vector<Line> m_lines;
    std::vector<std::unique_ptr<Mesh>> m_meshes;
};

std::vector<Line> readLines(std::istream& in) {
    std::vector<Line> lines;
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        const size_t hash = text.find('#');
        if (hash != std::string::npos) text.erase(hash);
        const size_t first = text.find_first_not_of(" \t\r");
        if (first == std::string::npos) continue;
        Line line{int(first), number, {}};
        std::istringstream words(text.substr(first));
        for (std::string word; words >> word;) line.words.push_back(word);
        lines.push_back(std::move(line));
    }
    return lines;
}

int makeModel(int argc, char** argv) {
    constexpr const char* usage = "Usage: mvmakemodel DESCRIPTION OUTPUT   (the forms: the header of tools/mvMakeModel.cpp)\n"
                                  "       mvmakemodel --help\n";
    std::string description, output;
    mvCommandLine table;
    table.addArgument("DESCRIPTION", mvArgumentValue::inputFile(description));
    table.addArgument("OUTPUT", mvArgumentValue::fileName(output));
    table.addDistinctFiles("OUTPUT", output, "DESCRIPTION", description);
    if (const std::optional<int> answered = readToolCommandLine(table, argc, argv, "mvmakemodel", usage)) return *answered;
    std::ifstream in(description);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", description.c_str());
        return 1;
    }
    try {
        Builder builder(readLines(in));
        return writeDataFile(output, builder.build()) ? 0 : 1;
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s: %s\n", description.c_str(), failure.message.c_str());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    return runTool("mvmakemodel", makeModel, argc, argv);
}
