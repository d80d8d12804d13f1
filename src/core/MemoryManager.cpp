#include "core/MemoryManager.h"
#include "core/MemoryFigures.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/sysinfo.h>

#include "core/Console.h"
#include "core/MemoryBucket.h"
#include "core/PageMap.h"
#include "core/SLock.h"

int64_t MemoryManager::m_Total = 0;
int64_t MemoryManager::m_Peak = 0;
int64_t MemoryManager::m_InUse = 0;
int32_t MemoryManager::m_StandardCount = 0;
int32_t MemoryManager::m_StandardSize = 0;
uint32_t MemoryManager::m_FrameCount = 0;

std::atomic<int32_t> g_MemoryCheckCount{0};

// Everything below is constant-initialised: operator new reaches the
// allocator before any dynamic initialiser may have run.
constinit MemoryBucket<8, 131072, MemoryBucketKind::SizeClass> _8byte;
constinit MemoryBucket<16, 262144, MemoryBucketKind::SizeClass> _16byte;
constinit MemoryBucket<32, 262144, MemoryBucketKind::SizeClass> _32byte;
constinit MemoryBucket<64, 524288, MemoryBucketKind::SizeClass> _64byte;
constinit MemoryBucket<128, 524288, MemoryBucketKind::SizeClass> _128byte;
constinit MemoryBucket<256, 1048576, MemoryBucketKind::SizeClass> _256byte;
constinit MemoryBucket<512, 2097152, MemoryBucketKind::SizeClass> _512byte;
constinit MemoryBucket<16384, 262144, MemoryBucketKind::SizeClass> _16Kbyte;

namespace {

constexpr uint32_t kGuardA = 0xDEADC0DE;
constexpr uint32_t kGuardB = 0xBAADB00B;
constexpr uint32_t kAlignedMarker = 0x1234ABCD;
constexpr uint32_t kMarkerFlag = 0x80000000u;
constexpr uint64_t kHeaderBytes = 32;

// Page list: sorted {first byte, last byte} pairs, read as one flat array.
// Changed only under the page-list lock. Frees find pages through the page
// map; the list is searched only when the map is incomplete. Searches do
// not lock but read it as a sequence lock: retry when
// the sequence was odd (change under way) or moved during the search.
// Arrays outgrown stay allocated (each links to the one before it in its
// first word), so a lookup that read the old array never reads freed memory.
using PageWord = std::atomic<uintptr_t>;
constinit SLock g_PageListLock;
std::atomic<uint32_t> g_PageListSequence{0};
std::atomic<PageWord*> g_PageArray{nullptr}; // link word, then 2 x capacity words
std::atomic<int32_t> g_PageCount{0};
int32_t g_PageCapacity = 0;

PageWord* NewPageArray(int32_t capacity, PageWord* previous)
{
    auto* array = static_cast<PageWord*>(malloc((1 + 2 * size_t(capacity)) * sizeof(PageWord)));
    if (!array) return nullptr;
    for (size_t i = 0; i < 1 + 2 * size_t(capacity); ++i) new (&array[i]) PageWord(0);
    array[0].store(reinterpret_cast<uintptr_t>(previous), std::memory_order_relaxed);
    return array;
}

constinit SLock g_LargeBlockLock;

// The large blocks handed out, keyed by the address their owner holds (the
// aligned address for a block that AllocAligned moved), each with its
// header. Only this record says whether a pointer is a large block: in front
// of a pointer the manager did not hand out lies memory that may be unmapped
// or hold anything. Open addressing with linear probing, at most half full;
// the slots come from malloc, never from the manager (operator new may be
// what is allocating), and are read and changed only under g_LargeBlockLock.
struct LargeBlockSlot {
    uintptr_t key; // 0: empty
    uint8_t* header;
};
constinit LargeBlockSlot* g_LargeBlocks = nullptr;
constinit size_t g_LargeBlockSlots = 0; // a power of two
constinit int g_LargeBlockShift = 64;   // 64 - log2(slots)
constinit size_t g_LargeBlockCount = 0;

size_t HomeSlot(uintptr_t key)
{
    // Fibonacci hashing: the product's top bits mix every bit of the address.
    return size_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> g_LargeBlockShift);
}

