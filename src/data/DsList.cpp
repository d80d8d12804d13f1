/*
 * Keeps script values in one contiguous block that grows on demand and is moved about as raw
 * memory, with the ownership marks travelling in the kind words. A store first lets NoteStored
 * create the collector proxy if the value needs one, then opens a DsProxyContext, then assigns;
 * that order matters because the context is built from m_proxy. Clear hands entries to
 * DsDestroyNested, whereas overwriting or deleting an entry merely drops its marks. The text form
 * is read into a scratch list and taken over once all of it has proved readable.
 */
#include "data/DsList.h"

#include <cstdlib>
#include <cstring>

#include "core/CollectorHooks.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/Stream.h"
#include "core/Random.h"
#include "data/DsCompare.h"
#include "data/DsProxy.h"
#include "data/DsTable.h"
#include "data/DsText.h"

namespace {

constexpr int32_t kListVersion = 303;

// Callback given to DsEnsureProxy. It reports the first m_count entries and leaves the spare
// capacity out.
void MarkList(void* owner, QXObjectBase* proxy)
{
    auto* list = static_cast<CDS_List*>(owner);
    for (int32_t i = 0; i < list->m_count; ++i) AddGCRefRValue(&list->m_items[i], proxy);
}

// Overwrites an entry: its marks go with its old value, and the release
// (with the collector hint for an undefined over a collectable) is
// ASSIGN_RValue's.
void StoreInto(RValue* entry, const RValue* src)
{
    entry->kind &= KIND_MASK;
    ASSIGN_RValue(entry, src);
}

// qsort passes no context to its comparison function, so Sort leaves the direction and tolerance
// here. Being thread-local, they cannot be changed by a sort on another thread.
thread_local bool t_sortAscending = true;
thread_local double t_sortEpsilon = 1e-8;

int CompareEntries(const void* a, const void* b)
{
    int r = QXCompareVal(*static_cast<const RValue*>(a), *static_cast<const RValue*>(b), t_sortEpsilon, false);
    // An answer of -2 is treated as less, so it puts a before b when ascending and after b when
    // descending.
    if (r == -2) r = -1;
    return t_sortAscending ? r : -r;
}

} // namespace

CDS_List::~CDS_List()
{
    // Clear must run while the storage still exists, because it walks the entries and then zeroes
    // the block.
    Clear();
    MemoryManager::Free(m_items);
    m_items = nullptr;
    m_capacity = 0;
}

void CDS_List::GrowTo(int32_t capacity)
{
    if (capacity <= m_capacity) return;
    if (!m_items)
        m_items = static_cast<RValue*>(
            MemoryManager::Alloc(sizeof(RValue) * static_cast<uint64_t>(capacity), __FILE__, __LINE__, true));
    else
        m_items = static_cast<RValue*>(
            MemoryManager::ReAlloc(m_items, sizeof(RValue) * static_cast<uint64_t>(capacity), __FILE__, __LINE__,
                                   false));
    // Fresh capacity is zeroed because Set can extend the list past slots that were never written.
    // On the first allocation m_capacity is still 0, so this covers the whole block.
    std::memset(m_items + m_capacity, 0, sizeof(RValue) * static_cast<size_t>(capacity - m_capacity));
    m_capacity = capacity;
}

void CDS_List::NoteStored(RValue* value)
{
    if (DsIsCollectable(value)) DsEnsureProxy(m_proxy, 2, this, MarkList);
}

void CDS_List::Add(RValue* value)
{
    // Growth is 16 slots at a time up to a capacity of 135 and an eighth beyond: a full list of
    // 144 goes to 162. Since 136 / 8 is 17, the step does not drop below 16. Growing can move the
    // storage, so value must not point into this list.
    if (m_count >= m_capacity) GrowTo(m_count + (m_capacity > 135 ? m_capacity / 8 : 16));
    NoteStored(value);
    DsProxyContext context(m_proxy);
    RValue* entry = &m_items[m_count];
    // ASSIGN_RValue releases what the target held, so the slot needs a valid empty value first.
    SetUndefined(entry);
    ASSIGN_RValue(entry, value);
    ++m_count;
}

