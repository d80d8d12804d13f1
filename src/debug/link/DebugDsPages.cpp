/*
 * Sends pages of the game's data structures to the debugger and stores the single elements it
 * changes. Each Get function looks its structure up with DsAt, answers with one marker word if
 * there is none, and otherwise writes the sizes followed by the elements. Each Poke function
 * checks its position against the current size and counts positions as the matching Get function
 * does, so a stack is numbered from its top and a queue from its head. The two map functions hold
 * DS_AutoMutex throughout.
 */
#include "debug/link/DebugDsPages.h"

#include "core/Console.h"
#include "data/DsGrid.h"
#include "data/DsList.h"
#include "data/DsMap.h"
#include "data/DsPriority.h"
#include "data/DsStackQueue.h"
#include "data/DsTable.h"
#include "debug/link/DebugStateWriters.h"
#include "debug/link/DebugWire.h"

namespace {

constexpr int32_t kPageSize = 50;

// Elements on a page of a structure of size elements beginning at start: a
// negative start means the whole structure when it is small, else nothing.
// A start past the end gives no element (the count is then 0, not negative).
int32_t PageCount(int32_t size, int32_t start)
{
    // With 130 elements, start -1 gives 0, start 50 gives 50, start 100 gives 30 and start 130
    // gives 0.
    if (start < 0) return size <= kPageSize ? size : 0;
    if (start >= size) return 0;
    return size - start < kPageSize ? size - start : kPageSize;
}

// Writes size, count and count elements got by element(i) for i from the
// first element of the page on.
template <typename Element>
void WritePage(DebugReply& reply, int32_t size, int32_t start, Element element)
{
    const int32_t count = PageCount(size, start);
    // The size is sent even when the count is 0, so the reader still learns how large the
    // structure is.
    reply.WriteU32(uint32_t(size));
    reply.WriteU32(uint32_t(count));
    const int32_t first = start < 0 ? 0 : start;
    for (int32_t i = 0; i < count; ++i) element(first + i);
}

// The marker stands where the size would be, which tells a missing structure from an empty one,
// whose size is 0.
void NoStructure(DebugReply& reply) { reply.WriteU32(0xFFFFFFFF); }

// Replaces a stored element with a copy of value.
void Store(RValue* slot, const RValue* value)
{
    // Only the bits within KIND_MASK stay, so the release judges the slot by its plain kind. The
    // old content is released before value is read, so value must not point at the slot itself.
    slot->kind &= KIND_MASK;
    RELEASE_RValue(slot);
    // The assignment then finds an undefined slot and nothing left of the released value.
    SetUndefined(slot);
    ASSIGN_RValue(slot, value);
}

} // namespace

void VM::GetDSList(DebugReply& reply, int32_t index, int32_t start)
{
    const CDS_List* list = DsAt<CDS_List>(DS_CLASS_LIST, index);
    if (!list) return NoStructure(reply);
    WritePage(reply, list->Size(), start, [&](int32_t i) { WriteRValueToBuffer(&list->m_items[i], reply); });
}

void VM::GetDSStack(DebugReply& reply, int32_t index, int32_t start)
{
    const CDS_Stack* stack = DsAt<CDS_Stack>(DS_CLASS_STACK, index);
    if (!stack) return NoStructure(reply);
    const int32_t size = stack->Size();
    // Element 0 is the top: in a stack of 3 it is read from m_items[2].
    WritePage(reply, size, start, [&](int32_t i) { WriteRValueToBuffer(&stack->m_items[size - 1 - i], reply); });
}

void VM::GetDSQueue(DebugReply& reply, int32_t index, int32_t start)
{
    const CDS_Queue* queue = DsAt<CDS_Queue>(DS_CLASS_QUEUE, index);
    if (!queue) return NoStructure(reply);
    // Live elements begin at m_head, so with a head of 4 element 0 is m_items[4].
    WritePage(reply, queue->Size(), start,
              [&](int32_t i) { WriteRValueToBuffer(&queue->m_items[queue->m_head + i], reply); });
}

void VM::GetDSPriority(DebugReply& reply, int32_t index, int32_t start)
{
    const CDS_Priority* priority = DsAt<CDS_Priority>(DS_CLASS_PRIORITY, index);
    if (!priority) return NoStructure(reply);
    WritePage(reply, priority->Size(), start, [&](int32_t i) {
        WriteRValueToBuffer(&priority->m_values[i], reply);
        // Each element is a pair on the wire, the value followed by its priority as a double.
        reply.WriteF64(REAL_RValue_Ex(&priority->m_priorities[i]));
    });
}