void PlaceLargeBlock(uintptr_t key, uint8_t* header)
{
    size_t i = HomeSlot(key);
    while (g_LargeBlocks[i].key) i = (i + 1) & (g_LargeBlockSlots - 1);
    g_LargeBlocks[i] = {key, header};
    ++g_LargeBlockCount;
}

// Room for one more block; false when no larger table could be had.
bool ReserveLargeBlockSlot()
{
    if (2 * (g_LargeBlockCount + 1) <= g_LargeBlockSlots) return true;
    size_t slots = g_LargeBlockSlots ? 2 * g_LargeBlockSlots : 256;
    auto* fresh = static_cast<LargeBlockSlot*>(calloc(slots, sizeof(LargeBlockSlot)));
    if (!fresh) return false;
    LargeBlockSlot* old = g_LargeBlocks;
    size_t oldSlots = g_LargeBlockSlots;
    g_LargeBlocks = fresh;
    g_LargeBlockSlots = slots;
    g_LargeBlockShift = 64 - __builtin_ctzll(slots);
    g_LargeBlockCount = 0;
    for (size_t i = 0; i < oldSlots; ++i)
        if (old[i].key) PlaceLargeBlock(old[i].key, old[i].header);
    free(old);
    return true;
}

LargeBlockSlot* FindLargeBlock(const void* p)
{
    if (g_LargeBlockCount == 0) return nullptr;
    auto key = reinterpret_cast<uintptr_t>(p);
    for (size_t i = HomeSlot(key);; i = (i + 1) & (g_LargeBlockSlots - 1)) {
        if (g_LargeBlocks[i].key == key) return &g_LargeBlocks[i];
        if (!g_LargeBlocks[i].key) return nullptr;
    }
}

// Empties the slot and moves later entries of its run back into the gap,
// so that no key's probe meets an empty slot before reaching it.
void RemoveLargeBlock(LargeBlockSlot* slot)
{
    const size_t mask = g_LargeBlockSlots - 1;
    size_t gap = size_t(slot - g_LargeBlocks);
    for (size_t i = (gap + 1) & mask; g_LargeBlocks[i].key; i = (i + 1) & mask) {
        // An entry whose home lies after the gap (cyclically) must stay.
        if (((i - HomeSlot(g_LargeBlocks[i].key)) & mask) >= ((i - gap) & mask)) {
            g_LargeBlocks[gap] = g_LargeBlocks[i];
            gap = i;
        }
    }
    g_LargeBlocks[gap] = {0, nullptr};
    --g_LargeBlockCount;
}

// The header of the large block handed out as p, or null.
uint8_t* LargeBlockHeader(const void* p)
{
    g_LargeBlockLock.Lock();
    LargeBlockSlot* slot = FindLargeBlock(p);
    uint8_t* header = slot ? slot->header : nullptr;
    g_LargeBlockLock.Unlock();
    return header;
}

// A block that AllocAligned moved is known by its aligned address.
void RekeyLargeBlock(const void* from, const void* to)
{
    g_LargeBlockLock.Lock();
    if (LargeBlockSlot* slot = FindLargeBlock(from)) {
        uint8_t* header = slot->header;
        RemoveLargeBlock(slot);
        PlaceLargeBlock(reinterpret_cast<uintptr_t>(to), header); // the slot just emptied leaves room
    }
    g_LargeBlockLock.Unlock();
}

std::atomic<bool> g_BucketsEnabled{false};
std::atomic<bool> g_PageListMade{false};
std::atomic<bool> g_CheckFailed{false};

// Header and marker words, read and written in place among the caller's bytes.
typedef uint32_t __attribute__((aligned(1), may_alias)) UnalignedWord;

// A header word of a block the manager handed out.
uint32_t PeekWord(const void* p, int offset)
{
    return *reinterpret_cast<const UnalignedWord*>(static_cast<const uint8_t*>(p) + offset);
}

void PokeWord(void* p, int offset, uint32_t value)
{
    *reinterpret_cast<UnalignedWord*>(static_cast<uint8_t*>(p) + offset) = value;
}