void CDS_List::Insert(int32_t pos, RValue* value)
{
    if (pos < 0 || pos > m_count) return;
    if (m_count + 1 >= m_capacity) GrowTo(m_count + 1 + 16);
    std::memmove(&m_items[pos + 1], &m_items[pos], sizeof(RValue) * static_cast<size_t>(m_count - pos));
    RValue* entry = &m_items[pos];
    // After the move this slot still has the bits of the entry now at pos + 1. They are
    // overwritten without a release, which would give up a reference the moved entry still holds.
    entry->v64 = 0;
    entry->flags = 0;
    entry->kind = VALUE_UNSET;
    NoteStored(value);
    DsProxyContext context(m_proxy);
    ASSIGN_RValue(entry, value);
    ++m_count;
}

void CDS_List::Set(int32_t pos, RValue* value, RValue* old)
{
    if (pos < 0) {
        QXError("DS_LIST index is negative (%d)\n", pos);
        return;
    }
    // Storing past the end extends the list to include pos. With capacity 16 and pos 20, the count
    // becomes 21 and the capacity 37.
    if (pos >= m_count) m_count = pos + 1;
    if (m_count >= m_capacity) GrowTo(m_count + 16);
    RValue* entry = &m_items[pos];
    if (old) {
        RELEASE_RValue(old);
        // The old value is copied out before StoreInto releases it, and without its marks, so the
        // copy claims no nested container.
        RValue clean = *entry;
        clean.kind &= KIND_MASK;
        SetUndefined(old);
        ASSIGN_RValue(old, &clean);
    }
    NoteStored(value);
    DsProxyContext context(m_proxy);
    StoreInto(entry, value);
}

void CDS_List::Replace(int32_t pos, RValue* value)
{
    if (pos < 0 || pos >= m_count) {
        QXError("ds_list_replace :: Trying to access an out-of-bounds index [| %d]", pos);
        return;
    }
    RValue* entry = &m_items[pos];
    // The marks are dropped without a call to DsDestroyNested, so replacing an entry does not
    // destroy the container it named.
    entry->kind &= KIND_MASK;
    RELEASE_RValue(entry);
    SetUndefined(entry);
    NoteStored(value);
    DsProxyContext context(m_proxy);
    ASSIGN_RValue(entry, value);
}

void CDS_List::Delete(int32_t pos)
{
    if (pos < 0 || pos >= m_count) return;
    RValue* entry = &m_items[pos];
    entry->kind &= KIND_MASK;
    RELEASE_RValue(entry);
    std::memmove(&m_items[pos], &m_items[pos + 1], sizeof(RValue) * static_cast<size_t>(m_count - pos - 1));
    // The last slot's bits now also sit one place lower, so it is blanked without a release.
    // Deleting position 1 of 5 moves three entries and blanks slot 4.
    std::memset(&m_items[m_count - 1], 0, sizeof(RValue));
    --m_count;
}

int32_t CDS_List::Find(RValue* value) const
{
    for (int32_t i = 0; i < m_count; ++i)
        if (QXCompareVal(m_items[i], *value, g_DsPrecision, false) == 0) return i;
    return -1;
}

void CDS_List::Sort(bool ascending)
{
    if (m_count < 2) return;
    t_sortAscending = ascending;
    t_sortEpsilon = g_DsPrecision;
    // Whole entries are moved, so marks stay with their values. qsort promises no order among
    // entries that compare equal.
    std::qsort(m_items, static_cast<size_t>(m_count), sizeof(RValue), CompareEntries);
}

void CDS_List::Shuffle()
{
    if (m_count <= 0) return;
    // Eight rounds per entry with two draws each: 10 entries use 160 random numbers. Changing this
    // count would shift what later users of the generator receive.
    for (int32_t n = 0; n < m_count * 8; ++n) {
        const auto i = static_cast<int32_t>(QXRandom(m_count));
        const auto j = static_cast<int32_t>(QXRandom(m_count));
        if (i < 0 || i >= m_count) {
            ReleaseConsoleOutput("ind1=%d", i);
            continue;
        }
        if (j < 0 || j >= m_count) {
            ReleaseConsoleOutput("ind2=%d", j);
            continue;
        }
        const RValue t = m_items[i];
        m_items[i] = m_items[j];
        m_items[j] = t;
    }
}

