// A hash grid over the boxes that gate the collision objects' box queries (a body's predicted
// box, any other object's bounds), so that the physics world asks only the objects whose gate
// may meet a mover's box. It yields the objects in list order: asking only them gives the same
// candidate list (entries, order, the 256 cap) as asking every object, since an object whose
// gate misses the box appends nothing.
//
// Each object is filed by its gate enlarged by a margin, and filed again only when its gate
// leaves that box. Each filed object keeps the numbers of the objects whose enlarged boxes meet
// its own (itself among them): a box inside an object's enlarged box can meet only their gates
// and those of the objects on no such list (filed everywhere, or in a crowd too large to list),
// so a mover's query walks those short lists instead of the cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/mvVector3.h"

class mvCollisionObject;

class mvCandidateGrid {
public:
    // Whether the grid files exactly the objects of the list.
    bool holds(const std::vector<mvCollisionObject*>& objects) const;
    // Brings every filing up to date with the gates, which may have changed unannounced:
    // rebuilds when the grid no longer suits the objects, else files again each object whose
    // gate left its box.
    void refresh(const std::vector<mvCollisionObject*>& objects);
    // Files object number index again when its gate left its box.
    void update(int32_t index);
    // Files a new last object of the list.
    void add(const mvCollisionObject& object);
    // Forgets object number index, which left the list: the later ones move down by one. Unless
    // it was the last, the grid is no longer built (the next refresh builds it).
    void remove(int32_t index);
    // The numbers of the objects whose gate meets box (touching counts), ascending, into out.
    void query(const mvBoundingBox& box, std::vector<int32_t>& out);
    // The same for a box of object number index: from its list of near objects when the box
    // lies inside its enlarged box, else as query.
    void queryNear(int32_t index, const mvBoundingBox& box, std::vector<int32_t>& out);

private:
    struct CellRange {
        int32_t min[3], max[3];
    };
    enum class Filing : uint8_t { Nowhere, Cells, Everywhere };
    struct Entry {
        Filing filing = Filing::Nowhere;
        CellRange range{};
        mvBoundingBox filed{};                // the gate enlarged by the margin (Cells)
        const mvBoundingBox* gate = nullptr;  // the object's live gate box
        // The listed entries whose filed box meets this one's, ascending.
        std::vector<int32_t> near;
        bool crowded = false;                 // filed in cells but on no near list
        bool body = false;                    // a rigid body's: its size sets the cells
    };
    // The bodies' gates, whose mean size sets the cells: twice that, at least one unit.
    struct SizeTally {
        double extent = 0;
        int32_t counted = 0;
        void add(const mvBoundingBox& gate);
        float cellSize() const;
    };

    // Buckets: a power of two, at least MIN_BUCKETS and BUCKETS_PER_OBJECT per object, so that
    // a bucket holds a bounded share of the objects whatever their number.
    static constexpr uint32_t MIN_BUCKETS = 4096;
    static constexpr uint32_t BUCKETS_PER_OBJECT = 8;
    // A box covering more cells than this is checked by every query instead.
    static constexpr int64_t MAX_CELLS = 64;
    // An object whose enlarged box meets more listed ones than this is not listed: objects piled
    // into one place (made at the origin, say) would otherwise cost the square of their number.
    static constexpr size_t MAX_NEAR = 128;

    // Files every object of the list by its current gate box.
    void rebuild(const std::vector<mvCollisionObject*>& objects);
    Filing rangeOf(const mvBoundingBox& box, CellRange& range) const;
    template <class Fn> void forEachCell(const CellRange& range, Fn fn) const;
    uint32_t bucketOf(int32_t x, int32_t y, int32_t z) const;
    // Whether entry's filing still answers for its gate.
    bool fits(const Entry& entry) const;
    void file(int32_t index);
    // Puts a bucket's entry in, noting a bucket that was empty.
    void fileInBucket(uint32_t bucket, int32_t index);
    void unfile(int32_t index);
    void refile(int32_t index);
    // Starts a query's stamps afresh.
    void nextStamp();

    float m_cellSize = 2;
    float m_inverseCellSize = 0.5f;
    std::vector<Entry> m_entries;
    std::vector<std::vector<int32_t>> m_buckets = std::vector<std::vector<int32_t>>(MIN_BUCKETS);
    uint32_t m_bucketMask = MIN_BUCKETS - 1;
    std::vector<uint32_t> m_usedBuckets;  // each bucket once
    std::vector<uint8_t> m_bucketUsed = std::vector<uint8_t>(MIN_BUCKETS);
    // The entries on no near list, ascending: those filed everywhere (every query asks them)
    // and the crowded ones (filed in cells).
    std::vector<int32_t> m_everywhere;
    std::vector<int32_t> m_crowded;
    std::vector<uint32_t> m_stamps;
    uint32_t m_stamp = 0;
    bool m_built = false;
};
