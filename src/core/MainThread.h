// Which thread is the game's main thread: code that only that thread may
// run checks it.
#pragma once

#include <cstdint>

namespace main_thread {
inline constexpr uint32_t kMarker = 0x1337c0de;
// Inline so that the check costs a compare: the collector's barrier asks it
// for every reference stored.
inline constinit thread_local uint32_t t_marker = 0;
} // namespace main_thread

// Marks the calling thread as the main thread (the runner's start-up does).
void MarkMainThread();
// The calling thread is no longer the main thread (its game has ended).
void UnmarkMainThread();
inline bool IsMainThread() { return main_thread::t_marker == main_thread::kMarker; }
// Says on the debug console that text ran off the main thread.
void ErrorIfNotMainThread(const char* text);