void CDS_List::Clear()
{
    DS_AutoMutex lock;
    if (m_clearing) return;
    m_clearing = true;
    // The count drops first, so a nested container that reaches back into
    // this list sees it empty.
    const int32_t count = m_count;
    m_count = 0;
    for (int32_t i = 0; i < count; ++i) DsDestroyNested(&m_items[i]);
    m_clearing = false;
    // The full capacity is zeroed, not just the former count, so a later Set past the end finds
    // blank slots.
    if (m_items) std::memset(m_items, 0, sizeof(RValue) * static_cast<size_t>(m_capacity));
    DsDetachProxy(m_proxy);
}

void CDS_List::Assign(CDS_List* source)
{
    // Without this test, copying a list onto itself would release its entries before reading them.
    if (source == this) return;
    if (!source) {
        Clear();
        return;
    }
    // Old values are released but their nested containers are not destroyed; a caller who wants
    // that calls Clear first, as ReadFromString does.
    for (int32_t i = 0; i < m_count; ++i) {
        m_items[i].kind &= KIND_MASK;
        RELEASE_RValue(&m_items[i]);
        SetUndefined(&m_items[i]);
    }
    m_count = 0;
    GrowTo(source->m_capacity);
    if (source->m_proxy) DsEnsureProxy(m_proxy, 2, this, MarkList);
    DsProxyContext context(m_proxy);
    for (int32_t i = 0; i < source->m_count; ++i) {
        RValue* entry = &m_items[i];
        SetUndefined(entry);
        RValue clean = source->m_items[i];
        clean.kind &= KIND_MASK;
        ASSIGN_RValue(entry, &clean);
        // Marks are kept: both lists then claim the same nested containers.
        entry->kind |= source->m_items[i].kind & DS_MARKS;
    }
    m_count = source->m_count;
}

void CDS_List::WriteToString(char** out)
{
    CStream stream;
    stream.WriteInteger(kListVersion);
    stream.WriteInteger(m_count);
    for (int32_t i = 0; i < m_count; ++i) WriteValue(stream, m_items[i]);
    *out = DsStreamText(stream);
}

bool CDS_List::ReadFromString(const char* text, bool legacy)
{
    CStream stream;
    DsReadMode mode;
    if (!DsOpenText(stream, text, kListVersion, legacy, &mode)) return false;
    int32_t n = 0;
    // Everything is read into a scratch list first: damaged data leaves this
    // list as it was.
    CDS_List scratch;
    // The claimed count is checked against the remaining data before storage is reserved for it:
    // with 40 remaining, more than 10 entries is refused.
    bool ok = DsReadI32(stream, &n) && n >= 0 && n <= DsRemaining(stream) / 4;
    if (ok && n > 0) scratch.GrowTo(n);
    for (int32_t i = 0; ok && i < n; ++i) {
        RValue value;
        SetUndefined(&value);
        ok = ReadValue(value, stream, mode);
        if (ok) scratch.Add(&value);
        // Add has taken its own reference by now, so the local one is given up in each round,
        // including a failed one.
        RELEASE_RValue(&value);
    }
    if (!ok) return false;
    Clear();
    Assign(&scratch);
    return true;
}

int32_t FindFreeDsListIndex() { return DsTableOf(DS_CLASS_LIST).Allocate(nullptr); }

CDS_List* F_DsListGetCDS(int32_t index)
{
    CDS_List* list = DsAt<CDS_List>(DS_CLASS_LIST, index);
    if (!list) QXError("Data structure with index does not exist.");
    return list;
}

int32_t CountDsListEntries(int32_t* highest, int32_t* tableCount)
{
    const DsSlotTable& table = DsTableOf(DS_CLASS_LIST);
    *tableCount = table.count;
    return table.CountLive(highest);
}

// The pointer leads into the list's storage and goes stale once the list grows; after an insertion
// or deletion it may show a different entry.
RValue* CDS_List::GetValue(int32_t pos) const { return pos >= 0 && pos < m_count ? &m_items[pos] : nullptr; }
