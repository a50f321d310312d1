// The render-item factories of the OpenGL device, one table per description record, keyed by
// item kind. Item families register their classes at start-up (the video device names none);
// the device picks the kind from the item flags and its capabilities and asks the table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class mvModule;
class mvVideo_OGL;
class mvVideoItem_OGL;

enum class mvItemKind : uint8_t {
    PRIMITIVE,     // quads, quad strips, lines, line strips (mvPrimitiveData)
    POINTS,        // point sprites or camera-facing quads (mvPrimitiveData)
    SHADED_POINTS, // points drawn through a shader (mvPrimitiveData)
    TEXT_2D,       // text in a 2D viewport (mvTextData)
    MESH,          // a model's mesh (mvMeshData)
    COUNT
};

// Builds an item of one kind under owner; the item joins the owner's items.
template <class Record>
using mvItemFactory = mvVideoItem_OGL* (*)(mvModule* owner, mvVideo_OGL* device, Record* data, uint32_t itemFlags);

template <class Record>
class mvItemFactories {
public:
    // Replaces the factory of kind.
    static void add(mvItemKind kind, mvItemFactory<Record> factory) { table()[index(kind)] = factory; }
    // Null when no family registered kind for this record.
    static mvItemFactory<Record> find(mvItemKind kind) { return table()[index(kind)]; }

private:
    static size_t index(mvItemKind kind) { return static_cast<size_t>(kind); }
    static std::array<mvItemFactory<Record>, static_cast<size_t>(mvItemKind::COUNT)>& table() {
        static std::array<mvItemFactory<Record>, static_cast<size_t>(mvItemKind::COUNT)> factories{};
        return factories;
    }
};
