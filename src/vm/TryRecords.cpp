#include "vm/TryRecords.h"

#include "vm/VM.h"

namespace {

// Records are reused: a try statement in a loop takes no new memory. The
// free ones are chained through their next link.
VMTryRecord* g_FreeRecords = nullptr;

} // namespace

VMTryRecord* TryRecord_Alloc()
{
    VMTryRecord* record = g_FreeRecords;
    if (!record) return new VMTryRecord();
    g_FreeRecords = record->next;
    return record;
}

void TryRecord_Free(VMTryRecord* record)
{
    record->next = g_FreeRecords;
    g_FreeRecords = record;
}

VMTryRecord* TryRecord_Head(const VMFrameHeader* header)
{
    return header ? static_cast<VMTryRecord*>(header->tryRecords) : nullptr;
}

void TryRecord_Pop(VMFrameHeader* header)
{
    auto* record = static_cast<VMTryRecord*>(header->tryRecords);
    if (!record) return;
    header->tryRecords = record->next;
    TryRecord_Free(record);
}

void TryRecord_FreeFrame(VMFrameHeader* header)
{
    auto* record = static_cast<VMTryRecord*>(header->tryRecords);
    header->tryRecords = nullptr;
    while (record) {
        VMTryRecord* next = record->next;
        TryRecord_Free(record);
        record = next;
    }
}

uint8_t* TryStackEnd(const VMExec* exec) { return exec->pStack + exec->stackSize; }
