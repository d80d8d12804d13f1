// The collector against its frame budget: the longest collection slice of a
// frame with a million live objects (also held by one array of a million
// elements) while each frame makes short-lived structs and one collection of
// generation 2 runs, and the throughput of making structs that the collector
// frees, against standard-library maps freed at once and against Lua 5.4
// making the same linked tables under its own collector
// (bench/gc/struct_alloc.lua). The host's own noise is measured in the same
// frames: half a frame after each slice, a calibrated spin is timed the same
// way, as long as the slice budget when the slice ran a collector step (what
// a step may take), else as long as the slice's processor time. The slice
// figures are given against those of the spins and against their limits, and
// each generation's steps against the step budget, by the wall clock and by
// the processor time of the thread that ran them, with the work each did
// (objects visited, objects and bytes swept).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include "core/Array.h"
#include "core/CollectorState.h"
#include "core/CollectorWarm.h"
#include "core/MemoryManager.h"
#include "ProcessTime.h"
#include "core/ObjectBase.h"
#include "core/ProcessHeap.h"
#include "core/RValue.h"
#include "core/SlotObjects.h"
#include "core/Thread.h"
#include "core/Timing.h"
#include "GameFrame.h"
#include "ratio.h"

namespace {

constexpr int kLive = 1000000;
constexpr int kPerHolder = 1000;  // live structs per rooted array
constexpr int kFrames = 1000;  // at least; more until the generation-2 cycle ends
constexpr int kMaxFrames = 10000;
constexpr int kForceFrame = 20;  // the first idle frame from here starts a generation-2 cycle
constexpr int kGarbagePerFrame = 400;
constexpr double kSliceMaxLimit = 200.0;  // microseconds
constexpr double kSliceP99Limit = 100.0;
constexpr int64_t kFrameMicros = 16666;  // a 60 fps game

// Page faults this thread has taken (minor and major together).
int64_t ThreadFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return int64_t(usage.ru_minflt) + int64_t(usage.ru_majflt);
}

// Time this thread waited for a processor, as the system counts it
// (microseconds); -1 where the system does not say. Time the host of a
// virtual machine takes is not in it, nor in the processor time above.
int64_t WaitedMicros()
{
    std::ifstream stats("/proc/thread-self/schedstat");
    long long ran = 0, waited = -1000;
    stats >> ran >> waited;
    return waited / 1000;
}

// Both sides of the Lua comparison on one processor, as the interpreter
// pairs run: this thread, the collector thread and the Lua process this
// thread starts keep to the processor the first comparison found itself on,
// for as long as the scope lasts; the slice frames afterwards run as a game
// does. Without it the collector thread ran on another processor, where
// its hand-overs and the cells it freed counted in the process time while
// Lua's one thread kept to one.
class OneProcessor {
public:
    OneProcessor()
    {
        static const int cpu = sched_getcpu();
        if (cpu < 0) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        m_main = Pin(pthread_self(), one, &m_mainWas);
        if (pGCThread) m_collector = Pin(pGCThread->m_hThread, one, &m_collectorWas);
    }
    ~OneProcessor()
    {
        if (m_main) pthread_setaffinity_np(pthread_self(), sizeof m_mainWas, &m_mainWas);
        if (m_collector && pGCThread) pthread_setaffinity_np(pGCThread->m_hThread, sizeof m_collectorWas, &m_collectorWas);
    }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

private:
    static bool Pin(pthread_t thread, const cpu_set_t& one, cpu_set_t* was)
    {
        return pthread_getaffinity_np(thread, sizeof *was, was) == 0 && pthread_setaffinity_np(thread, sizeof one, &one) == 0;
    }
    bool m_main = false, m_collector = false;
    cpu_set_t m_mainWas{}, m_collectorWas{};
};

// While the frames run, the frame thread takes its processor ahead of other
// programs' work where the system allows it: on a shared machine it would
// otherwise wait a scheduler tick (milliseconds) behind a neighbour now and
// then, in the middle of a slice. It sleeps for most of each frame, so it
// takes little from them.
class FramePriority {
public:
    FramePriority()
    {
        sched_param param{};
        param.sched_priority = 1;
        m_raised = pthread_getschedparam(pthread_self(), &m_policy, &m_param) == 0 &&
                   pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    }
    ~FramePriority()
    {
        if (m_raised) pthread_setschedparam(pthread_self(), m_policy, &m_param);
    }
    bool Raised() const { return m_raised; }

private:
    int m_policy = SCHED_OTHER;
    sched_param m_param{};
    bool m_raised = false;
};

