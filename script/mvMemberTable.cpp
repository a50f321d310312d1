// Member lookup: one hash of the name per dispatch, then a probe of each table's slots.
#include "script/mvMemberTable.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <numeric>

// Builds one class's lookup table and searches a chain of them. The constructor sorts the entries
// into runs of one name and gives each run a single slot. matchCall and matchSet hash the name
// once, then walk from the given table through its bases; in each table find locates the run, and
// findCall or findSet picks its first fitting entry. The Match carries the declared position
// rather than the sorted one, because invoke and assign index the members as they were declared.
mvMemberTable::mvMemberTable(const mvMemberTable* base, std::vector<Entry> entries) : m_base(base) {
    // Group the entries by name, each group in declaration order.
    std::vector<uint32_t> order(entries.size());
    std::iota(order.begin(), order.end(), 0u);
    // The sort must be stable: findCall and findSet take the first fit in a run, so overloads have
    // to keep their declared order.
    std::stable_sort(order.begin(), order.end(), [&entries](uint32_t a, uint32_t b) {
        return std::string_view(entries[a].name) < std::string_view(entries[b].name);
    });
    m_entries.reserve(entries.size());
    for (const uint32_t position : order) m_entries.push_back(entries[position]);
    m_order = std::move(order);

    // At most half the slots are used, so every probe ends at an empty slot.
    const uint32_t capacity = std::bit_ceil(uint32_t(std::max<size_t>(4, m_entries.size() * 2)));
    // Five entries ask for 10 slots and get 16, giving mask 15; an empty table still gets 4, so
    // find can probe it.
    m_slots.resize(capacity);
    m_mask = capacity - 1;
    for (uint32_t i = 0; i < m_entries.size();) {
        const std::string_view name = m_entries[i].name;
        uint32_t end = i + 1;
        while (end < m_entries.size() && name == m_entries[end].name) ++end;
        const uint32_t hash = hashName(name);
        uint32_t at = hash & m_mask;
        while (m_slots[at].count != 0) at = (at + 1) & m_mask;
        m_slots[at] = {hash, i, end - i};
        i = end;
    }
}

std::vector<mvMemberTable::Entry> mvMemberTable::entries() const {
    std::vector<Entry> declared(m_entries.size());
    // Undoes the sort: with m_order {2, 0, 1}, the first sorted entry goes back to position 2.
    for (size_t i = 0; i < m_entries.size(); ++i) declared[m_order[i]] = m_entries[i];
    return declared;
}

const mvMemberTable::Slot* mvMemberTable::find(std::string_view name, uint32_t hash) const {
    for (uint32_t at = hash & m_mask;; at = (at + 1) & m_mask) {
        const Slot& slot = m_slots[at];
        if (slot.count == 0) return nullptr;
        // Different names can share a hash, so the name decides; comparing hashes first spares
        // most text comparisons.
        if (slot.hash == hash && name == m_entries[slot.first].name) return &slot;
    }
}

mvMemberTable::Match mvMemberTable::matchCall(const mvMemberTable* table, const std::string& name, size_t argCount) {
    Match match;
    if (!table) return match;
    const uint32_t hash = hashName(name);
    for (; table; table = table->m_base) {
        // A table that has the name but no entry for this count does not end the search; its bases
        // are still tried.
        if (const Entry* entry = table->findCall(name, hash, argCount)) {
            match.m_table = table;
            match.m_position = table->m_order[size_t(entry - table->m_entries.data())];
            match.m_keepsValues = entry->keepsValues;
            match.m_refusedToGames = entry->refusedToGames;
            match.m_changes = entry->changes;
            match.m_fileNameArg = entry->fileNameArg;
            return match;
        }
    }
    return match;
}

mvMemberTable::Match mvMemberTable::matchSet(const mvMemberTable* table, const std::string& name) {
    Match match;
    if (!table) return match;
    const uint32_t hash = hashName(name);
    for (; table; table = table->m_base) {
        if (const Entry* entry = table->findSet(name, hash)) {
            match.m_table = table;
            match.m_position = table->m_order[size_t(entry - table->m_entries.data())];
            match.m_keepsValues = entry->keepsValues;
            match.m_refusedToGames = entry->refusedToGames;
            match.m_fileNameArg = entry->fileNameArg;
            return match;
        }
    }
    return match;
}

const mvMemberTable::Entry* mvMemberTable::findCall(std::string_view name, uint32_t hash, size_t argCount) const {
    const Slot* slot = find(name, hash);
    if (!slot) return nullptr;
    for (uint32_t i = slot->first; i < slot->first + slot->count; ++i) {
        const Entry& entry = m_entries[i];
        if (!entry.callable) continue;
        // atLeast(2) is stored as -4, and -2 - (-4) gives the minimum 2 back. ANY_ARGS gives -1,
        // which every count passes only because the comparison is signed.
        const bool counts = entry.argCount >= 0 ? size_t(entry.argCount) == argCount
                                                : int64_t(argCount) >= int64_t(-2 - entry.argCount);
        if (counts) return &entry;
    }
    return nullptr;
}

const mvMemberTable::Entry* mvMemberTable::findSet(std::string_view name, uint32_t hash) const {
    const Slot* slot = find(name, hash);
    if (!slot) return nullptr;
    for (uint32_t i = slot->first; i < slot->first + slot->count; ++i) {
        if (m_entries[i].settable) return &m_entries[i];
    }
    return nullptr;
}
