/*
 * Drives JobManager and its JobWorkers through their public calls, with the test thread standing
 * in for the main thread. Main-thread jobs run only when a test calls Process or ExecuteJob, so
 * their order can be checked exactly in g_ran. Worker jobs run on threads of their own and report
 * through atomics, which the tests poll with Eventually. These globals are shared between tests,
 * so each test resets the ones it uses before queueing. The later tests cover task tokens, worker
 * threads that end when idle, and several producers at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ScriptErrorLog.h"
#include "core/FrameState.h"
#include "core/JobManager.h"

namespace {

// Waits for a condition that the jobs make true; a generous bound only
// keeps a broken build from hanging the suite.
template <typename Pred>
bool Eventually(Pred pred)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The predicate runs on the waiting thread at each turn, so it may also do work, as the last
    // test does by calling Process in it.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Main-thread jobs run on the test thread: a plain record of their order.
std::vector<int64_t> g_ran;
// Appends without a lock, so it may only be queued as a main-thread job.
void Record(int64_t argument) { g_ran.push_back(argument); }

// Queues Record on the main-thread ring, carrying no token (-1). The dependency list is often a
// temporary that dies with the caller's statement, while the job may go on waiting.
int64_t AddMain(JobManager& jobs, int64_t argument, const std::vector<int32_t>& deps = {})
{
    return jobs.AddNewJob(&Record, nullptr, argument, -1, deps.empty() ? nullptr : deps.data(),
                          static_cast<int32_t>(deps.size()), true);
}

class JobManagerTest : public ::testing::Test {
protected:
    void SetUp() override { g_ran.clear(); }
};

TEST(JobManagerWorkers, CountFollowsTheHardwareThreads)
{
    // Two threads are left out of the count, but at least one worker remains: 12 gives 10 and 4
    // gives 2, while 1 and 2 would fall to -1 and 0 and are raised to 1.
    const struct {
        int hardware;
        int32_t workers;
    } cases[] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {8, 6}, {12, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hardware);
        EXPECT_EQ(JobManager::WorkerCountFor(c.hardware), c.workers);
        JobManager jobs;
        jobs.Init(c.hardware);
        EXPECT_EQ(jobs.WorkerCount(), c.workers);
        // Init alone starts no thread; a worker gets one when a job is queued on it.
        for (int32_t i = 0; i < jobs.WorkerCount(); ++i) EXPECT_EQ(jobs.Worker(i).GetState(), JobWorker::kNoThread);
    }
}

TEST_F(JobManagerTest, MainThreadJobsKeepTheirOrderWhenTheRingWrapsAndGrows)
{
    JobManager jobs;
    jobs.Init(2);
    JobWorker& main = jobs.MainWorker();
    std::vector<int64_t> ids;
    // Five queued and four run leave one job waiting, so the seven added next bring the count to
    // eight.
    for (int64_t a = 0; a < 5; ++a) ids.push_back(AddMain(jobs, a));
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(main.ExecuteJob());
    // Head is at 4: the next jobs wrap past the end of the ring of 8, and the
    // eighth waiting job grows it while wrapped.
    for (int64_t a = 5; a < 12; ++a) ids.push_back(AddMain(jobs, a));
    EXPECT_EQ(main.Capacity(), 16);
    EXPECT_EQ(main.Queued(), 8);
    for (int64_t a = 12; a < 20; ++a) ids.push_back(AddMain(jobs, a));
    EXPECT_EQ(main.MostQueued(), 16);
    EXPECT_GT(jobs.Process(1000000), 0);
    EXPECT_EQ(main.Queued(), 0);

    std::vector<int64_t> expected;
    for (int64_t a = 0; a < 20; ++a) expected.push_back(a);
    EXPECT_EQ(g_ran, expected);
    // Consecutive ids show that neither the wrap nor the growth skips or reuses a number.
    for (size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(ids[i], ids[i - 1] + 1);
}

TEST_F(JobManagerTest, RefusedJobsQueueNothing)
{
    JobManager jobs;
    jobs.Init(2);
    EXPECT_EQ(jobs.AddNewJob(nullptr, nullptr, 0, -1, nullptr, 0, true), -1);
    EXPECT_EQ(jobs.AddNewJob(nullptr, nullptr, 0, -1, nullptr, 0, false), -1);
    EXPECT_EQ(jobs.MainWorker().Queued(), 0);
    EXPECT_EQ(jobs.Worker(0).Queued(), 0);
    // A refused job must not start the worker's thread either.
    EXPECT_EQ(jobs.Worker(0).GetState(), JobWorker::kNoThread);
}

TEST_F(JobManagerTest, ZeroBudgetRunsOneStepAndLeavesNothing)
{
    JobManager jobs;
    jobs.Init(2);
    for (int64_t a = 0; a < 3; ++a) AddMain(jobs, a);
    // Even with no budget one job runs, so the queue still advances on every call.
    EXPECT_EQ(jobs.Process(0), 0);
    EXPECT_EQ(g_ran, std::vector<int64_t>{0});
    // A negative budget acts like zero: one more job runs and the result is 0, not -5.
    EXPECT_EQ(jobs.Process(-5), 0);
    EXPECT_EQ(g_ran, (std::vector<int64_t>{0, 1}));
}

TEST_F(JobManagerTest, WaitingJobsArePassedOverAndKeepTheirOrder)
{
    JobManager jobs;
    jobs.Init(2);
    JobWorker& main = jobs.MainWorker();
    int32_t token = jobs.GenTaskToken();
    int32_t gone = jobs.GenTaskToken();
    jobs.ReleaseTaskToken(gone);
    // One dead and one live token: the job must still wait, since all of its tokens have to be
    // gone.
    AddMain(jobs, 1, {gone, token});
    AddMain(jobs, 2, {token});
    AddMain(jobs, 3, {gone});  // its only token no longer exists

    EXPECT_TRUE(main.ExecuteJob());
    EXPECT_EQ(g_ran, std::vector<int64_t>{3});
    // False means that no queued job could run, not that the ring is empty.
    EXPECT_FALSE(main.ExecuteJob());  // both wait on the live token
    EXPECT_EQ(main.Queued(), 2);

    jobs.ReleaseTaskToken(token);
    AddMain(jobs, 4);
    jobs.Process(1000000);
    EXPECT_EQ(g_ran, (std::vector<int64_t>{3, 1, 2, 4}));
}

TEST_F(JobManagerTest, TokenMisuseIsReported)
{
    ScriptErrorLog log;
    JobManager jobs;
    jobs.Init(2);
    int32_t token = jobs.GenTaskToken();
    EXPECT_NE(jobs.GenTaskToken(), token);
    // The new token already has one hold, so this second one makes it outlast the first release
    // and end at the next.
    jobs.AcquireTaskToken(token);
    jobs.ReleaseTaskToken(token);
    EXPECT_TRUE(jobs.CheckTaskTokensExist(&token, 1));
    jobs.ReleaseTaskToken(token);
    EXPECT_FALSE(jobs.CheckTaskTokensExist(&token, 1));
    EXPECT_FALSE(jobs.CheckTaskTokensExist(nullptr, 1));
    EXPECT_TRUE(log.Errors().empty());

    // Acquiring an ended token must not bring it back, so the release after it fails as well.
    jobs.AcquireTaskToken(token);
    jobs.ReleaseTaskToken(token);
    std::string missing = std::to_string(token);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{
                              "JobManager::AcquireTaskToken() - token " + missing + " doesn't exist",
                              "JobManager::ReleaseTaskToken() - token " + missing + " doesn't exist",
                          }));
    EXPECT_FALSE(jobs.CheckTaskTokensExist(&token, 1));
}

// Thread-worker jobs: each carrying job waits for its gate, then counts.
std::atomic<int> g_gate{0};
std::atomic<int> g_carried{0};
std::atomic<bool> g_producerReleased{false};
std::atomic<int> g_seenByCompletion{-1};
// Spins until the gate is above its number: at 0 no carrier passes, at 3 carriers 0, 1 and 2 all
// do.
void Carrying(int64_t number)
{
    while (g_gate.load() <= number) std::this_thread::yield();
    g_carried.fetch_add(1);
}
void Completion(int64_t)
{
    // Stores -2 if it ran before the producer let go; otherwise the number of carriers finished by
    // then, which should be 3. The initial -1 means it has not run.
    g_seenByCompletion.store(g_producerReleased.load() ? g_carried.load() : -2);
}

TEST_F(JobManagerTest, CompletionJobQueuedFirstRunsAfterEveryCarrierAndTheProducer)
{
    g_gate = 0;
    g_carried = 0;
    g_producerReleased = false;
    g_seenByCompletion = -1;
    JobManager jobs;
    jobs.Init(3);  // one worker, so the completion job waits on the same ring
    int32_t token = jobs.GenTaskToken();
    ASSERT_GE(jobs.AddNewJob(&Completion, nullptr, 0, -1, &token, 1, false), 0);
    // Each carrier holds the token until it has run. The single worker must pass over the
    // completion job at the head of its ring, or these would never start.
    for (int64_t n = 0; n < 3; ++n) ASSERT_GE(jobs.AddNewJob(&Carrying, nullptr, n, token, nullptr, 0, false), 0);
    g_gate = 3;  // the carriers may all finish before the producer lets go
    ASSERT_TRUE(Eventually([] { return g_carried.load() == 3; }));
    // All carriers are done, yet the producer's own hold still keeps the completion job waiting.
    EXPECT_EQ(g_seenByCompletion.load(), -1);
    // Set before the release, because the completion job may run at once and reads this flag.
    g_producerReleased = true;
    jobs.ReleaseTaskToken(token);
    ASSERT_TRUE(Eventually([] { return g_seenByCompletion.load() != -1; }));
    EXPECT_EQ(g_seenByCompletion.load(), 3);
    EXPECT_FALSE(jobs.CheckTaskTokensExist(&token, 1));
}

std::atomic<int> g_done{0};
void Count(int64_t) { g_done.fetch_add(1); }

TEST_F(JobManagerTest, IdleWorkerThreadEndsAndTheNextJobStartsAnother)
{
    g_done = 0;
    JobManager jobs;
    jobs.Init(3);
    jobs.SetIdleLimit(2000);
    JobWorker& worker = jobs.Worker(0);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_GE(jobs.AddNewJob(&Count, nullptr, 0, -1, nullptr, 0, false), 0);
        // Waiting for the count first proves that this round's job ran; round 3 begins with the
        // worker still finished from round 2.
        ASSERT_TRUE(Eventually([&] { return g_done.load() == round; }));
        ASSERT_TRUE(Eventually([&] { return worker.GetState() == JobWorker::kFinished; }));
        // Round 2 leaves the ended thread for the next job to clean up.
        if (round != 2) {
            // With no main-thread jobs queued, this call only has the ended thread to join.
            jobs.Process(0);
            EXPECT_EQ(worker.GetState(), JobWorker::kNoThread);
        }
    }
}

// One frame's pass joins every worker that ended, whatever the frame number,
// and leaves a worker with a running thread alone.
std::atomic<bool> g_release{false};
void WaitForRelease(int64_t)
{
    while (!g_release.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

TEST_F(JobManagerTest, OnePassJoinsEveryWorkerThatEndedAfterIdling)
{
    g_done = 0;
    g_release = false;
    JobManager jobs;
    jobs.Init(6);
    jobs.SetIdleLimit(2000);
    ASSERT_EQ(jobs.WorkerCount(), 4);
    // Queued on chosen workers directly, so it is known that 0 to 2 will end and 3 will stay busy.
    for (int32_t i = 0; i < 3; ++i) ASSERT_GE(jobs.Worker(i).AddNewJob(&Count, nullptr, 0, -1, nullptr, 0), 0);
    ASSERT_GE(jobs.Worker(3).AddNewJob(&WaitForRelease, nullptr, 0, -1, nullptr, 0), 0);
    ASSERT_TRUE(Eventually([&] {
        for (int32_t i = 0; i < 3; ++i)
            if (jobs.Worker(i).GetState() != JobWorker::kFinished) return false;
        return true;
    }));
    // The pass at frame 0 must already join all three; the later ones check that nothing changes.
    // Joining worker 3 here would block, as its job is not released until after the loop.
    for (int64_t frame : {0, 1, 7}) {
        g_GameFrame = frame;
        jobs.Process(0);
        for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(jobs.Worker(i).GetState(), JobWorker::kNoThread) << i;
        EXPECT_EQ(jobs.Worker(3).GetState(), JobWorker::kRunning);
    }
    g_release = true;
    EXPECT_TRUE(Eventually([&] { return jobs.Worker(3).GetState() == JobWorker::kFinished; }));
    jobs.ReapStoppedWorkers();
    EXPECT_EQ(jobs.Worker(3).GetState(), JobWorker::kNoThread);
    EXPECT_EQ(g_done.load(), 3);
}

// Several producers queue onto busy workers whose threads keep ending and
// starting again: every job runs exactly once.
constexpr int kProducers = 4;
constexpr int kJobsEach = 400;
std::atomic<int> g_runs[kProducers * kJobsEach];
// Counts runs per job rather than in total, so a lost job and a doubled one cannot cancel out.
void Mark(int64_t slot) { g_runs[slot].fetch_add(1); }

TEST_F(JobManagerTest, NoJobIsLostOrRunTwiceUnderSeveralProducers)
{
    for (auto& r : g_runs) r = 0;
    JobManager jobs;
    jobs.Init(6);
    jobs.SetIdleLimit(300);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        // Takes p by value, since the loop changes it while the thread runs. Slots do not overlap:
        // producer 3 uses 1200 to 1599.
        producers.emplace_back([&jobs, p] {
            for (int i = 0; i < kJobsEach; ++i) {
                int64_t slot = p * kJobsEach + i;
                // Every tenth job goes to the main thread; pauses let workers idle out.
                EXPECT_GE(jobs.AddNewJob(&Mark, nullptr, slot, -1, nullptr, 0, i % 10 == 0), 0);
                if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::microseconds(700));
            }
        });
    }
    auto allRan = [] {
        for (auto& r : g_runs)
            if (r.load() == 0) return false;
        return true;
    };
    ASSERT_TRUE(Eventually([&] {
        // The main-thread jobs, 40 from each producer, run only here, so waiting without this call
        // would never succeed.
        jobs.Process(100);
        return allRan();
    }));
    for (auto& t : producers) t.join();
    ASSERT_TRUE(Eventually([&] {
        jobs.Process(100);
        return allRan() && jobs.MainWorker().Queued() == 0;
    }));
    // The waits only prove that each job ran at least once; this exact check catches a second run.
    for (int i = 0; i < kProducers * kJobsEach; ++i) ASSERT_EQ(g_runs[i].load(), 1) << "job " << i;
}

} // namespace
