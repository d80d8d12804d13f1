// ds_map: key identity through the hash and comparison, bucket-order
// iteration, nested ownership, the text forms (including damaged text) and
// the error texts of the handlers.
#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <thread>

#include "DsMapCall.h"
#include "core/Array.h"
#include "core/MainThread.h"

using namespace dsmaptest;

namespace {

// Reference CRC register (reflected 0xEDB88320, start 0xFFFFFFFF, no final inversion).
uint32_t RefCrc(const void* data, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in only for a set bit, without a branch.
        for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return crc;
}

// Anything but an array gives an empty list. The callers never release the copied elements and
// read them only while the array itself is still held, so keep that order when adding a test.
std::vector<RValue> ArrayElements(const RValue& array)
{
    std::vector<RValue> out;
    if (array.Kind() != VALUE_ARRAY || !array.pRefArray) return out;
    for (int32_t i = 0; i < Array_GetLength(array.pRefArray); ++i) out.push_back(*Array_GetEntry(array.pRefArray, i));
    return out;
}

// Strings hash by their bytes without the terminator, and every numeric kind by the eight bytes of
// its value as a double. That is what lets an int32 key find an entry stored under a real.
TEST(DsMapHash, MatchesTheCrcRegisterAndUnifiesNumericKinds)
{
    const double five = 5;
    RValue s = Str("abc");
    EXPECT_EQ(DsMapHashKey(&s), RefCrc("abc", 3));
    // A fixed number beside the computed one, so a mistake shared by RefCrc and the map's hash
    // would still show.
    EXPECT_EQ(DsMapHashKey(&s), 0xCADBBE3Du);
    RELEASE_RValue(&s);
    RValue empty = Str("");
    // With no bytes to take in, the register keeps its start value. An undefined key, below,
    // hashes to 0 instead.
    EXPECT_EQ(DsMapHashKey(&empty), 0xFFFFFFFFu);
    RELEASE_RValue(&empty);
    RValue undef = Undef();
    EXPECT_EQ(DsMapHashKey(&undef), 0u);

    RValue asNumber = Num(5), asInt32, asInt64, asBool;
    SetInt32(&asInt32, 5);
    SetInt64(&asInt64, 5);
    asBool = Num(5);
    // Only the kind changes and the payload stays the double 5, so a hash that first reduced a
    // bool to 0 or 1 would fail here.
    asBool.kind = VALUE_BOOL;
    const uint32_t expected = RefCrc(&five, 8);
    for (const RValue* v : {&asNumber, &asInt32, &asInt64, &asBool}) EXPECT_EQ(DsMapHashKey(v), expected) << v->Kind();
}

TEST(DsMapIndex, EveryKeyIsFoundAndBucketOrderKeptAsTheIndexFillsAndEmpties)
{
    // Numbers, texts and fractions in turn, so probes of different homes
    // run into each other; the lookup index fills up to its bound at each
    // size on the way, then loses every third entry and takes new ones. A
    // model in insertion order answers every find, and the walk must be the
    // model grouped by bucket (the CRC's low bits), insertion order within.
    struct Entry {
        RValue key;
        // Computed with RefCrc and not with DsMapHashKey, so the expected bucket order does not
        // depend on the code under test.
        uint32_t hash;
        // Also serves as the entry's name in the final walk: the first fill stores 0 to 2999 and
        // the refill -3000 to -3699, so no two entries share a value.
        double value;
    };
    // Sixteen buckets for up to 3000 entries, close to 190 in each. The mask 15 in the sort below
    // must change together with this number.
    CDS_Map map(16);
    std::vector<Entry> model;
    // Indices 0, 1, 2 and 3 give 0, "s1", 2.25 and 3, so no two indices share a key. A string key
    // is a new allocation on each call and has to be released by whoever asked for it.
    auto makeKey = [](int i) {
        if (i % 3 == 1) return Str(("s" + std::to_string(i)).c_str());
        return Num(i % 3 == 0 ? i : i + 0.25);
    };
    // Covers only the two kinds makeKey produces; any other kind would be hashed as if its payload
    // were a double.
    auto hashOf = [](const RValue& key) {
        if (key.Kind() == VALUE_STRING) return RefCrc(key.pRefString->m_thing, std::strlen(key.pRefString->m_thing));
        return RefCrc(&key.val, 8);
    };
    // The model keeps the test's own reference to the key, because the key is still needed for
    // lookups after the map has dropped its entry. An ASSERT in these lambdas leaves only the
    // lambda, not the test.
    auto add = [&](int i, double value) {
        RValue key = makeKey(i);
        RValue v = Num(value);
        ASSERT_TRUE(map.Add(&key, &v)) << i;
        model.push_back({key, hashOf(key), value});
    };
    auto checkAll = [&](const char* when) {
        ASSERT_EQ(map.Size(), int32_t(model.size())) << when;
        for (const Entry& e : model) {
            // Find returns a pointer to the key with its value right behind it, hence found[1].
            // For a missing key it returns null.
            const RValue* found = map.Find(&e.key);
            ASSERT_NE(found, nullptr) << when << " " << e.value;
            EXPECT_EQ(found[1].val, e.value) << when;
        }
    };
    int next = 0;
    for (; next < 3000; ++next) {
        add(next, next);
        // The key of the next index has not been added yet, so this search must come to an end
        // without a match at every fill level.
        RValue absent = makeKey(next + 1);
        EXPECT_EQ(map.Find(&absent), nullptr) << next;
        RELEASE_RValue(&absent);
        // A full check looks up every entry so far, so it runs only at every 97th step to keep the
        // test quick.
        if (next % 97 == 0) checkAll("filling");
    }
    checkAll("filled");

    std::vector<Entry> kept;
    // Position n in the model is still the index the key was made from, so the entries removed are
    // those with whole-number keys: 1000 go and 2000 stay.
    for (size_t n = 0; n < model.size(); ++n) {
        if (n % 3 != 0) {
            kept.push_back(model[n]);
            continue;
        }
        map.Delete(&model[n].key);
        // The key is searched for once more after its deletion, so it may be released only after
        // this line.
        EXPECT_EQ(map.Find(&model[n].key), nullptr) << n;
        RELEASE_RValue(&model[n].key);
    }
    // Swapped in after the loop, which still indexes the old model. The keys released above must
    // not stay in it, as checkAll would read them.
    model = kept;
    checkAll("after deleting");
    // next runs on from 3000, so these keys were never in the map before, and the model ends with
    // 2700 entries.
    for (; next < 3700; ++next) add(next, -next);
    checkAll("refilled");

    std::vector<const Entry*> expected;
    for (const Entry& e : model) expected.push_back(&e);
    // The model is in insertion order and the sort is stable, so entries with the same low four
    // hash bits keep that order, with the refilled ones behind the older ones of their bucket.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Entry* a, const Entry* b) { return (a->hash & 15) < (b->hash & 15); });
    std::vector<double> walked;
    map.ForEach([&](const RValue* entry) { walked.push_back(entry[1].val); });
    std::vector<double> wanted;
    for (const Entry* e : expected) wanted.push_back(e->value);
    EXPECT_EQ(walked, wanted);
    for (Entry& e : model) RELEASE_RValue(&e.key);
}

TEST_F(DsMapTest, AddKeepsTheFirstValueWhileSetOverwrites)
{
    RValue m = NewMap();
    EXPECT_EQ(Real("ds_map_add", {m, Str("a"), Num(1)}), 1);
    EXPECT_EQ(Real("ds_map_add", {m, Str("a"), Num(2)}), 0);
    EXPECT_EQ(Real("ds_map_find_value", {m, Str("a")}), 1);
    Do("ds_map_set", {m, Str("a"), Num(2)});
    EXPECT_EQ(Real("ds_map_find_value", {m, Str("a")}), 2);
    EXPECT_EQ(Real("ds_map_size", {m}), 1);

    // set_post answers the previous value, or the new one for a new key;
    // set_pre always the new one.
    EXPECT_EQ(Real("ds_map_set_post", {m, Str("a"), Num(3)}), 2);
    EXPECT_EQ(Real("ds_map_set_post", {m, Str("b"), Num(5)}), 5);
    EXPECT_EQ(Real("ds_map_set_pre", {m, Str("a"), Num(4)}), 4);
    // The answer tells whether the key was there before. For the missing key "c" it is 0, yet the
    // entry is added all the same, as the lookup after it shows.
    EXPECT_EQ(Real("ds_map_replace", {m, Str("a"), Num(7)}), 1);
    EXPECT_EQ(Real("ds_map_replace", {m, Str("c"), Num(8)}), 0);
    EXPECT_EQ(Real("ds_map_find_value", {m, Str("c")}), 8);

    Do("ds_map_delete", {m, Str("a")});
    EXPECT_EQ(Real("ds_map_exists", {m, Str("a")}), 0);
    // "b" came in through set_post and "c" through replace, so two entries remain once "a" is
    // gone.
    EXPECT_EQ(Real("ds_map_size", {m}), 2);
    RValue missing = Call("ds_map_find_value", {m, Str("a")});
    EXPECT_EQ(missing.Kind(), VALUE_UNDEFINED);
    Do("ds_map_clear", {m});
    EXPECT_EQ(Real("ds_map_empty", {m}), 1);
    EXPECT_TRUE(Errors().empty());
}

// Two keys are one entry only if both tests agree. The number 1.000000001 passes the comparison
// with 1 but has other bytes as a double, so its hash differs and it becomes a second entry.
TEST_F(DsMapTest, KeysAreTheSameOnlyWithEqualHashAndComparison)
{
    RValue int32One;
    SetInt32(&int32One, 1);
    struct Case {
        const char* what;
        RValue second;
        double expectedSize;
    };
    const Case cases[] = {
        {"int32 1 is the number 1", int32One, 1},
        {"the string 1 hashes apart from the number 1", Str("1"), 2},
        {"1.000000001 compares equal but hashes apart", Num(1.000000001), 2},
        {"the same double", Num(1), 1},
    };
    for (const Case& c : cases) {
        RValue m = NewMap();
        Do("ds_map_set", {m, Num(1), Str("first")});
        Do("ds_map_set", {m, Borrow(c.second), Str("second")});
        // The size shows which way the second set went: 1 if it overwrote the first entry, 2 if it
        // added its own.
        EXPECT_EQ(Real("ds_map_size", {m}), c.expectedSize) << c.what;
        Do("ds_map_destroy", {m});
    }
    // The keys of the table outlive the loop above and are released here, once each.
    for (const Case& c : cases) {
        RValue v = c.second;
        RELEASE_RValue(&v);
    }
}

// Both keys have the same bits and so the same hash, but NaN does not compare equal even to
// itself. Each set therefore adds an entry, and no lookup by key can reach either of them.
TEST_F(DsMapTest, ANotANumberKeyIsNeverFoundAgain)
{
    RValue m = NewMap();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Do("ds_map_set", {m, Num(nan), Num(1)});
    Do("ds_map_set", {m, Num(nan), Num(2)});
    EXPECT_EQ(Real("ds_map_size", {m}), 2);
    EXPECT_EQ(Real("ds_map_exists", {m, Num(nan)}), 0);
}

TEST_F(DsMapTest, EntriesStayWholeWhileTheyComeAndGo)
{
    // Enough entries for several rounds of node storage, half of them
    // removed and replaced, then the map refilled from text, cleared and
    // used again: every key finds its own value all along.
    RValue m = Call("ds_map_create", {Num(16)});
    std::map<int, int> expected;
    // Asks for all of 0 to 899 at each stage, including keys that were deleted or not yet added,
    // so an entry that should be gone is noticed as well as one that is lost. It reads m by
    // reference and so follows a later change of m.
    auto check = [&](const char* when) {
        EXPECT_EQ(Real("ds_map_size", {m}), double(expected.size())) << when;
        for (int k = 0; k < 900; ++k) {
            const auto it = expected.find(k);
            RValue found = Call("ds_map_find_value", {m, Num(k)});
            if (it == expected.end())
                EXPECT_EQ(found.Kind(), VALUE_UNDEFINED) << when << " " << k;
            else
                EXPECT_EQ(found.val, it->second) << when << " " << k;
        }
    };
    for (int k = 0; k < 600; ++k) {
        Do("ds_map_add", {m, Num(k), Num(k * 10)});
        expected[k] = k * 10;
    }
    for (int k = 0; k < 600; k += 2) {
        Do("ds_map_delete", {m, Num(k)});
        expected.erase(k);
    }
    // The negative values cannot be mistaken for the k * 10 of the first round, should reused
    // storage still hold an old value.
    for (int k = 600; k < 900; ++k) {
        Do("ds_map_add", {m, Num(k), Num(-k)});
        expected[k] = -k;
    }
    check("after deleting and adding");

    RValue text = Call("ds_map_write", {m});
    RValue other = Call("ds_map_create", {Num(16)});
    // An entry the text must displace: the text has key 1 with the value 10, not 5.
    Do("ds_map_add", {other, Num(1), Num(5)});
    Do("ds_map_read", {other, Borrow(text)});
    RELEASE_RValue(&text);
    // The source map goes before the check, so the map that read the text has to stand on its own.
    Do("ds_map_destroy", {m});
    // From here on check looks at the map filled from the text.
    m = other;
    for (int k = 1; k < 600; k += 2) {
        Do("ds_map_delete", {m, Num(k)});
        expected.erase(k);
    }
    check("after reading the text into another map");

    Do("ds_map_clear", {m});
    expected.clear();
    for (int k = 0; k < 50; ++k) {
        Do("ds_map_add", {m, Num(k), Num(k + 1)});
        expected[k] = k + 1;
    }
    check("after clearing");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DsMapTest, IterationFollowsBucketOrderThenInsertionOrder)
{
    RValue m = NewMap();
    std::vector<std::string> keys;
    for (int i = 0; i < 40; ++i) keys.push_back("k" + std::to_string(i));
    for (const std::string& k : keys) Do("ds_map_add", {m, Str(k.c_str()), Num(1)});
    // Same bucket: insertion order; stable_sort keeps it.
    std::vector<std::string> expected = keys;
    // The mask 255 stands for the map's 256 buckets. The expected order comes from RefCrc alone,
    // without asking the map.
    std::stable_sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return (RefCrc(a.data(), a.size()) & 255) < (RefCrc(b.data(), b.size()) & 255);
    });

    std::vector<std::string> walked;
    RValue key = Call("ds_map_find_first", {m});
    // The size limit ends the walk if find_next ever runs in a circle; the list is then one key
    // too long and the comparison below fails.
    while (key.Kind() == VALUE_STRING && walked.size() <= keys.size()) {
        walked.push_back(Text(key));
        RValue next = Call("ds_map_find_next", {m, key});
        key = next;
    }
    EXPECT_EQ(key.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(walked, expected);

    RValue array = Call("ds_map_keys_to_array", {m});
    std::vector<std::string> fromArray;
    for (const RValue& v : ArrayElements(array)) fromArray.push_back(Text(v));
    RELEASE_RValue(&array);
    EXPECT_EQ(fromArray, expected);

    RValue last = Call("ds_map_find_last", {m});
    EXPECT_EQ(Text(last), expected.back());
    RELEASE_RValue(&last);
    RValue beforeSecond = Call("ds_map_find_previous", {m, Str(expected[1].c_str())});
    EXPECT_EQ(Text(beforeSecond), expected[0]);
    RELEASE_RValue(&beforeSecond);
    // The first key has nothing before it and "absent" has no place in the order, and both cases
    // answer undefined.
    for (const char* k : {expected[0].c_str(), "absent"}) {
        RValue none = Call("ds_map_find_previous", {m, Str(k)});
        EXPECT_EQ(none.Kind(), VALUE_UNDEFINED) << k;
        RValue after = Call("ds_map_find_next", {m, Str("absent")});
        EXPECT_EQ(after.Kind(), VALUE_UNDEFINED);
    }
}

