#include "physics/mvCandidateGrid.h"

#include <algorithm>
#include <cmath>

#include "physics/mvCollisionObject.h"

namespace {

// The margin around a filed gate: a share of its largest size above a floor, capped, so that a
// moving body is filed again only every few sub-steps.
constexpr float MARGIN = 0.1f;
constexpr float MARGIN_SHARE = 0.1f;
constexpr float MAX_MARGIN = 1;

bool finite(const mvBoundingBox& b) {
    return std::isfinite(b.min.x) && std::isfinite(b.min.y) && std::isfinite(b.min.z) &&
           std::isfinite(b.max.x) && std::isfinite(b.max.y) && std::isfinite(b.max.z);
}

bool inverted(const mvBoundingBox& b) {
    return b.min.x > b.max.x || b.min.y > b.max.y || b.min.z > b.max.z;
}

// mvBoundingBox::intersects, inlined for the query loops (touching counts).
inline bool meets(const mvBoundingBox& a, const mvBoundingBox& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
}

// Whether inner is a box (not inverted, no NaN) inside outer.
inline bool inside(const mvBoundingBox& inner, const mvBoundingBox& outer) {
    return outer.min.x <= inner.min.x && inner.min.x <= inner.max.x && inner.max.x <= outer.max.x &&
           outer.min.y <= inner.min.y && inner.min.y <= inner.max.y && inner.max.y <= outer.max.y &&
           outer.min.z <= inner.min.z && inner.min.z <= inner.max.z && inner.max.z <= outer.max.z;
}

mvBoundingBox enlarged(const mvBoundingBox& b) {
    const mvVector3 size = b.size();
    const float margin =
        std::fmin(MAX_MARGIN, MARGIN + MARGIN_SHARE * std::fmax(size.x, std::fmax(size.y, size.z)));
    const mvVector3 m(margin, margin, margin);
    return {b.min - m, b.max + m};
}

void insertSorted(std::vector<int32_t>& list, int32_t value) {
    const auto at = std::lower_bound(list.begin(), list.end(), value);
    if (at == list.end() || *at != value) list.insert(at, value);
}

void eraseSorted(std::vector<int32_t>& list, int32_t value) {
    const auto at = std::lower_bound(list.begin(), list.end(), value);
    if (at != list.end() && *at == value) list.erase(at);
}

} // namespace

uint32_t mvCandidateGrid::bucketOf(int32_t x, int32_t y, int32_t z) const {
    const uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(z) * 83492791u;
    return h & m_bucketMask;
}

mvCandidateGrid::Filing mvCandidateGrid::rangeOf(const mvBoundingBox& box, CellRange& range) const {
    if (inverted(box)) return Filing::Nowhere;
    if (!finite(box)) return Filing::Everywhere;
    const float lo[3] = {box.min.x, box.min.y, box.min.z};
    const float hi[3] = {box.max.x, box.max.y, box.max.z};
    int64_t cells = 1;
    for (int a = 0; a < 3; ++a) {
        const float first = std::floor(lo[a] * m_inverseCellSize);
        const float last = std::floor(hi[a] * m_inverseCellSize);
        if (!(first >= -1e9f && last <= 1e9f)) return Filing::Everywhere;
        cells *= int64_t(last - first) + 1;
        if (cells > MAX_CELLS) return Filing::Everywhere;
        range.min[a] = int32_t(first);
        range.max[a] = int32_t(last);
    }
    return Filing::Cells;
}

template <class Fn> void mvCandidateGrid::forEachCell(const CellRange& r, Fn fn) const {
    for (int32_t x = r.min[0]; x <= r.max[0]; ++x)
        for (int32_t y = r.min[1]; y <= r.max[1]; ++y)
            for (int32_t z = r.min[2]; z <= r.max[2]; ++z)
                fn(bucketOf(x, y, z));
}

void mvCandidateGrid::SizeTally::add(const mvBoundingBox& gate) {
    const mvVector3 size = gate.size();
    const float largest = std::fmax(size.x, std::fmax(size.y, size.z));
    if (std::isfinite(largest) && largest >= 0) {
        extent += largest;
        ++counted;
    }
}

float mvCandidateGrid::SizeTally::cellSize() const {
    return counted ? std::fmax(1.0f, float(2 * extent / counted)) : 2.0f;
}

bool mvCandidateGrid::holds(const std::vector<mvCollisionObject*>& objects) const {
    return m_built && m_entries.size() == objects.size();
}

