#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "core/CellCache.h"
#include "core/MemoryBucket.h"
#include "core/MemoryManager.h"

namespace {

uint32_t WordBefore(const void* p, int offset)
{
    uint32_t w;
    memcpy(&w, static_cast<const uint8_t*>(p) - offset, sizeof w);
    return w;
}

bool AllBytesAre(const void* p, size_t n, uint8_t value)
{
    auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != value) return false;
    return true;
}

struct LargeFigures {
    int64_t total, inUse;
    int32_t count, size;
    static LargeFigures Now()
    {
        return {MemoryManager::m_Total, MemoryManager::m_InUse, MemoryManager::m_StandardCount, MemoryManager::m_StandardSize};
    }
};

int32_t UsedCellsOfAllClasses()
{
    return _8byte.UsedCells() + _16byte.UsedCells() + _32byte.UsedCells() + _64byte.UsedCells() + _128byte.UsedCells() +
           _256byte.UsedCells() + _512byte.UsedCells() + _16Kbyte.UsedCells();
}

// Pages are large blocks that stay; a test that may add pages compares this.
int32_t LargeBlocksOtherThanPages()
{
    return MemoryManager::m_StandardCount - (_8byte.PageCount() + _16byte.PageCount() + _32byte.PageCount() +
                                             _64byte.PageCount() + _128byte.PageCount() + _256byte.PageCount() +
                                             _512byte.PageCount() + _16Kbyte.PageCount());
}

class MemoryManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemoryManager::Init(); }
};

struct SizeClassCase {
    uint64_t size;
    MemoryBucketBase* bucket; // null: a large block
};

TEST_F(MemoryManagerTest, EachSizeIsServedByItsClassOrALargeBlock)
{
    const SizeClassCase cases[] = {
        {1, &_8byte},       {8, &_8byte},       {9, &_16byte},      {16, &_16byte},    {17, &_32byte},
        {32, &_32byte},     {33, &_64byte},     {64, &_64byte},     {65, &_128byte},   {128, &_128byte},
        {129, &_256byte},   {256, &_256byte},   {257, &_512byte},   {512, &_512byte},  {513, nullptr},
        {16383, nullptr},   {16384, &_16Kbyte}, {16385, nullptr},   {100000, nullptr},
    };
    for (const SizeClassCase& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        void* p = MemoryManager::Alloc(c.size, __FILE__, __LINE__, true);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(MemoryManager::FindBucket(p), c.bucket);
        EXPECT_EQ(MemoryManager::IsAllocated(p), c.bucket == nullptr);
        if (c.bucket) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % uint64_t(c.bucket->GetSize()), 0u);
        }
        EXPECT_TRUE(AllBytesAre(p, c.size, 0));
        memset(p, 0xAB, c.size);
        MemoryManager::Free(p);
    }
}

TEST_F(MemoryManagerTest, ZeroBytes)
{
    EXPECT_EQ(MemoryManager::Alloc(0, __FILE__, __LINE__, false), nullptr);
    EXPECT_EQ(MemoryManager::ReAlloc(nullptr, 0, __FILE__, __LINE__, false), nullptr);
    EXPECT_EQ(MemoryManager::AllocAligned(0, 16, __FILE__, __LINE__, false), nullptr);
    // _Alloc of 0 still hands out the smallest cell.
    void* p = MemoryManager::_Alloc(0, __FILE__, __LINE__, false);
    EXPECT_EQ(MemoryManager::FindBucket(p), &_8byte);
    MemoryManager::Free(p);
}

