#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/HashMap.h"
#include "core/MurmurHash.h"

namespace {

using VariableMap = CHashMap<int, int, 3, CHashMapVariableSlotPolicy>;
using IntMap = CHashMap<int, int, 3>;
using TextMap = CHashMap<const char*, int, 3>;
using ObjectMap = CHashMap<QXObjectBase*, QXObjectBase*, 3>;
using AddressMap = CHashMap<void*, int, 3>;

// Keys in slot order.
template <typename Map>
std::vector<int> KeysInOrder(const Map& map)
{
    std::vector<int> keys;
    for (const auto& e : map) keys.push_back(e.k);
    return keys;
}

// {value, key, hash}: 16 bytes for the variable map, 24 for object maps.
static_assert(sizeof(CHashMapElement<int, void*>) == 16);
static_assert(sizeof(CHashMapElement<QXObjectBase*, QXObjectBase*>) == 24);
using VariableElement = CHashMapElement<int, void*>;
static_assert(offsetof(VariableElement, hash) == 12);

QXObjectBase* FakeObject(uintptr_t address) { return reinterpret_cast<QXObjectBase*>(address); }

// ---------------------------------------------------------------- MurmurHash3

struct MurmurCase {
    std::string bytes;
    uint32_t seed;
    uint32_t expected;
};

// Published MurmurHash3 x86_32 vectors: every tail length, seeds, high bytes.
TEST(MurmurHashTest, PublishedVectors)
{
    const MurmurCase cases[] = {
        {std::string(), 0, 0x00000000u},
        {std::string(), 1, 0x514E28B7u},
        {std::string(), 0xFFFFFFFFu, 0x81F16F39u},
        {std::string("\0\0\0\0", 4), 0, 0x2362F9DEu},
        {std::string("\xFF\xFF\xFF\xFF", 4), 0, 0x76293B50u},
        {std::string("\x21\x43\x65\x87", 4), 0, 0xF55B516Bu},
        {std::string("\x21\x43\x65\x87", 4), 0x5082EDEEu, 0x2362F9DEu},
        {std::string("\x21\x43\x65", 3), 0, 0x7E4A8634u},
        {std::string("\x21\x43", 2), 0, 0xA0F7B07Au},
        {std::string("\x21", 1), 0, 0x72661CF4u},
        {std::string("\0\0\0", 3), 0, 0x85F0B427u},
        {std::string("\0\0", 2), 0, 0x30F4C306u},
        {std::string("\0", 1), 0, 0x514E28B7u},
        {"Hello, world!", 1234, 0xFAF6CDB3u},
        {"Hello, world!", 0x9747B28Cu, 0x24884CBAu},
        {"The quick brown fox jumps over the lazy dog", 0x9747B28Cu, 0x2FA826CDu},
        {"aaaa", 0x9747B28Cu, 0x5A97808Au},
        {"abc", 0x9747B28Cu, 0xC84A62DDu},
        {"abcd", 0x9747B28Cu, 0xF0478627u},
    };
    for (const MurmurCase& c : cases) {
        EXPECT_EQ(murmurhash(c.bytes.data(), uint32_t(c.bytes.size()), c.seed), c.expected)
            << "length " << c.bytes.size() << " seed " << c.seed;
    }
}

// ---------------------------------------------------------------- key hashes

TEST(HashMapTest, KeyHashes)
{
    EXPECT_EQ(CHashMapCalculateHash(1), 0x9E3779B2u);
    EXPECT_EQ(CHashMapCalculateHash(-1), 0x61C88650u);
    EXPECT_EQ(CHashMapCalculateHash(FakeObject(0x1000)), 0x1C1u);   // (0x1000 >> 6) * 7 + 1
    EXPECT_EQ(CHashMapCalculateHash(reinterpret_cast<void*>(0x1000)), 0x11u);
    EXPECT_EQ(CHashMapCalculateHash(1ull), 0x9E3779BAu);
    EXPECT_EQ(CHashMapCalculateHash(2ull), 0x3C6EF373u);
    EXPECT_EQ(CHashMapCalculateHash("test"), 0xBA6BD213u); // MurmurHash3, seed 0, no terminator
    EXPECT_EQ(CHashMapVariableSlotPolicy::Hash(41), 42u);

    // Bit 31 is cleared in the stored form.
    EXPECT_EQ(IntMap::StoredHash(1), 0x1E3779B2u);
}

// Keys whose hashes agree once bit 31 is cleared, or clear to 0 (the empty
// marker), must still be stored and found as distinct keys.
TEST(HashMapTest, KeysWhoseStoredHashesCollideOrVanish)
{
    VariableMap map;
    const int keys[] = {5, INT_MIN + 5, INT_MAX, -1, 0};
    for (int i = 0; i < 5; ++i) map.Insert(keys[i], i * 10);
    EXPECT_EQ(map.GetCount(), 5);
    for (int i = 0; i < 5; ++i) {
        const int* v = map.Find(keys[i]);
        ASSERT_NE(v, nullptr) << keys[i];
        EXPECT_EQ(*v, i * 10) << keys[i];
    }
    EXPECT_EQ(map.Find(6), nullptr);
    EXPECT_EQ(KeysInOrder(map).size(), 5u);

    EXPECT_TRUE(map.Remove(INT_MIN + 5));
    EXPECT_EQ(*map.Find(5), 0);
    EXPECT_EQ(map.Find(INT_MIN + 5), nullptr);
}

// ---------------------------------------------------------------- layout and order

// Worked by hand with hash = slot + 1 in 8 elements (home = hash & 7):
//   7 -> home 0: element 0.
//   15 -> home 0: element 0 holds 7 at distance 0 (equal, not less): element 1.
//   0 -> home 1: element 1 holds 15 at distance 1 (more): element 2.
//   23 -> home 0: passes 7 (0) and 15 (1); element 2 holds 0 at distance 1,
//         less than 2, so 23 takes element 2 and 0 moves on to element 3.
//   6 -> home 7: element 7.
TEST(HashMapTest, RobinHoodOrderWorkedByHand)
{
    VariableMap map;
    for (int slot : {7, 15, 0, 23}) map.Insert(slot, slot * 100);
    // Replacing keeps the place and the count (4 in use: no growth yet).
    EXPECT_EQ(*map.Insert(0, 1), 1);
    EXPECT_EQ(map.GetCount(), 4);
    map.Insert(6, 600);
    EXPECT_EQ(map.GetCapacity(), 8);
    EXPECT_EQ(KeysInOrder(map), (std::vector<int>{7, 15, 23, 0, 6}));
    EXPECT_EQ(map.FindSlot(0), 3);
    EXPECT_EQ(*map.Find(0), 1);
    EXPECT_EQ(map.FindSlot(23), 2);
}

// The sixth key finds 5 > 4 in use and doubles first; the old elements go
// in again in slot order: 7 -> 8, 15 -> 0, 23 -> 9 (8 taken), 0 -> 1,
// 6 -> 7; then 1 -> 2.
TEST(HashMapTest, GrowthReinsertsInSlotOrder)
{
    VariableMap map;
    for (int slot : {7, 15, 0, 23, 6}) map.Insert(slot, slot);
    map.Insert(1, 1);
    EXPECT_EQ(map.GetCapacity(), 16);
    EXPECT_EQ(map.GetGrowThreshold(), 9);
    EXPECT_EQ(KeysInOrder(map), (std::vector<int>{15, 0, 1, 6, 7, 23}));
}

// Removing 15 from [7, 15, 23, 0, -, -, -, 6] pulls 23 and 0 back one
// place each; 6 (at home) and the empty element stop the shift.
TEST(HashMapTest, RemovalShiftsTheProbeRunBack)
{
    VariableMap map;
    for (int slot : {7, 15, 0, 23, 6}) map.Insert(slot, slot);
    EXPECT_TRUE(map.Remove(15));
    EXPECT_FALSE(map.Remove(15));
    EXPECT_EQ(map.GetCount(), 4);
    EXPECT_EQ(map.FindSlot(23), 1);
    EXPECT_EQ(map.FindSlot(0), 2);
    EXPECT_FALSE(map.IsUsed(3));
    EXPECT_EQ(map.FindSlot(6), 7);

    // A run that wraps from the last element to the first.
    VariableMap wrap;
    for (int slot : {6, 14, 22}) wrap.Insert(slot, slot); // home 7: elements 7, 0, 1
    EXPECT_EQ(KeysInOrder(wrap), (std::vector<int>{14, 22, 6}));
    EXPECT_TRUE(wrap.Remove(6));
    EXPECT_EQ(wrap.FindSlot(14), 7);
    EXPECT_EQ(wrap.FindSlot(22), 0);
    EXPECT_FALSE(wrap.IsUsed(1));
}

// ---------------------------------------------------------------- growth

struct GrowthCase {
    int initialSize;
    std::vector<int> capacityAfterEachInsert;
};

TEST(HashMapTest, GrowsWhenMoreThanSixTenthsAreInUseBeforeAnInsert)
{
    const GrowthCase cases[] = {
        // Born at 8: five fit, the sixth doubles first.
        {8, {8, 8, 8, 8, 8, 16, 16, 16, 16, 16, 32}},
        {1, {1, 2, 4, 8, 8, 16}},
        {16, {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 32}},
    };
    for (const GrowthCase& c : cases) {
        IntMap map(c.initialSize);
        EXPECT_EQ(map.GetGrowThreshold(), int(c.initialSize * 0.6));
        for (size_t i = 0; i < c.capacityAfterEachInsert.size(); ++i) {
            map.Insert(int(i) * 3, int(i));
            EXPECT_EQ(map.GetCapacity(), c.capacityAfterEachInsert[i])
                << "size " << c.initialSize << " insert " << i;
        }
        for (size_t i = 0; i < c.capacityAfterEachInsert.size(); ++i) EXPECT_EQ(*map.Find(int(i) * 3), int(i));
    }

    // The check comes before the key is looked at: re-storing a present key
    // into a map already at its threshold still doubles it.
    IntMap map;
    for (int k = 0; k < 5; ++k) map.Insert(k, k);
    map.Insert(0, 7);
    EXPECT_EQ(map.GetCapacity(), 16);
    EXPECT_EQ(map.GetCount(), 5);
}

// Object maps also double when a probe ran past 16 steps and more than 0.4
// of the map is in use. Addresses 4096 apart all hash to home 1 of 64.
TEST(HashMapTest, ObjectMapsAlsoGrowOnLongProbes)
{
    ObjectMap objects(64);
    AddressMap addresses(64);
    EXPECT_EQ(objects.GetShrinkThreshold(), 25);
    for (uintptr_t k = 1; k <= 26; ++k) {
        objects.Insert(FakeObject(k * 4096), FakeObject(k * 4096));
        addresses.Insert(reinterpret_cast<void*>(k * 4096 * 16), int(k)); // (address >> 8) + 1: home 1 too
    }
    EXPECT_EQ(objects.GetCapacity(), 64);
    EXPECT_EQ(objects.GetLongestProbe(), 25);

    objects.Insert(FakeObject(27 * 4096), nullptr); // 26 > 25 in use and probe 25 > 16
    addresses.Insert(reinterpret_cast<void*>(27 * 4096 * 16), 27);
    EXPECT_EQ(objects.GetCapacity(), 128);
    EXPECT_EQ(addresses.GetCapacity(), 64);
    for (uintptr_t k = 1; k <= 27; ++k) EXPECT_TRUE(objects.Contains(FakeObject(k * 4096)));
}

TEST(HashMapTest, ShrinkKeepsEveryEntry)
{
    ObjectMap map(16);
    for (uintptr_t k = 1; k <= 200; ++k) map.Insert(FakeObject(k * 64), FakeObject(k));
    for (uintptr_t k = 1; k <= 195; ++k) map.Remove(FakeObject(k * 64));
    map.Shrink(16);
    EXPECT_EQ(map.GetCapacity(), 16);
    EXPECT_EQ(map.GetGrowThreshold(), 9);
    EXPECT_EQ(map.GetShrinkThreshold(), 6);
    EXPECT_EQ(map.GetLongestProbe(), 0);
    EXPECT_EQ(map.GetCount(), 5);
    for (uintptr_t k = 196; k <= 200; ++k) EXPECT_EQ(*map.Find(FakeObject(k * 64)), FakeObject(k));

    map.Shrink(2); // never smaller than the entries need
    EXPECT_EQ(map.GetCapacity(), 8);
    for (uintptr_t k = 196; k <= 200; ++k) EXPECT_TRUE(map.Contains(FakeObject(k * 64)));
}

// ---------------------------------------------------------------- removal callback

// Owned text keys, freed by the callback whenever an entry leaves the map.
struct CallbackLog {
    static std::vector<std::pair<std::string, int>> calls;
    static void Record(char** key, CHashMapElement<char*, int>* element)
    {
        calls.emplace_back(*key, element->v);
        std::free(*key);
    }
};
std::vector<std::pair<std::string, int>> CallbackLog::calls;

TEST(HashMapTest, RemovalCallbackSeesEveryEntryThatLeaves)
{
    using OwnedTextMap = CHashMap<char*, int, 3>;
    CallbackLog::calls.clear();
    {
        OwnedTextMap map;
        map.SetRemovalCallback(&CallbackLog::Record);
        map.Insert(strdup("alpha"), 1);
        map.Insert(strdup("beta"), 2);
        map.Insert(strdup("gamma"), 3);

        map.Insert(strdup("alpha"), 11); // replaced: the old entry goes out
        EXPECT_EQ(CallbackLog::calls, (std::vector<std::pair<std::string, int>>{{"alpha", 1}}));
        char alpha[] = "alpha";
        EXPECT_EQ(*map.Find(alpha), 11);

        char beta[] = "beta";
        EXPECT_TRUE(map.Remove(beta));
        EXPECT_EQ(CallbackLog::calls.back(), (std::pair<std::string, int>{"beta", 2}));

        map.Reset();
        EXPECT_EQ(map.GetCount(), 0);
        EXPECT_EQ(map.GetCapacity(), 8);
        EXPECT_EQ(CallbackLog::calls.size(), 4u);

        map.Insert(strdup("delta"), 4); // left for the destructor
    }
    EXPECT_EQ(CallbackLog::calls.back(), (std::pair<std::string, int>{"delta", 4}));
    EXPECT_EQ(CallbackLog::calls.size(), 5u);
}

// Without a callback a replacement keeps the stored key (the map does not own it).
TEST(HashMapTest, TextKeysCompareByContent)
{
    TextMap map;
    const char* stored = "name";
    map.Insert(stored, 1);
    std::string other = "name";
    map.Insert(other.c_str(), 2);
    EXPECT_EQ(map.GetCount(), 1);
    EXPECT_EQ(map.GetElements()[map.FindSlot("name")].k, stored);
    EXPECT_EQ(*map.Find("name"), 2);
    EXPECT_EQ(map.Find("nam"), nullptr);
    EXPECT_EQ(map.Find(""), nullptr);
}

// ---------------------------------------------------------------- differential

// Random inserts, replacements, finds and removals against std::unordered_map
// (plain maps: the size follows the 0.6 rule exactly); every 1000 steps the
// walk must visit each entry once and every entry must be found.
template <typename Map, typename MakeKey>
void RunDifferential(uint32_t seed, int keyRange, bool removals, MakeKey makeKey)
{
    using Key = decltype(makeKey(0));
    std::mt19937 rng(seed);
    Map map;
    std::unordered_map<int, int> reference;
    int expectedCapacity = map.GetCapacity();

    for (int step = 0; step < 20000; ++step) {
        int id = int(rng() % uint32_t(keyRange));
        Key key = makeKey(id);
        uint32_t op = rng() % 10;
        if (op < 5) {
            if (map.GetCount() > int(expectedCapacity * 0.6)) expectedCapacity *= 2;
            int value = int(rng());
            map.Insert(key, value);
            reference[id] = value;
        } else if (op < 8 || !removals) {
            const int* found = map.Find(key);
            auto it = reference.find(id);
            ASSERT_EQ(found != nullptr, it != reference.end()) << "step " << step << " key " << id;
            if (found) {
                ASSERT_EQ(*found, it->second) << "step " << step;
            }
        } else {
            ASSERT_EQ(map.Remove(key), reference.erase(id) == 1) << "step " << step;
        }
        ASSERT_EQ(map.GetCount(), int(reference.size())) << "step " << step;
        ASSERT_EQ(map.GetCapacity(), expectedCapacity) << "step " << step;

        if (step % 1000 == 999) {
            size_t seen = 0;
            for (const auto& e : map) {
                (void)e;
                ++seen;
            }
            ASSERT_EQ(seen, reference.size());
            for (const auto& [k, v] : reference) {
                const int* found = map.Find(makeKey(k));
                ASSERT_NE(found, nullptr) << "key " << k;
                ASSERT_EQ(*found, v);
            }
        }
    }
}

TEST(HashMapTest, MatchesUnorderedMap)
{
    RunDifferential<IntMap>(12345, 3000, true, [](int id) { return id * 7919 - 1000000; });
    RunDifferential<VariableMap>(777, 5000, true, [](int id) { return id; });
    // Dense slot keys and no removals: the plain variable-map life.
    RunDifferential<VariableMap>(4242, 800, false, [](int id) { return 100000 + id; });

    static std::vector<std::string> names;
    names.clear();
    for (int i = 0; i < 2000; ++i) names.push_back("var_" + std::to_string(i * 31));
    RunDifferential<CHashMap<const char*, int, 3>>(99, 2000, true, [](int id) { return names[size_t(id)].c_str(); });

    RunDifferential<CHashMap<unsigned long long, int, 3>>(
        5, 4000, true, [](int id) { return (unsigned long long)(id % 40) << 32 | unsigned(id / 40); });
}

// Object maps take their probe rule into account; compare contents only.
TEST(HashMapTest, ObjectMapMatchesUnorderedMap)
{
    std::mt19937 rng(2024);
    ObjectMap map;
    std::unordered_map<QXObjectBase*, QXObjectBase*> reference;
    for (int step = 0; step < 30000; ++step) {
        // 64-byte aligned addresses in a few clustered blocks, like heap objects.
        uintptr_t address = 0x10000000u + (rng() % 8) * 0x100000u + (rng() % 2000) * 64u;
        QXObjectBase* key = FakeObject(address);
        switch (rng() % 3) {
        case 0:
            map.Insert(key, key);
            reference[key] = key;
            break;
        case 1:
            ASSERT_EQ(map.Contains(key), reference.count(key) == 1);
            break;
        default:
            ASSERT_EQ(map.Remove(key), reference.erase(key) == 1);
        }
        ASSERT_EQ(map.GetCount(), int(reference.size()));
    }
    for (const auto& e : map) ASSERT_EQ(reference.at(e.k), e.v);
}

} // namespace
