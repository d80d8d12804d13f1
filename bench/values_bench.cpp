// Values and the maps that hold them: CHashMap against std::unordered_map
// (an object's variable map keyed by slot, and a name map keyed by text),
// and copying/releasing script values against the natural C++ value type,
// std::variant<double, std::shared_ptr<std::string>>. Both sides count
// without atomic steps while the process has one thread; the "_threaded"
// case runs after a second thread has existed, when both must use them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/HashMap.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "ratio.h"

namespace {

using VariableMap = CHashMap<int, RValue*, 3, CHashMapVariableSlotPolicy>;
using TextMap = CHashMap<const char*, int, 3>;

// A struct's variables: 24 slots spread over the name table as scripts
// declare them (slots start at 100000).
std::vector<int> StructSlots()
{
    // The slots run from 100000 to 100851 in steps of 37: the largest offset is 23 * 37 = 851, so
    // the modulus never wraps and no slot repeats. An insert benchmark therefore always ends with
    // 24 entries.
    std::vector<int> slots;
    for (int i = 0; i < 24; ++i) slots.push_back(100000 + (i * 37) % 1500);
    return slots;
}

// Variable-like names, looked up through copies (as the compiler's and the
// interpreter's texts are not the stored keys).
struct Names {
    std::vector<std::string> stored;
    std::vector<std::string> probes;
    Names()
    {
        // Names run from var_name_0 to var_name_2019345 (255 * 7919), all distinct, so the text
        // maps end with 256 entries.
        for (int i = 0; i < 256; ++i) stored.push_back("var_name_" + std::to_string(i * 7919));
        // Copying the vector gives each probe its own character buffer, so a lookup cannot succeed
        // by comparing pointers and has to compare text.
        probes = stored;
    }
};
// Built on the first call and kept until the process ends. The reference map's string_view keys
// point into these strings, so the vectors must not change once a map has been filled from them.
const Names& TheNames()
{
    static Names names;
    return names;
}

RValue g_cell; // the value every map entry points at

// ---------------------------------------------------------------- slot maps

void IntInsertOurs(benchmark::State& state)
{
    const std::vector<int> slots = StructSlots();
    for (auto _ : state) {
        // The map is created and destroyed inside the timed loop, so each iteration pays for
        // construction, growth from empty, 24 inserts and teardown. The slot list is built before
        // the loop and is not timed.
        VariableMap map;
        for (int slot : slots) map.Insert(slot, &g_cell);
        // Makes the map's contents count as used, so the compiler cannot drop the inserts as dead
        // work.
        benchmark::DoNotOptimize(map.GetElements());
    }
}

void IntInsertReference(benchmark::State& state)
{
    const std::vector<int> slots = StructSlots();
    for (auto _ : state) {
        std::unordered_map<int, RValue*> map;
        for (int slot : slots) map.emplace(slot, &g_cell);
        benchmark::DoNotOptimize(map.bucket_count());
    }
}

// Finds per timed iteration, so a reported time covers 1024 lookups, not one. With 24 slots that
// is 42 full passes plus the first 16 slots again, and every lookup hits.
constexpr int kFinds = 1024;

void IntFindOurs(benchmark::State& state)
{
    const std::vector<int> slots = StructSlots();
    VariableMap map;
    for (int slot : slots) map.Insert(slot, &g_cell);
    for (auto _ : state) {
        for (int i = 0; i < kFinds; ++i) {
            RValue** found = map.Find(slots[size_t(i) % slots.size()]);
            benchmark::DoNotOptimize(found);
        }
    }
}

void IntFindReference(benchmark::State& state)
{
    const std::vector<int> slots = StructSlots();
    std::unordered_map<int, RValue*> map;
    for (int slot : slots) map.emplace(slot, &g_cell);
    for (auto _ : state) {
        for (int i = 0; i < kFinds; ++i) {
            auto it = map.find(slots[size_t(i) % slots.size()]);
            // Turns the iterator into a pointer or null, the form CHashMap's Find gives, so both
            // sides end with the same kind of result.
            RValue* const* found = it == map.end() ? nullptr : &it->second;
            benchmark::DoNotOptimize(found);
        }
    }
}

// ---------------------------------------------------------------- text maps

void StringInsertOurs(benchmark::State& state)
{
    const Names& names = TheNames();
    for (auto _ : state) {
        TextMap map;
        // The value stored is the name's position, so entry 2 maps var_name_15838 to 2.
        for (size_t i = 0; i < names.stored.size(); ++i) map.Insert(names.stored[i].c_str(), int(i));
        benchmark::DoNotOptimize(map.GetElements());
    }
}

void StringInsertReference(benchmark::State& state)
{
    const Names& names = TheNames();
    for (auto _ : state) {
        std::unordered_map<std::string_view, int> map;
        // Passing c_str() makes the string_view measure the text again, so both maps start from a
        // bare character pointer with no known length.
        for (size_t i = 0; i < names.stored.size(); ++i) map.emplace(names.stored[i].c_str(), int(i));
        benchmark::DoNotOptimize(map.bucket_count());
    }
}

void StringFindOurs(benchmark::State& state)
{
    const Names& names = TheNames();
    TextMap map;
    for (size_t i = 0; i < names.stored.size(); ++i) map.Insert(names.stored[i].c_str(), int(i));
    for (auto _ : state) {
        // One iteration looks up all 256 names, so the reported time is for the whole pass.
        for (const std::string& probe : names.probes) {
            int* found = map.Find(probe.c_str());
            benchmark::DoNotOptimize(found);
        }
    }
}

void StringFindReference(benchmark::State& state)
{
    const Names& names = TheNames();
    std::unordered_map<std::string_view, int> map;
    for (size_t i = 0; i < names.stored.size(); ++i) map.emplace(names.stored[i].c_str(), int(i));
    for (auto _ : state) {
        for (const std::string& probe : names.probes) {
            // Built from the pointer rather than from the string, so finding the length is part of
            // the timed lookup.
            auto it = map.find(std::string_view(probe.c_str()));
            int* found = it == map.end() ? nullptr : &it->second;
            benchmark::DoNotOptimize(found);
        }
    }
}

// ---------------------------------------------------------------- value copies

constexpr int kValues = 256;
using ReferenceValue = std::variant<double, std::shared_ptr<std::string>>;

// Copy every source value into a cell, then release the cell again.
template <bool Strings>
void CopyReleaseOurs(benchmark::State& state)
{
    // Source values keep their own reference throughout, so releasing a cell lowers a string's
    // count but never frees the text inside the timed loop.
    std::vector<RValue> source(kValues), cells(kValues);
    for (int i = 0; i < kValues; ++i) {
        if (Strings) {
            source[size_t(i)].pRefString = RefString_Create(("text " + std::to_string(i)).c_str());
            source[size_t(i)].flags = 0;
            source[size_t(i)].kind = VALUE_STRING;
        } else {
            SetReal(&source[size_t(i)], i * 0.5);
        }
        // Cells start as undefined so that the first ASSIGN_RValue writes over a well-defined
        // value.
        SetUndefined(&cells[size_t(i)]);
    }
    for (auto _ : state) {
        for (int i = 0; i < kValues; ++i) ASSIGN_RValue(&cells[size_t(i)], &source[size_t(i)]);
        // Forces the copies to be treated as visible in memory, so the compiler cannot cancel them
        // against the releases that follow.
        benchmark::ClobberMemory();
        for (int i = 0; i < kValues; ++i) {
            RELEASE_RValue(&cells[size_t(i)]);
            // After the release the cell must stop naming the string: the next iteration assigns
            // over it, and a stale reference could be released twice.
            SetUndefined(&cells[size_t(i)]);
        }
        benchmark::ClobberMemory();
    }
    // Only the sources are released here, since every cell was already released and set to
    // undefined at the end of the last iteration.
    for (RValue& v : source) RELEASE_RValue(&v);
}

// The same two passes on std::variant. Assigning from a source copies the double or the
// shared_ptr, which raises its count; no cleanup follows the loop because the vectors' destructors
// do it.
template <bool Strings>
void CopyReleaseReference(benchmark::State& state)
{
    std::vector<ReferenceValue> source(kValues), cells(kValues);
    for (int i = 0; i < kValues; ++i) {
        if (Strings)
            source[size_t(i)] = std::make_shared<std::string>("text " + std::to_string(i));
        else
            source[size_t(i)] = i * 0.5;
    }
    for (auto _ : state) {
        for (int i = 0; i < kValues; ++i) cells[size_t(i)] = source[size_t(i)];
        benchmark::ClobberMemory();
        // Assigning a double makes the variant destroy a shared_ptr it holds, which is this side's
        // release. In the number case it is a plain store.
        for (int i = 0; i < kValues; ++i) cells[size_t(i)] = 0.0;
        benchmark::ClobberMemory();
    }
}

// Once a second thread has existed, counts are counted atomically on both
// sides for the rest of the process: these cases are registered last.
void StartSecondThread()
{
    // The benchmark library may call a case several times while it settles on an iteration count;
    // the flag keeps that to one thread per process.
    static bool started = false;
    if (started) return;
    started = true;
    // The thread does nothing and is joined at once, so it does not compete with the timed loop;
    // only its having existed matters.
    std::thread([] {}).join();
}

// The thread is started before the shared body reaches its timed loop, so its creation is not
// measured.
void CopyReleaseOursThreaded(benchmark::State& state)
{
    StartSecondThread();
    CopyReleaseOurs<true>(state);
}

void CopyReleaseReferenceThreaded(benchmark::State& state)
{
    StartSecondThread();
    CopyReleaseReference<true>(state);
}

// Cases run in the order they are registered, so a new single-threaded case belongs above the
// threaded pair. Each pair shares the name before the colon and differs in the side after it.
void Register()
{
    benchmark::RegisterBenchmark("values_int_insert:ours", IntInsertOurs);
    benchmark::RegisterBenchmark("values_int_insert:reference", IntInsertReference);
    benchmark::RegisterBenchmark("values_int_find:ours", IntFindOurs);
    benchmark::RegisterBenchmark("values_int_find:reference", IntFindReference);
    benchmark::RegisterBenchmark("values_string_insert:ours", StringInsertOurs);
    benchmark::RegisterBenchmark("values_string_insert:reference", StringInsertReference);
    benchmark::RegisterBenchmark("values_string_find:ours", StringFindOurs);
    benchmark::RegisterBenchmark("values_string_find:reference", StringFindReference);
    benchmark::RegisterBenchmark("values_copy_release_number:ours", CopyReleaseOurs<false>);
    benchmark::RegisterBenchmark("values_copy_release_number:reference", CopyReleaseReference<false>);
    benchmark::RegisterBenchmark("values_copy_release_string:ours", CopyReleaseOurs<true>);
    benchmark::RegisterBenchmark("values_copy_release_string:reference", CopyReleaseReference<true>);
    benchmark::RegisterBenchmark("values_copy_release_string_threaded:ours", CopyReleaseOursThreaded);
    benchmark::RegisterBenchmark("values_copy_release_string_threaded:reference", CopyReleaseReferenceThreaded);
}

} // namespace

int main(int argc, char** argv)
{
    Register();
    return solvane_bench::RunBenchmarksWithRatios(argc, argv);
}