TEST_F(DsMapTest, KeysAndValuesAppendToAGivenArray)
{
    RValue m = NewMap();
    Do("ds_map_add", {m, Str("x"), Num(1)});
    Do("ds_map_add", {m, Str("y"), Num(2)});
    RValue given;
    given.pRefArray = ARRAY_RefAlloc();
    given.flags = 0;
    given.kind = VALUE_ARRAY;
    RValue ten = Num(10), twenty = Num(20);
    SET_RValue_Array(&given, &ten, nullptr, 0);
    SET_RValue_Array(&given, &twenty, nullptr, 1);

    RValue out = Call("ds_map_values_to_array", {m, Borrow(given)});
    ASSERT_EQ(out.Kind(), VALUE_ARRAY);
    // The values are appended in place and the same array comes back, not a new one. Both out and
    // given are released below, one reference each.
    EXPECT_EQ(out.pRefArray, given.pRefArray);
    const std::vector<RValue> values = ArrayElements(given);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0].val, 10);
    EXPECT_EQ(values[1].val, 20);
    // Which of "x" and "y" comes first depends on their hashes, so only the sum 1 + 2 is checked.
    EXPECT_EQ(values[2].val + values[3].val, 3);
    RELEASE_RValue(&out);
    RELEASE_RValue(&given);

    // An empty map still answers with an array, one of length zero, so a script can loop over the
    // result without testing its kind.
    RValue emptyMap = NewMap();
    RValue none = Call("ds_map_keys_to_array", {emptyMap});
    EXPECT_EQ(none.Kind(), VALUE_ARRAY);
    EXPECT_TRUE(ArrayElements(none).empty());
    RELEASE_RValue(&none);
}