void mvCandidateGrid::rebuild(const std::vector<mvCollisionObject*>& objects) {
    for (const uint32_t bucket : m_usedBuckets) {
        m_buckets[bucket].clear();
        m_bucketUsed[bucket] = 0;
    }
    m_usedBuckets.clear();
    m_everywhere.clear();
    m_crowded.clear();
    uint32_t buckets = MIN_BUCKETS;
    while (buckets < objects.size() * BUCKETS_PER_OBJECT && buckets < (1u << 24))
        buckets *= 2;
    if (buckets != m_buckets.size()) {
        m_buckets.assign(buckets, {});
        m_bucketUsed.assign(buckets, 0);
        m_bucketMask = buckets - 1;
    }
    SizeTally sizes;
    for (const mvCollisionObject* object : objects)
        if (object->isBody()) sizes.add(object->candidateGate());
    m_cellSize = sizes.cellSize();
    m_inverseCellSize = 1 / m_cellSize;
    m_entries.assign(objects.size(), Entry{});
    if (m_stamps.size() < objects.size()) m_stamps.resize(objects.size(), 0);
    for (size_t i = 0; i < objects.size(); ++i) {
        m_entries[i].gate = &objects[i]->candidateGate();
        m_entries[i].body = objects[i]->isBody();
        file(int32_t(i));
    }
    m_built = true;
}

void mvCandidateGrid::refresh(const std::vector<mvCollisionObject*>& objects) {
    const bool tooFewBuckets =
        objects.size() * BUCKETS_PER_OBJECT > m_buckets.size() && m_buckets.size() < (1u << 24);
    if (!holds(objects) || tooFewBuckets) {
        rebuild(objects);
        return;
    }
    SizeTally sizes;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        if (!fits(entry)) refile(int32_t(i));
        if (entry.body) sizes.add(*entry.gate);
    }
    // Cells far from the bodies' size make long bucket walks or many cells per body.
    const float cellSize = sizes.cellSize();
    if (cellSize > 2 * m_cellSize || 2 * cellSize < m_cellSize) rebuild(objects);
}

bool mvCandidateGrid::fits(const Entry& entry) const {
    const mvBoundingBox& gate = *entry.gate;
    switch (entry.filing) {
    case Filing::Nowhere:
        return inverted(gate);
    case Filing::Cells:
        return inside(gate, entry.filed);
    case Filing::Everywhere: {
        // As file would choose: a gate without cells, or one whose enlarged box has none.
        CellRange range;
        const Filing filing = rangeOf(gate, range);
        return filing == Filing::Everywhere ||
               (filing == Filing::Cells && rangeOf(enlarged(gate), range) == Filing::Everywhere);
    }
    }
    return false;
}

void mvCandidateGrid::nextStamp() {
    if (++m_stamp == 0) {
        std::fill(m_stamps.begin(), m_stamps.end(), 0);
        m_stamp = 1;
    }
}

void mvCandidateGrid::file(int32_t index) {
    Entry& entry = m_entries[size_t(index)];
    entry.filing = rangeOf(*entry.gate, entry.range);
    if (entry.filing == Filing::Cells) {
        entry.filed = enlarged(*entry.gate);
        entry.filing = rangeOf(entry.filed, entry.range);
    }
    if (entry.filing == Filing::Everywhere) {
        insertSorted(m_everywhere, index);
        return;
    }
    if (entry.filing != Filing::Cells) return;
    forEachCell(entry.range, [&](uint32_t bucket) { fileInBucket(bucket, index); });
    // The listed near objects, this one among them, each of which gets this one in its own list.
    // The walk ends once it has met too many, crowded ones included: filing a crowd one by one
    // costs no more than its size times the limit (counting only the listed ones walked the whole
    // crowd for each object, which held up a signal for seconds with thousands made at one point).
    nextStamp();
    size_t met = 0;
    forEachCell(entry.range, [&](uint32_t bucket) {
        for (const int32_t other : m_buckets[bucket]) {
            if (met > MAX_NEAR) return;
            if (m_stamps[size_t(other)] == m_stamp) continue;
            m_stamps[size_t(other)] = m_stamp;
            const Entry& near = m_entries[size_t(other)];
            if (!meets(near.filed, entry.filed)) continue;
            ++met;
            if (!near.crowded) entry.near.push_back(other);
        }
    });
    if (met > MAX_NEAR) {
        entry.near.clear();
        entry.crowded = true;
        insertSorted(m_crowded, index);
        return;
    }
    std::sort(entry.near.begin(), entry.near.end());
    for (const int32_t other : entry.near)
        if (other != index) insertSorted(m_entries[size_t(other)].near, index);
}

