// The interpreter against Lua 5.4 on five workloads, one pair each in
// bench/vm (see PairBench.h): a numeric loop on locals (loop), recursive
// script calls (fib), string concatenation (concat), array fill and read
// (array) and variable access on an object, global variables here (fields).
// Each ratio line also gives ours against LuaJIT's interpreter (luajit
// -joff) on the same Lua files.
#include "PairBench.h"

int main(int argc, char** argv) { return RunPairBench("vm", argc, argv, true); }
