// Saved games in whole games: game_save and game_load carry a room with its
// layers, instances, their variables and path state to another room and
// back, applied at the next step without create events; damaged saved games
// change nothing and say why; a save that fails leaves the previous file.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "LifeGame.h"
#include "ScriptCalls.h"
#include "core/Array.h"
#include "core/FilePrePends.h"
#include "core/FrameState.h"
#include "core/ObjectBase.h"
#include "core/RunGlobals.h"
#include "core/VariableSlots.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "object/Instance.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/Room.h"
#include "room/RoomTable.h"
#include "vm/BuiltinVariables.h"
#include "vm/StringResult.h"

namespace {

using lifetest::Entry;
using lifetest::Lines;
using scriptcalls::Call;
using scriptcalls::Instance;
using scriptcalls::Num;
using scriptcalls::Str;

// Room 0 holds a thing (100001, on "Main") and a sleeper (100002) and a
// tilemap; room 1 is empty. A thing prints "create" when made and counts its
// steps.
const std::string kGame = "header { version 17; room_order 0 1; max_instance_id 100100 }\n"
                          "variables { global \"g_struct\"; instance \"num\"; instance \"text\"; instance \"arr\"; "
                          "instance \"st\" }\ncode {\n" +
                          Entry("thing_create", lifetest::Say("create") + "push.d 0; pop.v.d self.count\n") +
                          Entry("thing_step", lifetest::kCountUp) + R"(}
objects {
  object "thing" { event create 0 "thing_create"; event step 0 "thing_step" }
  object "sleeper" { }
}
rooms {
  room "start" {
    instance { at 10 20; object 0; id 100001 }; instance { at 30 40; object 1; id 100002 }
    creation_order 100001 100002
    layer "Main" { id 5; depth 0; instances 100001 100002 }
    layer "Tiles" { id 6; depth 100; tilemap 0 2 2 { cells 1 2 3 4 } }
  }
  room "other" { }
}
)";

int Slot(const char* name) { return Code_Variable_Find_Slot_From_Name(nullptr, name); }

// The cell is there to be written to, so SetVar can assign without a check. Show uses
// InternalReadQXVar instead, which gives null for a variable the object does not have.
RValue* Var(QXObjectBase* object, const char* name) { return object->InternalGetQXVar(Slot(name)); }

// Takes over the caller's reference: the cell gets its own through ASSIGN_RValue, then the
// argument's is released. The caller must neither release nor use the value afterwards.
void SetVar(QXObjectBase* object, const char* name, RValue value)
{
    ASSIGN_RValue(Var(object, name), &value);
    RELEASE_RValue(&value);
}

// [1, "two", [3]]
RValue NestedArray()
{
    RValue inner, outer;
    // Both need a definite kind before SET_RValue, which here makes an array out of an undefined
    // value.
    SetUndefined(&inner);
    SetUndefined(&outer);
    RValue three = Num(3);
    SET_RValue(&inner, &three, nullptr, 0);
    RValue one = Num(1), two = Str("two");
    SET_RValue(&outer, &one, nullptr, 0);
    SET_RValue(&outer, &two, nullptr, 1);
    SET_RValue(&outer, &inner, nullptr, 2);
    // The outer array holds its own references by now, so the local ones to "two" and the inner
    // array are dropped; numbers have none. The caller gets the reference in outer and must pass
    // it on or release it.
    RELEASE_RValue(&two);
    RELEASE_RValue(&inner);
    return outer;
}

