/*
 * Keeps a priority queue as two parallel arrays, where position i in m_values and m_priorities
 * forms one pair. Lookups go through the linear scans IndexOf and Extreme, and both kinds of
 * removal end in RemoveAt, which keeps the pairs packed in 0 to m_count - 1. Before a collectable
 * value is stored, the queue needs its proxy, and the store then runs inside a DsProxyContext so
 * that the collector sees it. The text form is read into a second queue and copied over only once
 * it is complete.
 */
#include "data/DsPriority.h"

#include <cstring>
#include <initializer_list>

#include "core/CollectorHooks.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/Stream.h"
#include "data/DsCompare.h"
#include "data/DsProxy.h"
#include "data/DsTable.h"
#include "data/DsText.h"

namespace {

constexpr int32_t kPriorityVersion = 503;
constexpr int32_t kPriorityProxyKind = 6;

void MarkPriority(void* owner, QXObjectBase* proxy)
{
    auto* queue = static_cast<CDS_Priority*>(owner);
    for (int32_t i = 0; i < queue->m_count; ++i) {
        AddGCRefRValue(&queue->m_values[i], proxy);
        AddGCRefRValue(&queue->m_priorities[i], proxy);
    }
}

// Resizes an array of capacity entries to n; new entries are all-zero.
void GrowTo(RValue*& items, int32_t& capacity, int32_t n)
{
    if (n <= capacity) return;
    const uint64_t bytes = sizeof(RValue) * static_cast<uint64_t>(n);
    items = static_cast<RValue*>(items ? MemoryManager::ReAlloc(items, bytes, __FILE__, __LINE__, false)
                                       : MemoryManager::Alloc(bytes, __FILE__, __LINE__, true));
    // The zeroed entries read as the number 0, which lets Store release a fresh entry just like a
    // used one.
    std::memset(items + capacity, 0, sizeof(RValue) * static_cast<size_t>(n - capacity));
    capacity = n;
}

void Store(RValue* entry, const RValue* value)
{
    RELEASE_RValue(entry);
    SetUndefined(entry);
    ASSIGN_RValue(entry, value);
}

} // namespace

CDS_Priority::~CDS_Priority() { Clear(); }

// Has to run before the DsProxyContext is built, because the context pushes whichever proxy exists
// at that moment.
void CDS_Priority::NoteStored(RValue* value)
{
    if (DsIsCollectable(value)) DsEnsureProxy(m_proxy, kPriorityProxyKind, this, MarkPriority);
}

// The pairs are released while m_count still covers them, and the proxy is detached last. The
// queue can be used again afterwards: the next Add allocates new arrays.
void CDS_Priority::Clear()
{
    for (int32_t i = 0; i < m_count; ++i) {
        RELEASE_RValue(&m_values[i]);
        RELEASE_RValue(&m_priorities[i]);
    }
    MemoryManager::Free(m_values);
    MemoryManager::Free(m_priorities);
    m_values = m_priorities = nullptr;
    m_count = m_valueCapacity = m_priorityCapacity = 0;
    DsDetachProxy(m_proxy);
}

void CDS_Priority::Assign(CDS_Priority* source)
{
    // Copying a queue onto itself must stop here, since Clear would empty the source. A null
    // source leaves this queue as it was.
    if (source == this || !source) return;
    Clear();
    GrowTo(m_values, m_valueCapacity, source->m_valueCapacity);
    GrowTo(m_priorities, m_priorityCapacity, source->m_priorityCapacity);
    if (source->m_proxy) DsEnsureProxy(m_proxy, kPriorityProxyKind, this, MarkPriority);
    DsProxyContext context(m_proxy);
    for (int32_t i = 0; i < source->m_count; ++i) {
        Store(&m_values[i], &source->m_values[i]);
        Store(&m_priorities[i], &source->m_priorities[i]);
    }
    m_count = source->m_count;
}

void CDS_Priority::Add(RValue* value, RValue* priority)
{
    // Growth goes in steps of 16 beyond the count: the first Add makes room for 16 pairs, the
    // seventeenth for 32. Both arrays are checked because their capacities are kept separately.
    if (m_count >= m_valueCapacity || m_count >= m_priorityCapacity) {
        GrowTo(m_values, m_valueCapacity, m_count + 16);
        GrowTo(m_priorities, m_priorityCapacity, m_count + 16);
    }
    NoteStored(value);
    NoteStored(priority);
    DsProxyContext context(m_proxy);
    Store(&m_values[m_count], value);
    Store(&m_priorities[m_count], priority);
    ++m_count;
}

int32_t CDS_Priority::IndexOf(RValue* value) const
{
    for (int32_t i = 0; i < m_count; ++i)
        if (QXCompareVal(m_values[i], *value, g_DsPrecision, false) == 0) return i;
    return -1;
}

