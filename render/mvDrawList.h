// The video device's per-pass draw lists: fixed arrays allocated once at full capacity, appended
// to only while they have room. An item that finds its list full is not drawn in that pass.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>

class mvShader_OGL;
class mvVideoItem_OGL;

// Entry of the alpha list: depth key (larger is farther; the squared eye distance) and the item.
struct mvAlphaEntry {
    float depth;
    mvVideoItem_OGL* item;
};

template <typename T, int32_t Capacity>
class mvDrawList {
public:
    static constexpr int32_t capacity = Capacity;

    mvDrawList() : m_entries(std::make_unique<T[]>(Capacity)) {}

    // False, and nothing stored, when the list is full.
    bool append(const T& entry) {
        if (m_count >= Capacity) return false;
        m_entries[m_count++] = entry;
        return true;
    }
    void clear() { m_count = 0; }
    // Keeps the first n entries (n <= count).
    void truncate(int32_t n) {
        assert(n >= 0 && n <= m_count);
        m_count = n;
    }

    int32_t count() const { return m_count; }
    bool full() const { return m_count >= Capacity; }
    T& operator[](int32_t index) {
        assert(index >= 0 && index < m_count);
        return m_entries[index];
    }
    T* begin() { return m_entries.get(); }
    T* end() { return m_entries.get() + m_count; }

private:
    std::unique_ptr<T[]> m_entries;
    int32_t m_count = 0;
};

// The opaque list: items with the draw order of the shader each draws with, taken when the item
// is queued, so grouping the list asks no item again. Groups come in the shaders' creation order
// (never by address) and entries of one shader keep their queueing order.
class mvOpaqueList {
public:
    static constexpr int32_t capacity = 8192;

    mvOpaqueList();

    // The key is the item's drawShader() (none for a null item); false, and nothing stored, when
    // the list is full.
    bool append(mvVideoItem_OGL* item);
    // The key of a caller that knows the shader (null: drawn without one).
    bool append(mvVideoItem_OGL* item, const mvShader_OGL* shader);
    void clear() { m_count = 0; }
    // Makes entries sharing a shader adjacent, the groups in draw order. A list already grouped,
    // as one frame's list of one shader is, is left as it is after one pass over the keys.
    void groupByShader();

    int32_t count() const { return m_count; }
    bool full() const { return m_count >= capacity; }
    // Read only: an entry and its key change together.
    mvVideoItem_OGL* operator[](int32_t index) const {
        assert(index >= 0 && index < m_count);
        return m_items[index];
    }
    mvVideoItem_OGL* const* begin() const { return m_items.get(); }
    mvVideoItem_OGL* const* end() const { return m_items.get() + m_count; }

private:
    std::unique_ptr<mvVideoItem_OGL*[]> m_items;
    std::unique_ptr<uint32_t[]> m_keys; // the shader's drawOrder, 0 without one
    std::unique_ptr<uint32_t[]> m_order; // scratch of groupByShader
    std::unique_ptr<uint32_t[]> m_sortedKeys; // scratch of groupByShader
    std::unique_ptr<mvVideoItem_OGL*[]> m_sorted; // scratch of groupByShader
    int32_t m_count = 0;
};

// The other two lists of mvVideo_OGL.
using mvAlphaList = mvDrawList<mvAlphaEntry, 2048>;
using mvGlowList = mvDrawList<mvVideoItem_OGL*, 256>;

// Orders alpha entries near to far (ascending key). NaN keys sort as farthest, so the order is
// total and a corrupt key cannot break the sort.
bool depthBefore(const mvAlphaEntry& a, const mvAlphaEntry& b);
void sortByDepth(mvAlphaList& list);