// The low half sits in bytes 8-11; bytes 28-31 carry the high half so
// blocks of 2 GiB and more keep their true size.
uint64_t RecordedSize(const void* p)
{
    return uint64_t(PeekWord(p, -24)) | (uint64_t(PeekWord(p, -4)) << 32);
}

// Bytes usable from p, an address within the block whose header is given,
// to the block's end.
uint64_t UsableLargeBytes(const uint8_t* header, const void* p)
{
    const uint8_t* block = header + kHeaderBytes;
    return RecordedSize(block) - uint64_t(static_cast<const uint8_t*>(p) - block);
}

// The most one block may take: the machine's memory and swap, as the
// system's own overcommit check counts them. A larger request fails here as
// it would there, without asking an allocator that may hand out address
// space nothing backs (and the block is then cleared page by page).
uint64_t MachineMemoryBytes()
{
    static const uint64_t bytes = [] {
        struct sysinfo info;
        if (sysinfo(&info) != 0) return UINT64_MAX;
        return (uint64_t(info.totalram) + uint64_t(info.totalswap)) * uint64_t(info.mem_unit ? info.mem_unit : 1);
    }();
    return bytes;
}

void* AllocLargeBlock(uint64_t size, bool clear)
{
    if (size > UINT64_MAX - kHeaderBytes || size > MachineMemoryBytes()) return nullptr;
    // A cleared block comes from calloc: the system's fresh pages are zero
    // already, so a large block is not written through (nor made resident)
    // before its owner writes it.
    auto* header = static_cast<uint8_t*>(clear ? calloc(1, size + kHeaderBytes) : malloc(size + kHeaderBytes));
    if (!header) return nullptr;
    uint8_t* p = header + kHeaderBytes;
    if (!clear) memset(header, 0, kHeaderBytes);
    PokeWord(p, -24, uint32_t(size));
    PokeWord(p, -20, kGuardA);
    PokeWord(p, -16, kGuardB);
    PokeWord(p, -4, uint32_t(size >> 32));

    g_LargeBlockLock.Lock();
    if (!ReserveLargeBlockSlot()) {
        g_LargeBlockLock.Unlock();
        free(header);
        return nullptr;
    }
    PlaceLargeBlock(reinterpret_cast<uintptr_t>(p), header);
    MemoryManager::m_Total += int64_t(size);
    if (uint64_t(MemoryManager::m_Total) > uint64_t(MemoryManager::m_Peak))
        MemoryManager::m_Peak = MemoryManager::m_Total;
    MemoryManager::m_InUse += int64_t(size);
    MemoryManager::m_StandardCount += 1;
    MemoryManager::m_StandardSize = int32_t(uint32_t(MemoryManager::m_StandardSize) + uint32_t(size));
    g_LargeBlockLock.Unlock();
    return p;
}

// Frees p when it is a large block handed out; false for any other pointer.
bool FreeLargeBlock(const void* p)
{
    g_LargeBlockLock.Lock();
    LargeBlockSlot* slot = FindLargeBlock(p);
    if (!slot) {
        g_LargeBlockLock.Unlock();
        return false;
    }
    uint8_t* header = slot->header;
    RemoveLargeBlock(slot);
    uint64_t size = RecordedSize(header + kHeaderBytes);
    MemoryManager::m_InUse -= int64_t(size);
    MemoryManager::m_Total -= int64_t(size);
    MemoryManager::m_StandardSize = int32_t(uint32_t(MemoryManager::m_StandardSize) - uint32_t(size));
    MemoryManager::m_StandardCount -= 1;
    g_LargeBlockLock.Unlock();
    free(header);
    return true;
}

bool MakePageList()
{
    if (!g_BucketsEnabled.load(std::memory_order_acquire)) return false;
    bool made = true;
    g_PageListLock.Lock();
    if (!g_PageListMade.load(std::memory_order_relaxed)) {
        if (PageWord* array = NewPageArray(16, nullptr)) {
            g_PageCapacity = 16;
            g_PageArray.store(array, std::memory_order_release);
            g_PageListMade.store(true, std::memory_order_release);
        } else {
            made = false;
        }
    }
    g_PageListLock.Unlock();
    if (!made) ReportAllocationFailure((1 + 2 * 16) * sizeof(PageWord));
    return made;
}

