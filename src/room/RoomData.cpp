/*
 * Builds and copies room instance lists as single blocks of count, pointers and records, so that
 * one free releases everything.
 */
#include "room/RoomData.h"

#include <cstring>

#include "core/MemoryManager.h"

namespace {

// Size of the count plus its pointers: 3 slots take 8 + 24 = 32 bytes, so the records start at
// byte 32.
uint64_t PointerBytes(int64_t count) { return 8 + 8 * uint64_t(count); }

} // namespace

QXRoomInstanceList* RoomInstanceList_Alloc(int64_t count, int64_t records)
{
    const uint64_t bytes = PointerBytes(count) + sizeof(QXRoomInstance) * uint64_t(records);
    auto* list = static_cast<QXRoomInstanceList*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, true));
    list->m_count = count;
    return list;
}

QXRoomInstance* RoomInstanceList_RecordArea(QXRoomInstanceList* list)
{
    // Derived from m_count, which must still be the count the block was allocated with.
    return reinterpret_cast<QXRoomInstance*>(reinterpret_cast<uint8_t*>(list) + PointerBytes(list->m_count));
}

QXRoomInstanceList* RoomInstanceList_Copy(const QXRoomInstanceList* list)
{
    if (!list) return nullptr;
    QXRoomInstanceList* copy = RoomInstanceList_Alloc(list->m_count, list->m_count);
    QXRoomInstance* area = RoomInstanceList_RecordArea(copy);
    for (int64_t i = 0; i < list->m_count; ++i) {
        // A null slot stays null; its record space is left unused.
        if (!list->m_records[i]) continue;
        memcpy(&area[i], list->m_records[i], sizeof(QXRoomInstance));
        copy->m_records[i] = &area[i];
    }
    return copy;
}

void RoomInstanceList_Free(QXRoomInstanceList* list) { MemoryManager::Free(list); }