TEST_F(DsMapTest, HandlerErrors)
{
    RValue m = NewMap();
    RValue other = NewMap();
    RValue nullKey;
    nullKey.v64 = 0;
    nullKey.flags = 0;
    nullKey.kind = VALUE_NULL;
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* error;
    };
    std::vector<Case> cases = {
        {"ds_map_set", {m, nullKey, Num(1)}, "Illegal key type for ds_map"},
        {"ds_map_set_post", {m, nullKey, Num(1)}, "Illegal key type for ds_map"},
        {"ds_map_replace_map", {m, Str("k"), m}, "Unable to use same map for replace"},
        {"ds_map_replace_map", {m, Str("k"), Num(99)}, "Invalid map index for value"},
        {"ds_map_replace_list", {m, Str("k"), Num(99)}, "Invalid list index for value"},
        {"ds_map_keys_to_array", {m, Num(3)}, "expected array got number"},
    };
    for (Case& c : cases) {
        Do(c.name, c.args);
        const std::vector<std::string> errors = Errors();
        // Exactly one error per call, counted anew for each case: Errors() has to empty its list
        // when read, or the second case would already see two.
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << c.name << ": " << errors[0];
    }
    // Keys of every kind are accepted by add and replace.
    EXPECT_EQ(Real("ds_map_add", {m, nullKey, Num(1)}), 1);
    EXPECT_TRUE(Errors().empty());
    (void)other;
}

