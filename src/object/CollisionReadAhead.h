// Asking for memory ahead of its use, for the collision walks. The compiler
// takes __builtin_prefetch for a call without effect: a function made only
// of such calls (and the loads feeding them) is found to do nothing and
// calls to it are dropped. The instruction is written out here instead.
// Private to the collision files.
#pragma once

namespace collision_lists {

inline void ReadAheadAt(const void* address)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
    __builtin_prefetch(address);
#endif
}

} // namespace collision_lists
