// CHashMap: the runtime's open-addressing hash map. Power-of-two element
// array, Robin Hood probing, backward-shift removal, growth by doubling.
//
// The element order is observable: walks over a map (variable names, root
// sets, saved data) visit elements in slot order, so the hashes, the probing
// and the growth rule below must not change.
//
// An element is {value, key, hash}. The stored hash is the key's hash with
// bit 31 cleared; 0 marks an empty element. Main thread only, no locking.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/MemoryManager.h"
#include "core/MurmurHash.h"

class QXObjectBase;

// Key hashes, in 32-bit arithmetic (the map clears bit 31 itself).
inline uint32_t CHashMapCalculateHash(int key) { return uint32_t(key) * 0x9E3779B1u + 1u; }
inline uint32_t CHashMapCalculateHash(QXObjectBase* key) { return uint32_t(uintptr_t(key) >> 6) * 7u + 1u; }
inline uint32_t CHashMapCalculateHash(const void* key) { return uint32_t(uintptr_t(key) >> 8) + 1u; }
inline uint32_t CHashMapCalculateHash(unsigned long long key)
{
    return uint32_t((key * 0x9E3779B97F4A7C55ull) >> 32) + 1u;
}
// The text's bytes without the terminator.
inline uint32_t CHashMapCalculateHash(const char* key) { return murmurhash(key, uint32_t(std::strlen(key)), 0); }

inline bool CHashMapCompareKeys(int a, int b) { return a == b; }
inline bool CHashMapCompareKeys(unsigned long long a, unsigned long long b) { return a == b; }
inline bool CHashMapCompareKeys(const void* a, const void* b) { return a == b; }
inline bool CHashMapCompareKeys(const char* a, const char* b) { return a == b || std::strcmp(a, b) == 0; }

// Hash policies: Hash(key), Equal(a, b) and whether the map also doubles when
// its probes get long (only maps keyed by objects do by default; a map that
// wants it otherwise wraps its policy in CHashMapGrowOnLongProbe).
template <typename Key>
struct CHashMapPolicy;

template <>
struct CHashMapPolicy<int> {
    static uint32_t Hash(int key) { return CHashMapCalculateHash(key); }
    static bool Equal(int a, int b) { return a == b; }
    static constexpr bool kGrowOnLongProbe = false;
};

template <>
struct CHashMapPolicy<unsigned long long> {
    static uint32_t Hash(unsigned long long key) { return CHashMapCalculateHash(key); }
    static bool Equal(unsigned long long a, unsigned long long b) { return a == b; }
    static constexpr bool kGrowOnLongProbe = false;
};

// Pointers other than objects and text hash by address.
template <typename T>
struct CHashMapPolicy<T*> {
    static uint32_t Hash(T* key) { return CHashMapCalculateHash(static_cast<const void*>(key)); }
    static bool Equal(T* a, T* b) { return a == b; }
    static constexpr bool kGrowOnLongProbe = false;
};

template <>
struct CHashMapPolicy<QXObjectBase*> {
    static uint32_t Hash(QXObjectBase* key) { return CHashMapCalculateHash(key); }
    static bool Equal(QXObjectBase* a, QXObjectBase* b) { return a == b; }
    static constexpr bool kGrowOnLongProbe = true;
};

// Text keys hash and compare by content, whether or not the map owns them.
template <>
struct CHashMapPolicy<const char*> {
    static uint32_t Hash(const char* key) { return CHashMapCalculateHash(key); }
    static bool Equal(const char* a, const char* b) { return CHashMapCompareKeys(a, b); }
    static constexpr bool kGrowOnLongProbe = false;
};

template <>
struct CHashMapPolicy<char*> : CHashMapPolicy<const char*> {};

// An object's variable map: slots are small and dense, slot + 1 spreads them.
struct CHashMapVariableSlotPolicy {
    static uint32_t Hash(int slot) { return uint32_t(slot) + 1u; }
    static bool Equal(int a, int b) { return a == b; }
    static constexpr bool kGrowOnLongProbe = false;
};

template <typename Policy>
struct CHashMapGrowOnLongProbe : Policy {
    static constexpr bool kGrowOnLongProbe = true;
};

template <typename Key, typename Value>
struct CHashMapElement {
    Value v;
    Key k;
    uint32_t hash;
};

// N: base-2 logarithm of the default initial size.
template <typename Key, typename Value, int N, typename Policy = CHashMapPolicy<Key>>
class CHashMap {
public:
    using Element = CHashMapElement<Key, Value>;
    // Called with an entry that leaves the map: removed, replaced by an insert
    // of an equal key, or dropped by Reset or the destructor.
    using RemovalCallback = void (*)(Key* key, Element* element);