TEST_F(DsMapTest, OwnedMapsAndListsGoWithTheirOwner)
{
    RValue m = NewMap();
    RValue c = NewMap();
    // The list is put into the table directly, and its index is then used as a script would use a
    // list handle.
    const int32_t listIndex = DsTableOf(DS_CLASS_LIST).Allocate(new CDS_List());
    EXPECT_EQ(Real("ds_map_add_map", {m, Str("child"), c}), 1);
    EXPECT_EQ(Real("ds_map_add_list", {m, Str("list"), Num(listIndex)}), 1);

    RValue found = Call("ds_map_find_value", {m, Str("child")});
    // The ownership mark is a bit in the kind field, so the whole field is compared here; a
    // leftover mark would make it differ from plain VALUE_REF.
    EXPECT_EQ(found.kind, uint32_t(VALUE_REF)) << "the mark is not handed out";
    EXPECT_EQ(Index(found), Index(c));
    EXPECT_EQ(Real("ds_map_is_map", {m, Str("child")}), 1);
    EXPECT_EQ(Real("ds_map_is_list", {m, Str("child")}), 0);
    EXPECT_EQ(Real("ds_map_is_list", {m, Str("list")}), 1);
    // A key that is not in the map gives undefined, not 0, so a script can tell it from an entry
    // that is no map.
    RValue unknown = Call("ds_map_is_map", {m, Str("nothing")});
    EXPECT_EQ(unknown.Kind(), VALUE_UNDEFINED);

    // A copy holds plain indices: destroying both owners frees each child once.
    RValue copy = NewMap();
    Do("ds_map_copy", {copy, m});
    EXPECT_EQ(Real("ds_map_is_map", {copy, Str("child")}), 0);
    // Both children go with m, while the copy still holds their indices. Destroying the copy
    // afterwards must not try to free them again.
    Do("ds_map_destroy", {m});
    EXPECT_EQ(MapOf(c), nullptr);
    EXPECT_EQ(DsAt<CDS_List>(DS_CLASS_LIST, listIndex), nullptr);
    Do("ds_map_destroy", {copy});
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DsMapTest, AMapThatOwnsItselfIsDestroyedOnce)
{
    RValue m = NewMap();
    RValue n = NewMap();
    // Builds two cycles, m to itself and m to n and back. Destroying m has to end although its
    // entries lead back to it.
    Do("ds_map_add_map", {m, Str("self"), m});
    Do("ds_map_add_map", {m, Str("n"), n});
    Do("ds_map_add_map", {n, Str("back"), m});
    Do("ds_map_destroy", {m});
    EXPECT_EQ(MapOf(m), nullptr);
    EXPECT_EQ(MapOf(n), nullptr);

    // Clearing a map whose list owns the map back: the map survives its own clear.
    RValue owner = NewMap();
    auto* list = new CDS_List();
    const int32_t listIndex = DsTableOf(DS_CLASS_LIST).Allocate(list);
    RValue back = Num(Index(owner));
    // Marks the list's element as an owned map by hand, so that freeing the list would take the
    // owner with it.
    back.kind |= DS_MARK_MAP;
    list->Add(&back);
    Do("ds_map_add_list", {owner, Str("list"), Num(listIndex)});
    Do("ds_map_clear", {owner});
    ASSERT_NE(MapOf(owner), nullptr);
    EXPECT_EQ(Real("ds_map_size", {owner}), 0);
    EXPECT_EQ(DsAt<CDS_List>(DS_CLASS_LIST, listIndex), nullptr);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DsMapTest, TextFormRoundTripsInBucketOrder)
{
    RValue m = NewMap();
    Do("ds_map_add", {m, Str("name"), Str("solvane")});
    Do("ds_map_add", {m, Num(2.5), Num(-1)});
    RValue written = Call("ds_map_write", {m});
    ASSERT_EQ(written.Kind(), VALUE_STRING);
    EXPECT_EQ(Text(written).substr(0, 16), "9301000002000000");  // version 403, two entries

    RValue back = NewMap();
    Do("ds_map_add", {back, Str("old"), Num(1)});
    Do("ds_map_read", {back, Borrow(written)});
    EXPECT_EQ(Real("ds_map_size", {back}), 2);
    EXPECT_EQ(Real("ds_map_exists", {back, Str("old")}), 0);
    RValue name = Call("ds_map_find_value", {back, Str("name")});
    EXPECT_EQ(Text(name), "solvane");
    RELEASE_RValue(&name);
    EXPECT_EQ(Real("ds_map_find_value", {back, Num(2.5)}), -1);
    RValue again = Call("ds_map_write", {back});
    // Both maps have the same number of buckets and their entries come in the same order, so
    // writing the copy gives the same text again.
    EXPECT_EQ(Text(again), Text(written));
    RELEASE_RValue(&again);
    RELEASE_RValue(&written);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DsMapTest, ReadingBadTextLeavesTheMapAsItWas)
{
    // Text that is not a map's and damaged text alike: nothing is lost, and
    // no script error stops the game.
    const char* const cases[] = {
        "",
        "Z",
        "hello world",
        "2F01000000000000",                  // a list's version
        "9301000001000000",                  // one entry promised, none held
        "930100000100000001000000FF000000",  // a key string longer than the text
        "930100000100000000000000000000000000F03F00000080000000000000F03F",  // marked value
        "3:4142",                            // colon layout without a value
        "0:3FF000000000000,0:00",            // 15-digit number
        "1:4G:3FF0000000000000",             // not hexadecimal
        "0:3FF0000000000000:4000000000000000AA",  // number run too long
    };
    // The entries have to be decoded to the end before the map is changed, since damage may sit
    // behind a good start. In the marked case the version, the count and the key 1 are all fine;
    // only the value's kind, 00000080 or 0x80000000 in little-endian order, is refused.
    for (const char* text : cases) {
        RValue m = NewMap();
        Do("ds_map_add", {m, Str("keep"), Num(1)});
        RValue result = Call("ds_map_read", {m, Str(text)});
        EXPECT_EQ(result.Kind(), VALUE_UNDEFINED) << text;
        EXPECT_EQ(Real("ds_map_size", {m}), 1) << text;
        EXPECT_EQ(Real("ds_map_find_value", {m, Str("keep")}), 1) << text;
        EXPECT_TRUE(Errors().empty()) << text;
        Do("ds_map_destroy", {m});
    }
}

