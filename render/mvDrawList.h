// The video device's per-pass draw lists: fixed arrays allocated once at full capacity, appended
// to only while they have room. An item that finds its list full is not drawn in that pass.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>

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

// The three lists of mvVideo_OGL.
using mvOpaqueList = mvDrawList<mvVideoItem_OGL*, 8192>;
using mvAlphaList = mvDrawList<mvAlphaEntry, 2048>;
using mvGlowList = mvDrawList<mvVideoItem_OGL*, 256>;

// Orders alpha entries near to far (ascending key). NaN keys sort as farthest, so the order is
// total and a corrupt key cannot break the sort.
bool depthBefore(const mvAlphaEntry& a, const mvAlphaEntry& b);
void sortByDepth(mvAlphaList& list);
