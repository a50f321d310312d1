// A hash grid over the boxes that gate the collision objects' box queries (a body's predicted
// box, any other object's bounds), so that the physics world asks only the objects whose gate
// may meet a mover's box. It yields the objects in list order: asking only them gives the same
// candidate list (entries, order, the 256 cap) as asking every object, since an object whose
// gate misses the box appends nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "core/mvVector3.h"

class mvCollisionObject;

class mvCandidateGrid {
public:
    // Files every object of the list by its current gate box.
    void rebuild(const std::vector<mvCollisionObject*>& objects);
    // Files object number index again after its gate box changed.
    void update(const std::vector<mvCollisionObject*>& objects, int32_t index);
    // Files a new last object of the list.
    void add(const mvCollisionObject& object);
    // Forgets object number index, which left the list: the later ones move down by one.
    void remove(int32_t index);
    // The numbers of the objects whose gate meets box (touching counts), ascending, into out.
    void query(const mvBoundingBox& box, std::vector<int32_t>& out);

private:
    struct CellRange {
        int32_t min[3], max[3];
    };
    enum class Filing : uint8_t { Nowhere, Cells, Everywhere };
    struct Entry {
        Filing filing = Filing::Nowhere;
        CellRange range{};
        const mvBoundingBox* gate = nullptr;  // the object's live gate box
    };

    // Buckets: a power of two, at least MIN_BUCKETS and BUCKETS_PER_OBJECT per object, so that
    // a bucket holds a bounded share of the objects whatever their number.
    static constexpr uint32_t MIN_BUCKETS = 4096;
    static constexpr uint32_t BUCKETS_PER_OBJECT = 8;
    // A gate covering more cells than this is checked by every query instead.
    static constexpr int64_t MAX_CELLS = 64;

    Filing rangeOf(const mvBoundingBox& box, CellRange& range) const;
    template <class Fn> void forEachCell(const CellRange& range, Fn fn) const;
    uint32_t bucketOf(int32_t x, int32_t y, int32_t z) const;
    void file(int32_t index, const mvBoundingBox& gate);
    void unfile(int32_t index);

    float m_cellSize = 2;
    float m_inverseCellSize = 0.5f;
    std::vector<Entry> m_entries;
    std::vector<std::vector<int32_t>> m_buckets = std::vector<std::vector<int32_t>>(MIN_BUCKETS);
    uint32_t m_bucketMask = MIN_BUCKETS - 1;
    std::vector<uint32_t> m_usedBuckets;
    std::vector<int32_t> m_everywhere;
    std::vector<uint32_t> m_stamps;
    uint32_t m_stamp = 0;
};