TEST_F(MemoryManagerTest, ReAllocKeepsTheBlockOnlyAtTheSameSize)
{
    auto* p = static_cast<uint8_t*>(MemoryManager::Alloc(10, __FILE__, __LINE__, false));
    for (int i = 0; i < 16; ++i) p[i] = uint8_t(i + 1);

    EXPECT_EQ(MemoryManager::ReAlloc(p, 16, __FILE__, __LINE__, true), p);

    // Shrinking within the class still moves.
    auto* q = static_cast<uint8_t*>(MemoryManager::ReAlloc(p, 12, __FILE__, __LINE__, true));
    ASSERT_NE(q, p);
    EXPECT_EQ(MemoryManager::FindBucket(q), &_16byte);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(q[i], i + 1);
    q[12] = 13, q[13] = 14, q[14] = 15, q[15] = 16;

    // Growing copies the whole old cell and clears the rest.
    auto* r = static_cast<uint8_t*>(MemoryManager::ReAlloc(q, 40, __FILE__, __LINE__, true));
    EXPECT_EQ(MemoryManager::FindBucket(r), &_64byte);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(r[i], i + 1);
    EXPECT_TRUE(AllBytesAre(r + 16, 24, 0));

    // Into a large block and back keeps the bytes.
    auto* large = static_cast<uint8_t*>(MemoryManager::ReAlloc(r, 5000, __FILE__, __LINE__, true));
    EXPECT_TRUE(MemoryManager::IsAllocated(large));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(large[i], i + 1);
    EXPECT_TRUE(AllBytesAre(large + 16, 5000 - 16, 0));
    EXPECT_EQ(MemoryManager::ReAlloc(large, 5000, __FILE__, __LINE__, true), large);
    auto* small = static_cast<uint8_t*>(MemoryManager::ReAlloc(large, 3, __FILE__, __LINE__, true));
    EXPECT_EQ(small[0], 1);
    EXPECT_EQ(small[2], 3);

    // Size 0 frees.
    int32_t used = _8byte.UsedCells();
    EXPECT_EQ(MemoryManager::ReAlloc(small, 0, __FILE__, __LINE__, true), nullptr);
    EXPECT_EQ(_8byte.UsedCells(), used - 1);
}

TEST_F(MemoryManagerTest, SetLengthResizesThroughTheVariable)
{
    void* p = nullptr;
    MemoryManager::SetLength(&p, 100, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    memset(p, 7, 100);
    MemoryManager::SetLength(&p, 1000, __FILE__, __LINE__);
    EXPECT_TRUE(AllBytesAre(p, 100, 7));
    EXPECT_TRUE(AllBytesAre(static_cast<uint8_t*>(p) + 100, 900, 0));
    MemoryManager::SetLength(&p, 0, __FILE__, __LINE__);
    EXPECT_EQ(p, nullptr);
}

TEST_F(MemoryManagerTest, LargeBlockHeaderAndFigures)
{
    LargeFigures before = LargeFigures::Now();
    void* p = MemoryManager::Alloc(1000, __FILE__, __LINE__, false);
    LargeFigures during = LargeFigures::Now();
    EXPECT_EQ(during.total - before.total, 1000);
    EXPECT_EQ(during.inUse - before.inUse, 1000);
    EXPECT_EQ(during.size - before.size, 1000);
    EXPECT_EQ(during.count - before.count, 1);
    EXPECT_GE(MemoryManager::m_Peak, during.total);

    EXPECT_EQ(WordBefore(p, 24), 1000u);
    EXPECT_EQ(WordBefore(p, 20), 0xDEADC0DEu);
    EXPECT_EQ(WordBefore(p, 16), 0xBAADB00Bu);
    EXPECT_EQ(WordBefore(p, 32), 0u);
    EXPECT_EQ(WordBefore(p, 8), 0u);

    int64_t peak = MemoryManager::m_Peak;
    MemoryManager::Free(p);
    LargeFigures after = LargeFigures::Now();
    EXPECT_EQ(after.total, before.total);
    EXPECT_EQ(after.inUse, before.inUse);
    EXPECT_EQ(after.size, before.size);
    EXPECT_EQ(after.count, before.count);
    EXPECT_EQ(MemoryManager::m_Peak, peak);
}

#if !defined(__SANITIZE_ADDRESS__)
// Sizes of 4 GiB and more keep their true size for the figures. (Not under
// the address sanitizer, whose allocator would map shadow for the block.)
TEST_F(MemoryManagerTest, HugeBlockKeepsItsFullSize)
{
    const uint64_t huge = (uint64_t(1) << 32) + 48;
    LargeFigures before = LargeFigures::Now();
    void* p = MemoryManager::Alloc(huge, __FILE__, __LINE__, false);
    if (!p) GTEST_SKIP() << "no address space for a 4 GiB block";
    EXPECT_EQ(LargeFigures::Now().total - before.total, int64_t(huge));
    MemoryManager::Free(p);
    EXPECT_EQ(LargeFigures::Now().total, before.total);
    EXPECT_EQ(LargeFigures::Now().count, before.count);
}
#endif

// A block larger than the machine's memory and swap together is refused
// with null, as the system's overcommit check would refuse it, and the
// figures do not move.
TEST_F(MemoryManagerTest, BlockBeyondTheMachinesMemoryGivesNull)
{
    // The figures are the process's: a thread that an earlier test left
    // freeing its batch can change them meanwhile. A failed request that
    // counted itself would change them every time, so one of three tries
    // with the figures unchanged shows it does not.
    bool unchanged = false;
    for (int attempt = 0; attempt < 3 && !unchanged; ++attempt) {
        const LargeFigures before = LargeFigures::Now();
        for (uint64_t size : {uint64_t(1) << 62, (uint64_t(1) << 62) + 48}) {
            EXPECT_EQ(MemoryManager::Alloc(size, __FILE__, __LINE__, false), nullptr);
            EXPECT_EQ(MemoryManager::Alloc(size, __FILE__, __LINE__, true), nullptr);
        }
        const LargeFigures after = LargeFigures::Now();
        unchanged = after.total == before.total && after.count == before.count;
    }
    EXPECT_TRUE(unchanged);
}

TEST_F(MemoryManagerTest, AlignedLargeBlocksCarryAMarkerAndFreeWhole)
{
    for (int align : {16, 32, 64, 256, 4096}) {
        SCOPED_TRACE("align " + std::to_string(align));
        LargeFigures before = LargeFigures::Now();
        auto* p = static_cast<uint8_t*>(MemoryManager::AllocAligned(1000, align, __FILE__, __LINE__, true));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % uintptr_t(align), 0u);
        EXPECT_TRUE(AllBytesAre(p, 1000, 0));
        EXPECT_EQ(LargeFigures::Now().size - before.size, 1000 + align - 1);
        bool moved = WordBefore(p, 8) == 0x1234ABCDu;
        if (moved) {
            uint32_t offset = WordBefore(p, 4);
            EXPECT_NE(offset & 0x80000000u, 0u);
            EXPECT_LT(offset & 0x7FFFFFFFu, uint32_t(align));
        } else {
            EXPECT_EQ(WordBefore(p, 20), 0xDEADC0DEu);
        }
        EXPECT_TRUE(MemoryManager::IsAllocated(p));
        memset(p, 0x5A, 1000);
        MemoryManager::Free(p);
        LargeFigures after = LargeFigures::Now();
        EXPECT_EQ(after.size, before.size);
        EXPECT_EQ(after.count, before.count);
    }
}

