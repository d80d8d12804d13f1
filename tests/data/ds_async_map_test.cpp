// The native map helpers: maps built for asynchronous events, first key
// wins, additions through the ds_map_add handler, and the console line for
// a map that game code already destroyed.
#include <string>

#include "DsMapCall.h"
#include "core/Console.h"
#include "data/DsAsyncMap.h"
#include "data/DsAsyncMapEvents.h"

using namespace dsmaptest;

namespace {

class DsAsyncMap : public DsMapTest {
protected:
    // The base class sets up first; then the handler is registered so that tests can call
    // event_perform_async by name as a script would.
    void SetUp() override
    {
        DsMapTest::SetUp();
        Function_Add("event_perform_async", F_EventPerformAsync, 2, true);
    }
};

TEST_F(DsAsyncMap, CreateDsMapKeepsTheFirstValueOfAKey)
{
    // Each entry is a key, a number and a text, and the number counts when the text is null. So
    // "b" holds "t" and not 0, and the second "a" is dropped, which leaves two entries.
    const int index = CreateDsMap(3, "a", 1.0, nullptr, "b", 0.0, "t", "a", 2.0, nullptr);
    CDS_Map* map = GetDsMap(index);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), 2);
    EXPECT_EQ(Real("ds_map_find_value", {Num(index), Str("a")}), 1);
    RValue b = Call("ds_map_find_value", {Num(index), Str("b")});
    EXPECT_EQ(Text(b), "t");
    RELEASE_RValue(&b);

    // This helper answers 1 even though the key exists and its value stays 1. F_DsMapAdd_Internal
    // below answers 0 for the same situation, so the two results do not mean the same thing.
    EXPECT_EQ(AddToDsMap(index, "a", 9), 1);
    EXPECT_EQ(Real("ds_map_find_value", {Num(index), Str("a")}), 1);
    EXPECT_EQ(F_DsMapAdd_Internal(index, "c", "text"), 1);
    EXPECT_EQ(F_DsMapAdd_Internal(index, "c", 3.0), 0);
    // One negative index, one just past the newest map and one far out: each gives no map and a 0,
    // without an error being thrown.
    for (int bad : {-1, index + 1, 1000}) {
        EXPECT_EQ(GetDsMap(bad), nullptr) << bad;
        EXPECT_EQ(AddToDsMap(bad, "k", 1), 0) << bad;
        EXPECT_EQ(F_DsMapAdd_Internal(bad, "k", 1.0), 0) << bad;
    }
    EXPECT_EQ(AddToDsMap(index, nullptr, 1), 0);
}

TEST_F(DsAsyncMap, PlatformHelpersGoThroughTheHandlers)
{
    const int index = DsMapCreate();
    DsMapAddInt(index, "int", 3);
    DsMapAddDouble(index, "double", 0.5);
    DsMapAddString(index, "string", "s");
    RValue list = Str("kept");
    DsMapAddRValue(index, "value", &list);
    // The caller's hold on the text ends here, so the map must have its own for "kept" to be found
    // later.
    RELEASE_RValue(&list);
    DsMapAddInt(index, "int", 4);

    RValue i = Call("ds_map_find_value", {Num(index), Str("int")});
    // An integer is stored as a real, and it is the first one, 3, since the later 4 met an
    // existing key.
    EXPECT_EQ(i.kind, uint32_t(VALUE_REAL));
    EXPECT_EQ(i.val, 3);
    RValue v = Call("ds_map_find_value", {Num(index), Str("value")});
    EXPECT_EQ(Text(v), "kept");
    RELEASE_RValue(&v);
    EXPECT_EQ(GetDsMap(index)->Size(), 4);

    // A missing map gives the handler's own errors (both show when errors do not throw).
    DsMapAddInt(index + 5, "k", 1);
    const std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("invalid reference to (ds_map)"), std::string::npos) << errors[0];
    EXPECT_EQ(errors[1], "Data structure with index " + std::to_string(index + 5) + ", does not exist");
}

