// Blocks the collector thread allocates and faults in ahead of a root set's
// growth. A root set of tens of thousands of roots doubles into hundreds of
// kilobytes of fresh memory; taking the page faults of that memory inside a
// collector step made it ten to twenty times its budget. The main thread asks
// for the next table's block once a set is past two fifths full; the thread
// makes it, zeroed and touched, between steps; the growth takes it when it is
// ready and of the size asked, and allocates as before when it is not.
#pragma once

#include <cstdint>

// Blocks below this size come from pages the allocator has touched already.
constexpr uint64_t kGCSpareBlockLeast = 64 * 1024;

// Main thread: asks for a zeroed block of bytes (idempotent per size).
void GC_AskForSpareBlock(uint64_t bytes);
// Main thread: a zeroed, faulted block of exactly bytes (the caller frees it
// with MemoryManager::Free), or null when none is ready.
void* GC_TakeSpareBlock(uint64_t bytes);
// Whether a block of bytes is ready to be taken.
bool GC_SpareBlockReady(uint64_t bytes);
// Collector thread: makes the blocks asked for.
void GC_PrepareSpareBlocks();
// Main thread, with the collector thread stopped: frees what was not taken.
void GC_FreeSpareBlocks();
