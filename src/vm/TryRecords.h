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
};

// A record from the pool (fields not set) and its return.
VMTryRecord* TryRecord_Alloc();
void TryRecord_Free(VMTryRecord* record);
// The frame's newest record, or null.
VMTryRecord* TryRecord_Head(const VMFrameHeader* header);
// Frees every record of the frame (it returns or its activation ends).
void TryRecord_FreeFrame(VMFrameHeader* header);

// The end of exec's value-stack block, from which depths count.
uint8_t* TryStackEnd(const VMExec* exec);