TEST_F(MemoryManagerTest, ReAllocOfAnAlignedBlockKeepsItsUsableBytes)
{
    auto* p = static_cast<uint8_t*>(MemoryManager::AllocAligned(1000, 4096, __FILE__, __LINE__, false));
    for (int i = 0; i < 1000; ++i) p[i] = uint8_t(i * 7);
    auto* q = static_cast<uint8_t*>(MemoryManager::ReAlloc(p, 3000, __FILE__, __LINE__, true));
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(q[i], uint8_t(i * 7));
    MemoryManager::Free(q);
}

TEST_F(MemoryManagerTest, SmallAlignedRequestsComeFromAClassWithoutMarker)
{
    void* p = MemoryManager::AllocAligned(100, 64, __FILE__, __LINE__, false);
    EXPECT_EQ(MemoryManager::FindBucket(p), &_256byte);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 256, 0u);
    EXPECT_FALSE(MemoryManager::IsAllocated(p));
    MemoryManager::Free(p);
}

TEST_F(MemoryManagerTest, BadAlignmentGivesNull)
{
    for (int align : {0, -16, 3, 24})
        EXPECT_EQ(MemoryManager::AllocAligned(100, align, __FILE__, __LINE__, false), nullptr) << align;
}

alignas(64) uint8_t g_ForeignData[256];

TEST_F(MemoryManagerTest, IsAllocatedOnlyForLiveLargeBlocks)
{
    EXPECT_FALSE(MemoryManager::IsAllocated(nullptr));
    void* cell = MemoryManager::Alloc(24, __FILE__, __LINE__, false);
    EXPECT_FALSE(MemoryManager::IsAllocated(cell));
    MemoryManager::Free(cell);
    EXPECT_FALSE(MemoryManager::IsAllocated(g_ForeignData + 64));
    void* foreign = malloc(100);
    EXPECT_FALSE(MemoryManager::IsAllocated(foreign));
    free(foreign);
}

