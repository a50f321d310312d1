// Cache prefetch hints for data a loop will read a few steps later.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t CACHE_LINE = 64;

// Fetches the cache lines holding bytes [start, start + bytes) toward the caches. A hint only:
// it never faults, whatever lies at those addresses, so addresses are computed as integers.
inline void prefetchBytes(const void* start, size_t bytes) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(start) & ~uintptr_t(CACHE_LINE - 1);
    const uintptr_t last = reinterpret_cast<uintptr_t>(start) + bytes - 1;
    for (uintptr_t line = first; line <= last; line += CACHE_LINE)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}