void QueryHeapMem(uint64_t& used, uint64_t& freeBytes, uint64_t& peak)
{
    // Only under the large-block lock; the free figure is read before it.
    used = uint64_t(MemoryManager::m_InUse) - freeBytes;
    if (used > uint64_t(MemoryManager::m_Peak)) MemoryManager::m_Peak = int64_t(used);
    peak = uint64_t(MemoryManager::m_Peak);
}

void PrintFigure(const char* format, uint64_t value)
{
    if (value == 0) return;
    float megabytes = float(value / 1024) * (1.0f / 1024.0f);
    ReleaseConsoleOutput(format, (long long)value, (unsigned long long)value, double(megabytes));
}

} // namespace

void ReportAllocationFailure(uint64_t size)
{
    MemoryManager::DumpMemory(nullptr, nullptr, false);
    char text[1024];
    snprintf(text, sizeof text, "Memory allocation failed: Attempting to allocate %llu bytes\n", (unsigned long long)size);
    DebugConsoleOutput("%s", text);
}

void printPageInfo(uint64_t, int) {}

void printCheckFail(void* cell, uint64_t pageBytes, int cellSize)
{
    g_CheckFailed.store(true);
}

void* bucketAlloc(uint64_t size, bool clear)
{
    if (!g_PageListMade.load(std::memory_order_acquire) && !MakePageList()) return nullptr;
    int index;
    int cellSize;
    if (size <= 512) {
        // 8 -> 0, 9..16 -> 1, ... 257..512 -> 6.
        index = size <= 8 ? 0 : 61 - __builtin_clzll(size - 1);
        cellSize = 8 << index;
    } else if (size == 16384) {
        index = 7;
        cellSize = 16384;
    } else {
        return nullptr;
    }
    void* cell = CellCache_Alloc(index);
    if (cell && clear) memset(cell, 0, size_t(cellSize));
    return cell;
}

uint64_t bucketFreeSize()
{
    uint64_t bytes = 0;
    bytes += uint64_t(_8byte.FreeCells()) * 8;
    bytes += uint64_t(_16byte.FreeCells()) * 16;
    bytes += uint64_t(_32byte.FreeCells()) * 32;
    bytes += uint64_t(_64byte.FreeCells()) * 64;
    bytes += uint64_t(_128byte.FreeCells()) * 128;
    bytes += uint64_t(_256byte.FreeCells()) * 256;
    bytes += uint64_t(_512byte.FreeCells()) * 512;
    bytes += uint64_t(_16Kbyte.FreeCells()) * 16384;
    // The interpreter stack pool does not exist yet: no free cells to add.
    return bytes;
}

void addPageToGlobalPageList(void* first, void* last)
{
    g_PageListLock.Lock();
    PageWord* array = g_PageArray.load(std::memory_order_relaxed);
    int32_t count = g_PageCount.load(std::memory_order_relaxed);
    PageWord* target = array;
    if (count + 1 >= g_PageCapacity) {
        int32_t capacity = g_PageCapacity * 3 / 2;
        target = NewPageArray(capacity, array);
        if (!target) {
            g_PageListLock.Unlock();
            ReportAllocationFailure((1 + 2 * size_t(capacity)) * sizeof(PageWord));
            std::abort(); // a page missing from the list would send its cells to the system free
        }
        g_PageCapacity = capacity;
    }
    auto firstByte = reinterpret_cast<uintptr_t>(first);
    int32_t index = 0;
    while (index < count && array[1 + 2 * index].load(std::memory_order_relaxed) <= firstByte) ++index;

    uint32_t sequence = g_PageListSequence.load(std::memory_order_relaxed);
    g_PageListSequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    auto move = [&](int32_t from, int32_t to) {
        target[1 + to].store(array[1 + from].load(std::memory_order_relaxed), std::memory_order_relaxed);
    };
    for (int32_t w = 2 * count - 1; w >= 2 * index; --w) move(w, w + 2);
    if (target != array)
        for (int32_t w = 0; w < 2 * index; ++w) move(w, w);
    target[1 + 2 * index].store(firstByte, std::memory_order_relaxed);
    target[2 + 2 * index].store(reinterpret_cast<uintptr_t>(last), std::memory_order_relaxed);
    g_PageArray.store(target, std::memory_order_relaxed);
    g_PageCount.store(count + 1, std::memory_order_relaxed);
    g_PageListSequence.store(sequence + 2, std::memory_order_release);
    // The map finds the page faster; should it fail, lookups use the list.
    page_map::Add(firstByte, reinterpret_cast<uintptr_t>(last), reinterpret_cast<MemoryBucketBase* const*>(first)[1]);
    g_PageListLock.Unlock();
}

