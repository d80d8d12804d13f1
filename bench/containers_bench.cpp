// Maps, lists and arrays from game code against Lua tables doing the same
// work, one workload per pair in bench/containers (see PairBench.h).
#include "PairBench.h"

int main(int argc, char** argv) { return RunPairBench("containers", argc, argv); }
