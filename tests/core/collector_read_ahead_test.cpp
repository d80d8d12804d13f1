// The collector thread reads ahead what the collector's next steps will
// visit. What it reads may have been freed or reused meanwhile, or never
// have been what the list says: it must read only memory that stays
// mapped. The steps wait for it, and a cycle over a large range still frees
// exactly what is unreachable, whether the thread keeps up or stops.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <vector>

#include "CollectorFixture.h"
#include "core/Array.h"
#include "core/CollectorWarm.h"
#include "core/MemoryManager.h"
#include "core/Timing.h"

namespace {

// An address whose page is not mapped.
void* UnmappedAddress()
{
    const long page = sysconf(_SC_PAGESIZE);
    void* p = mmap(nullptr, size_t(page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    munmap(p, size_t(page));
    return static_cast<char*>(p) + 64;
}

// A size-class cell every word of which holds the given pointer.
void* CellOf(size_t bytes, const void* word)
{
    auto* cell = static_cast<const void**>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, false));
    for (size_t i = 0; i < bytes / sizeof(void*); ++i) cell[i] = word;
    return cell;
}

TEST(CollectorReadAhead, ReadsNothingThatMayNotBeMapped)
{
    MemoryManager::Init();
    void* unmapped = UnmappedAddress();
    ASSERT_NE(unmapped, nullptr);
    int onStack = 0;
    // Records whose pointers all lead to the unmapped page: an object, its
    // variable map, and an array record.
    void* object = CellOf(sizeof(QXObjectBase), unmapped);
    void* map = CellOf(sizeof(StructVarsMap), unmapped);
    void* objectWithMap = CellOf(sizeof(QXObjectBase), map);
    void* record = CellOf(sizeof(RefDynamicArrayOfRValue), unmapped);
    ASSERT_NE(MemoryManager::FindBucket(object), nullptr) << "the records must come from the size classes";

    // Values that refer to the unmapped page directly or through a record.
    auto* values = static_cast<RValue*>(MemoryManager::Alloc(sizeof(RValue) * 4, __FILE__, __LINE__, true));
    values[0].pObj = static_cast<QXObjectBase*>(unmapped);
    values[0].kind = VALUE_OBJECT;
    values[1].pRefArray = static_cast<RefDynamicArrayOfRValue*>(unmapped);
    values[1].kind = VALUE_ARRAY;
    values[2].pRefArray = static_cast<RefDynamicArrayOfRValue*>(record);
    values[2].kind = VALUE_ARRAY;
    values[3].pObj = static_cast<QXObjectBase*>(object);
    values[3].kind = VALUE_OBJECT;

    const std::vector<const void*> pointers{nullptr, unmapped, &onStack, object, objectWithMap, map, record, values};
    for (const void* pointer : pointers) {
        GC_WarmObject(pointer);
        GC_WarmArrayParts(pointer);
    }
    GC_WarmValues(values, 4);
    GC_WarmValues(static_cast<const RValue*>(unmapped), 4);
    GC_WarmValues(reinterpret_cast<const RValue*>(&onStack), 1);

    for (void* cell : {object, map, objectWithMap, record, static_cast<void*>(values)}) MemoryManager::Free(cell);
}

class CollectorReadAheadTest : public CollectorFixture {
protected:
    void SetUp() override
    {
        CollectorFixture::SetUp();
        StartGCThread();
        UseMultithreadedGC = TargetMultithreadedGC = true;
    }
    void TearDown() override
    {
        StartGCThread();
        CollectorFixture::TearDown();
    }

    static constexpr int kKept = GC_WARM_MIN_RANGE / 2;
    static constexpr int kGarbage = GC_WARM_MIN_RANGE / 2 + 1000;
    static constexpr int kWatchEvery = 97;

    // Structs held by one large array, and as many again in unreachable
    // rings of four; every kWatchEvery-th of each is watched.
    void Build()
    {
        RValue array = OfKind(VALUE_ARRAY);
        array.pRefArray = ARRAY_RefAlloc();
        for (int i = 0; i < kKept; ++i) {
            QXObjectBase* object = NewStruct();
            RValue element = ObjectValue(object);
            SET_RValue_Array(&array, &element, nullptr, i);
            if (i % kWatchEvery == 0) m_kept.push_back(Watch(object));
        }
        pGlobal->Add(m_nextSlot++, array, 0);
        RELEASE_RValue(&array);
        for (int i = 0; i < kGarbage; i += 4) {
            QXObjectBase* ring[4] = {NewStruct(), NewStruct(), NewStruct(), NewStruct()};
            for (int j = 0; j < 4; ++j) Link(ring[j], 1, ring[(j + 1) % 4]);
            if (i % (4 * kWatchEvery) == 0) m_garbage.push_back(Watch(ring[0]));
        }
    }

    // Frame slices, each followed by a little of the frame's spare time,
    // until the cycle ends; stop() (if given) is asked after each step
    // whether to stop the collector thread. Answers the steps taken.
    int RunCycle(const std::function<bool(int)>& stop = nullptr)
    {
        int steps = 0;
        DoGenerationalGC(-1);
        while (GCstate == GCSTATE_MARKING && steps < 200000) {
            m_sawListing = m_sawListing || GCwarmlist.listing.load();
            if (stop && pGCThread && stop(steps)) StopGCThread();
            Timing_Wait(50);
            DoGenerationalGC(-1);
            ++steps;
        }
        return steps;
    }

    void ExpectExactlyTheUnreachableFreed()
    {
        ASSERT_EQ(GCstate, GCSTATE_IDLE);
        GCDrainThread();
        for (CWeakRef* ref : m_kept) EXPECT_TRUE(Alive(ref));
        for (CWeakRef* ref : m_garbage) EXPECT_FALSE(Alive(ref));
    }

    std::vector<CWeakRef*> m_kept, m_garbage;
    bool m_sawListing = false;
};

TEST_F(CollectorReadAheadTest, LargeCycleFreesExactlyTheUnreachable)
{
    Build();
    GenToCollect = 0;
    const int steps = RunCycle();
    EXPECT_TRUE(m_sawListing);
    EXPECT_GT(steps, 1);
    ExpectExactlyTheUnreachableFreed();
}

// The steps wait for what the thread has not read yet: when it stops in
// the middle of a cycle, the steps no longer wait, and the cycle ends.
TEST_F(CollectorReadAheadTest, CycleEndsWhenTheThreadStopsMidway)
{
    Build();
    GenToCollect = 0;
    RunCycle([](int steps) { return steps == 20; });
    EXPECT_EQ(pGCThread, nullptr);
    EXPECT_TRUE(m_sawListing);
    ExpectExactlyTheUnreachableFreed();
}

}  // namespace