// A fixed amount of arithmetic that the compiler cannot drop; the noise
// slices are made of it.
[[gnu::noinline]] uint64_t SpinWork(int64_t rounds)
{
    uint64_t x = 88172645463325252ull;
    for (int64_t i = 0; i < rounds; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
    }
    return x;
}

// Rounds of SpinWork per microsecond on an undisturbed processor: the
// fastest of many short timed runs.
double SpinRoundsPerMicro()
{
    constexpr int64_t kRounds = 20000;
    int64_t best = INT64_MAX;
    uint64_t sink = 0;
    for (int i = 0; i < 200; ++i) {
        const int64_t start = Timing_Time();
        sink += SpinWork(kRounds);
        best = std::min(best, Timing_Time() - start);
    }
    benchmark::DoNotOptimize(sink);
    return double(kRounds) / double(std::max<int64_t>(best, 1));
}

int64_t Percentile99(std::vector<int64_t> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() * 99 / 100];
}

QXObjectBase* NewStruct() { return QXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT); }

RValue ObjectValue(QXObjectBase* object)
{
    RValue v;
    v.pObj = object;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    return v;
}

void Link(QXObjectBase* from, int slot, QXObjectBase* to)
{
    RValue v = ObjectValue(to);
    from->Add(slot, v, 0);
}

void SetUp()
{
    static bool done = false;
    if (done) return;
    done = true;
    // The heap as the host sets it for a game.
    ProcessHeap_KeepFreedMemory();
    MemoryManager::Init();
    for (int g = 0; g < GC_GENERATION_COUNT; ++g) GCGens[g].m_index = g;
    // SOLVANE_GC_NO_READ_AHEAD=1 measures the collector without the
    // collector thread reading ahead of its steps.
    if (const char* off = std::getenv("SOLVANE_GC_NO_READ_AHEAD"); off && *off && *off != '0') GCReadAhead = false;
    // SOLVANE_GC_NO_YOUNG_DURING_OLD=1 measures the collector without young
    // collections inside older cycles.
    if (const char* off = std::getenv("SOLVANE_GC_NO_YOUNG_DURING_OLD"); off && *off && *off != '0') GCYoungDuringOld = false;
    CreateGlobalObject();
    StartGCThread();
    fDoGC = true;
    // The frames run on one processor, so that a slice is not spread over
    // moves between processors; the collector thread, started already,
    // stays free to run beside them.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(std::max(sched_getcpu(), 0), &one);
    pthread_setaffinity_np(pthread_self(), sizeof(one), &one);
}

// A million structs in arrays that the global object holds, and again in
// one array of a million elements, moved to the old generations as a
// game's long-lived data would be.
void BuildLiveSet()
{
    static bool built = false;
    if (built) return;
    built = true;
    RValue all;
    all.kind = VALUE_ARRAY;
    all.flags = 0;
    all.pRefArray = ARRAY_RefAlloc();
    for (int h = 0; h < kLive / kPerHolder; ++h) {
        RValue array;
        array.kind = VALUE_ARRAY;
        array.flags = 0;
        array.pRefArray = ARRAY_RefAlloc();
        for (int i = 0; i < kPerHolder; ++i) {
            RValue element = ObjectValue(NewStruct());
            SET_RValue_Array(&array, &element, nullptr, i);
            SET_RValue_Array(&all, &element, nullptr, h * kPerHolder + i);
        }
        pGlobal->Add(300000 + h, array, 0);
        RELEASE_RValue(&array);
    }
    pGlobal->Add(299998, all, 0);
    RELEASE_RValue(&all);
    DoGenerationalGC(3);
    DoGenerationalGC(3);
    GCDrainThread();
}