// What a player's code would see of a value: numbers, "texts", [arrays],
// {num: ..., arr: ...} for the struct variables this game names.
std::string Show(const RValue* v)
{
    if (!v) return "none";
    switch (v->Kind()) {
    case VALUE_REAL: {
        char text[32];
        snprintf(text, sizeof text, "%g", v->val);
        return text;
    }
    case VALUE_STRING: return "\"" + std::string(v->pRefString->m_thing) + "\"";
    case VALUE_ARRAY: {
        std::string out = "[";
        for (int32_t i = 0; i < Array_GetLength(v->pRefArray); ++i)
            out += (i ? ", " : "") + Show(Array_GetEntry(v->pRefArray, i));
        return out + "]";
    }
    case VALUE_OBJECT: {
        std::string out = "{";
        // A fixed order of names makes the text the same whatever order the struct keeps them in.
        // Names it lacks are left out, so a struct with just num shows as {num: 4}.
        for (const char* name : {"num", "text", "arr", "st"})
            if (const RValue* cell = v->pObj->InternalReadQXVar(Slot(name)))
                out += std::string(out.size() > 1 ? ", " : "") + name + ": " + Show(cell);
        return out + "}";
    }
    case VALUE_UNDEFINED: return "undefined";
    default: return "kind " + std::to_string(v->Kind());
    }
}

std::string SavePath(const char* name) { return std::string(GetSavePrePend()) + name; }

