// The physics world's grid of bodies: each body filed in every cell its box covers, so that
// triggers find the bodies near a box without testing them all. Cells are keyed by
// mvIntVector3 (x, then y, then z) and list bodies by handle (creation order), never by address.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "core/mvVector3.h"

class mvPhysObj;

class mvBodyGrid {
public:
    // A box covering more cells than this, or with a coordinate that is not finite, is kept in
    // one overflow list that every query checks.
    static constexpr int64_t MAX_BODY_CELLS = 4096;

    explicit mvBodyGrid(float cellSize = 32) : m_cellSize(cellSize) {}

    // Files the body under newBox, leaving the cells of oldBox it no longer covers. A body not
    // filed yet is filed in every cell of newBox (oldBox is not looked at). box is where the
    // body keeps its filed box, read by queries.
    void moveInGrid(mvPhysObj* body, int32_t handle, const mvBoundingBox* box, const mvBoundingBox& oldBox,
                    const mvBoundingBox& newBox);
    // Takes the body out of every cell of box and forgets it.
    void removeFromGrid(int32_t handle, const mvBoundingBox& box);
    // The bodies filed in a cell of box whose filed box intersects box (touching counts), each
    // once, in handle order.
    std::vector<mvPhysObj*> queryGrid(const mvBoundingBox& box) const;

    bool isFiled(int32_t handle) const { return m_bodies.count(handle) != 0; }
    // The handles filed in one cell, in handle order (tests).
    std::vector<int32_t> cellEntries(const mvIntVector3& cell) const;
    // The handles in the overflow list (tests).
    std::vector<int32_t> overflowEntries() const { return m_overflow; }
    mvIntVector3 cellOf(const mvVector3& p) const;

private:
    struct Range {
        mvIntVector3 min, max;
        bool contains(const mvIntVector3& c) const;
    };
    struct Body {
        mvPhysObj* body;
        const mvBoundingBox* box;
        bool overflow;
        // The box last filed in cells and its range: a move from that box (the usual case)
        // reuses the range, since equal boxes cover the same cells.
        mvBoundingBox filedBox;
        Range range;
    };

    // The cells a box covers; false when it goes to the overflow list.
    bool rangeOf(const mvBoundingBox& box, Range& range) const;
    void fileRange(int32_t handle, const Range& range);
    void unfileRange(int32_t handle, const Range& range);
    // Calls fn for each cell of a that b does not cover, visiting the difference in slabs.
    template <class Fn> static void forEachCellOutside(const Range& a, const Range& b, Fn fn);
    void insert(const mvIntVector3& cell, int32_t handle);
    void erase(const mvIntVector3& cell, int32_t handle);
    static void insertSorted(std::vector<int32_t>& list, int32_t handle);
    static void eraseSorted(std::vector<int32_t>& list, int32_t handle);

    float m_cellSize;
    // Emptied cells keep their list, so a body moving to and fro allocates nothing.
    std::map<mvIntVector3, std::vector<int32_t>> m_cells;
    std::vector<int32_t> m_overflow;
    // Looked up by handle on every move; queries sort what they gather, so the order of this
    // table never shows.
    std::unordered_map<int32_t, Body> m_bodies;
};
