// Work split into parts between the calling thread and the job manager's
// workers: every part runs exactly once, the run returns only when all are
// done, a worker held by a long job of its own delays nothing, and a job
// that starts after its run ended takes nothing from the next run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/JobManager.h"
#include "core/JobParts.h"

namespace {

struct Tally {
    std::vector<std::atomic<int32_t>> runs;
    std::atomic<int32_t> total{0};
    explicit Tally(int32_t parts) : runs(size_t(parts)) {}
};

void CountPart(void* context, int32_t part)
{
    auto& tally = *static_cast<Tally*>(context);
    // Long enough that the workers take some of the parts.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    tally.runs[size_t(part)].fetch_add(1);
    tally.total.fetch_add(1);
}

std::atomic<bool> g_release{false};
void HoldWorker(int64_t)
{
    while (!g_release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The run's job manager for one test, put back as it was afterwards.
class JobPartsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_was = g_pJobManager;
        g_pJobManager = &m_jobs;
        m_jobs.Init(6);
    }
    void TearDown() override
    {
        g_release = true;
        g_pJobManager = m_was;
    }
    JobManager m_jobs;
    JobManager* m_was = nullptr;
};

TEST_F(JobPartsTest, EveryPartRunsOnceAndIsDoneOnReturn)
{
    ASSERT_EQ(JobParts_Helpers(), 4);
    for (const int32_t parts : {1, 2, 5, 64}) {
        SCOPED_TRACE(parts);
        Tally tally(parts);
        JobParts_Run(parts, CountPart, &tally);
        EXPECT_EQ(tally.total.load(), parts);
        for (int32_t i = 0; i < parts; ++i) EXPECT_EQ(tally.runs[size_t(i)].load(), 1) << i;
    }
}

TEST_F(JobPartsTest, BusyWorkersLeaveTheirPartsToTheCaller)
{
    g_release = false;
    // Every worker held: the jobs of the run wait behind these.
    for (int32_t i = 0; i < m_jobs.WorkerCount(); ++i) m_jobs.Worker(i).AddNewJob(HoldWorker, nullptr, 0, -1, nullptr, 0);
    Tally first(8);
    JobParts_Run(8, CountPart, &first);
    EXPECT_EQ(first.total.load(), 8);
    // The first run's jobs start only now, with a second run under way: they
    // must take none of its parts, nor run the first run's function again.
    Tally second(8);
    g_release = true;
    JobParts_Run(8, CountPart, &second);
    EXPECT_EQ(second.total.load(), 8);
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(second.runs[size_t(i)].load(), 1) << i;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(first.total.load(), 8);
    EXPECT_EQ(second.total.load(), 8);
}

TEST(JobPartsAlone, WithoutAJobManagerThePartsRunHereInOrder)
{
    JobManager* was = g_pJobManager;
    g_pJobManager = nullptr;
    std::vector<int32_t> order;
    JobParts_Run(
        5, [](void* context, int32_t part) { static_cast<std::vector<int32_t>*>(context)->push_back(part); }, &order);
    g_pJobManager = was;
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

}  // namespace
