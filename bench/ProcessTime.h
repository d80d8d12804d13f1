// Processor time of the whole process, as Lua's os.clock gives it: the
// clock both sides of a Lua comparison are timed by, so that a busy
// neighbour on a shared machine counts against neither.
#pragma once

#include <ctime>

namespace solvane_bench {

inline double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace solvane_bench