TEST_F(DsAsyncMap, DestroyingAnAlreadyDestroyedMapIsReportedUnlessQuiet)
{
    // Static because the output hook is a plain function pointer and its lambda cannot capture a
    // local.
    static std::vector<std::string> lines;
    lines.clear();
    void (*saved)(const char*) = pOutputFunc;
    pOutputFunc = [](const char* text) { lines.emplace_back(text); };
    const int index = CreateDsMap(1, "k", 1.0, nullptr);
    Do("ds_map_destroy", {Num(index)});  // game code destroyed it during its event
    DestroyDsMap(index, false);
    DestroyDsMap(index, true);
    DestroyDsMap(-3, true);
    // The hook is restored before the checks, since a failing ASSERT returns at once and would
    // leave it in place for later tests.
    pOutputFunc = saved;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "DestroyDsMap Attempting to destroy map that has already been destroyed " +
                            std::to_string(index) + "\n");

    const int again = CreateDsMap(0);
    // The freed index is handed out again, so an index kept after its map was destroyed can come
    // to name a different map.
    EXPECT_EQ(again, index);
    DestroyDsMap(again, false);
    EXPECT_EQ(GetDsMap(again), nullptr);
}

} // namespace

namespace {

// The events a stage ran: subtype and the map async_load named, with its size.
struct Seen {
    int subtype;
    int map;
    int size;
};
std::vector<Seen> g_seen;

// Stands in for the event code. It looks at the map while the event runs, because the map is
// destroyed right after; a size of -1 would mean it was already gone.
void Record(int subtype)
{
    CDS_Map* map = GetDsMap(g_AsyncLoadMap);
    g_seen.push_back({subtype, g_AsyncLoadMap, map ? map->Size() : -1});
}

TEST_F(DsAsyncMap, MapEventsRunInOrderAndTheirMapsGoAfterwards)
{
    g_seen.clear();
    const int first = CreateDsMap(1, "id", 1.0, nullptr);
    const int second = CreateDsMap(2, "id", 2.0, nullptr, "status", 0.0, nullptr);
    CreateAsynEventWithDSMap(first, 62);
    // The script call joins the same queue as the native helper above, so the two events run in
    // the order they were added.
    Do("event_perform_async", {Num(70), Num(second)});
    ProcessAsyncMapEvents(Record);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].subtype, 62);
    EXPECT_EQ(g_seen[0].map, first);
    EXPECT_EQ(g_seen[0].size, 1);
    EXPECT_EQ(g_seen[1].subtype, 70);
    EXPECT_EQ(g_seen[1].map, second);
    EXPECT_EQ(g_seen[1].size, 2);
    EXPECT_EQ(g_AsyncLoadMap, -1);
    EXPECT_EQ(GetDsMap(first), nullptr);
    EXPECT_EQ(GetDsMap(second), nullptr);

    // An event whose code throws still loses its map; the rest wait for the next stage.
    const int a = CreateDsMap(0);
    const int b = CreateDsMap(0);
    CreateAsynEventWithDSMap(a, 62);
    CreateAsynEventWithDSMap(b, 63);
    // The exception reaches the caller after the first event. Map a is destroyed on the way out,
    // and b stays queued with its map alive.
    EXPECT_THROW(ProcessAsyncMapEvents([](int) { throw 1; }), int);
    EXPECT_EQ(GetDsMap(a), nullptr);
    EXPECT_NE(GetDsMap(b), nullptr);
    g_seen.clear();
    ProcessAsyncMapEvents(Record);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].map, b);

    // A dead map is refused at the call.
    Do("event_perform_async", {Num(70), Num(b)});
    EXPECT_EQ(Errors().size(), 1u);
    ProcessAsyncMapEvents(Record);
    // The refused call queued nothing, so another stage adds no record to the one already there.
    EXPECT_EQ(g_seen.size(), 1u);
}

} // namespace
