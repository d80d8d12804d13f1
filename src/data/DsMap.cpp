#include "data/DsMap.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "core/HexDigit.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/Stream.h"
#include "core/RefString.h"
#include "data/DsCompare.h"
#include "data/DsProxy.h"
#include "data/DsTable.h"
#include "data/DsText.h"

namespace {

constexpr int kDefaultBuckets = 256;
constexpr int kMaxBuckets = 1 << 16;
constexpr int32_t kMapVersion = 403;

// A chunk holds its nodes side by side, each with its entry.
constexpr uint64_t kBlockBytes = sizeof(CDS_MapNode);
constexpr size_t kEntryBytes = sizeof(CDS_MapNode::entry);

// A freed node points back at itself; a live node's previous node never is itself.
inline bool IsFreeNode(const CDS_MapNode* node) { return node->prev == node; }

int RoundBuckets(int buckets)
{
    if (buckets < 1) return kDefaultBuckets;
    int n = 1;
    while (n < buckets && n < kMaxBuckets) n <<= 1;
    return n;
}

bool IsCollectable(const RValue* v) { return DsIsCollectable(v); }

// The kinds that releasing a value acts on.
bool IsReleasable(const RValue* v)
{
    const uint32_t k = v->Kind();
    return k == VALUE_STRING || k == VALUE_ARRAY || k == VALUE_PTR;
}

void MarkMap(void* owner, QXObjectBase* proxy)
{
    static_cast<CDS_Map*>(owner)->ForEach([&](RValue* entry) {
        AddGCRefRValue(&entry[0], proxy);
        AddGCRefRValue(&entry[1], proxy);
    });
}

// The first and the largest number of blocks in a chunk.
constexpr int32_t kFirstChunk = 8;
constexpr int32_t kLargestChunk = 512;

// A chunk's link to the next one and its size, padded to a cache line so
// that each node lies in one.
constexpr int kChunkAlign = 64;
static_assert(kChunkAlign == alignof(CDS_MapNode));
struct alignas(kChunkAlign) ChunkHead {
    void* next;
    int32_t blocks;
};

uint64_t ChunkBytes(int32_t blocks) { return sizeof(ChunkHead) + kBlockBytes * uint64_t(blocks); }
CDS_MapNode* ChunkNodes(ChunkHead* head) { return reinterpret_cast<CDS_MapNode*>(head + 1); }
uint64_t ChunkPayload(const ChunkHead* head) { return kBlockBytes * uint64_t(head->blocks); }

// Storage that destroyed maps leave for the next ones, under "DsMutex":
// node chunks up to a byte bound, and hash tables of the default bucket
// count with every bucket already empty, so a new map neither allocates nor
// clears them.
constexpr uint64_t kSpareChunkBytes = 256 * 1024;
constexpr int kSpareTables = 4;
// Lookup indexes given back, one list per size (linked through their
// first bytes), every slot empty, up to a byte bound.
constexpr uint64_t kSpareIndexBytes = 256 * 1024;
constexpr int kIndexSizes = 32;
struct SpareStorage {
    void* chunks = nullptr;
    uint64_t chunkBytes = 0;
    CDS_MapHash* tables[kSpareTables] = {};
    int tableCount = 0;
    void* indexes[kIndexSizes] = {};
    uint64_t indexBytes = 0;
};
constinit SpareStorage g_spare;

// The index of a map that has none: one empty slot, never written.
constinit CDS_MapSlot g_noSlots[1] = {};

// The smallest index, and the largest (a count past three quarters of it
// could not be held anyway).
constexpr uint32_t kFirstIndexSlots = 16;
constexpr uint32_t kLargestIndexSlots = 1u << 31;

int IndexSizeClass(uint32_t slots) { return std::countr_zero(slots); }

// An index of the given number of slots, every slot empty.
CDS_MapSlot* TakeIndex(uint32_t slots)
{
    const uint64_t bytes = uint64_t(slots) * sizeof(CDS_MapSlot);
    {
        DS_AutoMutex lock;
        void*& spare = g_spare.indexes[IndexSizeClass(slots)];
        if (spare) {
            auto* index = static_cast<CDS_MapSlot*>(spare);
            std::memcpy(&spare, index, sizeof spare);
            g_spare.indexBytes -= bytes;
            index[0] = CDS_MapSlot{};
            return index;
        }
    }
    // Alloc reports a failure itself; a map with no index to grow into
    // cannot take the entry, and the process has no memory left to go on.
    auto* index = static_cast<CDS_MapSlot*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, true));
    if (!index) std::abort();
    return index;
}