void VM::GetDSMap(DebugReply& reply, int32_t index, int32_t start)
{
    // Taken before the lookup, so the map is found and walked under the same lock.
    DS_AutoMutex lock;
    const CDS_Map* map = DsAt<CDS_Map>(DS_CLASS_MAP, index);
    if (!map) return NoStructure(reply);
    const int32_t size = map->Size();
    const int32_t count = PageCount(size, start);
    reply.WriteU32(uint32_t(size));
    reply.WriteU32(uint32_t(count));
    const int32_t first = start < 0 ? 0 : start;
    int32_t seen = 0, written = 0;
    map->ForEach([&](RValue* entry) {
        // The walk has no index, so entries are counted as they pass. The increment comes first in
        // the test and therefore runs for every entry; with first 50 and count 20, the entries 50
        // to 69 are written.
        if (seen++ < first || written >= count) return;
        WriteRValueToBuffer(&entry[0], reply);
        WriteRValueToBuffer(&entry[1], reply);
        ++written;
    });
    // The count has already been written by now, so a walk that yields fewer entries is logged.
    if (written < count) DebugConsoleOutput("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", size, start, count);
}

void VM::GetDSGrid(DebugReply& reply, int32_t index, int32_t start)
{
    const CDS_Grid* grid = DsAt<CDS_Grid>(DS_CLASS_GRID, index);
    if (!grid) return NoStructure(reply);
    const int32_t width = grid->Width(), height = grid->Height();
    int32_t columns;
    // Grids are paged by column. A negative start asks for the whole grid, which is sent up to 400
    // cells: 20 by 20 goes out, 21 by 20 sends no column. The product is 64-bit so that large
    // sides cannot overflow it.
    if (start < 0) columns = int64_t(width) * height <= 400 ? width : 0;
    else columns = start < width ? 1 : 0;  // a column past the grid has no cells to send
    reply.WriteU32(uint32_t(width));
    reply.WriteU32(uint32_t(height));
    reply.WriteU32(uint32_t(columns));
    const int32_t first = start < 0 ? 0 : start;
    // Cells go out one column after another, height cells for each.
    for (int32_t x = first; x < first + columns; ++x)
        for (int32_t y = 0; y < height; ++y) WriteRValueToBuffer(grid->Cell(x, y), reply);
}

bool VM::PokeDSList(int32_t index, int32_t position, const RValue* value)
{
    CDS_List* list = DsAt<CDS_List>(DS_CLASS_LIST, index);
    if (!list || position < 0 || position >= list->Size()) return false;
    Store(&list->m_items[position], value);
    return true;
}

bool VM::PokeDSStack(int32_t index, int32_t position, const RValue* value)
{
    CDS_Stack* stack = DsAt<CDS_Stack>(DS_CLASS_STACK, index);
    if (!stack || position < 0 || position >= stack->Size()) return false;
    // Mirrors the index in GetDSStack, so position 0 replaces the top.
    Store(&stack->m_items[stack->Size() - 1 - position], value);
    return true;
}

bool VM::PokeDSQueue(int32_t index, int32_t position, const RValue* value)
{
    CDS_Queue* queue = DsAt<CDS_Queue>(DS_CLASS_QUEUE, index);
    if (!queue || position < 0 || position >= queue->Size()) return false;
    Store(&queue->m_items[queue->m_head + position], value);
    return true;
}

bool VM::PokeDSPriority(int32_t index, int32_t position, const RValue* value)
{
    CDS_Priority* priority = DsAt<CDS_Priority>(DS_CLASS_PRIORITY, index);
    if (!priority || position < 0 || position >= priority->Size()) return false;
    // Only the value changes; the entry in m_priorities stays as it was.
    Store(&priority->m_values[position], value);
    return true;
}

bool VM::PokeDSMap(int32_t index, int32_t position, const RValue* value)
{
    DS_AutoMutex lock;
    CDS_Map* map = DsAt<CDS_Map>(DS_CLASS_MAP, index);
    if (!map || position < 0 || position >= map->Size()) return false;
    int32_t seen = 0;
    bool stored = false;
    map->ForEach([&](RValue* entry) {
        // Positions count entries in walk order, as in GetDSMap, and only the second half of the
        // pair is replaced.
        if (seen++ != position) return;
        Store(&entry[1], value);
        stored = true;
    });
    return stored;
}

bool VM::PokeDSGrid(int32_t index, int32_t column, int32_t row, const RValue* value)
{
    CDS_Grid* grid = DsAt<CDS_Grid>(DS_CLASS_GRID, index);
    if (!grid || column < 0 || column >= grid->Width() || row < 0 || row >= grid->Height()) return false;
    // The cast is there because SetCell takes a pointer to a non-const value.
    grid->SetCell(column, row, const_cast<RValue*>(value));
    return true;
}