    static_assert(std::is_trivially_copyable_v<Key> && std::is_trivially_copyable_v<Value>,
                  "elements are moved as plain bytes; owned keys and values are released by the removal callback");

    static constexpr int kLongProbeLimit = 16;

    CHashMap() : CHashMap(1 << N) {}
    // The size is rounded up to a power of two (at least 1).
    explicit CHashMap(int initialSize) { Allocate(RoundUpToPowerOfTwo(initialSize)); }
    ~CHashMap()
    {
        ReleaseAll();
        MemoryManager::Free(m_elements);
    }
    CHashMap(const CHashMap&) = delete;
    CHashMap& operator=(const CHashMap&) = delete;

    // Stores value under key, replacing the value of an equal key. Answers
    // where the value now lives (valid until the map next changes).
    Value* Insert(Key key, Value value)
    {
        if (m_numUsed > m_growThreshold ||
            (Policy::kGrowOnLongProbe && m_longestProbe > kLongProbeLimit && m_numUsed > m_shrinkThreshold)) {
            Rehash(m_curSize * 2);
        }
        // A policy that can have the next table made ahead hears of it once
        // the map may grow (a long probe grows it past two fifths full).
        if constexpr (requires { Policy::AheadOfGrowth(uint64_t{}); }) {
            if (m_numUsed == m_shrinkThreshold) Policy::AheadOfGrowth(sizeof(Element) * 2 * uint64_t(m_curSize));
        }
        return Place(key, value, StoredHash(key), true);
    }

    // The slot holding key, or -1.
    int FindSlot(Key key) const
    {
        const uint32_t h = StoredHash(key);
        const uint32_t mask = uint32_t(m_curMask);
        uint32_t i = h & mask;
        for (uint32_t dist = 0;; ++dist) {
            const Element& e = m_elements[i];
            if (e.hash == h && Policy::Equal(e.k, key)) return int(i);
            // An entry closer to its home than we are means key would have
            // displaced it: key is absent.
            if (e.hash == 0 || ((i - e.hash) & mask) < dist) return -1;
            i = (i + 1) & mask;
        }
    }

    Value* Find(Key key)
    {
        int slot = FindSlot(key);
        return slot < 0 ? nullptr : &m_elements[slot].v;
    }
    const Value* Find(Key key) const
    {
        int slot = FindSlot(key);
        return slot < 0 ? nullptr : &m_elements[slot].v;
    }
    bool Contains(Key key) const { return FindSlot(key) >= 0; }

    // Where the elements live and how many places there are, read without
    // any ordering: for a reader on another thread that only brings the
    // memory in and checks both before it reads there (the collector
    // thread, reading ahead of the collector's steps).
    const Element* ElementsForReadAhead() const { return __atomic_load_n(&m_elements, __ATOMIC_RELAXED); }
    int CapacityForReadAhead() const { return __atomic_load_n(&m_curSize, __ATOMIC_RELAXED); }

    // Removes key (calling the removal callback) and pulls the rest of its
    // probe run back one place. False when key is absent.
    bool Remove(Key key)
    {
        int slot = FindSlot(key);
        if (slot < 0) return false;
        if (m_removalCallback) m_removalCallback(&m_elements[slot].k, &m_elements[slot]);
        const uint32_t mask = uint32_t(m_curMask);
        uint32_t i = uint32_t(slot);
        for (int moved = 1; moved < m_curSize; ++moved) {
            uint32_t next = (i + 1) & mask;
            const Element& n = m_elements[next];
            if (n.hash == 0 || ((next - n.hash) & mask) == 0) break;
            m_elements[i] = n;
            i = next;
        }
        m_elements[i].hash = 0;
        --m_numUsed;
        return true;
    }

    // Empties the map, keeping its size.
    void Reset()
    {
        ReleaseAll();
        std::memset(static_cast<void*>(m_elements), 0, sizeof(Element) * size_t(m_curSize));
        m_numUsed = 0;
        m_longestProbe = 0;
    }

    // Re-inserts every entry, in slot order, into an array of the smallest
    // power of two >= size (never too small to hold them).
    void Shrink(int size)
    {
        int newSize = RoundUpToPowerOfTwo(size);
        while (newSize <= m_numUsed) newSize *= 2;
        Rehash(newSize);
    }

    void SetRemovalCallback(RemovalCallback callback) { m_removalCallback = callback; }