// Keeps an index for a later map, its slots emptied first unless they are
// already (emptied), or frees it past the bound: an index too large to be
// kept is not emptied at all.
void GiveIndex(CDS_MapSlot* index, uint32_t slots, bool emptied)
{
    if (index == g_noSlots) return;
    const uint64_t bytes = uint64_t(slots) * sizeof(CDS_MapSlot);
    if (bytes <= kSpareIndexBytes) {
        if (!emptied) std::memset(static_cast<void*>(index), 0, bytes);
        DS_AutoMutex lock;
        if (g_spare.indexBytes + bytes <= kSpareIndexBytes) {
            void*& spare = g_spare.indexes[IndexSizeClass(slots)];
            std::memcpy(index, &spare, sizeof spare);
            spare = index;
            g_spare.indexBytes += bytes;
            return;
        }
    }
    MemoryManager::Free(index);
}

ChunkHead* TakeSpareChunk()
{
    DS_AutoMutex lock;
    auto* head = static_cast<ChunkHead*>(g_spare.chunks);
    if (head) {
        g_spare.chunks = head->next;
        g_spare.chunkBytes -= ChunkBytes(head->blocks);
    }
    return head;
}

// Keeps the chunk for a later map, or frees it past the bound. Its blocks are poisoned.
void GiveChunk(ChunkHead* head)
{
    DS_AutoMutex lock;
    const uint64_t bytes = ChunkBytes(head->blocks);
    if (g_spare.chunkBytes + bytes <= kSpareChunkBytes) {
        head->next = g_spare.chunks;
        g_spare.chunks = head;
        g_spare.chunkBytes += bytes;
        return;
    }
    ASAN_UNPOISON_MEMORY_REGION(head + 1, ChunkPayload(head));
    MemoryManager::Free(head);
}

CDS_MapHash* NewHash(int buckets)
{
    if (buckets == kDefaultBuckets) {
        DS_AutoMutex lock;
        if (g_spare.tableCount > 0) return g_spare.tables[--g_spare.tableCount];
    }
    auto* hash = new CDS_MapHash;
    hash->buckets = new CDS_MapBucket[buckets]();
    hash->mask = buckets - 1;
    hash->count = 0;
    return hash;
}

// The table must hold no entry.
void DeleteHash(CDS_MapHash* hash)
{
    if (hash->mask + 1 == kDefaultBuckets) {
        DS_AutoMutex lock;
        if (g_spare.tableCount < kSpareTables) {
            g_spare.tables[g_spare.tableCount++] = hash;
            return;
        }
    }
    delete[] hash->buckets;
    delete hash;
}

// Copies src into a fresh cell by the container copy rule; marks on the
// kind word travel with it.
inline void CopyInto(RValue* cell, const RValue* src)
{
    *cell = *src;
    if (src->IsOwning()) ADDREF_RValue(cell, src);
}

// Overwrites a stored cell: the old content is released first.
void Overwrite(RValue* cell, const RValue* src)
{
    ASSIGN_RValue(cell, src);
}

bool IsColonTerminator(char c) { return c == '\0' || c == ',' || c == ':'; }

