/*
 * Files bodies by handle in the cells their boxes cover, or in one overflow list when a box is not
 * finite or covers too many cells. Each filed body also has a record of its box, range and list,
 * which a move compares with the new box so that only the cells that differ are touched. A query
 * gathers handles from the overflow list and the cells, sorts out the repeats, then tests each
 * body's own box. The box pointer given to a move must therefore stay valid until the body is
 * removed.
 */
#include "physics/mvBodyGrid.h"

#include <algorithm>
#include <cmath>

#include "core/mvMathUtil.h"

namespace {

bool finiteBox(const mvBoundingBox& b) {
    return std::isfinite(b.min.x) && std::isfinite(b.min.y) && std::isfinite(b.min.z) && std::isfinite(b.max.x) &&
           std::isfinite(b.max.y) && std::isfinite(b.max.z);
}

// Equal boxes (-0 equal to 0) lie in the same cells.
bool equalBoxes(const mvBoundingBox& a, const mvBoundingBox& b) {
    return a.min.x == b.min.x && a.min.y == b.min.y && a.min.z == b.min.z && a.max.x == b.max.x &&
           a.max.y == b.max.y && a.max.z == b.max.z;
}

// Counts both ends, so -1 to 2 is 4 cells, and an inverted pair is 0. Widening before the
// subtraction matters because the distance between two int32 values may not fit in an int32.
int64_t span(int32_t lo, int32_t hi) { return hi >= lo ? int64_t(hi) - lo + 1 : 0; }

} // namespace

bool mvBodyGrid::Range::contains(const mvIntVector3& c) const {
    return c.x >= min.x && c.x <= max.x && c.y >= min.y && c.y <= max.y && c.z >= min.z && c.z <= max.z;
}

mvIntVector3 mvBodyGrid::cellOf(const mvVector3& p) const {
    const float scale = 1 / m_cellSize;
    // mvIntVector3(p * scale), written out so that it inlines here.
    const mvVector3 q = p * scale;
    return {saturateToInt(q.x), saturateToInt(q.y), saturateToInt(q.z)};
}

bool mvBodyGrid::rangeOf(const mvBoundingBox& box, Range& range) const {
    if (!finiteBox(box)) return false;
    range.min = cellOf(box.min);
    range.max = cellOf(box.max);
    const int64_t x = span(range.min.x, range.max.x), y = span(range.min.y, range.max.y);
    const int64_t z = span(range.min.z, range.max.z);
    // Each span is at most 2^32, so the first product cannot overflow.
    if (x > MAX_BODY_CELLS || y > MAX_BODY_CELLS || z > MAX_BODY_CELLS) return false;
    // Each factor is at most 4096 here, so the product stays within 2^36. A box of 16 x 16 x 16
    // cells is exactly 4096 and is still filed in cells; 17 x 16 x 16 is 4352 and goes to the
    // overflow list.
    return x * y * z <= MAX_BODY_CELLS;
}

// With a covering x 0 to 2 and b covering x 1 to 3, and y and z alike, fn is called only for the
// cells at x 0. The counters are 64-bit so that a range ending at the largest int32 still ends its
// loop instead of overflowing.
template <class Fn> void mvBodyGrid::forEachCellOutside(const Range& a, const Range& b, Fn fn) {
    for (int64_t x = a.min.x; x <= a.max.x; ++x) {
        const bool xShared = x >= b.min.x && x <= b.max.x;
        for (int64_t y = a.min.y; y <= a.max.y; ++y) {
            const bool yShared = xShared && y >= b.min.y && y <= b.max.y;
            if (yShared) {
                // Within the shared x and y ranges only the z cells outside b are left.
                for (int64_t z = a.min.z; z <= a.max.z; ++z)
                    if (z < b.min.z || z > b.max.z) fn(mvIntVector3(int32_t(x), int32_t(y), int32_t(z)));
            } else {
                for (int64_t z = a.min.z; z <= a.max.z; ++z) fn(mvIntVector3(int32_t(x), int32_t(y), int32_t(z)));
            }
        }
    }
}

// Keeps the list ascending and free of duplicates; inserting a handle already present changes
// nothing. eraseSorted relies on that order for its binary search.
void mvBodyGrid::insertSorted(std::vector<int32_t>& list, int32_t handle) {
    const auto at = std::lower_bound(list.begin(), list.end(), handle);
    if (at == list.end() || *at != handle) list.insert(at, handle);
}

void mvBodyGrid::eraseSorted(std::vector<int32_t>& list, int32_t handle) {
    const auto at = std::lower_bound(list.begin(), list.end(), handle);
    if (at != list.end() && *at == handle) list.erase(at);
}

void mvBodyGrid::insert(const mvIntVector3& cell, int32_t handle) { insertSorted(m_cells[cell], handle); }

