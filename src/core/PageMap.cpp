/*
 * Fills the two-level map that Find reads without a lock. Add visits each granule a page block
 * touches, LeafFor makes the leaf on first need, and what the map cannot hold sets g_Incomplete.
 */
#include "core/PageMap.h"

#include <cstdlib>
#include <new>

namespace page_map {

constinit std::atomic<Entry*> g_Leaves[uintptr_t(1) << kTopBits] = {};
constinit std::atomic<bool> g_Incomplete{false};

namespace {

constexpr size_t kLeafEntries = size_t(1) << kLeafBits;

// From the C library: the allocator itself is adding a page. Leaves stay
// for the life of the process, like the pages they describe.
Entry* LeafFor(uintptr_t granule)
{
    std::atomic<Entry*>& slot = g_Leaves[granule >> kLeafBits];
    if (Entry* leaf = slot.load(std::memory_order_relaxed)) return leaf;
    auto* leaf = static_cast<Entry*>(calloc(kLeafEntries, sizeof(Entry)));
    if (!leaf) return nullptr;
    for (size_t i = 0; i < kLeafEntries; ++i) new (&leaf[i]) Entry();
    // Pairs with the acquire load in Find: a reader that sees the leaf also sees its constructed
    // entries.
    slot.store(leaf, std::memory_order_release);
    return leaf;
}

} // namespace

bool Add(uintptr_t first, uintptr_t last, MemoryBucketBase* bucket)
{
    if (last >> 48) {
        g_Incomplete.store(true, std::memory_order_release);
        return true;
    }
    for (uintptr_t granule = first >> kGranuleBits; granule <= last >> kGranuleBits; ++granule) {
        Entry* leaf = LeafFor(granule);
        if (!leaf) {
            g_Incomplete.store(true, std::memory_order_release);
            return false;
        }
        Entry& e = leaf[granule & (kLeafEntries - 1)];
        // Only the first granule can start outside the page. For first 0x12340 and last 0x3FFFF,
        // granule 1 gets highStart 0x12340, while granules 2 and 3 get lowEnd 0x3FFFF.
        if (granule == first >> kGranuleBits && (first & ((uintptr_t(1) << kGranuleBits) - 1)) != 0) {
            e.highBucket.store(bucket, std::memory_order_relaxed);
            e.highStart.store(first, std::memory_order_release);
        } else {
            e.lowBucket.store(bucket, std::memory_order_relaxed);
            e.lowEnd.store(last, std::memory_order_release);
        }
    }
    return true;
}

} // namespace page_map
