// The direct forms of ds_map_add and ds_map_find_value against their
// routines: whatever a direct form does must be what the routine does, and
// when it declines nothing may have changed (the routine then runs).
#include <cstdio>
#include <limits>
#include <thread>
#include <string>
#include <vector>

#include "DsMapCall.h"
#include "core/MainThread.h"

using namespace dsmaptest;
using testsupport::ArrayOf;
using testsupport::Bool;
using testsupport::Int64;

namespace {

// A stored or answered value as games tell values apart: the whole kind word
// (container marks included) and the text or the payload bits.
std::string Describe(const RValue& v)
{
    char head[32];
    std::snprintf(head, sizeof head, "%08x ", v.kind);
    if (v.Kind() == VALUE_STRING) return head + Text(v);
    char bits[24];
    std::snprintf(bits, sizeof bits, "%016llx", static_cast<unsigned long long>(v.v64));
    return head + std::string(bits);
}

std::vector<std::string> Entries(const CDS_Map* map)
{
    std::vector<std::string> out;
    map->ForEach([&](RValue* entry) { out.push_back(Describe(entry[0]) + " -> " + Describe(entry[1])); });
    return out;
}

int32_t Refs(const RValue& v) { return v.Kind() == VALUE_STRING && v.pRefString ? v.pRefString->m_refCount : 0; }

RValue Int32(int32_t i)
{
    RValue v;
    SetInt32(&v, i);
    return v;
}

enum class Expect { Take, Decline, Either };

class DsMapDirectTest : public DsMapTest {
protected:
    TDirectRoutine Direct(const char* name)
    {
        const int index = Function_Find(name);
        EXPECT_GE(index, 0) << name;
        return index >= 0 ? g_pFunctions[index].f_direct : nullptr;
    }

    // A handle naming a map slot that has been freed.
    RValue DestroyedHandle()
    {
        RValue gone = NewMap();
        Do("ds_map_destroy", {gone});
        return gone;
    }

    // Runs a direct form on args (borrowed, as the interpreter lends them).
    // A decline must leave the arguments, the map and the strings' counts
    // as they were; the answer is null then.
    bool RunDirect(TDirectRoutine direct, RValue* args, int argc, const CDS_Map* map, RValue* result,
                   const std::string& what)
    {
        std::vector<std::string> argsBefore;
        std::vector<int32_t> refsBefore;
        for (int i = 0; i < argc; ++i) {
            argsBefore.push_back(Describe(args[i]));
            refsBefore.push_back(Refs(args[i]));
        }
        const std::vector<std::string> mapBefore = map ? Entries(map) : std::vector<std::string>{};
        SetUndefined(result);
        const bool took = RunDirectOn(direct, *result, args, argc);
        for (int i = 0; i < argc; ++i) EXPECT_EQ(Describe(args[i]), argsBefore[i]) << what << " argument " << i;
        if (!took) {
            EXPECT_EQ(result->kind, VALUE_UNDEFINED) << what;
            if (map) {
                EXPECT_EQ(Entries(map), mapBefore) << what;
            }
            for (int i = 0; i < argc; ++i) EXPECT_EQ(Refs(args[i]), refsBefore[i]) << what << " argument " << i;
        }
        EXPECT_TRUE(Errors().empty()) << what;
        return took;
    }

    void AddTable();
    void FindTable();