// One key or value of the colon layout at text[*pos]; stops on its
// terminator. Damaged runs (odd or non-hexadecimal digits, numbers that are
// not exactly 16 digits) give false.
bool ReadColonItem(const char* text, size_t* pos, bool isString, RValue* out)
{
    size_t p = *pos;
    std::string bytes;
    while (!IsColonTerminator(text[p])) {
        const int hi = HexDigit(text[p]);
        const int lo = hi < 0 ? -1 : HexDigit(text[p + 1]);
        if (lo < 0) return false;
        bytes.push_back(static_cast<char>(hi << 4 | lo));
        p += 2;
    }
    *pos = p;
    if (isString) {
        if (bytes.find('\0') != std::string::npos) bytes.resize(bytes.find('\0'));
        out->pRefString = RefString_Create(bytes.c_str());
        out->flags = 0;
        out->kind = VALUE_STRING;
        return true;
    }
    if (bytes.size() != 8) return false;
    uint64_t bits = 0;
    for (unsigned char b : bytes) bits = bits << 8 | b;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    SetReal(out, d);
    return true;
}

}  // namespace

uint32_t DsMapHashOtherKey(const RValue* key)
{
    switch (key->Kind()) {
    case VALUE_STRING:
        return CalcCRC_string(key->pRefString ? key->pRefString->m_thing : nullptr);
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_VEC3:
    case VALUE_OBJECT:
    case VALUE_VEC4:
    case VALUE_VEC44:
    case VALUE_ACCESSOR:
    case VALUE_NULL:
    case VALUE_ITERATOR:
        // Null and iterators have no number; their payload is hashed so that
        // adding them never raises a conversion error.
        return CalcCRC_8(&key->v64);
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
        return 0;
    case VALUE_REAL:
        return CalcCRC_8(&key->val);
    case VALUE_INT32:
    case VALUE_REF: {
        const double d = static_cast<int32_t>(key->v64);
        return CalcCRC_8(&d);
    }
    case VALUE_INT64: {
        const double d = static_cast<double>(key->v64);
        return CalcCRC_8(&d);
    }
    case VALUE_BOOL:
        return CalcCRC_8(&key->val);
    default:
        return CalcCRC_8(&key->v64);
    }
}

CDS_Map::CDS_Map() : CDS_Map(kDefaultBuckets) {}

CDS_Map::CDS_Map(int buckets) : m_hash(NewHash(RoundBuckets(buckets))), m_slots(g_noSlots)
{
    m_indexLimit = UnindexedLimit();
}

CDS_Map::~CDS_Map()
{
    Clear();
    FreeChunks();
    IndexRelease();
    DeleteHash(m_hash);
}

void CDS_Map::GrowIndex()
{
    // A new index starts a quarter full: it doubles only once the map has
    // grown threefold.
    const uint64_t slots = m_slotMask ? (uint64_t(m_slotMask) + 1) * 2
                                      : std::bit_ceil(std::max<uint64_t>(kFirstIndexSlots, 4 * (uint64_t(m_hash->count) + 1)));
    if (slots > kLargestIndexSlots) {
        ReportAllocationFailure(slots * sizeof(CDS_MapSlot));
        std::abort();
    }
    CDS_MapSlot* old = m_slots;
    const uint32_t oldMask = m_slotMask;
    m_slots = TakeIndex(uint32_t(slots));
    m_slotMask = uint32_t(slots) - 1;
    // Three quarters full at most: a probe then reads a few slots side by
    // side, mostly one cache line, while a sparser index would give a
    // large map twice the memory to clear, rehash and miss in.
    m_indexLimit = uint32_t(slots / 4 * 3);
    if (!oldMask) {
        // Entered in iteration order: keys of one hash (one bucket) keep
        // their insertion order along the probe.
        for (int32_t b = 0; b <= m_hash->mask; ++b)
            for (CDS_MapNode* n = m_hash->buckets[b].first; n; n = n->next) IndexInsert(n, n->hash);
        return;
    }
    // Every run of filled slots is entered in its probe order, from just
    // after an empty slot (there is one: the index is at most three
    // quarters full), so keys of one hash keep their insertion order along
    // the new probe.
    uint32_t start = 0;
    while (old[start].node) ++start;
    for (uint32_t n = 1; n <= oldMask + 1; ++n) {
        CDS_MapSlot& slot = old[(start + n) & oldMask];
        if (!slot.node) continue;
        IndexInsert(slot.node, slot.hash);
        slot = CDS_MapSlot{};
    }
    GiveIndex(old, oldMask + 1, true);
}