TEST_F(MemoryManagerTest, ForeignPointersGoToTheSystemFree)
{
    LargeFigures before = LargeFigures::Now();
    // 1 MiB: a block the system maps on its own, just past a page start.
    for (size_t size : {1, 24, 100, 5000, 1 << 20}) {
        void* foreign = malloc(size);
        memset(foreign, 0, size);
        MemoryManager::Free(foreign); // the leak checker catches a block kept
    }
    LargeFigures after = LargeFigures::Now();
    EXPECT_EQ(after.count, before.count);
    EXPECT_EQ(after.total, before.total);
}

// Two pages, the first made inaccessible: a pointer near the start of the
// second has nothing readable in front of it, like a large system block
// that begins just after an unmapped page.
struct PageAfterAHole {
    size_t page = size_t(sysconf(_SC_PAGESIZE));
    uint8_t* map = static_cast<uint8_t*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    PageAfterAHole()
    {
        if (map == MAP_FAILED || mprotect(map, page, PROT_NONE) != 0) std::abort();
    }
    ~PageAfterAHole() { munmap(map, 2 * page); }
    uint8_t* Start() const { return map + page; }
};

// Words that look like a large block's header in front of bytes the manager
// never handed out (guards as in LargeBlockHeaderAndFigures, size 4096).
alignas(64) uint8_t g_ForgedHeader[128];

uint8_t* ForgedBlock()
{
    uint8_t* p = g_ForgedHeader + 64;
    const uint32_t words[] = {4096, 0xDEADC0DE, 0xBAADB00B};
    memcpy(p - 24, words, sizeof words);
    return p;
}

// Whether a pointer is the manager's may not be read from the bytes in front
// of it: they may be unmapped, or hold anything.
TEST_F(MemoryManagerTest, ForeignPointersAreNeverJudgedByTheBytesInFront)
{
    PageAfterAHole hole;
    for (uint8_t* p : {hole.Start(), hole.Start() + 16, ForgedBlock()}) {
        EXPECT_FALSE(MemoryManager::IsAllocated(p));
        EXPECT_EQ(MemoryManager::UsableSize(p), 0u);
        EXPECT_EQ(MemoryManager::FindBucket(p), nullptr);
    }
}

TEST_F(MemoryManagerTest, ReAllocOfAForeignPointerStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            void* foreign = g_ForeignData + 64;
            MemoryManager::ReAlloc(foreign, 10, __FILE__, __LINE__, false);
        },
        "Why are we reallocing a block that we didn't alloc");
    EXPECT_DEATH(
        {
            PageAfterAHole hole;
            MemoryManager::ReAlloc(hole.Start() + 16, 10, __FILE__, __LINE__, false);
        },
        "Why are we reallocing a block that we didn't alloc");
    EXPECT_DEATH(MemoryManager::ReAlloc(ForgedBlock(), 10, __FILE__, __LINE__, false),
                 "Why are we reallocing a block that we didn't alloc");
}

// Drains the class, then checks that a fresh page hands out exactly its 15
// cells from the top down before a second page is added. Cells cached by
// other threads still alive in this process stay where they are: draining
// stops at the request that needs a new page.
TEST_F(MemoryManagerTest, PagesAreAddedWhenAClassRunsDry)
{
    std::vector<void*> drained;
    drained.reserve(4096);
    const int32_t used = _16Kbyte.UsedCells();
    const int pages = _16Kbyte.PageCount();
    uint8_t* cells[15];
    int64_t total;
    uint64_t freeBytes;
    int32_t elsewhere; // free cells this thread cannot reach
    // Nothing else may allocate from here on: with operator new routed here,
    // containers of the test itself would move the figures.
    for (;;) {
        total = MemoryManager::m_Total;
        freeBytes = bucketFreeSize();
        elsewhere = _16Kbyte.FreeCells();
        cells[0] = static_cast<uint8_t*>(MemoryManager::Alloc(16384, __FILE__, __LINE__, false));
        if (_16Kbyte.PageCount() != pages) break;
        drained.push_back(cells[0]);
    }
    for (int i = 1; i < 15; ++i) cells[i] = static_cast<uint8_t*>(MemoryManager::Alloc(16384, __FILE__, __LINE__, false));
    EXPECT_EQ(_16Kbyte.PageCount(), pages + 1);
    EXPECT_EQ(_16Kbyte.FreeCells(), elsewhere);
    EXPECT_EQ(MemoryManager::m_Total - total, 278544);
    EXPECT_EQ(bucketFreeSize(), freeBytes);
    for (int i = 1; i < 15; ++i) EXPECT_EQ(cells[i - 1] - cells[i], 16384) << i;
    for (uint8_t* c : cells) EXPECT_EQ(MemoryManager::FindBucket(c), &_16Kbyte);
    // A new page arrives filled with 0x78 beyond each free cell's link.
    EXPECT_TRUE(AllBytesAre(cells[0] + 8, 16384 - 8, 0x78));

    void* next = MemoryManager::Alloc(16384, __FILE__, __LINE__, false);
    EXPECT_EQ(_16Kbyte.PageCount(), pages + 2);
    EXPECT_EQ(bucketFreeSize(), freeBytes + 14 * 16384);

    MemoryManager::Free(next);
    for (void* c : cells) MemoryManager::Free(c);
    for (void* c : drained) MemoryManager::Free(c);
    EXPECT_EQ(_16Kbyte.UsedCells(), used);
}

