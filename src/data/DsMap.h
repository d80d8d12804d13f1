// The script hash map: keys and values are script values. Iteration follows
// the buckets of the key hash (bucket 0 first, within a bucket in insertion
// order); the find_first/next walk, the key and value arrays and the text
// form all share that order, and games see it. The bucket count is fixed,
// so a map of many entries per bucket would walk long buckets: past one
// entry a bucket on average, lookups go through an open-addressed index
// instead (each slot the key's hash beside its node, whose cache line holds
// the key and the value), which doubles as the map grows and keeps a find
// to a few neighbouring slots.
#pragma once

#include <sanitizer/asan_interface.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "core/Crc32.h"
#include "core/RValue.h"

class DS_GCProxy;
class CStream;

// Hash of a key: the CRC register (no final inversion) over the text, over
// the payload of reference-like kinds, or over the double of every numeric
// kind, so the int32 5 and the number 5 are the same key.
inline uint32_t DsMapHashKey(const RValue* key);
// Numbers and int32s, the usual keys, are hashed inline without a call.
inline bool DsMapNumberKey(const RValue* key) { return key->kind == VALUE_REAL || key->kind == VALUE_INT32; }
inline uint32_t DsMapHashNumberKey(const RValue* key);
// DsMapNumberKey and the bits of the key's double that the hash is taken
// over, at once (bits unset for a key of another kind).
inline bool DsMapNumberKeyBits(const RValue* key, uint64_t* bits);
// The other kinds.
uint32_t DsMapHashOtherKey(const RValue* key);

struct CDS_MapNode;

// One slot of the lookup index: the node, or null for an empty slot, and
// its key's hash, compared before the key is.
struct CDS_MapSlot {
    uint32_t hash;
    CDS_MapNode* node;
};

struct CDS_MapBucket {
    CDS_MapNode* first;
    CDS_MapNode* last;
};

struct CDS_MapHash {
    CDS_MapBucket* buckets;
    int32_t mask;
    int32_t count;
};

// Nodes (each with its entry) of one map, carved in turn from chunks that
// the map gives back once it holds no entry: adding and deleting entries
// rarely reaches the allocator. Chunks given back are kept for the next maps
// (up to a bound), so a map made and destroyed again and again reuses its
// storage.
struct CDS_MapNodePool {
    CDS_MapNode* spare = nullptr;     // freed nodes, linked through next
    CDS_MapNode* fresh = nullptr;     // the next never-used node of the newest chunk
    CDS_MapNode* freshEnd = nullptr;
    void* chunks = nullptr;           // each chunk begins with the link to the next
    int32_t chunkSize = 0;            // nodes in the next chunk
};

class CDS_Map {
public:
    CDS_Map();
    // Bucket counts that are not a power of two are rounded up to one;
    // counts below 1 give the default 256; at most 1 << 16.
    explicit CDS_Map(int buckets);
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    // The entry (key at [0], value at [1]) or null.
    RValue* Find(const RValue* key) const;
    bool Exists(const RValue* key) const { return Find(key) != nullptr; }
    // False and no change when the key is present.
    bool Add(const RValue* key, const RValue* value);
    // Add of a key the caller knows is absent, with its hash (DsMapHashKey)
    // taken once: for a fresh map filled with fixed keys.
    void AddNew(const RValue* key, const RValue* value, uint32_t hash) { Append(key, value, hash); }
    // Find as inline code, one frame with its caller (the interpreter's
    // direct forms).
    RValue* FindInline(const RValue* key) const;
    // Add as inline code for a key and a value that are each an unmarked
    // number, int32, int64, bool or string (the direct forms check that).
    bool AddPlain(const RValue* key, const RValue* value);
    // The usual cases of FindInline and AddPlain without a call of their
    // own, for a number or int32 key (DsMapNumberKey) and its hash
    // (DsMapHashNumberKey, which the caller may take before the lock):
    // kQuickNeedsCall, having changed nothing, when a stored key needs the
    // general comparison or a new node needs a new chunk or a larger index.
    enum QuickResult { kQuickNo, kQuickYes, kQuickNeedsCall };
    QuickResult FindQuick(const RValue* key, uint32_t hash, RValue** entry) const;
    QuickResult AddQuick(const RValue* key, const RValue* value, uint32_t hash);
    // A string key with the text as a string value, or the number when the
    // text is null.
    bool Add(const char* key, double number, const char* text);
    // Adds or overwrites; old (when given) receives the previous value, or
    // the new one when the key was new. Illegal key kinds raise a script
    // error.
    void Set(const RValue* key, const RValue* value, RValue* old);
    // True when an existing value was overwritten, false when added.
    bool Replace(const RValue* key, const RValue* value);
    void Delete(const RValue* key);

