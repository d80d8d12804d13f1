/*
 * Implements a stack and a queue of script values on growable arrays. The stack uses positions 0
 * to m_count - 1, while the queue keeps its live entries from m_head up to m_tail and moves them
 * down once enough of the front is used up. Both store through StoreNew, which makes the proxy for
 * collectable values, and hand values out through MoveOut without changing reference counts. Their
 * text forms are read into a scratch container and copied over only when complete.
 */
#include "data/DsStackQueue.h"

#include <cstring>

#include "core/CollectorHooks.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/Stream.h"
#include "data/DsProxy.h"
#include "data/DsText.h"

namespace {

constexpr int32_t kStackVersion = 103;
constexpr int32_t kQueueVersion = 203;
constexpr int32_t kStackProxyKind = 3;
constexpr int32_t kQueueProxyKind = 4;

void MarkStack(void* owner, QXObjectBase* proxy)
{
    auto* stack = static_cast<CDS_Stack*>(owner);
    for (int32_t i = 0; i < stack->m_count; ++i) AddGCRefRValue(&stack->m_items[i], proxy);
}

void MarkQueue(void* owner, QXObjectBase* proxy)
{
    auto* queue = static_cast<CDS_Queue*>(owner);
    // Goes through the whole capacity, not just head to tail, because entries read from text may
    // hold values outside that range. Dequeued slots are zero and add nothing.
    for (int32_t i = 0; i < queue->m_capacity; ++i) AddGCRefRValue(&queue->m_items[i], proxy);
}

// Resizes items from capacity to n entries; new entries are all-zero.
void Resize(RValue*& items, int32_t& capacity, int32_t n)
{
    if (n <= 0) return;
    const uint64_t bytes = sizeof(RValue) * static_cast<uint64_t>(n);
    items = static_cast<RValue*>(items ? MemoryManager::ReAlloc(items, bytes, __FILE__, __LINE__, false)
                                       : MemoryManager::Alloc(bytes, __FILE__, __LINE__, true));
    // Relies on capacity being the number of entries worth keeping. After CDS_Queue::Clear it is 0
    // while the block still exists, so all n entries are zeroed again.
    if (n > capacity) std::memset(items + capacity, 0, sizeof(RValue) * static_cast<size_t>(n - capacity));
    capacity = n;
}

// The range excludes to. Overwriting the released entry matters, because a later pass over the
// same range would otherwise release it twice.
void ReleaseRange(RValue* items, int32_t from, int32_t to, bool leaveUndefined)
{
    for (int32_t i = from; i < to; ++i) {
        RELEASE_RValue(&items[i]);
        if (leaveUndefined) SetUndefined(&items[i]);
        else std::memset(&items[i], 0, sizeof(RValue));
    }
}

// Copies value into a zeroed entry, creating the proxy when it is collectable.
void StoreNew(RValue* entry, RValue* value, DS_GCProxy*& proxy, int32_t kind, void* owner, DsMarkOwner marker)
{
    if (DsIsCollectable(value)) DsEnsureProxy(proxy, kind, owner, marker);
    DsProxyContext context(proxy);
    // The old content is overwritten without a release, so a live value in the entry would leak
    // its reference.
    SetUndefined(entry);
    ASSIGN_RValue(entry, value);
}

// The entry's value moves into out; the entry is left the number 0.
void MoveOut(RValue* entry, RValue* out)
{
    RELEASE_RValue(out);
    *out = *entry;
    // The reference now belongs to out; clearing the entry keeps it from being released a second
    // time.
    std::memset(entry, 0, sizeof(RValue));
}

// Reads n values of a text form into fresh storage; false on damaged data.
bool ReadEntries(CStream& stream, int32_t n, DsReadMode mode, RValue*& items, int32_t& capacity, DS_GCProxy*& proxy,
                 int32_t kind, void* owner, DsMarkOwner marker)
{
    Resize(items, capacity, n);
    for (int32_t i = 0; i < n; ++i) {
        RValue value;
        SetUndefined(&value);
        if (!ReadValue(value, stream, mode)) {
            // Entries before i hold values, and the rest are still zero. The storage itself stays
            // with the caller's scratch container, whose destructor frees it.
            ReleaseRange(items, 0, i, false);
            return false;
        }
        StoreNew(&items[i], &value, proxy, kind, owner, marker);
        RELEASE_RValue(&value);
    }
    return true;
}

} // namespace

