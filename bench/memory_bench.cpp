// Small-block allocation: the runtime allocator against the system's
// malloc/free, on one thread and on eight sharing the allocator.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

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
}

} // namespace

int main(int argc, char** argv)
{
    MemoryManager::Init();
    RegisterAll();
    return solvane_bench::RunBenchmarksWithRatios(argc, argv);
}