    RValue* FindFirst() const;
    RValue* FindLast() const;
    RValue* FindNext(const RValue* key) const;
    RValue* FindPrevious(const RValue* key) const;

    int32_t Size() const { return m_hash->count; }
    bool Empty() const { return m_hash->count == 0; }
    int32_t BucketCount() const { return m_hash->mask + 1; }

    // Destroys the containers the values own, then empties the map.
    void Clear();
    // This map becomes a copy of source (ownership marks are not copied).
    void Assign(const CDS_Map* source);

    // The hexadecimal text form (MemoryManager allocation, zero-terminated).
    void WriteToString(char** out) const;
    // Reads text (hexadecimal or the older colon layout) in place of the
    // current entries. False, with the map unchanged, for text that is not
    // a map's (too short, another version or class) or is damaged (a record
    // claims more than the text holds or carries container marks, a
    // colon-layout run is malformed).
    bool ReadFromString(const char* text);

    // Calls visit(entry) for every entry in iteration order.
    template <typename F>
    void ForEach(F&& visit) const;

    uint32_t m_destroyStamp = 0;
    // Set while Clear runs: a nested destruction that leads back here (a
    // list owning this map) must not destroy the map mid-clear.
    bool m_clearing = false;
    // Some stored value has carried a container mark since the map was last
    // emptied: only then does emptying it walk in iteration order.
    bool m_holdsMarks = false;
    // Some stored key or value has been a kind that releasing acts on (a
    // string, array or pointer) since the map was last emptied: only then
    // does emptying it visit the entries.
    bool m_holdsReleasable = false;

private:
    // Keys that are plainly the same (one number, one integer, one string
    // record) match without the general comparison, which would answer 0
    // for them too; everything else is left to it (KeysCompareEqual).
    static bool SameKey(const RValue& stored, const RValue& key);
    [[gnu::cold]] static bool KeysCompareEqual(const RValue& stored, const RValue& key);
    static bool KeysEqual(const RValue& stored, const RValue& key);
    CDS_MapBucket& BucketOf(uint32_t hash) const { return m_hash->buckets[hash & m_hash->mask]; }
    // The first node of the key in insertion order (slots of one hash lie
    // in that order along the probe), or null.
    CDS_MapNode* FindNode(const RValue* key, uint32_t hash) const;
    // A new entry at the end of its bucket. AppendPlain takes keys and
    // values that the collector does not trace and that carry no container
    // mark; the rest take AppendTraced.
    void Append(const RValue* key, const RValue* value, uint32_t hash);
    void AppendPlain(CDS_MapBucket& bucket, const RValue* key, const RValue* value, uint32_t hash);
    void LinkPlain(CDS_MapBucket& bucket, CDS_MapNode* node, const RValue* key, const RValue* value, uint32_t hash);
    void AppendTraced(const RValue* key, const RValue* value, uint32_t hash);
    void Link(CDS_MapBucket& bucket, CDS_MapNode* node, uint32_t hash);
    // Link without the index (the caller has placed the node in it).
    void LinkBucket(CDS_MapBucket& bucket, CDS_MapNode* node, uint32_t hash);
    // The key and value into a new node, as AppendPlain takes them.
    void CopyPlain(CDS_MapNode* node, const RValue* key, const RValue* value);
    void NoteReleasable(const RValue* key, const RValue* value);
    void FreeEntries(bool destroyNested);
    void FreeEntriesInOrder();
    void EnsureProxy();
    void DetachProxy();
    bool ReadColonLayout(const char* text);
    bool ReadRecords(CStream& stream, int mode);