TEST_F(DsMapTest, ReadsOlderVersionsAndTheColonLayout)
{
    // Version 401: a number key 1 with the string value "A" (mode of the first version).
    RValue m = NewMap();
    // In little-endian order: 91010000 is 401, 01000000 one entry, 00000000 a number with the
    // eight bytes of 1.0, then 01000000 a string, 01000000 its length and 41 the letter.
    Do("ds_map_read", {m, Str("910100000100000000000000000000000000F03F010000000100000041")});
    RValue a = Call("ds_map_find_value", {m, Num(1)});
    EXPECT_EQ(Text(a), "A");
    RELEASE_RValue(&a);

    // Colon layout: a string key "AB" with the number 2, and a number key 1 with the string "C".
    Do("ds_map_read", {m, Str("1:4142:4000000000000000,2:3FF0000000000000:43")});
    // Two and not three: reading replaced the entry 1 left by the text before.
    EXPECT_EQ(Real("ds_map_size", {m}), 2);
    EXPECT_EQ(Real("ds_map_find_value", {m, Str("AB")}), 2);
    RValue c = Call("ds_map_find_value", {m, Num(1)});
    EXPECT_EQ(Text(c), "C");
    RELEASE_RValue(&c);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DsMapTest, BucketCountsAreRoundedToAPowerOfTwo)
{
    // 100 goes up to 128, zero and negative counts fall back to 256, and a huge count stops at
    // 65536.
    const std::pair<double, int> cases[] = {{16, 16}, {100, 128}, {1, 1}, {0, 256}, {-3, 256}, {1e9, 65536}};
    for (const auto& [asked, buckets] : cases) {
        RValue m = Call("ds_map_create", {Num(asked)});
        ASSERT_NE(MapOf(m), nullptr);
        EXPECT_EQ(MapOf(m)->BucketCount(), buckets) << asked;
        // With a single bucket all fifty keys share one chain, so lookup and deletion must work
        // there as well as in 65536 nearly empty ones.
        for (int i = 0; i < 50; ++i) Do("ds_map_add", {m, Num(i), Num(i * 2)});
        EXPECT_EQ(Real("ds_map_find_value", {m, Num(37)}), 74) << asked;
        Do("ds_map_delete", {m, Num(37)});
        EXPECT_EQ(Real("ds_map_size", {m}), 49) << asked;
    }
}

