// Try records: one per entered try statement, on a list whose head is in the
// frame header (newest first). Stack positions are distances from the end of
// the value-stack block, so they survive the block growing.
#pragma once

#include <cstdint>

class QXObjectBase;
struct VMExec;
struct VMFrameHeader;

struct VMTryRecord {
    VMTryRecord* next;
    QXObjectBase* self;      // self and other at the try
    QXObjectBase* other;
    int32_t stackDepth;      // where the stack stood before the hook's arguments
    int32_t catchPos;        // -1: none
    int32_t finallyPos;      // -1: none
    int32_t argCount;
    int32_t argDepth;        // the argument area
    int32_t contextStackTop;
    // A throw went to the catch block: the next unhook is the catch's start.
    bool delivered;
    // The catch block runs: the record stays hooked for its finally only,
    // so that a throw out of the catch still runs the finally.
    bool catchRunning;
    // Catch blocks of finally-less tries begun inside this record's catch
    // and not finished yet: their finish is not this catch's.
    int32_t innerCatches;
};

// A record from the pool (fields not set) and its return.
VMTryRecord* TryRecord_Alloc();
void TryRecord_Free(VMTryRecord* record);
// Where a throw that reaches the record goes: the finally while its catch
// runs, else the catch, else the finally (-1: neither).
inline int32_t TryRecord_Target(const VMTryRecord* record)
{
    if (record->catchRunning) return record->finallyPos;
    return record->catchPos != -1 ? record->catchPos : record->finallyPos;
}
// Unlinks the frame's newest record and returns it to the pool.
void TryRecord_Pop(VMFrameHeader* header);
// The frame's newest record, or null.
VMTryRecord* TryRecord_Head(const VMFrameHeader* header);
// Frees every record of the frame (it returns or its activation ends).
void TryRecord_FreeFrame(VMFrameHeader* header);

// The end of exec's value-stack block, from which depths count.
uint8_t* TryStackEnd(const VMExec* exec);