// Frames of a game that keeps a window of recent structs and drops older
// ones; the slice is the time DoGenerationalGC takes in each frame.
void BM_CollectorSlice(benchmark::State& state)
{
    SetUp();
    BuildLiveSet();
    QXObjectBase* window = NewStruct();
    Link(pGlobal, 299999, window);
    std::vector<int64_t> slices, cpuSlices, noise, noiseCpu;
    slices.reserve(kFrames);
    cpuSlices.reserve(kFrames);
    noise.reserve(kFrames);
    // Each generation's steps as the collector reported them.
    std::vector<GCStepWork> steps[GC_GENERATION_COUNT];
    const double spinRate = SpinRoundsPerMicro();
    uint64_t spinSink = 0;
    struct SlowStep {
        int64_t us, cpu;
        int frame, generation;
        const char* phase;
        int64_t filter, sweep, compact;  // in this slice
        int64_t faults;                  // page faults taken in it
    };
    std::vector<SlowStep> slowest;
    int cycles = 0;
    int gen2Start = -1, gen2End = -1;
    FramePriority priority;
    std::printf("gc_slice: frame thread %s\n", priority.Raised() ? "ahead of other programs (real-time priority)"
                                                                     : "at normal priority");
    std::printf("gc_slice: the collector thread %s\n",
                GCReadAhead ? "reads ahead of the steps" : "does not read ahead of the steps");
    // Late slices: their wall-clock time beside their processor time and
    // the time they waited for a processor.
    int64_t lateWall = 0, lateCpu = 0, lateWaited = 0;
    const GCYoungFigures youngBefore = GCyoung;
    for (auto _ : state) {
        slices.clear();
        cpuSlices.clear();
        noise.clear();
        noiseCpu.clear();
        for (std::vector<GCStepWork>& list : steps) list.clear();
        slowest.clear();
        gen2Start = gen2End = -1;
        // SOLVANE_GC_FRAMES=N stops after N frames, cycle ended or not (a short look).
        int maxFrames = kMaxFrames;
        if (const char* frames = std::getenv("SOLVANE_GC_FRAMES"); frames && std::atoi(frames) > 0)
            maxFrames = std::atoi(frames);
        for (int frame = 0; frame < maxFrames && (frame < kFrames || gen2End < 0); ++frame) {
            for (int i = 0; i < kGarbagePerFrame; i += 4) {
                QXObjectBase* a = NewStruct();
                QXObjectBase* b = NewStruct();
                QXObjectBase* c = NewStruct();
                QXObjectBase* d = NewStruct();
                Link(a, 1, b);
                Link(b, 1, c);
                Link(c, 1, d);
                Link(d, 1, a);
                if (i == 0) Link(window, frame % 32, a);
            }
            // As when the choice rule has found the young generations growing.
            if (gen2Start < 0 && frame >= kForceFrame && GCstate == GCSTATE_IDLE) {
                GenToCollect = 2;
                gen2Start = frame;
            }
            // The processor-time read is a system call of some microseconds:
            // it stays outside the slice's wall-clock time.
            const int64_t waitedBefore = WaitedMicros();
            const int64_t faultsBefore = ThreadFaults();
            const int64_t cpuStart = Timing_ThreadProcessorTime();
            const int64_t start = Timing_Time();
            const int64_t sweepBefore = GCsweepElapsedTime, compactBefore = GCcompactElapsedTime;
            const int64_t filterBefore = GCfilterStartTime;
            const int64_t stepBefore = GCtotalstarttime;
            const int64_t stepsBefore = GClaststep.steps;
            DoGenerationalGC(-1);
            slices.push_back(Timing_Time() - start);
            cpuSlices.push_back(Timing_ThreadProcessorTime() - cpuStart);
            // A step ran: the collector has its length and its work.
            const bool stepped = GCtotalstarttime != stepBefore;
            if (GClaststep.steps != stepsBefore && GClaststep.generation >= 0 && GClaststep.generation < GC_GENERATION_COUNT)
                steps[GClaststep.generation].push_back(GClaststep);
            if (double(slices.back()) > double(GC_opt_targetframeexectime)) {
                lateWall += slices.back();
                lateCpu += cpuSlices.back();
                lateWaited += WaitedMicros() - waitedBefore;
            }
            if (fDidGC) ++cycles;
            if (fDidGC && gen2Start >= 0 && gen2End < 0 && LastGenCollected == 2) gen2End = frame;
            if (slowest.size() < 5 || slices.back() > slowest.front().us) {
                const bool ending = GC_CycleEnding();
                SlowStep step{slices.back(),
                              cpuSlices.back(),
                              frame,
                              GCcollectinggen,
                              fDidGC ? "cycle ended" : ending ? "sweeping or compacting" : "marking or listing",
                              GCfilterStartTime != filterBefore ? GCfilterElapsedTime : 0,
                              GCsweepElapsedTime >= sweepBefore ? GCsweepElapsedTime - sweepBefore : GCsweepElapsedTime,
                              GCcompactElapsedTime >= compactBefore ? GCcompactElapsedTime - compactBefore : GCcompactElapsedTime,
                              ThreadFaults() - faultsBefore};
                slowest.push_back(step);
                std::sort(slowest.begin(), slowest.end(), [](const SlowStep& a, const SlowStep& b) { return a.us < b.us; });
                if (slowest.size() > 5) slowest.erase(slowest.begin());
            }
            // Half a frame later, the noise slice of this frame.
            const int64_t spinAt = start + kFrameMicros / 2 - Timing_Time();
            if (spinAt > 0) Timing_Wait(spinAt);
            const int64_t spinLength = stepped ? GC_opt_targetframeexectime : cpuSlices.back();
            const int64_t spinCpuStart = Timing_ThreadProcessorTime();
            const int64_t spinStart = Timing_Time();
            spinSink += SpinWork(int64_t(double(spinLength) * spinRate));
            noise.push_back(Timing_Time() - spinStart);
            if (stepped) noiseCpu.push_back(Timing_ThreadProcessorTime() - spinCpuStart);
            // Frames of a 60 fps game: the collector thread gets the rest of the frame.
            const int64_t left = start + kFrameMicros - Timing_Time();
            if (left > 0) Timing_Wait(left);
        }
    }
    std::vector<int64_t> sorted = slices;
    std::sort(sorted.begin(), sorted.end());
    const double budget = double(GC_opt_targetframeexectime);
    const int64_t maxSlice = sorted.back();
    int64_t total = 0;
    int over = 0;
    for (int64_t s : slices) {
        total += s;
        if (double(s) > budget) ++over;
    }
    state.counters["live_objects"] = slotObjects.m_used;
    state.counters["max_slice_us"] = double(maxSlice);
    state.counters["p99_slice_us"] = double(sorted[sorted.size() * 99 / 100]);
    state.counters["mean_slice_us"] = double(total) / double(slices.size());
    state.counters["frames_over_budget"] = over;
    state.counters["cycles"] = cycles;
    for (const SlowStep& step : slowest)
        std::printf("gc_slice: frame %d took %lld us, %lld us of processor time (generation %d, %s; pre-sweep list %lld us, "
                    "sweep %lld us, compaction %lld us; %lld page faults)\n",
                    step.frame, static_cast<long long>(step.us), static_cast<long long>(step.cpu), step.generation, step.phase,
                    static_cast<long long>(step.filter), static_cast<long long>(step.sweep), static_cast<long long>(step.compact),
                    static_cast<long long>(step.faults));
    const int64_t p99 = sorted[sorted.size() * 99 / 100];
    std::printf("gc_slice: max %lld us, p99 %lld us, budget %.0f us, %d of %zu frames over budget, %d cycles\n",
                static_cast<long long>(maxSlice), static_cast<long long>(p99), budget, over, slices.size(), cycles);
    // How far past the budget the late slices ended: a step that ends just
    // past its deadline is the collector's; one hundreds of microseconds
    // past it has mostly lost the processor meanwhile (a busy machine).
    int late10 = 0, late50 = 0, lateMore = 0;
    for (int64_t s : slices) {
        const double past = double(s) - budget;
        if (past <= 0) continue;
        if (past <= 10) ++late10;
        else if (past <= 50) ++late50;
        else ++lateMore;
    }
    std::printf("gc_slice: late by up to 10 us: %d, by 10-50 us: %d, by more: %d; steps keep %lld us before their deadline\n",
                late10, late50, lateMore, static_cast<long long>(GCstepreserve.For(GC_opt_targetframeexectime)));
    std::printf("gc_slice: the generation-2 cycle ran from frame %d to frame %d\n", gen2Start, gen2End);
    std::printf("gc_slice: young collections inside older cycles: %lld, %lld objects freed, %lld given up at their time, %lld freed on the main thread\n",
                static_cast<long long>(GCyoung.collections - youngBefore.collections),
                static_cast<long long>(GCyoung.freed - youngBefore.freed),
                static_cast<long long>(GCyoung.givenUp - youngBefore.givenUp),
                static_cast<long long>(GCyoung.onMainThread - youngBefore.onMainThread));
    std::printf("gc_slice: slices over budget took %lld us in all, %lld us of processor time, %lld us waiting for a processor\n",
                static_cast<long long>(lateWall), static_cast<long long>(lateCpu), static_cast<long long>(lateWaited));
    std::sort(cpuSlices.begin(), cpuSlices.end());
    std::printf("gc_slice: processor time of this thread per slice: max %lld us, p99 %lld us\n",
                static_cast<long long>(cpuSlices.back()), static_cast<long long>(cpuSlices[cpuSlices.size() * 99 / 100]));
    benchmark::DoNotOptimize(spinSink);
    const int64_t noiseMax = *std::max_element(noise.begin(), noise.end());
    const int64_t noiseP99 = Percentile99(noise);
    std::printf("gc_slice: against the limits: max %.2f of %.0f us, p99 %.2f of %.0f us\n", double(maxSlice) / kSliceMaxLimit,
                kSliceMaxLimit, double(p99) / kSliceP99Limit, kSliceP99Limit);
    std::printf("gc_slice: the host's noise, spins of %lld us in frames with a step: max %lld us, p99 %lld us\n",
                static_cast<long long>(GC_opt_targetframeexectime), static_cast<long long>(noiseMax),
                static_cast<long long>(noiseP99));
    // The same spins by this thread's processor time: where the host of a
    // virtual machine takes the processor away, that time still counts as
    // the thread's, and the processor-time figures below carry it too.
    if (!noiseCpu.empty())
        std::printf("gc_slice: the same spins by processor time: max %lld us, p99 %lld us\n",
                    static_cast<long long>(*std::max_element(noiseCpu.begin(), noiseCpu.end())),
                    static_cast<long long>(Percentile99(noiseCpu)));
    // Each generation's steps by wall clock and by the processor time of the
    // thread that ran them, against the step budget; the processor time
    // leaves out what other programs took from the step.
    const int64_t stepBudget = GC_opt_targetframeexectime;
    // SOLVANE_GC_STEP_LOG=FILE writes every step as a line of figures
    // (generation, processor and wall time, work, each part's time), for a
    // look at the whole distribution rather than its five longest.
    if (const char* path = std::getenv("SOLVANE_GC_STEP_LOG"); path && *path) {
        if (FILE* log = std::fopen(path, "w")) {
            std::fprintf(log, "generation,processor,wall,visited,swept,start,young,mark,list,dispose,sweep,compact\n");
            for (int g = 0; g < GC_GENERATION_COUNT; ++g)
                for (const GCStepWork& step : steps[g]) {
                    std::fprintf(log, "%d,%lld,%lld,%lld,%lld", g, static_cast<long long>(step.processorMicros),
                                 static_cast<long long>(step.wallMicros), static_cast<long long>(step.visited),
                                 static_cast<long long>(step.sweptObjects));
                    for (int p = 0; p < GCPART_COUNT; ++p) std::fprintf(log, ",%lld", static_cast<long long>(step.partMicros[p]));
                    std::fprintf(log, "\n");
                }
            std::fclose(log);
        }
    }
    for (int g = 0; g < GC_GENERATION_COUNT; ++g) {
        const std::vector<GCStepWork>& list = steps[g];
        if (list.empty()) continue;
        std::vector<int64_t> wall, processor;
        int64_t visited = 0, swept = 0, sweptBytes = 0, mostVisited = 0, mostSwept = 0;
        for (const GCStepWork& step : list) {
            wall.push_back(step.wallMicros);
            processor.push_back(step.processorMicros);
            visited += step.visited;
            swept += step.sweptObjects;
            sweptBytes += step.sweptBytes;
            mostVisited = std::max(mostVisited, step.visited);
            mostSwept = std::max(mostSwept, step.sweptObjects);
        }
        const auto over = [&](const std::vector<int64_t>& times) {
            return std::count_if(times.begin(), times.end(), [&](int64_t t) { return t > stepBudget; });
        };
        const int64_t wallMax = *std::max_element(wall.begin(), wall.end()), wallP99 = Percentile99(wall);
        const int64_t cpuMax = *std::max_element(processor.begin(), processor.end()), cpuP99 = Percentile99(processor);
        const double n = double(list.size());
        std::printf("gc_step: generation %d, %zu steps, budget %lld us: wall clock max %lld us (%.2f x budget), p99 %lld us "
                    "(%.2f), %ld over; processor time max %lld us (%.2f x budget), p99 %lld us (%.2f), %ld over\n",
                    g, list.size(), static_cast<long long>(stepBudget), static_cast<long long>(wallMax),
                    double(wallMax) / double(stepBudget), static_cast<long long>(wallP99), double(wallP99) / double(stepBudget),
                    static_cast<long>(over(wall)), static_cast<long long>(cpuMax), double(cpuMax) / double(stepBudget),
                    static_cast<long long>(cpuP99), double(cpuP99) / double(stepBudget), static_cast<long>(over(processor)));
        std::printf("gc_step: generation %d work per step: %.0f objects visited (most %lld), %.0f objects swept (most %lld), "
                    "%.0f bytes swept\n",
                    g, double(visited) / n, static_cast<long long>(mostVisited), double(swept) / n,
                    static_cast<long long>(mostSwept), double(sweptBytes) / n);
        // The longest steps by processor time, with where their time went.
        std::vector<GCStepWork> longest = list;
        std::sort(longest.begin(), longest.end(),
                  [](const GCStepWork& a, const GCStepWork& b) { return a.processorMicros > b.processorMicros; });
        static constexpr const char* kPartNames[GCPART_COUNT] = {"start", "young", "mark", "list", "dispose", "sweep", "compact"};
        for (size_t i = 0; i < std::min<size_t>(longest.size(), 5); ++i) {
            const GCStepWork& step = longest[i];
            std::string parts;
            int64_t inParts = 0;
            for (int p = 0; p < GCPART_COUNT; ++p) {
                inParts += step.partMicros[p];
                if (step.partMicros[p] > 0) parts += std::string(" ") + kPartNames[p] + " " + std::to_string(step.partMicros[p]);
            }
            std::printf("gc_step: generation %d long step: processor %lld us, wall %lld us, %lld visited, %lld swept; us in%s, "
                        "other %lld\n",
                        g, static_cast<long long>(step.processorMicros), static_cast<long long>(step.wallMicros),
                        static_cast<long long>(step.visited), static_cast<long long>(step.sweptObjects), parts.c_str(),
                        static_cast<long long>(step.wallMicros - inParts));
        }
        state.counters["gen" + std::to_string(g) + "_cpu_max_us"] = double(cpuMax);
        state.counters["gen" + std::to_string(g) + "_cpu_p99_us"] = double(cpuP99);
    }
    state.counters["noise_max_us"] = double(noiseMax);
    state.counters["noise_p99_us"] = double(noiseP99);
    // The collector's slices against the host's noise in the same frames.
    solvane_bench::ReportLimit("gc_slice_max", double(maxSlice), double(std::max<int64_t>(noiseMax, 1)));
    solvane_bench::ReportLimit("gc_slice_p99", double(p99), double(std::max<int64_t>(noiseP99, 1)));
}

