// The string functions against Lua 5.4, one workload per pair in
// bench/strings (see PairBench.h).
#include "PairBench.h"

int main(int argc, char** argv) { return RunPairBench("strings", argc, argv); }
