// Value cells: the 16-byte cells that hold object variables. Freed cells go
// on a main-thread free list and are handed out again before new memory is
// taken; the collector thread returns its cells through its context.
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