    CDS_MapNode* NewNode();
    CDS_MapNode* NewNodeQuick();
    QuickResult FindNodeQuick(const RValue* key, uint32_t hash, CDS_MapNode** found) const;
    [[gnu::cold]] void AddChunk();
    // Whether one more entry needs no new or larger index: without one, the
    // buckets hold one entry each on average; an index holds at most three
    // quarters of its slots, so a probe soon meets an empty one.
    bool IndexHasRoom() const { return uint32_t(m_hash->count) < m_indexLimit; }
    // Makes the index from the buckets, or doubles it.
    [[gnu::cold]] void GrowIndex();
    CDS_MapNode* FindInBucket(const RValue* key, uint32_t hash) const;
    CDS_MapNode* FindInIndex(const RValue* key, uint32_t hash) const;
    void IndexInsert(CDS_MapNode* node, uint32_t hash);
    void IndexRemove(const CDS_MapNode* node);
    // Empties every slot (the map holds no entry any more), or gives the
    // whole index back.
    void IndexClear();
    void IndexRelease();
    // One entry a bucket on average: past that a probe of the index reads
    // fewer nodes than a walk of the bucket.
    uint32_t UnindexedLimit() const { return uint32_t(m_hash->mask + 1); }
    void FreeNode(CDS_MapNode* node);
    void FreeChunks();

    CDS_MapHash* m_hash;
    DS_GCProxy* m_proxy = nullptr;
    CDS_MapNodePool m_pool;
    // The lookup index: m_slotMask + 1 slots (a power of two, at least
    // 16), or, while the map has none, m_slotMask 0 and a shared empty slot.
    CDS_MapSlot* m_slots;
    uint32_t m_slotMask = 0;
    // The entry count that needs the index made or doubled (IndexHasRoom).
    uint32_t m_indexLimit = 0;
};

// One cache line: a find that reaches the node reads its key and value
// there, with no further pointer to follow.
struct alignas(64) CDS_MapNode {
    RValue entry[2];  // key, value
    CDS_MapNode* prev;
    CDS_MapNode* next;
    uint32_t hash;
};
static_assert(sizeof(CDS_MapNode) == 64, "a node fills one cache line");

template <typename F>
void CDS_Map::ForEach(F&& visit) const
{
    for (int32_t b = 0; b <= m_hash->mask; ++b)
        for (CDS_MapNode* n = m_hash->buckets[b].first; n; n = n->next) visit(n->entry);
}

// The inline paths: every map call hashes one key and walks one bucket,
// and the direct forms add their entries here without a call.

[[gnu::always_inline]] inline bool DsMapNumberKeyBits(const RValue* key, uint64_t* bits)
{
    // The double's bits stay in a register: no store and reload per call.
    if (key->kind == VALUE_REAL) [[likely]]
        *bits = static_cast<uint64_t>(key->v64);
    else if (key->kind == VALUE_INT32)
        *bits = std::bit_cast<uint64_t>(static_cast<double>(key->v32));
    else
        return false;
    return true;
}

[[gnu::always_inline]] inline uint32_t DsMapHashNumberKey(const RValue* key)
{
    uint64_t bits = 0;
    DsMapNumberKeyBits(key, &bits);
    return CalcCRC_Word(bits);
}

inline uint32_t DsMapHashKey(const RValue* key)
{
    return DsMapNumberKey(key) ? DsMapHashNumberKey(key) : DsMapHashOtherKey(key);
}

inline bool CDS_Map::SameKey(const RValue& stored, const RValue& key)
{
    // Whole kind words: a key with a container mark is left to the
    // general comparison.
    if (stored.kind != key.kind) return false;
    if (key.kind == VALUE_REAL) return stored.val == key.val;  // a NaN is not equal to itself here, as there
    return (key.kind == VALUE_INT32 || key.kind == VALUE_INT64 || key.kind == VALUE_STRING) && stored.v64 == key.v64;
}

inline bool CDS_Map::KeysEqual(const RValue& stored, const RValue& key)
{
    if (SameKey(stored, key)) return true;
    // Two string records with texts, the usual case of a key given as a
    // string (an event's map read by game code), are equal exactly when
    // their texts are, as the general comparison finds too.
    if (stored.kind == VALUE_STRING && key.kind == VALUE_STRING && stored.pRefString && key.pRefString &&
        stored.pRefString->m_thing && key.pRefString->m_thing)
        return std::strcmp(stored.pRefString->m_thing, key.pRefString->m_thing) == 0;
    return KeysCompareEqual(stored, key);
}