// ---- stack

CDS_Stack::~CDS_Stack() { Clear(); }

void CDS_Stack::Push(RValue* value)
{
    if (m_count >= m_capacity) Resize(m_items, m_capacity, m_count + 16);
    StoreNew(&m_items[m_count], value, m_proxy, kStackProxyKind, this, MarkStack);
    ++m_count;
}

RValue* CDS_Stack::Top() const { return m_count > 0 ? &m_items[m_count - 1] : nullptr; }

// On an empty stack out is left untouched. Otherwise the count drops first, so that it is the
// index of the top entry.
bool CDS_Stack::Pop(RValue* out)
{
    if (m_count == 0) return false;
    --m_count;
    MoveOut(&m_items[m_count], out);
    return true;
}

void CDS_Stack::Clear()
{
    ReleaseRange(m_items, 0, m_count, false);
    m_count = 0;
    m_capacity = 0;
    MemoryManager::Free(m_items);
    m_items = nullptr;
    DsDetachProxy(m_proxy);
}

void CDS_Stack::Assign(CDS_Stack* source)
{
    // The self check comes before Clear, which would wipe the source. A null source, in contrast,
    // empties this stack.
    if (source == this) return;
    Clear();
    if (!source) return;
    Resize(m_items, m_capacity, source->m_capacity);
    if (source->m_proxy) DsEnsureProxy(m_proxy, kStackProxyKind, this, MarkStack);
    DsProxyContext context(m_proxy);
    for (int32_t i = 0; i < source->m_count; ++i) {
        SetUndefined(&m_items[i]);
        ASSIGN_RValue(&m_items[i], &source->m_items[i]);
    }
    m_count = source->m_count;
}

void CDS_Stack::WriteToString(char** out)
{
    CStream stream;
    stream.WriteInteger(kStackVersion);
    stream.WriteInteger(m_count);
    for (int32_t i = 0; i < m_count; ++i) WriteValue(stream, m_items[i]);
    *out = DsStreamText(stream);
}

bool CDS_Stack::ReadFromString(const char* text, bool legacy)
{
    CStream stream;
    DsReadMode mode;
    if (!DsOpenText(stream, text, kStackVersion, legacy, &mode)) return false;
    // Read into a scratch stack: damaged data leaves this one as it was.
    CDS_Stack scratch;
    int32_t n = 0;
    // The checks run from left to right: the count is read, limited to a quarter of what remains,
    // and only then used to allocate. A count of 0 is valid and gives an empty stack.
    const bool ok = DsReadI32(stream, &n) && n >= 0 && n <= DsRemaining(stream) / 4 &&
                    ReadEntries(stream, n, mode, scratch.m_items, scratch.m_capacity, scratch.m_proxy,
                                kStackProxyKind, &scratch, MarkStack);
    if (!ok) return false;
    scratch.m_count = n;
    Assign(&scratch);
    return true;
}

// ---- queue

CDS_Queue::~CDS_Queue()
{
    // After a Clear the capacity is 0, so nothing is released twice, but the block is still there
    // and has to be freed.
    ReleaseRange(m_items, 0, m_capacity, false);
    MemoryManager::Free(m_items);
    m_items = nullptr;
    m_capacity = 0;
    DsDetachProxy(m_proxy);
}

void CDS_Queue::Enqueue(RValue* value)
{
    // Growth depends on the tail, since slots before the head are not reused until Dequeue moves
    // the entries down.
    if (m_tail >= m_capacity) Resize(m_items, m_capacity, m_tail + 16);
    StoreNew(&m_items[m_tail], value, m_proxy, kQueueProxyKind, this, MarkQueue);
    ++m_tail;
}