// Forty more pages make the page list grow several times over; every cell
// must still be found in its class and large blocks in none.
TEST_F(MemoryManagerTest, PageLookupHoldsAsThePageListGrows)
{
    std::vector<void*> cells, large;
    for (int i = 0; i < 40 * 15; ++i) {
        cells.push_back(MemoryManager::Alloc(16384, __FILE__, __LINE__, false));
        if (i % 15 == 0) large.push_back(MemoryManager::Alloc(20000, __FILE__, __LINE__, false));
    }
    int misplaced = 0;
    for (void* c : cells) misplaced += MemoryManager::FindBucket(c) != &_16Kbyte;
    for (void* b : large) misplaced += MemoryManager::FindBucket(b) != nullptr;
    EXPECT_EQ(misplaced, 0);
    for (void* c : cells) MemoryManager::Free(c);
    for (void* b : large) MemoryManager::Free(b);
}

TEST_F(MemoryManagerTest, DumpMemoryReportsItsFiguresInOrder)
{
    void* p = MemoryManager::Alloc(100, __FILE__, __LINE__, false); // makes sure some cells are free
    struct Seen {
        const char* name[4];
        uint64_t value[4];
        int count;
    } seen{};
    MemoryManager::DumpMemory(
        [](void* user, const char* name, uint64_t value) {
            auto* s = static_cast<Seen*>(user);
            if (s->count < 4) s->name[s->count] = name, s->value[s->count] = value;
            ++s->count;
        },
        &seen, true);
    uint64_t freeBytes = bucketFreeSize();
    ASSERT_EQ(seen.count, 3);
    EXPECT_STREQ(seen.name[0], "totalUsed");
    EXPECT_STREQ(seen.name[1], "free");
    EXPECT_STREQ(seen.name[2], "peakUsage");
    EXPECT_EQ(seen.value[1], freeBytes);
    EXPECT_GE(seen.value[2], seen.value[0]);
    MemoryManager::Free(p);
}

TEST_F(MemoryManagerTest, CStyleEntryPoints)
{
    EXPECT_EQ(_malloc(0), nullptr);
    EXPECT_EQ(_calloc(0, 8), nullptr);
    EXPECT_EQ(_calloc(SIZE_MAX / 2, 4), nullptr); // count x size overflows

    auto* c = static_cast<uint8_t*>(_calloc(25, 40));
    EXPECT_TRUE(AllBytesAre(c, 1000, 0));
    c[999] = 9;
    c = static_cast<uint8_t*>(_realloc(c, 2000));
    EXPECT_EQ(c[999], 9);
    EXPECT_TRUE(AllBytesAre(c + 1000, 1000, 0));
    _free(c);

    char* s = _strdup("solvane");
    EXPECT_STREQ(s, "solvane");
    EXPECT_EQ(MemoryManager::FindBucket(s), &_8byte);
    _free(s);
    EXPECT_EQ(_strdup(nullptr), nullptr);

    void* m = _malloc(300);
    EXPECT_EQ(MemoryManager::FindBucket(m), &_512byte);
    _free(m);
    _free(nullptr);
}

#ifdef SOLVANE_GLOBAL_NEW
TEST_F(MemoryManagerTest, GlobalNewZeroesAndGivesNullForZeroBytes)
{
    volatile size_t zero = 0;
    EXPECT_EQ(::operator new(zero, std::nothrow), nullptr);
    auto* p = static_cast<uint8_t*>(::operator new(48));
    EXPECT_TRUE(AllBytesAre(p, 48, 0));
    EXPECT_EQ(MemoryManager::FindBucket(p), &_64byte);
    ::operator delete(p, 48);
}
#endif