inline CDS_MapNode* CDS_Map::FindInBucket(const RValue* key, uint32_t hash) const
{
    for (CDS_MapNode* n = BucketOf(hash).first; n; n = n->next)
        if (n->hash == hash && KeysEqual(n->entry[0], *key)) return n;
    return nullptr;
}

inline CDS_MapNode* CDS_Map::FindNode(const RValue* key, uint32_t hash) const
{
    return m_slotMask ? FindInIndex(key, hash) : FindInBucket(key, hash);
}

inline CDS_MapNode* CDS_Map::FindInIndex(const RValue* key, uint32_t hash) const
{
    for (uint32_t i = hash & m_slotMask;; i = (i + 1) & m_slotMask) {
        const CDS_MapSlot& slot = m_slots[i];
        if (!slot.node) return nullptr;
        if (slot.hash == hash && KeysEqual(slot.node->entry[0], *key))
            return slot.node;
    }
}

[[gnu::always_inline]] inline CDS_Map::QuickResult CDS_Map::FindNodeQuick(const RValue* key, uint32_t hash, CDS_MapNode** found) const
{
    if (!m_slotMask) {
        for (CDS_MapNode* n = BucketOf(hash).first; n; n = n->next) {
            if (n->hash != hash) continue;
            if (!SameKey(n->entry[0], *key)) return kQuickNeedsCall;
            *found = n;
            return kQuickYes;
        }
        return kQuickNo;
    }
    for (uint32_t i = hash & m_slotMask;; i = (i + 1) & m_slotMask) {
        const CDS_MapSlot& slot = m_slots[i];
        if (!slot.node) return kQuickNo;
        if (slot.hash != hash) continue;
        if (!SameKey(slot.node->entry[0], *key)) return kQuickNeedsCall;
        *found = slot.node;
        return kQuickYes;
    }
}

inline CDS_Map::QuickResult CDS_Map::FindQuick(const RValue* key, uint32_t hash, RValue** entry) const
{
    CDS_MapNode* n;
    const QuickResult found = FindNodeQuick(key, hash, &n);
    if (found == kQuickYes) *entry = n->entry;
    return found;
}

inline RValue* CDS_Map::FindInline(const RValue* key) const
{
    CDS_MapNode* n = FindNode(key, DsMapHashKey(key));
    return n ? n->entry : nullptr;
}

// A node whose entry is its own for as long as the chunk lives, or null
// when the pool needs a new chunk.
inline CDS_MapNode* CDS_Map::NewNodeQuick()
{
    if (CDS_MapNode* node = m_pool.spare) {
        m_pool.spare = node->next;
        ASAN_UNPOISON_MEMORY_REGION(node->entry, sizeof node->entry);
        return node;
    }
    if (m_pool.fresh == m_pool.freshEnd) return nullptr;
    CDS_MapNode* node = m_pool.fresh++;
    ASAN_UNPOISON_MEMORY_REGION(node, sizeof *node);
    return node;
}

inline CDS_MapNode* CDS_Map::NewNode()
{
    if (m_pool.spare == nullptr && m_pool.fresh == m_pool.freshEnd) AddChunk();
    if (!IndexHasRoom()) GrowIndex();
    return NewNodeQuick();
}

inline void CDS_Map::IndexInsert(CDS_MapNode* node, uint32_t hash)
{
    uint32_t i = hash & m_slotMask;
    while (m_slots[i].node) i = (i + 1) & m_slotMask;
    m_slots[i] = CDS_MapSlot{hash, node};
}

// The node must be new to the map, and the index must have room for it
// (NewNode, or AddQuick's own check).
inline void CDS_Map::Link(CDS_MapBucket& bucket, CDS_MapNode* node, uint32_t hash)
{
    if (m_slotMask) IndexInsert(node, hash);
    LinkBucket(bucket, node, hash);
}

inline void CDS_Map::LinkBucket(CDS_MapBucket& bucket, CDS_MapNode* node, uint32_t hash)
{
    node->hash = hash;
    node->next = nullptr;
    node->prev = bucket.last;
    if (bucket.last)
        bucket.last->next = node;
    else
        bucket.first = node;
    bucket.last = node;
    ++m_hash->count;
}