// Two structs of four numbers that refer to each other, dropped at once.
void MakeLinkedPair()
{
    QXObjectBase* a = NewStruct();
    QXObjectBase* b = NewStruct();
    for (int v = 0; v < 4; ++v) {
        SetReal(a->InternalGetQXVar(10 + v), v);
        SetReal(b->InternalGetQXVar(10 + v), v);
    }
    Link(a, 1, b);
    Link(b, 1, a);
}

// Linked pairs; the collector runs a slice every 1000 structs like a frame
// would.
void BM_StructAlloc(benchmark::State& state)
{
    SetUp();
    int64_t made = 0;
    for (auto _ : state) {
        MakeLinkedPair();
        made += 2;
        if (made % 1000 == 0) DoGenerationalGC(-1);
    }
    state.SetItemsProcessed(made);
}

// The same, while the million structs of the slice frames live in the old
// generations: a game that keeps much long-lived data and makes short-lived
// structs every frame. Its reference is BM_StructAlloc in an empty heap.
void BM_StructAllocOldLive(benchmark::State& state)
{
    SetUp();
    BuildLiveSet();
    const GCYoungFigures before = GCyoung;
    BM_StructAlloc(state);
    state.counters["live_objects"] = slotObjects.m_used;
    // Young collections that ran inside older cycles, what they freed, and
    // those given up at their time.
    state.counters["young_in_old"] = double(GCyoung.collections - before.collections);
    state.counters["young_in_old_freed"] = double(GCyoung.freed - before.freed);
    state.counters["young_given_up"] = double(GCyoung.givenUp - before.givenUp);
}