// Value-pool style use of the template: cells checked against the pool's
// own pages. A fresh pool each run, kept so that its pages stay reachable.
TEST_F(MemoryManagerTest, CheckedPoolRefusesCellsOutsideItsPages)
{
    static auto* pools = new std::deque<MemoryBucket<16, 4096, MemoryBucketKind::CheckedPool>>;  // never destroyed
    auto& pool = pools->emplace_back();
    void* a = pool.Alloc(true);
    void* b = pool.Alloc(false);
    EXPECT_EQ(static_cast<uint8_t*>(a) - static_cast<uint8_t*>(b), 16); // top down
    EXPECT_EQ(pool.UsedCells(), 2);
    EXPECT_EQ(pool.FreeCells(), 4096 / 16 - 1 - 2);
    EXPECT_EQ(MemoryManager::FindBucket(a), nullptr); // not in the allocator's page list

    void* outside = MemoryManager::Alloc(16, __FILE__, __LINE__, false);
    EXPECT_FALSE(pool.Free(outside));
    MemoryManager::Free(outside);
    EXPECT_TRUE(pool.Free(a));
    EXPECT_TRUE(pool.Free(b));

    int32_t before = g_MemoryCheckCount.load();
    pool.Check();
    EXPECT_EQ(g_MemoryCheckCount.load() - before, pool.FreeCells());
}

// Threads allocate, fill, check and free blocks of every kind, handing half
// of them to a neighbour to free, so frees cross threads.
TEST_F(MemoryManagerTest, ConcurrentAllocAndFreeKeepBlocksIntact)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 4000;
    std::atomic<int> corrupt{0};
    std::atomic<void*> handoff[kThreads] = {};
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    const int32_t usedBefore = UsedCellsOfAllClasses();
    const int32_t largeBefore = LargeBlocksOtherThanPages();

    auto worker = [&](int id) {
        std::mt19937 rng(uint32_t(id) * 7919u + 1);
        const uint64_t sizes[] = {1, 8, 13, 64, 200, 512, 777, 16384, 20000};
        std::vector<std::pair<uint8_t*, uint64_t>> live;
        auto check = [&](uint8_t* p, uint64_t n) {
            uint8_t tag = uint8_t(n * 31 + 1);
            if (p[0] != tag || p[n - 1] != tag) corrupt.fetch_add(1);
        };
        for (int round = 0; round < kRounds; ++round) {
            uint64_t n = sizes[rng() % std::size(sizes)];
            auto* p = static_cast<uint8_t*>(rng() % 4 == 0 ? MemoryManager::AllocAligned(n, 64, __FILE__, __LINE__, false)
                                                           : MemoryManager::Alloc(n, __FILE__, __LINE__, false));
            p[0] = p[n - 1] = uint8_t(n * 31 + 1);
            live.emplace_back(p, n);
            if (live.size() > 32) {
                size_t i = rng() % live.size();
                auto [q, m] = live[i];
                live[i] = live.back();
                live.pop_back();
                check(q, m);
                if (rng() % 3 == 0) {
                    q = static_cast<uint8_t*>(MemoryManager::ReAlloc(q, m + 100, __FILE__, __LINE__, false));
                    check(q, m);
                }
                // Leave some blocks for the next thread to free.
                if (rng() % 4 == 0) q = static_cast<uint8_t*>(handoff[(id + 1) % kThreads].exchange(q));
                MemoryManager::Free(q);
            }
        }
        for (auto [q, m] : live) {
            check(q, m);
            MemoryManager::Free(q);
        }
    };
    for (int i = 0; i < kThreads; ++i) threads.emplace_back(worker, i);
    for (auto& t : threads) t.join();
    for (auto& h : handoff) MemoryManager::Free(h.load());

    EXPECT_EQ(corrupt.load(), 0);
    EXPECT_EQ(UsedCellsOfAllClasses(), usedBefore);
    EXPECT_EQ(LargeBlocksOtherThanPages(), largeBefore);
}

// One size class seen through plain functions, so the classes fit a table.
struct ClassView {
    int cellSize;
    int cellsPerPage;
    int32_t (*used)();
    int32_t (*free)();
    int (*pages)();
    int32_t (*cachedElsewhere)(); // free cells in other threads' caches
};