void CDS_Map::IndexRemove(const CDS_MapNode* node)
{
    if (!m_slotMask) return;
    uint32_t hole = node->hash & m_slotMask;
    while (m_slots[hole].node != node) hole = (hole + 1) & m_slotMask;
    // Later slots of the run move back into the hole where their home slot
    // allows, so no probe meets an empty slot before its key.
    for (uint32_t i = (hole + 1) & m_slotMask; m_slots[i].node; i = (i + 1) & m_slotMask) {
        const uint32_t home = m_slots[i].hash & m_slotMask;
        if (((i - home) & m_slotMask) >= ((i - hole) & m_slotMask)) {
            m_slots[hole] = m_slots[i];
            hole = i;
        }
    }
    m_slots[hole] = CDS_MapSlot{};
}

void CDS_Map::IndexClear()
{
    if (m_slots != g_noSlots) std::memset(static_cast<void*>(m_slots), 0, (uint64_t(m_slotMask) + 1) * sizeof(CDS_MapSlot));
}

void CDS_Map::IndexRelease()
{
    GiveIndex(m_slots, m_slotMask + 1, false);
    m_slots = g_noSlots;
    m_slotMask = 0;
    m_indexLimit = UnindexedLimit();
}

void CDS_Map::AddChunk()
{
    ChunkHead* head = TakeSpareChunk();
    if (!head) {
        m_pool.chunkSize = std::clamp(m_pool.chunkSize * 2, kFirstChunk, kLargestChunk);
        const uint64_t bytes = ChunkBytes(m_pool.chunkSize);
        head = static_cast<ChunkHead*>(MemoryManager::AllocAligned(bytes, kChunkAlign, __FILE__, __LINE__, false));
        if (!head) ReportAllocationFailure(bytes);
        head->blocks = m_pool.chunkSize;
        // Nodes and entries are opened as they are carved.
        ASAN_POISON_MEMORY_REGION(head + 1, ChunkPayload(head));
    } else {
        m_pool.chunkSize = std::max(m_pool.chunkSize, head->blocks);
    }
    head->next = m_pool.chunks;
    m_pool.chunks = head;
    m_pool.fresh = ChunkNodes(head);
    m_pool.freshEnd = ChunkNodes(head) + head->blocks;
}

void CDS_Map::FreeNode(CDS_MapNode* node)
{
    RELEASE_RValue(&node->entry[0]);
    RELEASE_RValue(&node->entry[1]);
    // A stale entry pointer kept past its removal is caught in checked builds.
    ASAN_POISON_MEMORY_REGION(node->entry, kEntryBytes);
    node->prev = node;
    node->next = m_pool.spare;
    m_pool.spare = node;
}

void CDS_Map::FreeChunks()
{
    for (void* chunk = m_pool.chunks; chunk;) {
        auto* head = static_cast<ChunkHead*>(chunk);
        chunk = head->next;
        // Every node and entry is closed again, whatever it held.
        ASAN_POISON_MEMORY_REGION(head + 1, ChunkPayload(head));
        GiveChunk(head);
    }
    m_pool = CDS_MapNodePool{};
}

bool CDS_Map::KeysCompareEqual(const RValue& stored, const RValue& key)
{
    return QXCompareVal(stored, key, g_DsPrecision, false) == 0;
}

RValue* CDS_Map::Find(const RValue* key) const { return FindInline(key); }

void CDS_Map::NoteReleasable(const RValue* key, const RValue* value)
{
    if (IsReleasable(key) || IsReleasable(value)) m_holdsReleasable = true;
}

void CDS_Map::AppendTraced(const RValue* key, const RValue* value, uint32_t hash)
{
    if (value->kind & DS_MARKS) m_holdsMarks = true;
    NoteReleasable(key, value);
    CDS_MapNode* node = NewNode();
    RValue* entry = node->entry;
    if (IsCollectable(key) || IsCollectable(value)) {
        EnsureProxy();
        DsProxyContext context(m_proxy);
        CopyInto(&entry[0], key);
        CopyInto(&entry[1], value);
    } else {
        CopyInto(&entry[0], key);
        CopyInto(&entry[1], value);
    }
    Link(BucketOf(hash), node, hash);
}