// The same work timed as bench/vm/run.lua times Lua's side: runs of 1,000
// pairs (one collection each) in batches of at least 10 ms of processor
// time, the fastest batch kept, so both sides of the Lua ratio are taken
// alike and a busy neighbour counts against neither.
void BM_StructAllocTimedLikeLua(benchmark::State& state)
{
    SetUp();
    const OneProcessor one;
    const auto processSeconds = solvane_bench::ProcessSeconds;
    const auto run = [] {
        for (int pair = 0; pair < 1000; ++pair) MakeLinkedPair();
        DoGenerationalGC(-1);
    };
    for (auto _ : state) {
        run();  // warms up, as the Lua side's first run does
        double best = HUGE_VAL;
        const double start = processSeconds();
        do {
            int runs = 0;
            const double batch = processSeconds();
            double now;
            do {
                run();
                ++runs;
                now = processSeconds();
            } while (now - batch < 0.01);
            best = std::min(best, (now - batch) / runs);
        } while (processSeconds() - start < 0.3);
        state.SetIterationTime(best / 1000);
    }
    // Objects still alive after the runs: the collector kept up with them.
    state.counters["live_objects"] = slotObjects.m_used;
}

// The same shape as standard-library maps, freed at once: what making the
// structs costs without a collector.
void BM_StructAllocReference(benchmark::State& state)
{
    struct Node {
        std::unordered_map<int, double> vars;
        Node* other = nullptr;
    };
    int64_t made = 0;
    for (auto _ : state) {
        auto* a = new Node();
        auto* b = new Node();
        for (int v = 0; v < 4; ++v) {
            a->vars[10 + v] = v;
            b->vars[10 + v] = v;
        }
        a->other = b;
        b->other = a;
        benchmark::DoNotOptimize(a);
        delete a;
        delete b;
        made += 2;
    }
    state.SetItemsProcessed(made);
}

