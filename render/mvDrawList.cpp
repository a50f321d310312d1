// Ordering of the opaque and alpha lists.
#include "render/mvDrawList.h"

#include <algorithm>
#include <cmath>

#include "render/mvShader_OGL.h"
#include "render/mvVideoItem_OGL.h"

// NaN compares false with every number, so a plain < would make it equivalent to both 1 and 2 and
// break the ordering std::sort requires. Two NaN keys give false both ways and count as equal.
bool depthBefore(const mvAlphaEntry& a, const mvAlphaEntry& b) {
    if (std::isnan(a.depth)) return false;
    if (std::isnan(b.depth)) return true;
    return a.depth < b.depth;
}

void sortByDepth(mvAlphaList& list) {
    std::sort(list.begin(), list.end(), depthBefore);
}

mvOpaqueList::mvOpaqueList()
    : m_items(std::make_unique<mvVideoItem_OGL*[]>(capacity)), m_keys(std::make_unique<uint32_t[]>(capacity)),
      m_order(std::make_unique<uint32_t[]>(capacity)), m_sortedKeys(std::make_unique<uint32_t[]>(capacity)),
      m_sorted(std::make_unique<mvVideoItem_OGL*[]>(capacity)) {}

bool mvOpaqueList::append(mvVideoItem_OGL* item) {
    return append(item, item ? item->drawShader() : nullptr);
}

bool mvOpaqueList::append(mvVideoItem_OGL* item, const mvShader_OGL* shader) {
    if (m_count >= capacity) return false;
    m_items[m_count] = item;
    m_keys[m_count] = shader ? shader->drawOrder : 0;
    ++m_count;
    return true;
}

void mvOpaqueList::groupByShader() {
    const uint32_t* keys = m_keys.get();
    if (std::is_sorted(keys, keys + m_count)) return;
    // By key, then by queueing position: the order of a stable sort without its buffer.
    uint32_t* order = m_order.get();
    for (int32_t i = 0; i < m_count; ++i) order[i] = uint32_t(i);
    // The tie on queueing position keeps equal keys in order: keys {2, 1, 2} give order {1, 0, 2}.
    std::sort(order, order + m_count,
              [keys](uint32_t a, uint32_t b) { return keys[a] < keys[b] || (keys[a] == keys[b] && a < b); });
    for (int32_t i = 0; i < m_count; ++i) {
        m_sorted[i] = m_items[order[i]];
        m_sortedKeys[i] = keys[order[i]];
    }
    // Swapping the pointers saves a copy back, and the old arrays become the next call's scratch.
    // Both pairs must swap, or m_keys[i] would no longer belong to m_items[i].
    std::swap(m_items, m_sorted);
    std::swap(m_keys, m_sortedKeys);
}