bool CDS_Map::Add(const RValue* key, const RValue* value)
{
    const uint32_t hash = DsMapHashKey(key);
    if (FindNode(key, hash)) return false;
    Append(key, value, hash);
    return true;
}

bool CDS_Map::Add(const char* key, double number, const char* text)
{
    RValue k;
    k.pRefString = RefString_Create(key);
    k.flags = 0;
    k.kind = VALUE_STRING;
    RValue v;
    if (text) {
        v.pRefString = RefString_Create(text);
        v.flags = 0;
        v.kind = VALUE_STRING;
    } else {
        SetReal(&v, number);
    }
    const bool added = Add(&k, &v);
    RELEASE_RValue(&k);
    RELEASE_RValue(&v);
    return added;
}

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* old)
{
    switch (key->Kind()) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_OBJECT:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF:
        break;
    default:
        QXError("Illegal key type for ds_map");
        return;
    }
    const uint32_t hash = DsMapHashKey(key);
    CDS_MapNode* n = FindNode(key, hash);
    if (!n) {
        if (old) Overwrite(old, value);
        Append(key, value, hash);
        return;
    }
    if (old) Overwrite(old, &n->entry[1]);
    NoteReleasable(key, value);
    const bool collectable = IsCollectable(key) || IsCollectable(value);
    if (collectable) EnsureProxy();
    DsProxyContext context(collectable ? m_proxy : nullptr);
    Overwrite(&n->entry[0], key);
    Overwrite(&n->entry[1], value);
    if (value->kind & DS_MARKS) m_holdsMarks = true;
}

bool CDS_Map::Replace(const RValue* key, const RValue* value)
{
    const uint32_t hash = DsMapHashKey(key);
    CDS_MapNode* n = FindNode(key, hash);
    if (!n) {
        Append(key, value, hash);
        return false;
    }
    if (IsReleasable(value)) m_holdsReleasable = true;
    const bool collectable = IsCollectable(value);
    if (collectable) EnsureProxy();
    DsProxyContext context(collectable ? m_proxy : nullptr);
    Overwrite(&n->entry[1], value);
    if (value->kind & DS_MARKS) m_holdsMarks = true;
    return true;
}

void CDS_Map::Delete(const RValue* key)
{
    const uint32_t hash = DsMapHashKey(key);
    CDS_MapNode* n = FindNode(key, hash);
    if (!n) return;
    CDS_MapBucket& bucket = m_hash->buckets[hash & m_hash->mask];
    if (n->prev)
        n->prev->next = n->next;
    else
        bucket.first = n->next;
    if (n->next)
        n->next->prev = n->prev;
    else
        bucket.last = n->prev;
    IndexRemove(n);
    FreeNode(n);
    --m_hash->count;
}

RValue* CDS_Map::FindFirst() const
{
    for (int32_t b = 0; b <= m_hash->mask; ++b)
        if (m_hash->buckets[b].first) return m_hash->buckets[b].first->entry;
    return nullptr;
}

RValue* CDS_Map::FindLast() const
{
    for (int32_t b = m_hash->mask; b >= 0; --b)
        if (m_hash->buckets[b].last) return m_hash->buckets[b].last->entry;
    return nullptr;
}

RValue* CDS_Map::FindNext(const RValue* key) const
{
    const uint32_t hash = DsMapHashKey(key);
    CDS_MapNode* n = FindNode(key, hash);
    if (!n) return nullptr;
    if (n->next) return n->next->entry;
    for (int32_t b = static_cast<int32_t>(n->hash & m_hash->mask) + 1; b <= m_hash->mask; ++b)
        if (m_hash->buckets[b].first) return m_hash->buckets[b].first->entry;
    return nullptr;
}