// Lua's time per pair of tables (the script makes kLuaPairsPerRun pairs a
// run; bench/vm/run.lua keeps its fastest batch).
constexpr int kLuaPairsPerRun = 1000;
constexpr double kLuaSeconds = 0.3;

void BM_StructAllocLua(benchmark::State& state)
{
    const std::filesystem::path root = bench::RepositoryRoot({"bench/gc/struct_alloc.lua", "bench/vm/run.lua"});
    if (root.empty()) {
        state.SkipWithError("cannot find bench/gc (run from the repository or set SOLVANE_SOURCE_DIR)");
        return;
    }
    const OneProcessor one;
    for (auto _ : state) {
        double seconds = 0, result = 0;
        const std::string problem = bench::RunLua(root / "bench/vm/run.lua", root / "bench/gc/struct_alloc.lua",
                                                  kLuaSeconds, &seconds, &result);
        if (!problem.empty() || result != 2.0 * kLuaPairsPerRun) {
            state.SkipWithError(problem.empty() ? "the Lua script made the wrong number of tables" : problem.c_str());
            return;
        }
        state.SetIterationTime(seconds / kLuaPairsPerRun);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Ours and each reference in turn, three rounds: each side's fastest
    // round counts, so a neighbour's burst on the shared machine spoils one
    // round, not the ratio. They run before the slice frames build their
    // million live objects, which stay: the references make their objects
    // in an otherwise empty heap, so ours do too. Last, ours again with the
    // million objects live, against ours in the empty heap.
    for (int round = 0; round < 3; ++round) {
        benchmark::RegisterBenchmark("gc_struct_alloc:ours", BM_StructAlloc)->MinTime(0.5);
        benchmark::RegisterBenchmark("gc_struct_alloc:reference", BM_StructAllocReference)->MinTime(0.5);
        benchmark::RegisterBenchmark("gc_struct_alloc_lua:ours", BM_StructAllocTimedLikeLua)->UseManualTime()->Iterations(1);
        benchmark::RegisterBenchmark("gc_struct_alloc_lua:reference", BM_StructAllocLua)->UseManualTime()->Iterations(1);
        // The empty heap's figure again, as the reference of the old heap's.
        benchmark::RegisterBenchmark("gc_struct_alloc_1M_old:reference", BM_StructAlloc)->MinTime(0.5);
    }
    benchmark::RegisterBenchmark("gc_slice_1M_live", BM_CollectorSlice)->Iterations(1)->Unit(benchmark::kMillisecond);
    for (int round = 0; round < 3; ++round)
        benchmark::RegisterBenchmark("gc_struct_alloc_1M_old:ours", BM_StructAllocOldLive)->MinTime(0.5);
    return solvane_bench::RunBenchmarksWithRatios(argc, argv);
}