std::vector<char> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<char>& bytes)
{
    // The stream is a temporary and closes at the end of the statement, so the bytes are in the
    // file before game_load reads it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Everything a load would change that the tests look at.
struct Snapshot {
    int room;
    int pending;
    int instances;
    std::string thing;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Now()
{
    int count = 0;
    if (g_RunningRoom)
        for (CInstance* i = g_RunningRoom->m_active.m_pFirst; i; i = i->m_pNext) ++count;
    CInstance* thing = Instance(100001);
    return {g_CurrentRoomIndex, g_PendingRoom, count, thing ? Show(Var(thing, "num")) : "gone"};
}

std::ostream& operator<<(std::ostream& out, const Snapshot& s)
{
    return out << "room " << s.room << " pending " << s.pending << " instances " << s.instances << " num " << s.thing;
}

TEST(GameSave, SaveAndLoadCarryTheRoomItsInstancesAndVariablesBackAtTheNextStep)
{
    struct {
        bool saved = false, queued = false, wentAway = false, stillAwayAfterQueue = false;
        Snapshot loaded{};
        std::string num, text, arr, st, path, tiles, layers;
        int count = -1;
        bool sleeperDeactivated = false, sleeperListed = true;
        float x = 0;
    } seen;
    // The callback runs after each frame's step. Frame 1 sets the values, frame 2 saves, frame 3
    // changes num and leaves the room, frame 4 queues the load from room 1, and frame 5 looks at
    // the result.
    const auto run = lifetest::Run(kGame, 5, {}, [&](int64_t frame) {
        switch (frame) {
        case 1: {
            CInstance* thing = Instance(100001);
            SetVar(thing, "num", Num(5));
            SetVar(thing, "text", Str("hi"));
            SetVar(thing, "arr", NestedArray());
            // QXSetInstance makes the struct in st and returns its object, which stays usable
            // while st holds it. The last SetVar hands that reference to the thing, so st is not
            // released here.
            RValue st;
            QXObjectBase* object = QXSetInstance(&st);
            SetVar(object, "num", Num(7));
            SetVar(object, "arr", NestedArray());
            SetVar(thing, "st", st);
            CPathAndTimeline* path = thing->PathAndTimeline();
            path->m_pathPosition = 0.25f;
            path->m_pathSpeed = 2;
            path->m_timelinePosition = 12;
            thing->x = 64;
            // Deactivates the instances of object 1, the sleeper, so the save has to carry the
            // deactivated list as well.
            Call("instance_deactivate_object", thing, {Num(1)});
            break;
        }
        case 2:
            seen.saved = Call("game_save", nullptr, {Str("slot1.sav")}).val != 0;
            break;
        case 3:
            // Set after the save, so a 5 seen in frame 5 can come from nowhere but the file.
            SetVar(Instance(100001), "num", Num(9));
            Call("room_goto", nullptr, {Num(1)});
            break;
        case 4:
            // Room 0 is not persistent, so leaving it removes 100001; finding it later means that
            // the load made it again.
            seen.wentAway = g_CurrentRoomIndex == 1 && !Instance(100001);
            seen.queued = Call("game_load", nullptr, {Str("slot1.sav")}).val != 0;
            // Nothing changes before the next step.
            seen.stillAwayAfterQueue = g_CurrentRoomIndex == 1 && !Instance(100001);
            break;
        case 5: {
            seen.loaded = Now();
            CInstance* thing = Instance(100001);
            if (!thing) break;
            seen.num = Show(Var(thing, "num"));
            seen.text = Show(Var(thing, "text"));
            seen.arr = Show(Var(thing, "arr"));
            seen.st = Show(Var(thing, "st"));
            seen.count = int(Var(thing, "count")->val);
            seen.x = thing->x;
            // Read through the member and tested, so a load that brought back no path state leaves
            // the text empty and the comparison fails.
            const CPathAndTimeline* path = thing->m_pPathAndTimeline;
            if (path)
                seen.path = std::to_string(path->m_pathPosition) + " " + std::to_string(path->m_pathSpeed) + " " +
                            std::to_string(path->m_timelinePosition);
            for (CInstance* i = g_RunningRoom->m_deactive.m_pFirst; i; i = i->m_pNext)
                if (i->m_ID == 100002) seen.sleeperDeactivated = (i->m_InstanceFlags & INSTANCE_DEACTIVATED) != 0;
            seen.sleeperListed = Instance(100002) != nullptr;
            for (CLayer* layer = g_RunningRoom->m_layers.m_pFirst; layer; layer = layer->m_next) {
                seen.layers += std::string(layer->m_name) + " " + std::to_string(layer->m_id) + ";";
                for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next)
                    if (auto* tiles = ElementAs<CLayerTilemapElement>(e))
                        for (int c = 0; c < tiles->m_width * tiles->m_height; ++c)
                            seen.tiles += std::to_string(tiles->m_pCells[c]) + " ";
            }
            break;
        }
        }
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(seen.saved) << run.log;
    EXPECT_TRUE(seen.wentAway) << run.log;
    EXPECT_TRUE(seen.queued) << run.log;
    EXPECT_TRUE(seen.stillAwayAfterQueue) << "the load waits for the next step";
    // One instance, because Now counts the active ones and the sleeper came back deactivated.
    // Pending is ROOM_NONE, so the load left no room change open.
    EXPECT_EQ(seen.loaded, (Snapshot{0, ROOM_NONE, 1, "5"})) << run.log;
    EXPECT_EQ(seen.text, "\"hi\"");
    EXPECT_EQ(seen.arr, "[1, \"two\", [3]]");
    EXPECT_EQ(seen.st, "{num: 7, arr: [1, \"two\", [3]]}");
    // Saved after two steps; the loading step is the third.
    EXPECT_EQ(seen.count, 3);
    EXPECT_EQ(seen.x, 64.0f);
    EXPECT_EQ(seen.path, "0.250000 2.000000 12.000000");
    EXPECT_TRUE(seen.sleeperDeactivated) << "the deactivated instance comes back deactivated";
    EXPECT_TRUE(seen.sleeperListed);
    EXPECT_EQ(seen.layers, "Main 5;Tiles 6;");
    EXPECT_EQ(seen.tiles, "1 2 3 4 ");
    // Only the room's first start makes the thing.
    EXPECT_EQ(lifetest::Transcript(run),
              (Lines{"100001 create", "frame 1", "frame 2", "frame 3", "frame 4", "frame 5"}))
        << run.log;
}

// The good save's bytes, changed one way for each case.
struct Damage {
    const char* what;
    std::function<void(std::vector<char>&)> change;
    const char* why;
};

// Position of the first run of s32 words in the bytes (-1 when absent).
long Find(const std::vector<char>& bytes, std::initializer_list<int32_t> words)
{
    std::vector<char> pattern;
    // Words are laid out in the machine's byte order, as the save holds them, and the search goes
    // byte by byte, so they need not be aligned. The first match counts, so a pattern must be long
    // enough to occur nowhere earlier.
    for (int32_t w : words) pattern.insert(pattern.end(), reinterpret_cast<char*>(&w), reinterpret_cast<char*>(&w) + 4);
    auto at = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    return at == bytes.end() ? -1 : long(at - bytes.begin());
}

long FindText(const std::vector<char>& bytes, const char* text)
{
    // The + 1 takes in the closing zero, so "Tiles" does not match the start of a longer name.
    auto at = std::search(bytes.begin(), bytes.end(), text, text + strlen(text) + 1);
    return at == bytes.end() ? -1 : long(at - bytes.begin());
}

void Put(std::vector<char>& bytes, long at, int32_t value)
{
    // A failure here leaves Put alone, not the test: the bytes stay as they were, and the case
    // then fails because its load is queued.
    ASSERT_GE(at, 0);
    memcpy(&bytes[size_t(at)], &value, 4);
}

TEST(GameSave, DamagedSavedGamesChangeNothingAndSayWhy)
{
    // The key block is 4 bytes of mark, 4 of count and 128 records of 44: 5640 bytes at the end of
    // the file. The cases near the end count back from it.
    constexpr size_t kKeyBlock = 8 + 128 * 44;
    // Markers of the good save: the room slot count (1: only room 0 was
    // entered) with the last instance id after it, and the active instance
    // count (2) with the thing's id.
    int32_t lastId = 0;
    // Takes lastId by reference and runs when a case is applied, in frame 1, after lastId has been
    // read from the game.
    auto slots = [&](const std::vector<char>& b) { return Find(b, {1, lastId}); };
    // The + 4 steps over the count, so the result is the position of the thing's id: the count is
    // 4 bytes before it and the object index 8 after it.
    auto thing = [&](const std::vector<char>& b) { return Find(b, {2, 100001}) + 4; };
    // Two 4-byte counts lie directly before the key block. Cutting 6 bytes more than the block
    // leaves 2 bytes of the variable count, cutting 2 more leaves 2 bytes of the deactivated
    // count, and keeping 6 bytes of the block leaves the mark and half of the key count. With the
    // last byte gone, 128 records need 5632 bytes and 5631 are left. The raw pointer case finds
    // num by its value: a kind word of 0 and the two halves of the double 5.0, low half first.
    const Damage cases[] = {
        {"cut in the version", [](auto& b) { b.resize(2); }, "version runs past the end of the data"},
        {"cut in the run globals", [](auto& b) { b.resize(30); }, "runs past the end of the data"},
        {"cut in the room slots", [&](auto& b) { b.resize(size_t(slots(b) + 6)); },
         "room slot count 1 is more than the data holds"},
        {"cut in the first instance", [&](auto& b) { b.resize(size_t(thing(b) + 10)); },
         "active instance count 2 is more than the data holds"},
        // The stream ends with the last instance's variable count, the
        // deactivated count and the virtual keys: mark, count and 128
        // records of 44 bytes.
        {"cut in the last instance", [](auto& b) { b.resize(b.size() - kKeyBlock - 6); },
         "instance variable count runs past the end of the data"},
        {"cut in the deactivated count", [](auto& b) { b.resize(b.size() - kKeyBlock - 2); },
         "deactivated instance count runs past the end of the data"},
        {"cut in the virtual key count", [](auto& b) { b.resize(b.size() - kKeyBlock + 6); },
         "virtual key count runs past the end"},
        {"cut before the last byte", [](auto& b) { b.pop_back(); }, "virtual key count 128 is more than the data holds"},
        {"more virtual keys than the table holds",
         [](auto& b) {
             // The count is the block's second word. 44 bytes are added for the extra record, so
             // the data is long enough and it is the limit of 128 that refuses it.
             Put(b, long(b.size() - kKeyBlock + 4), 129);
             b.resize(b.size() + 44);
         },
         "virtual key count 129 is more than 128"},
        {"another version", [](auto& b) { Put(b, 0, 853); }, "version 853 is not 854"},
        {"huge room slot count", [&](auto& b) { Put(b, slots(b), 0x7FFFFFFF); },
         "room slot count 2147483647 is more than the data holds"},
        {"huge instance count", [&](auto& b) { Put(b, thing(b) - 4, 0x10000000); },
         "active instance count 268435456 is more than the data holds"},
        {"current room out of range", [](auto& b) { Put(b, 8, 7); }, "current room 7 has no saved copy"},
        {"new room out of range", [](auto& b) { Put(b, 12, 55); }, "new room 55 is not a room of this game"},
        {"object out of range", [&](auto& b) { Put(b, thing(b) + 8, 99); },
         "names object 99, which this game does not have"},
        {"huge tilemap",
         [](auto& b) {
             // Width, height, a zero and the cells 1 to 4 in a row, so the match is at the width
             // and the height is 4 bytes on.
             const long width = Find(b, {2, 2, 0, 1, 2, 3, 4});
             // 0x10000 x 0x10000 is 2^32 cells, which would be 0 in 32 bits and pass for a tilemap
             // that needs no data.
             Put(b, width, 0x10000);
             Put(b, width + 4, 0x10000);
         },
         "tilemap of 65536 x 65536 cells is more than the data holds"},
        {"layer id given twice", [](auto& b) { Put(b, FindText(b, "Tiles") - 4, 5); }, "layer id 5 is given twice"},
        {"raw pointer value", [&](auto& b) { Put(b, Find(b, {0, 0, 0x40140000}), VALUE_PTR); },
         "holds a raw pointer value"},
    };
    std::vector<std::string> refused;
    std::vector<Snapshot> after;
    Snapshot before{};
    std::string bufferRefusal;
    const auto run = lifetest::Run(kGame, 3, {}, [&](int64_t frame) {
        if (frame == 1) {
            // num must be 5 at the save, as the raw pointer case searches for the bytes of 5.0.
            SetVar(Instance(100001), "num", Num(5));
            lastId = g_room_maxid;
            Call("game_save", nullptr, {Str("good.sav")});
            const std::vector<char> good = ReadFile(SavePath("good.sav"));
            int n = 0;
            for (const Damage& c : cases) {
                std::vector<char> bytes = good;
                c.change(bytes);
                WriteFile(SavePath(("bad" + std::to_string(n++) + ".sav").c_str()), bytes);
            }
            // From here on num is 9, while the saves were made with 5: a load that went through
            // would show in the snapshot.
            SetVar(Instance(100001), "num", Num(9));
        }
        if (frame == 2) {
            before = Now();
            int n = 0;
            for (const Damage& c : cases) {
                // A damaged file must be refused by the call itself, with a result of 0. The file
                // numbers match those of frame 1 because both loops go through cases from 0.
                const bool queued =
                    Call("game_load", nullptr, {Str("bad" + std::to_string(n++) + ".sav")}).val != 0;
                refused.push_back(queued ? std::string("queued: ") + c.what : "");
            }
            // A buffer that is damaged after its load was queued is refused
            // when the load comes due.
            const std::vector<char> good = ReadFile(SavePath("good.sav"));
            const int32_t index = CreateBuffer(int32_t(good.size()), eBuffer_Format_Fixed, 1);
            memcpy(GetIBuffer(index)->Data(), good.data(), good.size());
            // memcpy goes past the buffer's own bookkeeping, so the used size has to be set by
            // hand.
            GetIBuffer(index)->SetUsedSize(uint32_t(good.size()));
            if (Call("game_load_buffer", nullptr, {scriptcalls::Ref(kBufferRefType, index)}).val == 0)
                bufferRefusal = "not queued";
            const int32_t other = 12;
            // The first word of a saved game is its version, so this turns the good save into one
            // of version 12.
            memcpy(GetIBuffer(index)->Data(), &other, 4);
        }
        if (frame == 3) after.push_back(Now());
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(refused[i], "") << cases[i].what;
        bool said = false;
        for (const std::string& line : run.lines)
            said = said || (line.find("WARNING: Game load failed, ") != std::string::npos &&
                            line.find(cases[i].why) != std::string::npos);
        EXPECT_TRUE(said)
            << cases[i].what << ": expected \"" << cases[i].why << "\"\n" << run.log;
    }
    EXPECT_EQ(bufferRefusal, "");
    EXPECT_TRUE(run.Contains("WARNING: Game load failed, version 12 is not 854")) << run.log;
    EXPECT_EQ(before, (Snapshot{0, ROOM_NONE, 2, "9"}));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0], before) << "a refused load changes nothing";
}

// The result holds a reference that the caller must release. SetGlobal is the other way round,
// like SetVar: it takes over the value and releases it.
RValue Global(const char* name)
{
    RValue value;
    SetUndefined(&value);
    Variable_Global_GetVar(Slot(name), ARRAY_INDEX_NO_INDEX, &value, false, false);
    return value;
}

void SetGlobal(const char* name, RValue value)
{
    Variable_Global_SetVar(Slot(name), ARRAY_INDEX_NO_INDEX, &value);
    RELEASE_RValue(&value);
}

// A saved game the game keeps in a buffer brings back struct globals too; a
// buffer freed before its load comes due loads nothing.
TEST(GameSave, BufferLoadsRestoreStructGlobalsAndAFreedBufferLoadsNothing)
{
    struct {
        bool savedToMissing = true, saved = false, queued = false;
        std::string global, afterFreed;
        int freedIndex = -1;
    } seen;
    const auto run = lifetest::Run(kGame, 3, {}, [&](int64_t frame) {
        if (frame == 1) {
            RValue st;
            SetVar(QXSetInstance(&st), "num", Num(4));
            SetGlobal("g_struct", st);
            // The key block alone is 5640 bytes, so a save does not fit in 1024 and the buffer has
            // to grow.
            const int32_t index = CreateBuffer(1024, eBuffer_Format_Grow, 4);
            seen.savedToMissing = Call("game_save_buffer", nullptr, {scriptcalls::Ref(kBufferRefType, 999)}).val != 0;
            seen.saved = Call("game_save_buffer", nullptr, {scriptcalls::Ref(kBufferRefType, index)}).val != 0;
            // Replaces the struct, so the one seen in frame 2 was built from the buffer.
            SetGlobal("g_struct", Num(0));
            seen.queued = Call("game_load_buffer", nullptr, {scriptcalls::Ref(kBufferRefType, index)}).val != 0;
        }
        if (frame == 2) {
            RValue value = Global("g_struct");
            seen.global = Show(&value);
            RELEASE_RValue(&value);
            SetGlobal("g_struct", Num(1));
            // Two values tell the outcomes apart: the buffer is saved with 1 and the game goes on
            // with 2. Frame 3 must see 2, because the freed buffer has nothing to load.
            const int32_t index = CreateBuffer(1024, eBuffer_Format_Grow, 1);
            Call("game_save_buffer", nullptr, {scriptcalls::Ref(kBufferRefType, index)});
            Call("game_load_buffer", nullptr, {scriptcalls::Ref(kBufferRefType, index)});
            FreeIBuffer(index);
            seen.freedIndex = index;
            SetGlobal("g_struct", Num(2));
        }
        if (frame == 3) {
            RValue value = Global("g_struct");
            seen.afterFreed = Show(&value);
            RELEASE_RValue(&value);
        }
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_FALSE(seen.savedToMissing);
    EXPECT_TRUE(seen.saved);
    EXPECT_TRUE(seen.queued) << run.log;
    EXPECT_EQ(seen.global, "{num: 4}");
    EXPECT_EQ(seen.afterFreed, "2");
    EXPECT_TRUE(run.Contains("WARNING: No buffer available for " + std::to_string(seen.freedIndex))) << run.log;
}

// Lowers the largest file size this process may write for its lifetime, so
// that a write past it fails as on a full disk.
class FileSizeLimit {
public:
    // The limit holds for the whole process, so keep the object's life down to the one call under
    // test.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // A write past the limit sends SIGXFSZ, which ends the process by default; with the signal
        // ignored, the write fails with an error instead. This must be in place before the limit
        // is lowered.
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // Lowers the soft limit alone. An ordinary process may raise that again up to the hard
        // limit, which the destructor depends on.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit goes first, then the handler, so no write meets the low limit with the default
        // action back.
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

TEST(GameSave, ASaveThatFailsPartWayKeepsThePreviousFileAndReportsFailure)
{
    std::vector<char> first, afterFailure;
    bool failedSaveResult = true;
    std::vector<std::string> files;
    const auto run = lifetest::Run(kGame, 2, {}, [&](int64_t frame) {
        if (frame == 1) {
            SetVar(Instance(100001), "num", Num(5));
            Call("game_save", nullptr, {Str("slot.sav")});
            first = ReadFile(SavePath("slot.sav"));
            return;
        }
        // A bigger save, written where only part of it fits.
        SetVar(Instance(100001), "text", Str(std::string(4096, 'x')));
        {
            // Half the first save is less than the new one needs, which has 4096 more bytes of
            // text. The block ends the limit before the file is read back and the folder is
            // listed.
            FileSizeLimit limit(first.size() / 2);
            failedSaveResult = Call("game_save", nullptr, {Str("slot.sav")}).val != 0;
        }
        afterFailure = ReadFile(SavePath("slot.sav"));
        for (const auto& entry : std::filesystem::directory_iterator(GetSavePrePend()))
            files.push_back(entry.path().filename().string());
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // Had the first save failed, both vectors could be empty and equal, so its size is checked
    // first.
    ASSERT_GT(first.size(), 100u);
    EXPECT_FALSE(failedSaveResult) << "a failed write is reported to the game";
    EXPECT_EQ(afterFailure, first) << "the previous save is intact";
    EXPECT_EQ(files, std::vector<std::string>{"slot.sav"}) << "no partial file is left behind";
    EXPECT_TRUE(run.Contains("ERROR: game_save could not write \"slot.sav\"; the previous file is kept")) << run.log;
}

TEST(GameSave, NamesThatLeaveTheSaveAreaAreRefused)
{
    // The names step out at the start, in the middle and with a backslash, give an absolute path,
    // or end in "..".
    const char* const names[] = {"../escape.sav", "a/../../escape.sav", "..\\escape.sav", "/tmp/escape.sav",
                                 "saves/.."};
    std::vector<std::string> results;
    const auto run = lifetest::Run(kGame, 1, {}, [&](int64_t) {
        for (const char* name : names) {
            const bool saved = Call("game_save", nullptr, {Str(name)}).val != 0;
            const bool loaded = Call("game_load", nullptr, {Str(name)}).val != 0;
            // The name gets a suffix for each call that succeeded, so the bare name means that
            // both were refused.
            results.push_back(std::string(name) + (saved ? " saved" : "") + (loaded ? " loaded" : ""));
        }
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    for (size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(results[i], names[i]);
        EXPECT_TRUE(run.Contains(std::string("ERROR: game_save refused \"") + names[i] +
                                 "\": a saved game's name must stay inside the save area"))
            << names[i] << "\n" << run.log;
    }
    // The absolute name would have been written here, whatever folder the save area is in.
    EXPECT_FALSE(std::filesystem::exists("/tmp/escape.sav"));
}

} // namespace
