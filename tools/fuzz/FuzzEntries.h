// One entry per outside format the runtime reads: each hands the bytes to
// the runtime's own entry point for that input, as a game or a player's
// file would reach it. The libFuzzer targets (FuzzMain.cpp) and the replay
// test of the inputs kept in tests/fuzz/corpus call the same entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace solvane::fuzz {

struct FuzzTarget {
    const char* name;
    const char* what;  // the input, for --list
    void (*run)(const uint8_t* data, size_t size);
};

// Every target, in a fixed order.
const std::vector<FuzzTarget>& FuzzTargets();
// The target of that name, or null.
const FuzzTarget* FindFuzzTarget(const std::string& name);

// Starts what every entry needs once (hooks, error reporter, a scratch
// bundle and save area); safe to call again.
void FuzzSetUp();

// Runs the full collection after every inputs-th input instead of after
// each (the replay keeps 1, so a kept input is judged with its own
// collection). Memory still levels off and a leak still grows; a fault the
// collection meets is found up to inputs-1 inputs after the one that made it.
void FuzzCollectEvery(unsigned inputs);

// The game the "uilr" target appends its chunk to: its string table holds
// the texts its seeds name, so a seed packed after it leaves it unchanged.
std::string UILayerFuzzGame();

}  // namespace solvane::fuzz