void CDS_Priority::Change(RValue* value, RValue* priority)
{
    const int32_t i = IndexOf(value);
    if (i < 0) return;
    NoteStored(priority);
    DsProxyContext context(m_proxy);
    Store(&m_priorities[i], priority);
}

RValue* CDS_Priority::Find(RValue* value) const
{
    const int32_t i = IndexOf(value);
    return i < 0 ? nullptr : &m_priorities[i];
}

// The index must be below m_count. With five pairs, removing index 1 puts pair 4 there and leaves
// four, so positions found earlier no longer hold. When the last pair itself is removed, it is
// copied onto itself and then zeroed.
void CDS_Priority::RemoveAt(int32_t index)
{
    RELEASE_RValue(&m_values[index]);
    RELEASE_RValue(&m_priorities[index]);
    // The last pair moves as bits: no reference is added or dropped.
    const int32_t last = m_count - 1;
    m_values[index] = m_values[last];
    m_priorities[index] = m_priorities[last];
    std::memset(&m_values[last], 0, sizeof(RValue));
    std::memset(&m_priorities[last], 0, sizeof(RValue));
    m_count = last;
}

void CDS_Priority::Delete(RValue* value)
{
    const int32_t i = IndexOf(value);
    if (i >= 0) RemoveAt(i);
}

int32_t CDS_Priority::Extreme(int sign) const
{
    if (m_count == 0) return -1;
    int32_t best = 0;
    for (int32_t i = 1; i < m_count; ++i) {
        // The comparison is strict, so an equal priority further on does not replace the best. For
        // priorities 5, 2, 2, 7 the minimum is at index 1 and the maximum at index 3.
        const int r = QXCompareVal(m_priorities[i], m_priorities[best], g_DsPrecision, false);
        if (sign < 0 ? r < 0 : r > 0) best = i;
    }
    return best;
}

RValue* CDS_Priority::FindMin() const
{
    const int32_t i = Extreme(-1);
    return i < 0 ? nullptr : &m_values[i];
}

RValue* CDS_Priority::FindMax() const
{
    const int32_t i = Extreme(1);
    return i < 0 ? nullptr : &m_values[i];
}

void CDS_Priority::DeleteExtreme(RValue* result, int sign)
{
    RELEASE_RValue(result);
    SetReal(result, 0);
    const int32_t best = Extreme(sign);
    if (best < 0) return;
    // The result takes its own reference before RemoveAt drops the one held by the queue.
    Store(result, &m_values[best]);
    RemoveAt(best);
}

void CDS_Priority::WriteToString(char** out)
{
    CStream stream;
    stream.WriteInteger(kPriorityVersion);
    stream.WriteInteger(m_count);
    for (int32_t i = 0; i < m_count; ++i) WriteValue(stream, m_priorities[i]);
    for (int32_t i = 0; i < m_count; ++i) WriteValue(stream, m_values[i]);
    *out = DsStreamText(stream);
}

bool CDS_Priority::ReadFromString(const char* text, bool legacy)
{
    CStream stream;
    DsReadMode mode;
    if (!DsOpenText(stream, text, kPriorityVersion, legacy, &mode)) return false;
    int32_t n = 0;
    // The count is limited to an eighth of what remains before any storage is requested, so with
    // 80 left at most 10 pairs are accepted.
    bool ok = DsReadI32(stream, &n) && n >= 0 && n <= DsRemaining(stream) / 8;
    // Read into a scratch queue: damaged data leaves this one as it was.
    CDS_Priority scratch;
    if (ok && n > 0) {
        GrowTo(scratch.m_values, scratch.m_valueCapacity, n);
        GrowTo(scratch.m_priorities, scratch.m_priorityCapacity, n);
    }
    // Priorities come first, matching the order WriteToString uses; swapping the two would
    // exchange values and priorities without an error.
    for (RValue* items : {scratch.m_priorities, scratch.m_values}) {
        for (int32_t i = 0; ok && i < n; ++i) {
            RValue value;
            SetUndefined(&value);
            ok = ReadValue(value, stream, mode);
            if (ok) {
                scratch.NoteStored(&value);
                DsProxyContext context(scratch.m_proxy);
                Store(&items[i], &value);
            }
            RELEASE_RValue(&value);
        }
    }
    if (!ok) {
        // The pairs read so far (the rest are zero) go with the scratch queue.
        scratch.m_count = scratch.m_valueCapacity;
        return false;
    }
    scratch.m_count = n;
    // The pairs are copied, not handed over, because the scratch queue's proxy points at the
    // scratch queue. Its destructor then drops its own references.
    Assign(&scratch);
    return true;
}
