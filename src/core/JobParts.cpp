#include "core/JobParts.h"

#include <atomic>

#include "core/JobManager.h"

namespace {

// The run in progress: the claim word holds the run's number (32 bits), its
// part count and the next part (16 bits each), so that a worker whose job
// starts after its run ended finds another number and takes nothing. The
// part function and context are read only after a part was claimed, and the
// caller keeps them until every claimed part is done.
struct PartRun {
    std::atomic<uint64_t> claim{0};
    std::atomic<int32_t> done{0};
    JobPartFunc part = nullptr;
    void* context = nullptr;
};
PartRun g_partRun;
uint32_t g_partRunNumber = 0;

int32_t ClaimPart(uint32_t number)
{
    uint64_t seen = g_partRun.claim.load(std::memory_order_acquire);
    for (;;) {
        if (uint32_t(seen >> 32) != number) return -1;
        const int32_t count = int32_t((seen >> 16) & 0xFFFF), next = int32_t(seen & 0xFFFF);
        if (next >= count) return -1;
        if (g_partRun.claim.compare_exchange_weak(seen, seen + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            return next;
    }
}

// Takes parts of run `number` until none is left; whoever finishes the
// run's last part wakes the caller if it sleeps.
void TakePartsOf(uint32_t number)
{
    for (int32_t part; (part = ClaimPart(number)) >= 0;) {
        const int32_t count = int32_t((g_partRun.claim.load(std::memory_order_relaxed) >> 16) & 0xFFFF);
        g_partRun.part(g_partRun.context, part);
        if (g_partRun.done.fetch_add(1, std::memory_order_release) + 1 == count) g_partRun.done.notify_all();
    }
}

void PartJob(int64_t number) { TakePartsOf(uint32_t(number)); }

}  // namespace

int32_t JobParts_Helpers() { return g_pJobManager ? g_pJobManager->WorkerCount() : 0; }

void JobParts_Run(int32_t count, JobPartFunc part, void* context)
{
    if (count <= 0) return;
    const int32_t helpers = count > 1 && count <= kJobPartsMost ? JobParts_Helpers() : 0;
    if (helpers == 0) {
        for (int32_t i = 0; i < count; ++i) part(context, i);
        return;
    }
    const uint32_t number = ++g_partRunNumber;
    g_partRun.part = part;
    g_partRun.context = context;
    g_partRun.done.store(0, std::memory_order_relaxed);
    g_partRun.claim.store(uint64_t(number) << 32 | uint64_t(count) << 16, std::memory_order_release);
    for (int32_t i = 0; i < helpers && i < count - 1; ++i)
        g_pJobManager->AddNewJob(PartJob, nullptr, int64_t(number), -1, nullptr, 0, false);
    TakePartsOf(number);
    // Parts that workers took are finishing: the caller sleeps rather than
    // spins, so that waiting for a worker the system has not yet run costs
    // no processor time.
    for (int32_t seen; (seen = g_partRun.done.load(std::memory_order_acquire)) < count;)
        g_partRun.done.wait(seen, std::memory_order_acquire);
}
