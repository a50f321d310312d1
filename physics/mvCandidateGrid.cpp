#include "physics/mvCandidateGrid.h"

#include <algorithm>
#include <cmath>

#include "physics/mvCollisionObject.h"

namespace {

bool finite(const mvBoundingBox& b) {
    return std::isfinite(b.min.x) && std::isfinite(b.min.y) && std::isfinite(b.min.z) && std::isfinite(b.max.x) &&
           std::isfinite(b.max.y) && std::isfinite(b.max.z);
}

// mvBoundingBox::intersects, inlined for the query's loop (touching counts).
inline bool meets(const mvBoundingBox& a, const mvBoundingBox& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
}

} // namespace

uint32_t mvCandidateGrid::bucketOf(int32_t x, int32_t y, int32_t z) const {
    const uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(z) * 83492791u;
    return h & m_bucketMask;
}

mvCandidateGrid::Filing mvCandidateGrid::rangeOf(const mvBoundingBox& box, CellRange& range) const {
    if (box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z) return Filing::Nowhere;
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
            for (int32_t z = r.min[2]; z <= r.max[2]; ++z) fn(bucketOf(x, y, z));
}

void mvCandidateGrid::rebuild(const std::vector<mvCollisionObject*>& objects) {
    for (const uint32_t bucket : m_usedBuckets) m_buckets[bucket].clear();
    m_usedBuckets.clear();
    m_everywhere.clear();
    uint32_t buckets = MIN_BUCKETS;
    while (buckets < objects.size() * BUCKETS_PER_OBJECT && buckets < (1u << 24)) buckets *= 2;
    if (buckets != m_buckets.size()) {
        m_buckets.assign(buckets, {});
        m_bucketMask = buckets - 1;
    }
    // Cells twice the mean size of the bodies' gates (at least one unit).
    double extent = 0;
    int32_t counted = 0;
    for (const mvCollisionObject* object : objects) {
        const mvBoundingBox& gate = object->candidateGate();
        const mvVector3 size = gate.size();
        const float largest = std::fmax(size.x, std::fmax(size.y, size.z));
        if (object->isBody() && std::isfinite(largest) && largest >= 0) {
            extent += largest;
            ++counted;
        }
    }
    m_cellSize = counted ? std::fmax(1.0f, float(2 * extent / counted)) : 2.0f;
    m_inverseCellSize = 1 / m_cellSize;
    m_entries.assign(objects.size(), Entry{});
    if (m_stamps.size() < objects.size()) m_stamps.resize(objects.size(), 0);
    for (size_t i = 0; i < objects.size(); ++i) file(int32_t(i), objects[i]->candidateGate());
}

void mvCandidateGrid::file(int32_t index, const mvBoundingBox& gate) {
    Entry& entry = m_entries[size_t(index)];
    entry.gate = &gate;
    entry.filing = rangeOf(gate, entry.range);
    if (entry.filing == Filing::Everywhere) {
        m_everywhere.push_back(index);
    } else if (entry.filing == Filing::Cells) {
        forEachCell(entry.range, [&](uint32_t bucket) {
            std::vector<int32_t>& list = m_buckets[bucket];
            if (list.empty()) m_usedBuckets.push_back(bucket);
            list.push_back(index);
        });
    }
}

void mvCandidateGrid::unfile(int32_t index) {
    Entry& entry = m_entries[size_t(index)];
    if (entry.filing == Filing::Everywhere) {
        std::erase(m_everywhere, index);
    } else if (entry.filing == Filing::Cells) {
        // A bucket may hold the entry once per cell of the range that hashes to it.
        forEachCell(entry.range, [&](uint32_t bucket) {
            std::vector<int32_t>& list = m_buckets[bucket];
            const auto found = std::find(list.begin(), list.end(), index);
            if (found != list.end()) list.erase(found);
        });
    }
    entry.filing = Filing::Nowhere;
}

void mvCandidateGrid::update(const std::vector<mvCollisionObject*>& objects, int32_t index) {
    if (index < 0 || size_t(index) >= m_entries.size() || size_t(index) >= objects.size()) return;
    const mvBoundingBox& gate = objects[size_t(index)]->candidateGate();
    const Entry& entry = m_entries[size_t(index)];
    CellRange range;
    const Filing filing = rangeOf(gate, range);
    const bool sameCells = filing != Filing::Cells || (std::equal(range.min, range.min + 3, entry.range.min) &&
                                                       std::equal(range.max, range.max + 3, entry.range.max));
    if (filing == entry.filing && entry.gate == &gate && sameCells) return;
    unfile(index);
    file(index, gate);
}

void mvCandidateGrid::add(const mvCollisionObject& object) {
    m_entries.emplace_back();
    if (m_stamps.size() < m_entries.size()) m_stamps.resize(m_entries.size(), 0);
    file(int32_t(m_entries.size() - 1), object.candidateGate());
}

void mvCandidateGrid::remove(int32_t index) {
    if (index < 0 || size_t(index) >= m_entries.size()) return;
    unfile(index);
    m_entries.erase(m_entries.begin() + index);
    const auto renumber = [index](std::vector<int32_t>& list) {
        for (int32_t& i : list) i -= i > index ? 1 : 0;
    };
    // Each used bucket once: the used list may name one twice.
    std::sort(m_usedBuckets.begin(), m_usedBuckets.end());
    m_usedBuckets.erase(std::unique(m_usedBuckets.begin(), m_usedBuckets.end()), m_usedBuckets.end());
    for (const uint32_t bucket : m_usedBuckets) renumber(m_buckets[bucket]);
    renumber(m_everywhere);
}

void mvCandidateGrid::query(const mvBoundingBox& box, std::vector<int32_t>& out) {
    out.clear();
    if (++m_stamp == 0) {
        std::fill(m_stamps.begin(), m_stamps.end(), 0);
        m_stamp = 1;
    }
    const auto take = [&](int32_t index) {
        if (m_stamps[size_t(index)] == m_stamp) return;
        m_stamps[size_t(index)] = m_stamp;
        if (meets(*m_entries[size_t(index)].gate, box)) out.push_back(index);
    };
    for (const int32_t index : m_everywhere) take(index);
    CellRange range;
    const Filing filing = rangeOf(box, range);
    if (filing == Filing::Cells) {
        forEachCell(range, [&](uint32_t bucket) {
            for (const int32_t index : m_buckets[bucket]) take(index);
        });
    } else if (filing == Filing::Everywhere) {
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].filing == Filing::Cells) take(int32_t(i));
    }
    std::sort(out.begin(), out.end());
}