    // Runs body on a thread marked as the game's, which takes the lock as
    // its home thread (where the process has the barrier that needs): the
    // direct forms then take their quick paths.
    template <typename F>
    static void OnGameThread(F body)
    {
        std::thread game([&] {
            MarkMainThread();
            body();
        });
        game.join();
    }
};

void DsMapDirectTest::AddTable()
{
    const TDirectRoutine direct = Direct("ds_map_add");
    ASSERT_NE(direct, nullptr);
    // Twin maps with the same entries: the direct form runs on one, the
    // routine on the other.
    RValue a = NewMap();
    RValue b = NewMap();
    for (RValue m : {a, b}) {
        Do("ds_map_add", {m, Str("a"), Num(1)});
        Do("ds_map_add", {m, Num(2), Str("two")});
    }
    RValue other = NewMap();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    enum Handle { kRef, kNumber, kDestroyed };
    struct Case {
        const char* what;
        RValue key;
        RValue value;
        Handle handle;
        Expect expect;
    };
    const Case cases[] = {
        {"number key, number value", Num(1.5), Num(7), kRef, Expect::Take},
        {"the same key again", Num(1.5), Num(8), kRef, Expect::Take},
        {"int32 key naming a number key", Int32(2), Num(9), kRef, Expect::Take},
        {"int32 key", Int32(-4), Int32(5), kRef, Expect::Take},
        {"int64 key and value", Int64(int64_t(1) << 40), Int64(-3), kRef, Expect::Take},
        {"bool key and value", Bool(true), Bool(false), kRef, Expect::Take},
        {"string key and value", Str("key"), Str("value"), kRef, Expect::Take},
        {"number key, string value", Num(-1), Str("text"), kRef, Expect::Take},
        {"a key equal in text to a stored one", Str("a"), Str("other"), kRef, Expect::Take},
        {"empty string key", Str(""), Num(0), kRef, Expect::Take},
        {"not-a-number key", Num(nan), Num(1), kRef, Expect::Take},
        {"not-a-number key again", Num(nan), Num(2), kRef, Expect::Take},
        {"a map reference as value", Str("map"), other, kRef, Expect::Either},
        {"undefined value", Str("undef"), Undef(), kRef, Expect::Either},
        {"undefined key", Undef(), Num(1), kRef, Expect::Either},
        {"an array value", Str("array"), ArrayOf({Num(1)}), kRef, Expect::Decline},
        {"an array key", ArrayOf({}), Num(1), kRef, Expect::Decline},
        {"a plain-number handle", Str("by number"), Num(4), kNumber, Expect::Either},
        {"a destroyed map's handle", Str("gone"), Num(5), kDestroyed, Expect::Decline},
    };
    RValue destroyed = DestroyedHandle();
    (void)Errors();
    for (const Case& c : cases) {
        RValue handles[2] = {a, b};
        for (RValue& h : handles) {
            if (c.handle == kNumber) SetReal(&h, Index(h));
            if (c.handle == kDestroyed) h = destroyed;
        }
        const int32_t refs[2] = {Refs(c.key), Refs(c.value)};
        RValue args[3] = {handles[0], c.key, c.value};
        RValue result;
        const bool took = RunDirect(direct, args, 3, MapOf(a), &result, c.what);
        if (c.expect != Expect::Either) {
            EXPECT_EQ(took, c.expect == Expect::Take) << c.what;
        }
        if (!took) {
            // As in the interpreter, the routine runs in its place.
            result = Call("ds_map_add", {handles[0], Borrow(c.key), Borrow(c.value)});
            (void)Errors();
        }
        // What the first map took of the strings, the second takes too.
        const int32_t took1[2] = {Refs(c.key) - refs[0], Refs(c.value) - refs[1]};
        RValue routine = Call("ds_map_add", {handles[1], Borrow(c.key), Borrow(c.value)});
        const std::vector<std::string> errors = Errors();
        if (took) {
            EXPECT_TRUE(errors.empty()) << c.what;
        }
        EXPECT_EQ(Refs(c.key) - refs[0] - took1[0], took1[0]) << c.what;
        EXPECT_EQ(Refs(c.value) - refs[1] - took1[1], took1[1]) << c.what;
        EXPECT_EQ(Describe(result), Describe(routine)) << c.what;
        RELEASE_RValue(&result);
        RELEASE_RValue(&routine);
        EXPECT_EQ(Entries(MapOf(a)), Entries(MapOf(b))) << c.what;
    }
    EXPECT_EQ(MapOf(a)->Size(), 17);
    for (const Case& c : cases) {
        RValue key = c.key, value = c.value;
        RELEASE_RValue(&key);
        RELEASE_RValue(&value);
    }

    // Games cannot pass a value with a container mark; the direct form
    // leaves one to the routine.
    RValue marked = other;
    marked.kind |= DS_MARK_MAP;
    RValue args[3] = {a, Num(100), marked};
    RValue result;
    EXPECT_FALSE(RunDirect(direct, args, 3, MapOf(a), &result, "a marked value"));
}

void DsMapDirectTest::FindTable()
{
    const TDirectRoutine direct = Direct("ds_map_find_value");
    ASSERT_NE(direct, nullptr);
    RValue m = NewMap();
    RValue other = NewMap();
    RValue nested = NewMap();
    Do("ds_map_add", {m, Num(1), Str("one")});
    Do("ds_map_add", {m, Str("int32"), Int32(7)});
    Do("ds_map_add", {m, Str("int64"), Int64(int64_t(1) << 40)});
    Do("ds_map_add", {m, Int64(-2), Bool(true)});
    Do("ds_map_add", {m, Bool(false), Num(0.25)});
    Do("ds_map_add", {m, Str("ref"), other});
    Do("ds_map_add", {m, Str("undef"), Undef()});
    Do("ds_map_add", {m, Str("array"), ArrayOf({Num(1)})});
    Do("ds_map_add_map", {m, Str("nested"), nested});
    ASSERT_TRUE(Errors().empty());

    enum Handle { kRef, kNumber, kDestroyed };
    struct Case {
        const char* what;
        RValue key;
        Handle handle;
        Expect expect;
    };
    const Case cases[] = {
        {"number key, string value", Num(1), kRef, Expect::Take},
        {"int32 key naming a number key", Int32(1), kRef, Expect::Take},
        {"int32 value", Str("int32"), kRef, Expect::Take},
        {"int64 value", Str("int64"), kRef, Expect::Take},
        {"int64 key, bool value", Int64(-2), kRef, Expect::Take},
        {"bool key", Bool(false), kRef, Expect::Take},
        {"a map reference as value", Str("ref"), kRef, Expect::Either},
        {"a value with a container mark", Str("nested"), kRef, Expect::Either},
        {"undefined value", Str("undef"), kRef, Expect::Either},
        {"a missing string key", Str("missing"), kRef, Expect::Take},
        {"a missing number key", Num(2), kRef, Expect::Take},
        {"an undefined key", Undef(), kRef, Expect::Either},
        {"an array value", Str("array"), kRef, Expect::Decline},
        {"an array key", ArrayOf({}), kRef, Expect::Decline},
        {"a plain-number handle", Num(1), kNumber, Expect::Either},
        {"a destroyed map's handle", Num(1), kDestroyed, Expect::Decline},
    };
    RValue destroyed = DestroyedHandle();
    (void)Errors();
    for (const Case& c : cases) {
        RValue handle = m;
        if (c.handle == kNumber) SetReal(&handle, Index(m));
        if (c.handle == kDestroyed) handle = destroyed;
        const RValue* stored = c.handle == kRef ? MapOf(m)->Find(&c.key) : nullptr;
        const int32_t refs = stored ? Refs(stored[1]) : 0;
        RValue args[2] = {handle, c.key};
        RValue result;
        const bool took = RunDirect(direct, args, 2, MapOf(m), &result, c.what);
        if (c.expect != Expect::Either) {
            EXPECT_EQ(took, c.expect == Expect::Take) << c.what;
        }
        if (!took) continue;
        const int32_t directRefs = stored ? Refs(stored[1]) - refs : 0;
        RValue routine = Call("ds_map_find_value", {handle, Borrow(c.key)});
        EXPECT_TRUE(Errors().empty()) << c.what;
        EXPECT_EQ(Describe(result), Describe(routine)) << c.what;
        if (stored) {
            EXPECT_EQ(Refs(stored[1]) - refs - directRefs, directRefs) << c.what;
        }
        RELEASE_RValue(&result);
        RELEASE_RValue(&routine);
    }
    for (const Case& c : cases) {
        RValue key = c.key;
        RELEASE_RValue(&key);
    }
}

TEST_F(DsMapDirectTest, AddDoesWhatTheRoutineDoesOrDeclinesChangingNothing)
{
    AddTable();
    OnGameThread([this] { AddTable(); });
}

TEST_F(DsMapDirectTest, FindValueAnswersWhatTheRoutineAnswersOrDeclinesChangingNothing)
{
    FindTable();
    OnGameThread([this] { FindTable(); });
}

// Many keys through the direct forms on the game's thread, against the
// routines on a twin map: the lookup index is made and doubled along the
// way and entries are deleted in between, and both maps keep the same
// entries in the same order, answering every find alike.
TEST_F(DsMapDirectTest, ManyKeysAddedDirectlyKeepTheRoutinesEntriesAndOrder)
{
    OnGameThread([this] {
        const TDirectRoutine add = Direct("ds_map_add");
        const TDirectRoutine find = Direct("ds_map_find_value");
        for (const int buckets : {4, 256}) {
            SCOPED_TRACE(testing::Message() << buckets << " buckets");
            RValue direct = Call("ds_map_create", {Num(buckets)});
            RValue routine = Call("ds_map_create", {Num(buckets)});
            int declined = 0;
            // Number keys and int32 keys naming numbers, some added twice.
            auto keyOf = [](int k) { return k % 5 == 0 ? Int32(k / 5) : Num(k * 0.5); };
            for (int k = 0; k < 1500; ++k) {
                for (const RValue key : {keyOf(k), keyOf(k / 3)}) {
                    RValue args[3] = {direct, key, Num(k)};
                    RValue got = Undef();
                    if (!RunDirectOn(add, got, args, 3)) {
                        ++declined;
                        got = Call("ds_map_add", {direct, key, Num(k)});
                    }
                    RValue want = Call("ds_map_add", {routine, key, Num(k)});
                    EXPECT_EQ(Describe(got), Describe(want)) << k;
                }
                if (k % 7 == 3)
                    for (RValue m : {direct, routine}) Do("ds_map_delete", {m, keyOf(k / 2)});
            }
            EXPECT_EQ(declined, 0);
            EXPECT_EQ(Entries(MapOf(direct)), Entries(MapOf(routine)));
            for (int k = -1; k < 1600; ++k) {
                RValue args[2] = {direct, keyOf(k)};
                RValue got = Undef();
                EXPECT_TRUE(RunDirectOn(find, got, args, 2)) << k;
                RValue want = Call("ds_map_find_value", {routine, keyOf(k)});
                EXPECT_EQ(Describe(got), Describe(want)) << k;
            }
        }
        EXPECT_TRUE(Errors().empty());
    });
}

TEST_F(DsMapDirectTest, TheGameThreadsDirectFormsShareAMapWithAnotherThread)
{
    // The game's thread adds and finds its keys through the direct forms
    // (now and then while it already holds the lock), another thread adds
    // and deletes keys of its own through the routine while holding it.
    const TDirectRoutine add = Direct("ds_map_add");
    const TDirectRoutine find = Direct("ds_map_find_value");
    const TRoutine addRoutine = g_pFunctions[Function_Find("ds_map_add")].f_routine;
    const TRoutine deleteRoutine = g_pFunctions[Function_Find("ds_map_delete")].f_routine;
    RValue m = NewMap();
    constexpr int kKeys = 3000;
    int declined = 0;
    int wrong = 0;
    std::thread game([&] {
        MarkMainThread();
        for (int i = 0; i < kKeys; ++i) {
            RValue args[3] = {m, Num(i), Num(i)};
            RValue r = Undef();
            if (i % 7 == 0) {
                DS_AutoMutex held;
                declined += !RunDirectOn(add, r, args, 3);
            } else {
                declined += !RunDirectOn(add, r, args, 3);
            }
            RValue found = Undef();
            declined += !RunDirectOn(find, found, args, 2);
            wrong += found.Kind() != VALUE_REAL || found.val != i;
        }
    });
    std::thread other([&] {
        for (int i = 0; i < kKeys; ++i) {
            RValue args[3] = {m, Num(kKeys + i), Num(i)};
            RValue r = Undef();
            DS_AutoMutex held;
            addRoutine(r, nullptr, nullptr, 3, args);
            if (i % 3 == 0) deleteRoutine(r, nullptr, nullptr, 2, args);
        }
    });
    game.join();
    other.join();
    EXPECT_EQ(declined, 0);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(Real("ds_map_size", {m}), 2 * kKeys - kKeys / 3);
    for (int i = 0; i < 2 * kKeys; ++i) {
        RValue found = Call("ds_map_find_value", {m, Num(i)});
        const bool gone = i >= kKeys && (i - kKeys) % 3 == 0;
        EXPECT_EQ(found.Kind(), gone ? VALUE_UNDEFINED : VALUE_REAL) << i;
    }
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