    int GetCapacity() const { return m_curSize; }
    int GetCount() const { return m_numUsed; }
    int GetMask() const { return m_curMask; }
    int GetGrowThreshold() const { return m_growThreshold; }
    int GetShrinkThreshold() const { return m_shrinkThreshold; }
    int GetLongestProbe() const { return m_longestProbe; }

    // Slot-order access; an element with hash 0 is empty.
    Element* GetElements() { return m_elements; }
    const Element* GetElements() const { return m_elements; }
    bool IsUsed(int slot) const { return m_elements[slot].hash != 0; }

    // Used elements in slot order.
    template <typename E>
    class Iterator {
    public:
        Iterator(E* p, E* end) : m_p(p), m_end(end) { Skip(); }
        E& operator*() const { return *m_p; }
        E* operator->() const { return m_p; }
        Iterator& operator++()
        {
            ++m_p;
            Skip();
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_p == other.m_p; }

    private:
        void Skip()
        {
            while (m_p != m_end && m_p->hash == 0) ++m_p;
        }
        E* m_p;
        E* m_end;
    };

    Iterator<Element> begin() { return {m_elements, m_elements + m_curSize}; }
    Iterator<Element> end() { return {m_elements + m_curSize, m_elements + m_curSize}; }
    Iterator<const Element> begin() const { return {m_elements, m_elements + m_curSize}; }
    Iterator<const Element> end() const { return {m_elements + m_curSize, m_elements + m_curSize}; }

    // The stored form of key's hash. A key whose hash has no bits left after
    // clearing bit 31 would read as an empty element, so it stores as 1.
    static uint32_t StoredHash(Key key)
    {
        uint32_t h = Policy::Hash(key) & 0x7FFFFFFFu;
        return h != 0 ? h : 1u;
    }

private:
    static int RoundUpToPowerOfTwo(int n)
    {
        int size = 1;
        while (size < n) size *= 2;
        return size;
    }

    void Allocate(int size)
    {
        m_curSize = size;
        m_curMask = size - 1;
        m_growThreshold = int(size * 0.6);
        m_shrinkThreshold = int(size * 0.4);
        m_longestProbe = 0;
        m_numUsed = 0;
        const uint64_t bytes = sizeof(Element) * uint64_t(size);
        if constexpr (requires { Policy::TakeElements(uint64_t{}); }) {
            // A block made ahead, zeroed, or null.
            m_elements = static_cast<Element*>(Policy::TakeElements(bytes));
            if (m_elements) return;
        }
        m_elements = static_cast<Element*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, true));
    }

    // Every used element of the old array goes in again, in slot order.
    void Rehash(int newSize)
    {
        Element* old = m_elements;
        const int oldSize = m_curSize;
        Allocate(newSize);
        for (int i = 0; i < oldSize; ++i) {
            if (old[i].hash != 0) Place(old[i].k, old[i].v, old[i].hash, false);
        }
        MemoryManager::Free(old);
    }

    // Robin Hood placement: an entry further from its home takes the element
    // of one nearer to its own, which then moves on.
    Value* Place(Key key, Value value, uint32_t h, bool mayReplace)
    {
        ++m_numUsed;
        const uint32_t mask = uint32_t(m_curMask);
        uint32_t i = h & mask;
        int dist = 0;
        int steps = 0;
        Element carried{value, key, h};
        Element* placed = nullptr;
        for (;; i = (i + 1) & mask, ++dist, ++steps) {
            Element& e = m_elements[i];
            if (e.hash == 0) {
                e = carried;
                if (Policy::kGrowOnLongProbe && steps > m_longestProbe) m_longestProbe = steps;
                return placed ? &placed->v : &e.v;
            }
            const int own = int((i - e.hash) & mask);
            if (own < dist) {
                Element evicted = e;
                e = carried;
                carried = evicted;
                if (!placed) placed = &e;
                dist = own;
            } else if (mayReplace && !placed && own == dist && e.hash == h && Policy::Equal(e.k, key)) {
                --m_numUsed;
                if (m_removalCallback) {
                    m_removalCallback(&e.k, &e);
                    e.k = key;
                }
                e.v = value;
                return &e.v;
            }
        }
    }

    void ReleaseAll()
    {
        if (!m_removalCallback) return;
        for (int i = 0; i < m_curSize; ++i) {
            if (m_elements[i].hash != 0) m_removalCallback(&m_elements[i].k, &m_elements[i]);
        }
    }

    int m_curSize = 0;
    int m_numUsed = 0;
    int m_curMask = 0;
    int m_growThreshold = 0;
    Element* m_elements = nullptr;
    RemovalCallback m_removalCallback = nullptr;
    int m_longestProbe = 0;
    int m_shrinkThreshold = 0;
};