void mvBodyGrid::erase(const mvIntVector3& cell, int32_t handle) {
    // Looked up with find, since operator[] would create an empty list for a cell that was never
    // used.
    const auto found = m_cells.find(cell);
    if (found != m_cells.end()) eraseSorted(found->second, handle);
}

void mvBodyGrid::fileRange(int32_t handle, const Range& range) {
    // An inverted range contains no cell, so nothing counts as shared and the walk visits the
    // whole of range.
    const Range none{{1, 1, 1}, {0, 0, 0}};
    forEachCellOutside(range, none, [&](const mvIntVector3& c) { insert(c, handle); });
}

void mvBodyGrid::unfileRange(int32_t handle, const Range& range) {
    const Range none{{1, 1, 1}, {0, 0, 0}};
    forEachCellOutside(range, none, [&](const mvIntVector3& c) { erase(c, handle); });
}

void mvBodyGrid::moveInGrid(mvPhysObj* body, int32_t handle, const mvBoundingBox* box, const mvBoundingBox& oldBox,
                            const mvBoundingBox& newBox) {
    Range next;
    const bool nextInCells = rangeOf(newBox, next);
    const auto known = m_bodies.find(handle);
    if (known == m_bodies.end()) {
        m_bodies.emplace(handle, Body{body, box, !nextInCells, newBox, next});
        if (nextInCells)
            fileRange(handle, next);
        else
            insertSorted(m_overflow, handle);
        return;
    }
    Body& record = known->second;
    record.body = body;
    record.box = box;
    // The old range is copied, and the old overflow flag read, before the record is overwritten
    // below. If oldBox is not the box last filed, its range is worked out afresh into previous.
    Range previous = record.range;
    const bool previousInCells = !record.overflow && (equalBoxes(oldBox, record.filedBox) || rangeOf(oldBox, previous));
    if (record.overflow) eraseSorted(m_overflow, handle);
    record.overflow = !nextInCells;
    record.filedBox = newBox;
    record.range = next;
    // Most small moves stay within the same cells and end here, with the record already holding
    // the new box.
    if (previousInCells && nextInCells && previous.min == next.min && previous.max == next.max) return;
    if (previousInCells && nextInCells) {
        // Cells in both ranges are left alone: going from x 0 to 1 to x 1 to 2 erases at x 0,
        // inserts at x 2 and does not touch x 1.
        forEachCellOutside(previous, next, [&](const mvIntVector3& c) { erase(c, handle); });
        forEachCellOutside(next, previous, [&](const mvIntVector3& c) { insert(c, handle); });
    } else {
        // At least one side is the overflow list here. An old overflow entry was already erased
        // above, so a body that stays in overflow is simply put back.
        if (previousInCells) unfileRange(handle, previous);
        if (nextInCells)
            fileRange(handle, next);
        else
            insertSorted(m_overflow, handle);
    }
}

// The cells are worked out from box, not from the record, so box must be the one last filed or the
// handle stays behind in cells. An unknown handle is ignored.
void mvBodyGrid::removeFromGrid(int32_t handle, const mvBoundingBox& box) {
    const auto known = m_bodies.find(handle);
    if (known == m_bodies.end()) return;
    Range range;
    if (known->second.overflow)
        eraseSorted(m_overflow, handle);
    else if (rangeOf(box, range))
        unfileRange(handle, range);
    m_bodies.erase(known);
}

std::vector<mvPhysObj*> mvBodyGrid::queryGrid(const mvBoundingBox& box) const {
    // Overflow bodies are in no cell, so every query starts with all of them.
    std::vector<int32_t> handles = m_overflow;
    Range range;
    if (rangeOf(box, range)) {
        const Range none{{1, 1, 1}, {0, 0, 0}};
        forEachCellOutside(range, none, [&](const mvIntVector3& c) {
            const auto found = m_cells.find(c);
            if (found != m_cells.end()) handles.insert(handles.end(), found->second.begin(), found->second.end());
        });
    } else {
        // A query too large to walk cell by cell (or not finite) reads every filed body.
        for (const auto& [handle, record] : m_bodies)
            if (!record.overflow) handles.push_back(handle);
    }
    // A body covering several of the cells was gathered once for each. Sorting brings the repeats
    // together, which unique needs, and also gives the result its handle order.
    std::sort(handles.begin(), handles.end());
    handles.erase(std::unique(handles.begin(), handles.end()), handles.end());
    std::vector<mvPhysObj*> result;
    for (const int32_t handle : handles) {
        const auto known = m_bodies.find(handle);
        // Sharing a cell does not mean touching, so the box itself is tested, read through the
        // pointer as it stands now.
        if (known != m_bodies.end() && known->second.box->intersects(box)) result.push_back(known->second.body);
    }
    return result;
}

std::vector<int32_t> mvBodyGrid::cellEntries(const mvIntVector3& cell) const {
    const auto found = m_cells.find(cell);
    return found == m_cells.end() ? std::vector<int32_t>{} : found->second;
}
