// Small-block allocation: the runtime allocator against the system's
// malloc/free, on one thread, on eight sharing the allocator, and on a
// producer/consumer pair where every block is freed by the other thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/MemoryManager.h"
#include "ratio.h"

namespace {

struct Ours {
    static void* Alloc(size_t n) { return MemoryManager::Alloc(n, __FILE__, __LINE__, false); }
    static void Free(void* p) { MemoryManager::Free(p); }
};

struct Reference {
    static void* Alloc(size_t n) { return malloc(n); }
    static void Free(void* p) { free(p); }
};

uint32_t NextRandom(uint32_t& x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// Small requests as a runtime sees them: mostly tiny, some medium.
size_t MixedSize(uint32_t r)
{
    uint32_t pick = r % 10;
    if (pick < 5) return 8 + (r >> 8) % 25;
    if (pick < 8) return 33 + (r >> 8) % 96;
    return 129 + (r >> 8) % 384;
}

// Each thread keeps a window of live blocks and replaces a random one per
// iteration, so frees come in an order other than the allocation order.
template <class A>
void ReplaceInWindow(benchmark::State& state, size_t fixedSize)
{
    constexpr int kWindow = 256;
    void* live[kWindow];
    uint32_t rng = 0x9E3779B9u ^ uint32_t(state.thread_index() + 1) * 0x85EBCA6Bu;
    auto sizeFor = [&](uint32_t r) { return fixedSize ? fixedSize : MixedSize(r); };
    for (void*& slot : live) {
        slot = A::Alloc(sizeFor(NextRandom(rng)));
        static_cast<char*>(slot)[0] = 1;
    }
    for (auto _ : state) {
        uint32_t r = NextRandom(rng);
        void*& slot = live[r % kWindow];
        A::Free(slot);
        slot = A::Alloc(sizeFor(r >> 8));
        static_cast<char*>(slot)[0] = 1;
        benchmark::DoNotOptimize(slot);
    }
    for (void* slot : live) A::Free(slot);
}

// Blocks in flight from the producer to the consumer, passed in batches so
// that the hand-over itself costs little next to the allocator.
class Handoff {
public:
    static constexpr int kBatch = 256;
    struct Batch {
        int count = 0;
        void* blocks[kBatch];
    };

    void Push(const Batch& batch)
    {
        size_t tail = m_Tail.load(std::memory_order_relaxed);
        while (tail - m_Head.load(std::memory_order_acquire) == kSlots) std::this_thread::yield();
        m_Slots[tail % kSlots] = batch;
        m_Tail.store(tail + 1, std::memory_order_release);
    }

    void Pop(Batch& batch)
    {
        size_t head = m_Head.load(std::memory_order_relaxed);
        while (m_Tail.load(std::memory_order_acquire) == head) std::this_thread::yield();
        batch = m_Slots[head % kSlots];
        m_Head.store(head + 1, std::memory_order_release);
    }

private:
    static constexpr size_t kSlots = 16;
    alignas(64) std::atomic<size_t> m_Head{0};
    alignas(64) std::atomic<size_t> m_Tail{0};
    alignas(64) Batch m_Slots[kSlots];
};

// Thread 0 allocates, thread 1 frees what thread 0 made. Both run the same
// number of iterations, so the hand-off is empty after every run.
template <class A>
void ProducerConsumer(benchmark::State& state, size_t fixedSize)
{
    static Handoff handoff;
    Handoff::Batch batch;
    if (state.thread_index() == 0) {
        uint32_t rng = 0x2545F491u;
        benchmark::IterationCount left = state.max_iterations;
        for (auto _ : state) {
            void* p = A::Alloc(fixedSize ? fixedSize : MixedSize(NextRandom(rng)));
            static_cast<char*>(p)[0] = 1;
            batch.blocks[batch.count++] = p;
            // The last batch goes inside the loop: its end waits for the consumer.
            if (--left == 0 || batch.count == Handoff::kBatch) {
                handoff.Push(batch);
                batch.count = 0;
            }
        }
    } else {
        int next = 0;
        for (auto _ : state) {
            if (next == batch.count) {
                handoff.Pop(batch);
                next = 0;
            }
            A::Free(batch.blocks[next++]);
        }
    }
}

struct Case {
    const char* name;
    size_t size; // 0: mixed sizes
};
constexpr Case kCases[] = {{"16b", 16}, {"64b", 64}, {"256b", 256}, {"mixed", 0}};

void RegisterAll()
{
    for (int threads : {1, 8}) {
        for (const Case& c : kCases) {
            std::string base = std::string("memory_") + c.name + "_" + std::to_string(threads) + (threads == 1 ? "thread" : "threads");
            size_t size = c.size;
            auto* ours = benchmark::RegisterBenchmark((base + ":ours").c_str(), [size](benchmark::State& s) { ReplaceInWindow<Ours>(s, size); });
            auto* reference = benchmark::RegisterBenchmark((base + ":reference").c_str(), [size](benchmark::State& s) { ReplaceInWindow<Reference>(s, size); });
            for (auto* b : {ours, reference}) {
                if (threads > 1) b->Threads(threads);
                b->UseRealTime();
            }
        }
    }
    for (const Case& c : kCases) {
        std::string base = std::string("memory_") + c.name + "_pair";
        size_t size = c.size;
        benchmark::RegisterBenchmark((base + ":ours").c_str(), [size](benchmark::State& s) { ProducerConsumer<Ours>(s, size); })->Threads(2)->UseRealTime();
        benchmark::RegisterBenchmark((base + ":reference").c_str(), [size](benchmark::State& s) { ProducerConsumer<Reference>(s, size); })->Threads(2)->UseRealTime();
    }
}

} // namespace

int main(int argc, char** argv)
{
    MemoryManager::Init();
    RegisterAll();
    return solvane_bench::RunBenchmarksWithRatios(argc, argv);
}
