#include "core/CollectorSpareBlocks.h"

#include <atomic>
#include <cstring>

#include "core/MemoryManager.h"

namespace {

// A slot's state moves free -> asked (main) -> ready (thread) -> free (main).
// The main thread writes a slot's size and block only while the slot is free
// or ready; the thread writes the block only while it is asked.
enum : int { kFree, kAsked, kReady };

struct SpareSlot {
    std::atomic<int> state{kFree};
    uint64_t bytes = 0;
    void* block = nullptr;
};

// One per root set that may be near its growth at once.
constexpr int kSlots = 4;
SpareSlot g_slots[kSlots];

}  // namespace

void GC_AskForSpareBlock(uint64_t bytes)
{
    if (bytes < kGCSpareBlockLeast) return;
    SpareSlot* free = nullptr;
    SpareSlot* stale = nullptr;
    for (SpareSlot& slot : g_slots) {
        const int state = slot.state.load(std::memory_order_acquire);
        if (state != kFree && slot.bytes == bytes) return;
        if (state == kFree && !free) free = &slot;
        if (state == kReady && !stale) stale = &slot;
    }
    if (!free && stale) {
        // A block no growth took (its set shrank or went): this one is wanted more.
        MemoryManager::Free(stale->block);
        stale->block = nullptr;
        free = stale;
    }
    if (!free) return;
    free->bytes = bytes;
    free->state.store(kAsked, std::memory_order_release);
}

void* GC_TakeSpareBlock(uint64_t bytes)
{
    if (bytes < kGCSpareBlockLeast) return nullptr;
    for (SpareSlot& slot : g_slots) {
        if (slot.state.load(std::memory_order_acquire) != kReady || slot.bytes != bytes) continue;
        void* block = slot.block;
        slot.block = nullptr;
        slot.state.store(kFree, std::memory_order_relaxed);
        return block;
    }
    return nullptr;
}

bool GC_SpareBlockReady(uint64_t bytes)
{
    for (const SpareSlot& slot : g_slots)
        if (slot.state.load(std::memory_order_acquire) == kReady && slot.bytes == bytes) return true;
    return false;
}

void GC_PrepareSpareBlocks()
{
    for (SpareSlot& slot : g_slots) {
        if (slot.state.load(std::memory_order_acquire) != kAsked) continue;
        const uint64_t bytes = slot.bytes;
        auto* block = static_cast<unsigned char*>(MemoryManager::_Alloc(bytes, __FILE__, __LINE__, false));
        if (!block) continue;  // asked again at the next look; the growth allocates meanwhile
        // Written, not read: a read would map the shared zero page.
        std::memset(block, 0, bytes);
        slot.block = block;
        slot.state.store(kReady, std::memory_order_release);
    }
}

void GC_FreeSpareBlocks()
{
    for (SpareSlot& slot : g_slots) {
        if (slot.state.load(std::memory_order_acquire) == kReady) MemoryManager::Free(slot.block);
        slot.block = nullptr;
        slot.bytes = 0;
        slot.state.store(kFree, std::memory_order_relaxed);
    }
}
