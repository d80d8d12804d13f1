// A large root set grows into a table the collector thread made and touched
// ahead of time, so that the growth, which runs inside a collector step,
// takes no page faults; without the thread it grows as before.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "CollectorFixture.h"
#include "core/CollectorSpareBlocks.h"
#include "core/GCRootSet.h"
#include "core/Thread.h"

namespace {

// Minor page faults of the calling thread so far.
long ThreadFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Keys are only hashed and compared: distinct addresses a slot apart.
QXObjectBase* Key(int i) { return reinterpret_cast<QXObjectBase*>(uintptr_t(0x100000) + uintptr_t(i) * 256u); }

class CollectorSpareBlocksTest : public CollectorFixture {};

TEST_F(CollectorSpareBlocksTest, ALargeRootSetGrowsIntoATableMadeAhead)
{
    struct Case {
        const char* name;
        bool thread;
    };
    for (const Case& c : {Case{"with the collector thread", true}, Case{"without it", false}}) {
        SCOPED_TRACE(c.name);
        if (c.thread) {
            StartGCThread();
        } else {
            StopGCThread();
        }
        {
            GCRootSet roots(1 << 14);
            const int capacity = roots.GetCapacity();
            const uint64_t nextBytes = sizeof(GCRootSet::Element) * 2 * uint64_t(capacity);
            ASSERT_GE(nextBytes, kGCSpareBlockLeast);
            // Filled to the brink of its growth: past two fifths it asked for the next table.
            int count = 0;
            while (count <= roots.GetGrowThreshold()) {
                roots.Insert(Key(count), Key(count));
                ++count;
            }
            ASSERT_EQ(roots.GetCapacity(), capacity);
            if (c.thread) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!GC_SpareBlockReady(nextBytes) && std::chrono::steady_clock::now() < until) {
                    pGCThread->WakeUp();
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                ASSERT_TRUE(GC_SpareBlockReady(nextBytes));
                EXPECT_EQ(GC_TakeSpareBlock(nextBytes / 2), nullptr) << "only the size asked for is handed out";
            } else {
                EXPECT_FALSE(GC_SpareBlockReady(nextBytes));
            }
            const long before = ThreadFaults();
            roots.Insert(Key(count), Key(count));
            const long faults = ThreadFaults() - before;
            ++count;
            EXPECT_EQ(roots.GetCapacity(), capacity * 2);
            // Each of the new table's pages faults on its first touch when the
            // growth allocates it; the thread touched them all. (A sanitizer's
            // shadow memory faults on its own: a few dozen under ThreadSanitizer.)
            const long pages = long(nextBytes / 4096);
            if (c.thread) {
                EXPECT_LT(faults, pages / 2) << "of " << pages << " pages";
            }
            EXPECT_EQ(roots.GetCount(), count);
            int found = 0;
            for (int i = 0; i < count; ++i) found += roots.Find(Key(i)) && *roots.Find(Key(i)) == Key(i);
            EXPECT_EQ(found, count);
            EXPECT_FALSE(roots.Contains(Key(count)));
        }
        StopGCThread();  // and frees what was made and not taken
    }
    StartGCThread();
}

}  // namespace
