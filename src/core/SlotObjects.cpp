/*
 * Keeps the table that maps slot numbers to objects. A null entry means a free slot, a bitmap
 * mirrors which slots are taken, and a stack of free ranges makes finding one quick. The ranges
 * are just hints: AllocSlot checks each candidate against its entry and falls back to a linear
 * search. Move does not update the ranges, which ResetFreeRanges can set anew.
 */
#include "core/SlotObjects.h"

#include <algorithm>
#include <cstring>

#include "core/CollectorHooks.h"
#include "core/MemoryManager.h"
#include "core/CollectorState.h"

CSlotObjects& SlotObjectsTable()
{
    // Built on first use, so static constructors elsewhere can already take slots, and never
    // deleted, so it outlasts static destruction.
    static CSlotObjects* const table = new CSlotObjects();
    return *table;
}

CSlotObjects& slotObjects = SlotObjectsTable();

namespace {

template <typename T>
T* Reallocate(T* block, int32_t oldCount, int32_t newCount)
{
    auto* grown = static_cast<T*>(MemoryManager::ReAlloc(block, sizeof(T) * uint64_t(newCount), __FILE__, __LINE__, false));
    // The added tail must be zero, since null entries and clear bits are what mark new slots as
    // free.
    std::memset(static_cast<void*>(grown + oldCount), 0, sizeof(T) * size_t(newCount - oldCount));
    return grown;
}

}  // namespace

CSlotObjects::CSlotObjects()
    : m_pEntries(nullptr),
      m_capacity(kInitialCapacity),
      m_used(0),
      m_searchStart(0),
      m_pFreeRanges(nullptr),
      m_freeRangeCount(0),
      m_pAllocBits(nullptr),
      m_allocWords((kInitialCapacity + 31) / 32)
{
    m_pEntries = Reallocate<QXObjectBase*>(nullptr, 0, m_capacity);
    m_pFreeRanges = Reallocate<int32_t>(nullptr, 0, m_capacity * 2);
    m_pAllocBits = Reallocate<uint32_t>(nullptr, 0, m_allocWords);
    PushRange(0, m_capacity - 1);
}

CSlotObjects::~CSlotObjects()
{
    MemoryManager::Free(m_pEntries);
    MemoryManager::Free(m_pFreeRanges);
    MemoryManager::Free(m_pAllocBits);
}

void CSlotObjects::PushRange(int32_t first, int32_t last)
{
    m_pFreeRanges[m_freeRangeCount++] = first;
    m_pFreeRanges[m_freeRangeCount++] = last;
}

void CSlotObjects::Grow()
{
    const int32_t oldCapacity = m_capacity;
    // Grows by about half: 100 becomes 151. The added 3 makes even a capacity of 1 grow, to 3.
    const int32_t capacity = (oldCapacity * 3 + 3) / 2;
    m_pEntries = Reallocate(m_pEntries, oldCapacity, capacity);
    m_pFreeRanges = Reallocate(m_pFreeRanges, oldCapacity * 2, capacity * 2);
    const int32_t words = (capacity + 31) / 32;
    m_pAllocBits = Reallocate(m_pAllocBits, m_allocWords, words);
    m_allocWords = words;
    m_capacity = capacity;
    PushRange(oldCapacity, capacity - 1);
    GC_SizeMarkBitmap();
}

int32_t CSlotObjects::AllocSlot(QXObjectBase* object)
{
    if (m_used == m_capacity) Grow();
    int32_t slot = -1;
    while (m_freeRangeCount > 0 && slot < 0) {
        // A reference into the top pair, so raising it shrinks the range in place: 5..7 gives out
        // 5 and becomes 6..7, while 7..7 is popped.
        int32_t& first = m_pFreeRanges[m_freeRangeCount - 2];
        const int32_t last = m_pFreeRanges[m_freeRangeCount - 1];
        const int32_t candidate = first;
        if (first < last) ++first;
        else m_freeRangeCount -= 2;
        // Move may have filled a slot that a range still names, so a taken candidate is skipped.
        if (!m_pEntries[candidate]) slot = candidate;
    }
    // The stack only ever names entries that may be free; when it runs dry
    // a linear search finds one (there is one: used < capacity).
    for (int32_t i = 0; slot < 0 && i < m_capacity; ++i) {
        const int32_t candidate = (m_searchStart + i) % m_capacity;
        if (!m_pEntries[candidate]) slot = candidate;
    }
    m_pEntries[slot] = object;
    m_searchStart = slot;
    // One bit per slot, 32 to a word: slot 37 is bit 5 of word 1.
    m_pAllocBits[slot >> 5] |= 1u << (slot & 31);
    ++m_used;
    ++m_allocated;
    return slot;
}

void CSlotObjects::FreeSlot(int32_t slot)
{
    // Freeing an empty slot does nothing, so a repeated free cannot lower m_used twice.
    if (slot < 0 || slot >= m_capacity || !m_pEntries[slot]) return;
    m_pEntries[slot] = nullptr;
    // Room for capacity pairs: a stack this full holds every slot already.
    if (m_freeRangeCount < m_capacity * 2) PushRange(slot, slot);
    m_searchStart = std::min(m_searchStart, slot);
    m_pAllocBits[slot >> 5] &= ~(1u << (slot & 31));
    --m_used;
}

void CSlotObjects::Move(int32_t from, int32_t to)
{
    // Slot to must be free and differ from from: m_used is not adjusted for an overwritten object,
    // and with equal slots the next line would clear the entry.
    m_pEntries[to] = m_pEntries[from];
    m_pEntries[from] = nullptr;
    m_pAllocBits[from >> 5] &= ~(1u << (from & 31));
    m_pAllocBits[to >> 5] |= 1u << (to & 31);
}

void CSlotObjects::ResetFreeRanges(int32_t first)
{
    m_freeRangeCount = 0;
    // Names everything from first up as free. Free slots below it are left to the linear search
    // until they are pushed again.
    if (first < m_capacity) PushRange(std::max(first, 0), m_capacity - 1);
}

int32_t SlotObjects_AllocSlot(QXObjectBase* object)
{
    // Checked before the table is touched, because AllocSlot changes its shared state without a
    // lock.
    GC_CheckMainThread("You are allocating a struct/array on a thread - this can also be caused by putting an "
                         "object\\array into a data structure (i.e. a ds_map) on a thread");
    return SlotObjectsTable().AllocSlot(object);
}

void SlotObjects_FreeSlot(int32_t slot) { SlotObjectsTable().FreeSlot(slot); }

QXObjectBase* SlotObjects_Get(int32_t slot) { return SlotObjectsTable().Get(slot); }