RValue* CDS_Map::FindPrevious(const RValue* key) const
{
    // The first node in iteration order whose key compares equal, hash or not.
    CDS_MapNode* previous = nullptr;
    for (int32_t b = 0; b <= m_hash->mask; ++b)
        for (CDS_MapNode* n = m_hash->buckets[b].first; n; n = n->next) {
            if (KeysEqual(n->entry[0], *key))
                return previous ? previous->entry : nullptr;
            previous = n;
        }
    return nullptr;
}

void CDS_Map::FreeEntries(bool destroyNested)
{
    if (m_hash->count > 0 && destroyNested && m_holdsMarks) {
        FreeEntriesInOrder();
    } else if (m_hash->count > 0) {
        // Nothing to destroy with the values: they are released in storage
        // order, one pass over memory instead of a walk of every bucket
        // chain, and only when some entry may hold something to release.
        // A map of few entries in little storage (an event's map) empties
        // just their buckets on the same pass instead of every bucket.
        const bool few = m_hash->count * 8 <= m_hash->mask && m_pool.chunkSize * 4 <= m_hash->mask;
        if (!few)
            for (int32_t b = 0; b <= m_hash->mask; ++b) m_hash->buckets[b] = CDS_MapBucket{nullptr, nullptr};
        m_hash->count = 0;
        for (void* chunk = m_holdsReleasable || few ? m_pool.chunks : nullptr; chunk;) {
            auto* head = static_cast<ChunkHead*>(chunk);
            chunk = head->next;
            // The newest chunk is carved up to fresh.
            CDS_MapNode* node = ChunkNodes(head);
            const CDS_MapNode* end = head == m_pool.chunks ? m_pool.fresh : node + head->blocks;
            for (; node != end; ++node) {
                if (IsFreeNode(node)) continue;
                if (few) m_hash->buckets[node->hash & uint32_t(m_hash->mask)] = CDS_MapBucket{nullptr, nullptr};
                if (!m_holdsReleasable) continue;
                RELEASE_RValue(&node->entry[0]);
                RELEASE_RValue(&node->entry[1]);
            }
        }
    }
    // An empty map gives its node storage and its index back.
    if (m_hash->count == 0) {
        FreeChunks();
        IndexRelease();
        m_holdsMarks = false;
        m_holdsReleasable = false;
    }
}

void CDS_Map::FreeEntriesInOrder()
{
    // Unlink everything first: a nested destruction may reach back into
    // this map (a value naming its own map), which must then find it empty.
    const int32_t buckets = m_hash->mask + 1;
    CDS_MapNode* chain = nullptr;
    CDS_MapNode* tail = nullptr;
    for (int32_t b = 0; b < buckets; ++b) {
        CDS_MapBucket& bucket = m_hash->buckets[b];
        if (!bucket.first) continue;
        if (tail)
            tail->next = bucket.first;
        else
            chain = bucket.first;
        tail = bucket.last;
        bucket.first = bucket.last = nullptr;
    }
    m_hash->count = 0;
    IndexClear();
    while (chain) {
        CDS_MapNode* next = chain->next;
        // Only a marked value owns a container; the rest is released below.
        if (chain->entry[1].kind & DS_MARKS) DsDestroyNested(&chain->entry[1]);
        FreeNode(chain);
        chain = next;
    }
}

void CDS_Map::Clear()
{
    DS_AutoMutex lock;
    if (m_clearing) return;
    m_clearing = true;
    FreeEntries(true);
    DetachProxy();
    m_clearing = false;
}

void CDS_Map::Assign(const CDS_Map* source)
{
    if (source == this) return;
    FreeEntries(false);
    if (source->m_proxy) EnsureProxy();
    DsProxyContext context(m_proxy);
    source->ForEach([&](const RValue* entry) {
        // Both maps claiming one nested container would destroy it twice:
        // the copy holds the plain index.
        RValue value = entry[1];
        value.kind &= ~DS_MARKS;
        Append(&entry[0], &value, DsMapHashKey(&entry[0]));
    });
}

