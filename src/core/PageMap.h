// Finds the size class of a pointer in a few loads: a two-level map from
// each 64 KiB granule of the address space to the pages that overlap it.
// A page spans more than a granule, so a granule meets at most two: one
// that covers its start and one that begins inside it. Pages are never
// removed, so entries only ever fill in and lookups take no lock.
#pragma once

#include <atomic>
#include <cstdint>

class MemoryBucketBase;

namespace page_map {

constexpr int kGranuleBits = 16;
constexpr int kLeafBits = 16;                                 // a leaf covers 4 GiB
constexpr int kTopBits = 48 - kGranuleBits - kLeafBits;       // 48-bit addresses

struct Entry {
    std::atomic<uintptr_t> lowEnd{0};     // last byte of the page covering the granule's start
    std::atomic<MemoryBucketBase*> lowBucket{nullptr};
    std::atomic<uintptr_t> highStart{0};  // first byte of the page beginning inside it
    std::atomic<MemoryBucketBase*> highBucket{nullptr};
};

extern std::atomic<Entry*> g_Leaves[uintptr_t(1) << kTopBits];
// Set when a leaf could not be made or an address lies beyond the map:
// callers then search the sorted page list instead.
extern std::atomic<bool> g_Incomplete;

// Records the page block [first, last] of bucket; false when a leaf could
// not be made. Called under the page-list lock.
bool Add(uintptr_t first, uintptr_t last, MemoryBucketBase* bucket);

// The class whose page holds p, or null. Valid only while g_Incomplete is clear.
inline MemoryBucketBase* Find(const void* p)
{
    auto addr = reinterpret_cast<uintptr_t>(p);
    if (addr >> 48) return nullptr;
    const Entry* leaf = g_Leaves[addr >> (kGranuleBits + kLeafBits)].load(std::memory_order_acquire);
    if (!leaf) return nullptr;
    const Entry& e = leaf[(addr >> kGranuleBits) & ((uintptr_t(1) << kLeafBits) - 1)];
    // Bounds are published after their bucket, so a bound seen means its
    // bucket is seen too.
    if (addr <= e.lowEnd.load(std::memory_order_acquire)) return e.lowBucket.load(std::memory_order_relaxed);
    uintptr_t start = e.highStart.load(std::memory_order_acquire);
    if (start && addr >= start) return e.highBucket.load(std::memory_order_relaxed);
    return nullptr;
}

} // namespace page_map