TEST_F(DsMapTest, DestroyingAFreedSlotOnlyWarns)
{
    RValue m = NewMap();
    Do("ds_map_destroy", {m});
    // The handle now names an empty slot, and a second destroy of it raises no script error.
    Do("ds_map_destroy", {m});
    EXPECT_TRUE(Errors().empty());
    // The freed slot is handed out again.
    RValue again = NewMap();
    EXPECT_EQ(Index(again), Index(m));
}

TEST_F(DsMapTest, ADestroyedMapLeavesNothingInTheNextOne)
{
    // The next map may be built from the storage of the last one.
    for (int round = 0; round < 3; ++round) {
        RValue m = NewMap();
        EXPECT_EQ(Real("ds_map_size", {m}), 0) << round;
        RValue first = Call("ds_map_find_first", {m});
        EXPECT_EQ(first.Kind(), VALUE_UNDEFINED) << round;
        EXPECT_EQ(Call("ds_map_find_value", {m, Num(7)}).Kind(), VALUE_UNDEFINED) << round;
        // The value depends on the round, so an entry left over from the map before would give 698
        // + round for key 699.
        for (int k = 0; k < 700; ++k) Do("ds_map_add", {m, Num(k), Num(k + round)});
        EXPECT_EQ(Real("ds_map_find_value", {m, Num(699)}), 699 + round);
        Do("ds_map_destroy", {m});
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DsMapTest, ThreadsSharingAMapKeepItWhole)
{
    // Two threads add and delete keys of their own in one map: one runs the
    // game (and so takes the lock its own way), the other calls while it
    // already holds the lock; both make and destroy maps of their own
    // meanwhile. The shared map ends with exactly the keys each thread left.
    const auto handler = [](const char* name) { return g_pFunctions[Function_Find(name)].f_routine; };
    // The routines are looked up once, before the threads start, so the threads call them directly
    // and the name lookup is not part of the race.
    const auto add = handler("ds_map_add"), del = handler("ds_map_delete"), create = handler("ds_map_create"),
               destroy = handler("ds_map_destroy");
    RValue m = NewMap();
    constexpr int kKeys = 3000;
    auto work = [&](int thread) {
        // Has to run on the thread itself, as it is the calling thread that gets marked.
        if (thread == 0) MarkMainThread();
        for (int i = 0; i < kKeys; ++i) {
            RValue r = Undef();
            // Thread 0 uses the keys 0 to 2999 and thread 1 those from 3000 to 5999, so neither
            // can touch an entry of the other and the final content is known.
            RValue args[3] = {m, Num(thread * kKeys + i), Num(i)};
            if (thread == 1) {
                // The handler takes the lock again on the same thread, so the lock must allow that
                // or this call would never return. It is held only for the add; the delete below
                // runs after held has gone out of scope.
                DS_AutoMutex held;
                add(r, nullptr, nullptr, 3, args);
            } else {
                add(r, nullptr, nullptr, 3, args);
            }
            // Uses the same argument array with a count of 2, so only the map and the key are
            // passed.
            if (i % 3 == 0) del(r, nullptr, nullptr, 2, args);
            // Six short-lived maps per thread, which makes creating and destroying overlap with
            // the work on the shared map.
            if (i % 500 == 0) {
                RValue own = Undef();
                create(own, nullptr, nullptr, 0, nullptr);
                for (int k = 0; k < 40; ++k) {
                    RValue pair[3] = {own, Num(k), Num(k)};
                    add(r, nullptr, nullptr, 3, pair);
                }
                destroy(r, nullptr, nullptr, 1, &own);
            }
        }
    };
    std::thread game(work, 0);
    std::thread other(work, 1);
    game.join();
    other.join();

    // Each thread deletes 1000 of its 3000 keys, so 4000 entries must be left. Both threads are
    // joined before this, so nothing changes the map while it is checked.
    EXPECT_EQ(Real("ds_map_size", {m}), 2 * (kKeys - kKeys / 3));
    for (int thread = 0; thread < 2; ++thread)
        for (int i = 0; i < kKeys; ++i) {
            RValue found = Call("ds_map_find_value", {m, Num(thread * kKeys + i)});
            if (i % 3 == 0)
                EXPECT_EQ(found.Kind(), VALUE_UNDEFINED) << thread << " " << i;
            else
                EXPECT_EQ(found.val, i) << thread << " " << i;
        }
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