namespace {

MemoryBucketBase* SearchPageList(const void* p)
{
    auto addr = reinterpret_cast<uintptr_t>(p);
    for (;;) {
        uint32_t sequence = g_PageListSequence.load(std::memory_order_acquire);
        if (sequence & 1) continue;
        const PageWord* words = g_PageArray.load(std::memory_order_relaxed);
        int32_t count = g_PageCount.load(std::memory_order_relaxed);
        // Binary search over first, last, first, last, ... for the first word >= p.
        int32_t low = 0, high = 2 * count;
        while (low < high) {
            int32_t mid = (low + high) / 2;
            if (words[1 + mid].load(std::memory_order_relaxed) < addr)
                low = mid + 1;
            else
                high = mid;
        }
        uintptr_t page = (low < 2 * count && (low & 1)) ? words[low].load(std::memory_order_relaxed) : 0;
        std::atomic_thread_fence(std::memory_order_acquire);
        if (g_PageListSequence.load(std::memory_order_relaxed) != sequence) continue;
        // Landing on a last-byte word means first < p <= last; the page's
        // second word names its class (written before the page was listed).
        return page ? reinterpret_cast<MemoryBucketBase* const*>(page)[1] : nullptr;
    }
}

// Inlined into Free, where it is the only work besides the cache push.
inline MemoryBucketBase* LookupBucket(const void* p)
{
    if (!page_map::g_Incomplete.load(std::memory_order_acquire)) [[likely]]
        return page_map::Find(p);
    return SearchPageList(p);
}

} // namespace

MemoryBucketBase* MemoryManager::FindBucket(const void* p)
{
    return LookupBucket(p);
}

void MemoryManager::Init()
{
    g_BucketsEnabled.store(true, std::memory_order_release);
}

void* MemoryManager::_Alloc(uint64_t size, const char*, int, bool clear)
{
    if (void* cell = bucketAlloc(size, clear)) return cell;
    return AllocLargeBlock(size, clear);
}

void* MemoryManager::Alloc(uint64_t size, const char* file, int line, bool clear)
{
    if (size == 0) return nullptr;
    void* p = _Alloc(size, file, line, clear);
    if (!p) ReportAllocationFailure(size);
    return p;
}

void* MemoryManager::AllocAligned(uint64_t size, int align, const char* file, int line, bool clear)
{
    if (size == 0 || align <= 0 || (align & (align - 1)) != 0) return nullptr;
    if (size > UINT64_MAX - uint64_t(align)) return nullptr;
    auto* block = static_cast<uint8_t*>(_Alloc(size + uint64_t(align) - 1, file, line, clear));
    if (!block) return nullptr;
    auto* result = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + uintptr_t(align) - 1) & ~uintptr_t(align - 1));
    // Cells are aligned to their size, so only large blocks move; they are
    // at least 8-aligned, so a move leaves room for the two marker words.
    if (result != block) {
        PokeWord(result, -8, kAlignedMarker);
        PokeWord(result, -4, uint32_t(result - block) | kMarkerFlag);
        RekeyLargeBlock(block, result);
    }
    return result;
}

// No lock on the way of a cell: it goes into the calling thread's cache.
// Frees of a pointer are not serialised against each other (a block must
// not be freed twice anyway), so stripeHeld no longer changes anything.
void MemoryManager::Free(void* p, bool)
{
    if (!p) return;
    if (MemoryBucketBase* bucket = LookupBucket(p)) {
        if (int index = bucket->CacheIndex(); index >= 0) return CellCache_Free(index, p);
        if (bucket->Free(p)) return;
    }
    if (!FreeLargeBlock(p)) free(p);
}