void mvCandidateGrid::fileInBucket(uint32_t bucket, int32_t index) {
    if (!m_bucketUsed[bucket]) {
        m_bucketUsed[bucket] = 1;
        m_usedBuckets.push_back(bucket);
    }
    m_buckets[bucket].push_back(index);
}

void mvCandidateGrid::unfile(int32_t index) {
    Entry& entry = m_entries[size_t(index)];
    if (entry.filing == Filing::Everywhere) {
        eraseSorted(m_everywhere, index);
    } else if (entry.filing == Filing::Cells) {
        if (entry.crowded) eraseSorted(m_crowded, index);
        for (const int32_t other : entry.near)
            if (other != index) eraseSorted(m_entries[size_t(other)].near, index);
        entry.near.clear();
        entry.crowded = false;
        // A bucket may hold the entry once per cell of the range that hashes to it.
        forEachCell(entry.range, [&](uint32_t bucket) {
            std::vector<int32_t>& list = m_buckets[bucket];
            const auto found = std::find(list.begin(), list.end(), index);
            if (found != list.end()) list.erase(found);
        });
    }
    entry.filing = Filing::Nowhere;
}

void mvCandidateGrid::refile(int32_t index) {
    unfile(index);
    file(index);
}

void mvCandidateGrid::update(int32_t index) {
    if (!m_built || index < 0 || size_t(index) >= m_entries.size()) return;
    if (!fits(m_entries[size_t(index)])) refile(index);
}

void mvCandidateGrid::add(const mvCollisionObject& object) {
    m_entries.emplace_back();
    m_entries.back().gate = &object.candidateGate();
    m_entries.back().body = object.isBody();
    if (m_stamps.size() < m_entries.size()) m_stamps.resize(m_entries.size(), 0);
    file(int32_t(m_entries.size() - 1));
}

void mvCandidateGrid::remove(int32_t index) {
    if (!m_built || index < 0 || size_t(index) >= m_entries.size()) return;
    // Renumbering every list would cost as much as building anew, and many objects often leave
    // together: the next refresh builds the grid once for all of them.
    if (size_t(index) + 1 != m_entries.size()) {
        m_built = false;
        return;
    }
    unfile(index);
    m_entries.pop_back();
}

void mvCandidateGrid::query(const mvBoundingBox& box, std::vector<int32_t>& out) {
    out.clear();
    nextStamp();
    const auto take = [&](int32_t index) {
        if (m_stamps[size_t(index)] == m_stamp) return;
        m_stamps[size_t(index)] = m_stamp;
        if (meets(*m_entries[size_t(index)].gate, box)) out.push_back(index);
    };
    for (const int32_t index : m_everywhere)
        take(index);
    CellRange range;
    const Filing filing = rangeOf(box, range);
    if (filing == Filing::Cells) {
        forEachCell(range, [&](uint32_t bucket) {
            for (const int32_t index : m_buckets[bucket])
                take(index);
        });
    } else if (filing == Filing::Everywhere) {
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].filing == Filing::Cells) take(int32_t(i));
    }
    std::sort(out.begin(), out.end());
}

void mvCandidateGrid::queryNear(int32_t index, const mvBoundingBox& box,
                                std::vector<int32_t>& out) {
    // Many crowded objects (all made at one place, say, until they move) are cheaper to find
    // through the cells than by asking each.
    if (!m_built || index < 0 || size_t(index) >= m_entries.size() ||
        m_entries[size_t(index)].filing != Filing::Cells || m_entries[size_t(index)].crowded ||
        m_crowded.size() > MAX_NEAR || !inside(box, m_entries[size_t(index)].filed)) {
        query(box, out);
        return;
    }
    // The near list, the objects filed everywhere and the crowded ones, merged in ascending
    // order (the three are apart).
    out.clear();
    const std::vector<int32_t>* lists[3] = {&m_entries[size_t(index)].near, &m_everywhere,
                                            &m_crowded};
    size_t next[3] = {0, 0, 0};
    for (;;) {
        int32_t other = INT32_MAX;
        int from = -1;
        for (int l = 0; l < 3; ++l)
            if (next[l] < lists[l]->size() && (*lists[l])[next[l]] < other) {
                other = (*lists[l])[next[l]];
                from = l;
            }
        if (from < 0) break;
        ++next[from];
        if (meets(*m_entries[size_t(other)].gate, box)) out.push_back(other);
    }
}
