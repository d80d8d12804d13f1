// One libFuzzer target: SOLVANE_FUZZ_TARGET names the entry (FuzzEntries.h)
// that every input goes to.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzEntries.h"

namespace {

const solvane::fuzz::FuzzTarget* g_target = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_target = solvane::fuzz::FindFuzzTarget(SOLVANE_FUZZ_TARGET);
    if (!g_target) {
        fprintf(stderr, "no fuzz entry named %s\n", SOLVANE_FUZZ_TARGET);
        abort();
    }
    solvane::fuzz::FuzzSetUp();
    // A full collection costs more than most inputs' own reading.
    solvane::fuzz::FuzzCollectEvery(16);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_target->run(data, size);
    return 0;
}
