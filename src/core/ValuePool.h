// Value cells: the 16-byte cells that hold object variables. Freed cells go
// on a main-thread free list and are handed out again before the shared,
// locked page pool is asked; the collector thread returns its cells through
// its context.
#pragma once

#include <cstdint>

struct RValue;
struct GCContext;

// Free cells, linked through each cell's first 8 bytes. Main thread only.
extern RValue* pRValueFreeList;
extern int64_t nRValueFreeCount;

// A free cell; its contents are left as they were (callers set all 16 bytes
// they rely on).
RValue* GetRValue();
// Gives a cell back: to the context's cell list, or to pRValueFreeList. The
// contents stay; callers make a cell that held a value undefined first.
void FreeRValue(RValue* cell, GCContext* context);
// Bytes of free cells: the main free list and the pool's.
uint64_t GetRValueFreeSize();
// The pool's pages (each gives 65535 cells) and its free cells.
int GetRValuePoolPageCount();
int32_t GetRValuePoolFreeCells();