template <auto& Bucket>
ClassView ViewOf()
{
    using B = std::remove_reference_t<decltype(Bucket)>;
    return {Bucket.GetSize(), B::kCellsPerPage, [] { return Bucket.UsedCells(); }, [] { return Bucket.FreeCells(); },
            [] { return Bucket.PageCount(); },
            [] {
                const int index = Bucket.CacheIndex();
                const CellCache::Slot& own = t_CellCache.slots[index];
                int32_t mine = own.count.load() + (own.spare.load() ? Bucket.BatchCells() : 0);
                return CellCache_CachedCells(index) - mine;
            }};
}

std::array<ClassView, 8> AllClasses()
{
    return {ViewOf<_8byte>(),   ViewOf<_16byte>(),  ViewOf<_32byte>(),  ViewOf<_64byte>(),
            ViewOf<_128byte>(), ViewOf<_256byte>(), ViewOf<_512byte>(), ViewOf<_16Kbyte>()};
}

// Takes every free cell of every class that this thread can reach (cells in
// the caches of other live threads stay there): each must come out exactly
// once (no cell listed twice, none missing from the count) without a new
// page. Then gives them back.
void ExpectEveryFreeCellOnce()
{
    std::vector<void*> cells;
    size_t most = 0;
    for (const ClassView& c : AllClasses()) most = std::max(most, size_t(c.free()));
    cells.reserve(most + 1); // a large block, made before any class is emptied
    for (const ClassView& c : AllClasses()) {
        SCOPED_TRACE("class " + std::to_string(c.cellSize));
        const int pages = c.pages();
        const int32_t free = c.free();
        const int32_t elsewhere = c.cachedElsewhere();
        cells.clear();
        for (int32_t i = elsewhere; i < free; ++i) cells.push_back(MemoryManager::Alloc(uint64_t(c.cellSize), __FILE__, __LINE__, false));
        EXPECT_EQ(c.pages(), pages);
        EXPECT_EQ(c.free(), elsewhere);
        std::sort(cells.begin(), cells.end());
        EXPECT_EQ(std::adjacent_find(cells.begin(), cells.end()), cells.end());
        for (void* cell : cells) MemoryManager::Free(cell);
        EXPECT_EQ(c.free(), free);
    }
}

// Threads take cells at both edges of every class, mark them, and either
// free them or swap them through shared mailboxes, so most cells are freed
// by a thread other than the one that took them; the threads then exit with
// cells in their caches. A cell handed to two holders at once breaks a
// mark; a lost or doubled one breaks the class figures or the final count.
TEST_F(MemoryManagerTest, CellsCrossingThreadsAreNeitherLostNorDoubled)
{
    constexpr int kThreads = 6;
    constexpr int kRounds = 30000;
    constexpr int kMailboxes = 64;
    const uint64_t sizes[] = {1, 8, 9, 16, 17, 32, 33, 64, 65, 128, 129, 256, 257, 512, 16384};
    std::array<int32_t, 8> usedBefore;
    for (size_t i = 0; i < usedBefore.size(); ++i) usedBefore[i] = AllClasses()[i].used();

    struct Mail {
        std::atomic<uint64_t*> cell{nullptr};
    };
    static Mail mailboxes[kMailboxes];
    std::atomic<int> broken{0};
    std::atomic<uint64_t> serials{1};

    // Word 0 holds the cell's length in words (top 16 bits) and a serial; the
    // last word of a longer cell holds word 0's complement. A free overwrites
    // word 0 with a link, whose top 16 bits are 0.
    auto mark = [&](uint64_t* cell, uint64_t size) {
        uint64_t words = std::max<uint64_t>(size, 8) / 8;
        cell[0] = words << 48 | serials.fetch_add(1, std::memory_order_relaxed);
        if (words > 1) cell[words - 1] = ~cell[0];
    };
    auto intact = [](const uint64_t* cell) {
        uint64_t words = cell[0] >> 48;
        return words == 1 || (words > 1 && cell[words - 1] == ~cell[0]);
    };

    auto worker = [&](int id) {
        std::mt19937 rng(uint32_t(id) * 2654435761u + 7);
        for (int round = 0; round < kRounds; ++round) {
            uint64_t size = sizes[rng() % std::size(sizes)];
            auto* cell = static_cast<uint64_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
            mark(cell, size);
            uint64_t* done = cell;
            if (rng() % 4 != 0) done = mailboxes[rng() % kMailboxes].cell.exchange(cell);
            if (!done) continue;
            if (!intact(done)) broken.fetch_add(1);
            MemoryManager::Free(done);
        }
    };
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) threads.emplace_back(worker, i);
        for (auto& t : threads) t.join();
    }
    for (Mail& m : mailboxes) {
        uint64_t* cell = m.cell.exchange(nullptr);
        if (cell && !intact(cell)) broken.fetch_add(1);
        MemoryManager::Free(cell);
    }
    // Read before anything is checked: where operator new is the manager's,
    // the test framework's own records (a trace, a failure) take cells too.
    std::array<int32_t, 8> usedAfter, freeAfter, pages;
    for (size_t i = 0; i < usedBefore.size(); ++i) {
        const ClassView c = AllClasses()[i];
        usedAfter[i] = c.used();
        freeAfter[i] = c.free();
        pages[i] = c.pages();
    }

    EXPECT_EQ(broken.load(), 0);
    for (size_t i = 0; i < usedBefore.size(); ++i) {
        const ClassView c = AllClasses()[i];
        SCOPED_TRACE("class " + std::to_string(c.cellSize));
        EXPECT_EQ(usedAfter[i], usedBefore[i]);
        EXPECT_EQ(usedAfter[i] + freeAfter[i], pages[i] * c.cellsPerPage);
    }
    ExpectEveryFreeCellOnce();
}