void CDS_Map::WriteToString(char** out) const
{
    CStream stream;
    stream.WriteInteger(kMapVersion);
    stream.WriteInteger(m_hash->count);
    ForEach([&](RValue* entry) {
        WriteValue(stream, entry[0]);
        WriteValue(stream, entry[1]);
    });
    *out = DsStreamText(stream);
}

bool CDS_Map::ReadFromString(const char* text)
{
    // Read into a scratch map (the text may be one of this map's own
    // values); the old entries go only once the whole text has been read,
    // so text that is not a map's, or is damaged, loses nothing.
    if (!text || !text[0]) return true;
    CDS_Map scratch(m_hash->mask + 1);
    bool ok = text[1] != 0;
    if (ok && text[1] == ':') {
        ok = scratch.ReadColonLayout(text);
    } else if (ok) {
        CStream stream;
        DsReadMode mode;
        ok = DsOpenText(stream, text, kMapVersion, false, &mode) && scratch.ReadRecords(stream, mode);
    }
    if (!ok) return false;
    Clear();
    std::swap(m_hash, scratch.m_hash);
    std::swap(m_proxy, scratch.m_proxy);
    std::swap(m_pool, scratch.m_pool);
    std::swap(m_slots, scratch.m_slots);
    std::swap(m_slotMask, scratch.m_slotMask);
    std::swap(m_indexLimit, scratch.m_indexLimit);
    std::swap(m_holdsMarks, scratch.m_holdsMarks);
    std::swap(m_holdsReleasable, scratch.m_holdsReleasable);
    if (m_proxy) m_proxy->m_owner = this;
    return true;
}

bool CDS_Map::ReadRecords(CStream& stream, int mode)
{
    int32_t n = 0;
    if (!DsReadI32(stream, &n) || n < 0) return false;
    RValue key;
    RValue value;
    SetUndefined(&key);
    SetUndefined(&value);
    bool ok = true;
    for (int32_t i = 0; i < n && ok; ++i) {
        ok = ReadValue(key, stream, mode) && ReadValue(value, stream, mode);
        if (ok) Add(&key, &value);
    }
    RELEASE_RValue(&key);
    RELEASE_RValue(&value);
    return ok;
}

bool CDS_Map::ReadColonLayout(const char* text)
{
    size_t p = 0;
    for (;;) {
        const char flag = text[p];
        if (flag == '\0' || text[p + 1] == '\0') return false;
        p += 2;
        RValue key;
        RValue value;
        if (!ReadColonItem(text, &p, (flag & 1) != 0, &key)) return false;
        if (text[p] == '\0') {
            RELEASE_RValue(&key);
            return false;
        }
        ++p;
        if (!ReadColonItem(text, &p, (flag & 2) != 0, &value)) {
            RELEASE_RValue(&key);
            return false;
        }
        Append(&key, &value, DsMapHashKey(&key));
        RELEASE_RValue(&key);
        RELEASE_RValue(&value);
        if (text[p] == '\0' || text[p + 1] == '\0') return true;
        ++p;
    }
}

void CDS_Map::EnsureProxy() { DsEnsureProxy(m_proxy, DS_CLASS_MAP, this, MarkMap); }

void CDS_Map::DetachProxy() { DsDetachProxy(m_proxy); }

bool DsMapDestroyNestedSlot(int32_t index)
{
    CDS_Map* map = DsAt<CDS_Map>(DS_CLASS_MAP, index);
    if (!map || map->m_clearing || map->m_destroyStamp >= g_DsMapPass) return false;
    ++g_DsSharedPass;
    g_DsMapPass = g_DsSharedPass;
    map->m_destroyStamp = g_DsSharedPass;
    DsTableOf(DS_CLASS_MAP).Release(index);
    delete map;
    return true;
}

void InstallMapDestroyHook() { DsSetMapDestroyHook(DsMapDestroyNestedSlot); }

int32_t FindFreeDsMapIndex(int buckets)
{
    DS_AutoMutex lock;
    return DsTableOf(DS_CLASS_MAP).Allocate(new CDS_Map(buckets));
}