inline void CDS_Map::AppendPlain(CDS_MapBucket& bucket, const RValue* key, const RValue* value, uint32_t hash)
{
    LinkPlain(bucket, NewNode(), key, value, hash);
}

inline void CDS_Map::LinkPlain(CDS_MapBucket& bucket, CDS_MapNode* node, const RValue* key, const RValue* value,
                               uint32_t hash)
{
    CopyPlain(node, key, value);
    Link(bucket, node, hash);
}

inline void CDS_Map::CopyPlain(CDS_MapNode* node, const RValue* key, const RValue* value)
{
    RValue* entry = node->entry;
    // Of these kinds only strings hold a reference.
    entry[0] = *key;
    if (key->kind == VALUE_STRING) {
        m_holdsReleasable = true;
        if (key->pRefString) ++key->pRefString->m_refCount;
    }
    entry[1] = *value;
    if (value->kind == VALUE_STRING) {
        m_holdsReleasable = true;
        if (value->pRefString) ++value->pRefString->m_refCount;
    }
}

inline void CDS_Map::Append(const RValue* key, const RValue* value, uint32_t hash)
{
    // Whole kind words: a marked value, and unset, lie past the kind bits.
    const uint32_t kk = key->kind;
    const uint32_t vk = value->kind;
    constexpr uint32_t kTraced = 1u << VALUE_ARRAY | 1u << VALUE_OBJECT | 1u << VALUE_ACCESSOR;
    if ((kk | vk) >= 32 || ((1u << kk | 1u << vk) & kTraced) != 0) {
        AppendTraced(key, value, hash);
        return;
    }
    if ((1u << kk | 1u << vk) & 1u << VALUE_PTR) m_holdsReleasable = true;
    AppendPlain(BucketOf(hash), key, value, hash);
}

inline bool CDS_Map::AddPlain(const RValue* key, const RValue* value)
{
    const uint32_t hash = DsMapHashKey(key);
    if (FindNode(key, hash)) return false;
    AppendPlain(BucketOf(hash), key, value, hash);
    return true;
}

inline CDS_Map::QuickResult CDS_Map::AddQuick(const RValue* key, const RValue* value, uint32_t hash)
{
    // Taken before the entry is written, which the compiler cannot tell
    // apart from the table.
    CDS_MapBucket& bucket = BucketOf(hash);
    if (!m_slotMask) {
        CDS_MapNode* node;
        const QuickResult found = FindNodeQuick(key, hash, &node);
        if (found != kQuickNo) return found == kQuickYes ? kQuickNo : kQuickNeedsCall;
        if (!IndexHasRoom()) return kQuickNeedsCall;
        node = NewNodeQuick();
        if (!node) return kQuickNeedsCall;
        LinkPlain(bucket, node, key, value, hash);
        return kQuickYes;
    }
    // The probe that finds the key absent ends at the empty slot its
    // insertion takes.
    uint32_t i = hash & m_slotMask;
    for (;; i = (i + 1) & m_slotMask) {
        const CDS_MapSlot& slot = m_slots[i];
        if (!slot.node) break;
        if (slot.hash != hash) continue;
        return SameKey(slot.node->entry[0], *key) ? kQuickNo : kQuickNeedsCall;
    }
    if (!IndexHasRoom()) return kQuickNeedsCall;
    CDS_MapNode* node = NewNodeQuick();
    if (!node) return kQuickNeedsCall;
    CopyPlain(node, key, value);
    m_slots[i] = CDS_MapSlot{hash, node};
    LinkBucket(bucket, node, hash);
    return kQuickYes;
}

// Destroys the map in a table slot when its destruction stamp allows it
// (nested destruction); the slot is freed before the map is destroyed so a
// map reached again through its own values is not destroyed twice.
bool DsMapDestroyNestedSlot(int32_t index);
// Lets lists that own maps destroy them (data/DsTable.h); the runner sets
// it at start-up, before any map can exist.
void InstallMapDestroyHook();
// A free map slot holding a new map of the given bucket count (under "DsMutex").
int32_t FindFreeDsMapIndex(int buckets = 256);