// The figures count cells sitting in a thread's cache as free while the
// thread lives, and the thread gives them back to the class when it exits.
TEST_F(MemoryManagerTest, FiguresIncludeThreadCachesAndExitingThreadsReturnTheirCells)
{
    constexpr int kCells = 300; // more than one chain of 64-byte cells
    const int index = SizeClassCacheIndex(64);
    const int32_t used = _64byte.UsedCells();
    const int32_t cachedBefore = CellCache_CachedCells(index);
    std::barrier step(2);
    std::vector<void*> cells(kCells);

    std::thread holder([&] {
        for (void*& c : cells) c = MemoryManager::Alloc(64, __FILE__, __LINE__, false);
        step.arrive_and_wait(); // holding all of them
        step.arrive_and_wait();
        for (void* c : cells) MemoryManager::Free(c);
        step.arrive_and_wait(); // all freed into this thread's cache
        step.arrive_and_wait();
    });
    step.arrive_and_wait();
    EXPECT_EQ(_64byte.UsedCells(), used + kCells);
    EXPECT_EQ(_64byte.UsedCells() + _64byte.FreeCells(), _64byte.PageCount() * 8191);
    step.arrive_and_wait();
    step.arrive_and_wait();
    EXPECT_EQ(_64byte.UsedCells(), used);
    EXPECT_GT(CellCache_CachedCells(index), cachedBefore);
    step.arrive_and_wait();
    holder.join();
    EXPECT_EQ(CellCache_CachedCells(index), cachedBefore);
    EXPECT_EQ(_64byte.UsedCells(), used);
    int32_t before = g_MemoryCheckCount.load();
    _64byte.Check();
    EXPECT_EQ(g_MemoryCheckCount.load() - before, _64byte.FreeCells());
}

// Runs in a fresh process (the threadsafe death-test style re-executes the
// program), where the classes are not enabled yet.
int BlocksMadeBeforeInitAreReleasedAfterIt()
{
    int32_t count = MemoryManager::m_StandardCount;
    int64_t total = MemoryManager::m_Total;
    void* early = MemoryManager::Alloc(8, __FILE__, __LINE__, false);
    if (!MemoryManager::IsAllocated(early) || MemoryManager::FindBucket(early)) return 1;
    if (MemoryManager::m_StandardCount != count + 1) return 2;
    MemoryManager::Init();
    void* cell = MemoryManager::Alloc(8, __FILE__, __LINE__, false);
    if (MemoryManager::FindBucket(cell) != &_8byte) return 3;
    MemoryManager::Free(cell);
    MemoryManager::Free(early);
    if (MemoryManager::m_StandardCount != count + 1) return 4; // the class's first page stays
    if (MemoryManager::m_Total != total + 131096) return 5;
    return 0;
}

TEST(MemoryManagerStartTest, BlocksMadeBeforeInitAreLargeAndReleasedAfterIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(BlocksMadeBeforeInitAreReleasedAfterIt()), ::testing::ExitedWithCode(0), "");
}

} // namespace