void* MemoryManager::ReAlloc(void* p, uint64_t size, const char* file, int line, bool clear)
{
    if (!p) {
        if (size == 0) return nullptr;
        void* fresh = _Alloc(size, file, line, clear);
        if (!fresh) ReportAllocationFailure(size);
        return fresh;
    }

    uint64_t oldSize;
    if (MemoryBucketBase* bucket = FindBucket(p)) {
        oldSize = uint64_t(bucket->GetSize());
    } else if (const uint8_t* header = LargeBlockHeader(p)) {
        oldSize = UsableLargeBytes(header, p);
    } else {
        DebugConsoleOutput("Why are we reallocing a block that we didn't alloc?!\n");
        std::abort();
    }

    if (size == oldSize) return p;
    if (size == 0) {
        Free(p, true);
        return nullptr;
    }
    // With clear set the new block arrives zeroed, past the old bytes too.
    void* fresh = _Alloc(size, file, line, clear);
    if (!fresh) {
        ReportAllocationFailure(size);
        return nullptr;
    }
    memcpy(fresh, p, std::min(oldSize, size));
    Free(p, true);
    return fresh;
}

void MemoryManager::SetLength(void** p, uint64_t size, const char* file, int line)
{
    *p = ReAlloc(*p, size, file, line, true);
}

uint64_t MemoryManager::UsableSize(const void* p)
{
    if (!p) return 0;
    if (MemoryBucketBase* bucket = FindBucket(p)) return uint64_t(bucket->GetSize());
    const uint8_t* header = LargeBlockHeader(p);
    return header ? UsableLargeBytes(header, p) : 0;
}

LargeBlockFigures MemoryManager_LargeBlockFigures()
{
    g_LargeBlockLock.Lock();
    const LargeBlockFigures figures{MemoryManager::m_Total, MemoryManager::m_InUse};
    g_LargeBlockLock.Unlock();
    return figures;
}

bool MemoryManager::IsAllocated(void* p)
{
    return p && LargeBlockHeader(p);
}

void MemoryManager::DumpMemory(DumpCallback callback, void* user, bool quiet)
{
    // Read before the large-block lock: the classes' locks come first in
    // the lock order.
    uint64_t freeBytes = bucketFreeSize();
    uint64_t used, peak;
    g_LargeBlockLock.Lock();
    QueryHeapMem(used, freeBytes, peak);
    g_LargeBlockLock.Unlock();

    if (callback) {
        if (used) callback(user, "totalUsed", used);
        if (freeBytes) callback(user, "free", freeBytes);
        if (peak) callback(user, "peakUsage", peak);
    }
    if (!quiet) {
        PrintFigure("Total memory used = %lld (0x%08llx) bytes %.2fMB\n", used);
        PrintFigure("Free memory = %lld (0x%08llx) bytes %.2fMB\n", freeBytes);
        PrintFigure("Peak memory used = %lld (0x%08llx) bytes %.2fMB\n", peak);
    }
}

void MemoryManager::Memory_Tick()
{
    ++m_FrameCount;
}

extern "C" {

void* _malloc(size_t size)
{
    if (size == 0) return nullptr;
    void* p = MemoryManager::_Alloc(size, __FILE__, __LINE__, false);
    if (!p) ReportAllocationFailure(size);
    return p;
}

void* _calloc(size_t count, size_t size)
{
    size_t bytes;
    if (__builtin_mul_overflow(count, size, &bytes)) {
        ReportAllocationFailure(UINT64_MAX);
        return nullptr;
    }
    if (bytes == 0) return nullptr;
    void* p = MemoryManager::_Alloc(bytes, __FILE__, __LINE__, true);
    if (!p) ReportAllocationFailure(bytes);
    return p;
}

void* _realloc(void* p, size_t size)
{
    return MemoryManager::ReAlloc(p, size, __FILE__, __LINE__, true);
}

char* _strdup(const char* text)
{
    if (!text) return nullptr;
    size_t length = strlen(text);
    auto* copy = static_cast<char*>(MemoryManager::_Alloc(length + 1, __FILE__, __LINE__, true));
    if (!copy) {
        ReportAllocationFailure(length + 1);
        return nullptr;
    }
    memcpy(copy, text, length);
    return copy;
}

void _free(void* p)
{
    MemoryManager::Free(p, false);
}

} // extern "C"
