// Triangle tree nodes and the contact buffer's sort.
#include "physics/mvCollisionShapes.h"

// Adds itself untested, since the split above has already checked this leaf's box.
void mvPhysTriangle::collect(mvTriangleList& list, const mvBoundingBox&) const { list.add(this); }

mvPhysSplit::mvPhysSplit(const mvBoundingBox& firstBox, const mvBoundingBox& secondBox, mvPhysItem* first,
                         mvPhysItem* second)
    : firstBox(firstBox), secondBox(secondBox), first(first), second(second) {}

mvPhysSplit::~mvPhysSplit() {
    // Safe to call on a leaf too: its destroyNode is empty, as the mesh's array owns it.
    if (first) first->destroyNode();
    if (second) second->destroyNode();
}

void mvPhysSplit::collect(mvTriangleList& list, const mvBoundingBox& box) const {
    if (firstBox.intersects(box)) first->collect(list, box);
    if (secondBox.intersects(box)) second->collect(list, box);
}

void mvContactBuffer::sortByKey() {
    // Insertion sort: stable, in place, and the buffer holds at most 256 records.
    for (int32_t i = 1; i < m_count; ++i) {
        // A record already in place is skipped without being copied.
        if (!(m_contacts[i].sortKey < m_contacts[i - 1].sortKey)) continue;
        // Copied out because the shifting overwrites slot i. Keys 1, 3, 2: at i = 2 the 3 moves up
        // and the 2 lands in slot 1.
        const mvContact moving = m_contacts[i];
        int32_t j = i;
        while (j > 0 && moving.sortKey < m_contacts[j - 1].sortKey) {
            m_contacts[j] = m_contacts[j - 1];
            --j;
        }
        m_contacts[j] = moving;
    }
}