RValue* CDS_Queue::Head() const { return m_head < m_tail ? &m_items[m_head] : nullptr; }
RValue* CDS_Queue::Tail() const { return m_head < m_tail ? &m_items[m_tail - 1] : nullptr; }

bool CDS_Queue::Dequeue(RValue* out)
{
    if (m_head == m_tail) return false;
    const int32_t h = m_head++;
    MoveOut(&m_items[h], out);
    // Moving down waits until at least 17 slots are used up and they make up about half of the
    // tail. With a tail of 40 it happens when h is 20: the 19 entries from 21 to 39 move to 0 to
    // 18, slots 19 to 39 are zeroed, and the tail becomes 19.
    if (h >= 16 && h >= m_tail / 2) {
        // The remaining entries move down as bits: no reference is added or dropped.
        const int32_t live = m_tail - h - 1;
        std::memmove(m_items, &m_items[h + 1], sizeof(RValue) * static_cast<size_t>(live));
        std::memset(&m_items[live], 0, sizeof(RValue) * static_cast<size_t>(m_tail - live));
        m_tail = live;
        m_head = 0;
    }
    return true;
}

void CDS_Queue::Clear()
{
    m_tail = 0;
    m_head = 0;
    // Has to come before the capacity is reset, which sets how far the release goes.
    ReleaseRange(m_items, 0, m_capacity, true);
    // The array stays allocated (the next growth reuses it); its entries
    // are no longer counted.
    m_capacity = 0;
    DsDetachProxy(m_proxy);
}

void CDS_Queue::Assign(CDS_Queue* source)
{
    if (source == this) return;
    Clear();
    if (!source) return;
    Resize(m_items, m_capacity, source->m_capacity);
    if (source->m_proxy) DsEnsureProxy(m_proxy, kQueueProxyKind, this, MarkQueue);
    DsProxyContext context(m_proxy);
    // Entries keep their positions, including those outside the live range, so the source's head
    // and tail can be taken over as they are.
    for (int32_t i = 0; i < source->m_capacity; ++i) {
        SetUndefined(&m_items[i]);
        ASSIGN_RValue(&m_items[i], &source->m_items[i]);
    }
    m_tail = source->m_tail;
    m_head = source->m_head;
}

void CDS_Queue::WriteToString(char** out)
{
    CStream stream;
    stream.WriteInteger(kQueueVersion);
    // The reader expects this order: tail, head, capacity, then that many entries.
    stream.WriteInteger(m_tail);
    stream.WriteInteger(m_head);
    stream.WriteInteger(m_capacity);
    for (int32_t i = 0; i < m_capacity; ++i) WriteValue(stream, m_items[i]);
    *out = DsStreamText(stream);
}

bool CDS_Queue::ReadFromString(const char* text, bool legacy)
{
    CStream stream;
    DsReadMode mode;
    if (!DsOpenText(stream, text, kQueueVersion, legacy, &mode)) return false;
    CDS_Queue scratch;
    int32_t tail = 0;
    int32_t head = 0;
    int32_t n = 0;
    // Positions that disagree with the entry count would reach outside the
    // array later: such text is damaged.
    const bool ok = DsReadI32(stream, &tail) && DsReadI32(stream, &head) && DsReadI32(stream, &n) && 0 <= head &&
                    head <= tail && tail <= n && n <= DsRemaining(stream) / 4 &&
                    ReadEntries(stream, n, mode, scratch.m_items, scratch.m_capacity, scratch.m_proxy,
                                kQueueProxyKind, &scratch, MarkQueue);
    if (!ok) return false;
    // The positions are set only after the entries have been read, and Assign then copies them
    // together with the entries.
    scratch.m_tail = tail;
    scratch.m_head = head;
    Assign(&scratch);
    return true;
}
